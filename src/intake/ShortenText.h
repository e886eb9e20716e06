#pragma once

#include <QString>

class QFontMetrics;

// The longest prefix of text that fits width together with a trailing "...", or text itself when
// it fits; empty when not even "..." fits.
QString ShortenText(const QString& text, const QFontMetrics& metrics, int width);
