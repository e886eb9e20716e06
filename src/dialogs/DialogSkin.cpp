#include "dialogs/DialogSkin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "common/AppPaths.h"
#include "dialogs/SkinDialog.h"
#include "widgets/SkinArt.h"
#include "widgets/SkinPicture.h"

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
    bool Symbol;  // a header button whose pictures carry its symbol: picture's size, no text
};

constexpr TButtonSkin ButtonPieces[] = {
    {"btnok", "btn_up.bmp", "btn_Hot.bmp", "btn_down.bmp", false},
    {"btncancel", "btn_up.bmp", "btn_Hot.bmp", "btn_down.bmp", false},
    {"btnclose", "close_up.bmp", "close_hot.bmp", "close_down.bmp", true},
    {"btnmin", "min_up.bmp", "min_hot.bmp", "min_down.bmp", true},
};

// A picture found for a skin name, with its device pixel ratio.
struct TSkinFile {
    QString Path;
    int Ratio = 1;
};

QString ExistingFile(const QString& fileName) {
    for (const QString& folder : SkinFormFolders()) {
        const QString path = AppPaths::Instance().DataFile(folder + fileName);
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

// The picture for a skin name ("head_mid.bmp"), letter case of the path ignored: a skin's own
// file wins over the one the skin tool drew (<stem>.png); on a dense screen the <stem>@2x form of
// either comes first.
TSkinFile SkinFile(const char* picture, bool dense) {
    const QString name = QString::fromLatin1(picture);
    const int dot = name.lastIndexOf('.');
    const QString stem = name.left(dot);
    const QString ext = name.mid(dot);
    const std::pair<QString, int> candidates[] = {
        {stem + "@2x" + ext, 2}, {name, 1}, {stem + "@2x.png", 2}, {stem + ".png", 1}};
    for (const auto& [fileName, ratio] : candidates) {
        if (ratio == 2 && !dense) continue;
        const QString path = ExistingFile(fileName);
        if (!path.isEmpty()) return {path, ratio};
    }
    return {};
}

QString StyleUrl(const QString& path) {
    QString quoted = path;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return QStringLiteral("url(\"%1\")").arg(quoted);
}

void SkinButton(QAbstractButton* button, const TButtonSkin& skin, bool dense) {
    const TSkinFile normal = SkinFile(skin.Normal, dense);
    if (normal.Path.isEmpty()) return;
    const QString hot = SkinFile(skin.Hot, dense).Path;
    const QString down = SkinFile(skin.Down, dense).Path;
    QString style =
        QStringLiteral("QAbstractButton { border: none; border-image: %1; }").arg(StyleUrl(normal.Path));
    if (!hot.isEmpty())
        style += QStringLiteral(" QAbstractButton:hover { border-image: %1; }").arg(StyleUrl(hot));
    if (!down.isEmpty())
        style += QStringLiteral(" QAbstractButton:pressed { border-image: %1; }").arg(StyleUrl(down));
    button->setStyleSheet(style);
    if (skin.Symbol) {
        const QImageReader reader(normal.Path);
        const QSize size = reader.size() / normal.Ratio;
        if (size.isValid() && !size.isEmpty()) button->setFixedSize(size);
        // The picture shows the symbol; the caption stays with the accessible name.
        if (button->accessibleName().isEmpty()) button->setAccessibleName(button->toolTip());
        button->setText(QString());
    }
}

// The picture of a frame piece: the skin's file, else the picture drawn in code.
QPixmap FramePicture(const char* picture, bool dense) {
    const TSkinFile file = SkinFile(picture, dense);
    if (!file.Path.isEmpty()) {
        QPixmap pixmap(file.Path);
        // An unreadable file leaves the control as it is.
        if (!pixmap.isNull()) pixmap.setDevicePixelRatio(file.Ratio);
        return pixmap;
    }
    const QString name = QString::fromLatin1(picture);
    return QPixmap::fromImage(skin::DrawPicture(name.left(name.lastIndexOf('.')), dense ? 2 : 1));
}

}  // namespace

QString SkinPictureFor(const QString& controlName) {
    for (const TSkinPiece& piece : FramePieces)
        if (controlName.compare(QLatin1String(piece.Control), Qt::CaseInsensitive) == 0)
            return SkinFile(piece.Picture, false).Path;
    return QString();
}

void ApplySkin(QWidget* window) {
    if (!window) return;
    const bool dense = window->devicePixelRatioF() > 1.0;
    for (QLabel* image : window->findChildren<QLabel*>()) {
        for (const TSkinPiece& piece : FramePieces) {
            if (image->objectName().compare(QLatin1String(piece.Control), Qt::CaseInsensitive) != 0) continue;
            const QPixmap pixmap = FramePicture(piece.Picture, dense);
            if (!pixmap.isNull()) image->setPixmap(pixmap);
            break;
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        for (const TButtonSkin& skin : ButtonPieces) {
            if (button->objectName().compare(QLatin1String(skin.Control), Qt::CaseInsensitive) == 0) {
                SkinButton(button, skin, dense);
                break;
            }
        }
    }
}

void ApplySkinToOpenDialogs() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TSkinDialog*>(window)) ApplySkin(window);
}
