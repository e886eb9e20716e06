#include "widgets/SkinPicture.h"

#include <QFileInfo>
#include <QImageReader>

#include "common/AppPaths.h"
#include "widgets/SkinArt.h"

namespace {

QPixmap ReadPicture(const QString& fileName, qreal ratio) {
    const QString path = AppPaths::Instance().DataFile(QStringLiteral("skin/Form/") + fileName);
    if (!QFileInfo(path).isFile()) return QPixmap();
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QPixmap LoadSkinPicture(const QString& name, qreal devicePixelRatio) {
    const bool dense = devicePixelRatio > 1.0;
    QPixmap pixmap = dense ? ReadPicture(name + "@2x.png", 2) : QPixmap();
    if (pixmap.isNull()) pixmap = ReadPicture(name + ".png", 1);
    if (pixmap.isNull()) pixmap = QPixmap::fromImage(skin::DrawPicture(name, dense ? 2 : 1));
    return pixmap;
}
