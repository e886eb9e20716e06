/*
 * Passes the address to QDesktopServices and returns whether the desktop opened it.
 */
#include "dialogs/OpenInBrowser.h"

#include <QDesktopServices>

bool OpenInBrowser(const QUrl& address) { return QDesktopServices::openUrl(address); }
