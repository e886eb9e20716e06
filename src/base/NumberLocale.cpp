/*
 * Forces only the C library's numeric category back to the "C" locale.
 */
#include "base/NumberLocale.h"

#include <clocale>

void KeepNumbersInCLocale() { std::setlocale(LC_NUMERIC, "C"); }
