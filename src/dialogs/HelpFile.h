#pragma once

#include <QString>

#include "dialogs/OpenInBrowser.h"

// The HTML help beside the executable ("Help/welcome.html", found without regard to letter
// case). The main window's Help command and F1 call OpenHelp(OpenInBrowser).
QString HelpWelcomePage();

// Opens the help's welcome page; false when the help is not installed or could not be opened.
bool OpenHelp(const TOpenUrl& openUrl);
