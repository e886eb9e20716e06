/*
 * Builds the help page path through AppPaths and passes it to the given opener only when that path
 * is an existing file.
 */
#include "dialogs/HelpFile.h"

#include <QFileInfo>

#include "common/AppPaths.h"

QString HelpWelcomePage() { return AppPaths::Instance().DataFile("Help/welcome.html"); }

bool OpenHelp(const TOpenUrl& openUrl) {
    const QString page = HelpWelcomePage();
    if (!QFileInfo(page).isFile()) return false;
    return openUrl(QUrl::fromLocalFile(page));
}
