#include "dialogs/DialogSkin.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "common/AppPaths.h"

namespace {

struct TSkinPiece {
    const char* Control;
    const char* Picture;
};

// Image controls of the dialog frame and the pictures they show.
constexpr TSkinPiece FramePieces[] = {
    {"Head_left", "head_Left.bmp"},      {"Head_right", "head_right.bmp"},
    {"Head_Center", "head_mid.bmp"},     {"Top_left", "Top_Left.bmp"},
    {"top_right", "top_right.bmp"},      {"top_Center", "top_mid.bmp"},
    {"Center_left", "mid_left.bmp"},     {"Bottom_left", "bottom_left.bmp"},
    {"center_right", "mid_right.bmp"},   {"bottom_right", "bottom_right.bmp"},
    {"bottom_center", "bottom_mid.bmp"}, {"imglogo", "Logo.png"},
};

struct TButtonSkin {
    const char* Control;
    const char* Normal;
    const char* Hot;
    const char* Down;
};

constexpr TButtonSkin ButtonPieces[] = {
    {"btnok", "btn_up.bmp", "btn_Hot.bmp", "btn_down.bmp"},
    {"btncancel", "btn_up.bmp", "btn_Hot.bmp", "btn_down.bmp"},
    {"btnclose", "close_up.bmp", "close_hot.bmp", "close_down.bmp"},
};

// The picture's path when it exists (letter case of the path ignored), else empty.
QString SkinFile(const char* picture) {
    const QString path = AppPaths::Instance().DataFile(QStringLiteral("skin/Form/") + picture);
    return QFileInfo(path).isFile() ? path : QString();
}

QString StyleUrl(const QString& path) {
    QString quoted = path;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return QStringLiteral("url(\"%1\")").arg(quoted);
}

void SkinButton(QAbstractButton* button, const TButtonSkin& skin) {
    const QString normal = SkinFile(skin.Normal);
    if (normal.isEmpty()) return;
    const QString hot = SkinFile(skin.Hot);
    const QString down = SkinFile(skin.Down);
    QString style =
        QStringLiteral("QAbstractButton { border: none; border-image: %1; }").arg(StyleUrl(normal));
    if (!hot.isEmpty())
        style += QStringLiteral(" QAbstractButton:hover { border-image: %1; }").arg(StyleUrl(hot));
    if (!down.isEmpty())
        style += QStringLiteral(" QAbstractButton:pressed { border-image: %1; }").arg(StyleUrl(down));
    button->setStyleSheet(style);
}

}  // namespace

QString SkinPictureFor(const QString& controlName) {
    for (const TSkinPiece& piece : FramePieces)
        if (controlName.compare(QLatin1String(piece.Control), Qt::CaseInsensitive) == 0)
            return SkinFile(piece.Picture);
    return QString();
}

void ApplySkin(QWidget* window) {
    if (!window) return;
    for (QLabel* image : window->findChildren<QLabel*>()) {
        const QString picture = SkinPictureFor(image->objectName());
        if (picture.isEmpty()) continue;
        const QPixmap pixmap(picture);
        if (pixmap.isNull()) continue;  // unreadable picture: keep the control as it is
        image->setPixmap(pixmap);
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        for (const TButtonSkin& skin : ButtonPieces) {
            if (button->objectName().compare(QLatin1String(skin.Control), Qt::CaseInsensitive) == 0) {
                SkinButton(button, skin);
                break;
            }
        }
    }
}
