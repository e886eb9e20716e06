/*
 * Loads skin pictures from files, trying a 2x file on dense screens, then the 1x file, then the
 * picture drawn in code. Folder order depends on the scheme: a dark scheme looks in the Dark
 * folder before the shared one.
 */
#include "widgets/SkinPicture.h"

#include <QFileInfo>
#include <QImageReader>

#include "common/AppPaths.h"
#include "widgets/ColorScheme.h"
#include "widgets/SkinArt.h"

namespace {

// Takes the first folder that holds the file; a missing or unreadable file gives a null pixmap.
QPixmap ReadPicture(const QString& fileName, qreal ratio) {
    QString path;
    for (const QString& folder : SkinFormFolders()) {
        path = AppPaths::Instance().DataFile(folder + fileName);
        if (QFileInfo(path).isFile()) break;
        path.clear();
    }
    if (path.isEmpty()) return QPixmap();
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QStringList SkinFormFolders() {
    // Dark pictures override the shared ones one by one; a picture absent from Dark falls back to
    // the shared folder.
    if (IsDarkScheme()) return {QStringLiteral("skin/Form/Dark/"), QStringLiteral("skin/Form/")};
    return {QStringLiteral("skin/Form/")};
}

QPixmap LoadSkinPicture(const QString& name, qreal devicePixelRatio) {
    const bool dense = devicePixelRatio > 1.0;
    // The ratio stamped on the pixmap matches the file, 2 or 1, not the screen's ratio. At 1.5 the
    // @2x file is tried first and marked 2.
    QPixmap pixmap = dense ? ReadPicture(name + "@2x.png", 2) : QPixmap();
    if (pixmap.isNull()) pixmap = ReadPicture(name + ".png", 1);
    // The last resort draws at scale 2 on dense screens and 1 otherwise; a name unknown to the
    // catalogue still ends as a null pixmap.
    if (pixmap.isNull()) pixmap = QPixmap::fromImage(skin::DrawPicture(name, dense ? 2 : 1));
    return pixmap;
}
