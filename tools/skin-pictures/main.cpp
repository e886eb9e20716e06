// Draws the skin pictures of the windows (trackbar, transport and title-band buttons, title band,
// music picture, the dialog frame with its close and minimise buttons) into a folder, each at 1x
// as <name>.png and at 2x as <name>@2x.png; the dark scheme's set goes into its Dark subfolder.
//   zorbin_skin_pictures <output folder>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "widgets/ColorScheme.h"
#include "widgets/SkinArt.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorbin_skin_pictures <output folder>\n");
        return 2;
    }
    const QString lightDir = QString::fromLocal8Bit(argv[1]);
    int count = 0;
    for (TColorScheme scheme : {TColorScheme::Light, TColorScheme::Dark}) {
        ApplyColorScheme(scheme);
        const QString outDir = scheme == TColorScheme::Dark ? lightDir + "/Dark" : lightDir;
        if (!QDir().mkpath(outDir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
            return 1;
        }
        for (const QString& name : skin::PictureNames()) {
            for (int scale : {1, 2}) {
                const QString path = outDir + "/" + name + (scale == 1 ? QString() : "@2x") + ".png";
                if (!skin::DrawPicture(name, scale).save(path, "PNG")) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                    return 1;
                }
                ++count;
            }
        }
    }
    std::printf("%d skin pictures written\n", count);
    return 0;
}
