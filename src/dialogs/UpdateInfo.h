#pragma once

#include <QString>

// The newest version named by a downloaded update.ini (section "Zorbin", key "Version"),
// without surrounding blanks; empty when the file or the key is missing.
QString ReadUpdateVersion(const QString& updateIni);

// A downloaded whatsnew.xml as the text it holds (UTF-8, a byte-order mark dropped); empty
// when it cannot be read.
QString ReadWhatsNew(const QString& whatsNewFile);
