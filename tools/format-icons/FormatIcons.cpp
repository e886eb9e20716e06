// Draws one 80 x 80 PNG per line of the icon table: a rounded tile in the group's colour with a
// small pictogram of the kind (video, audio, device) and a bold label that stays legible when the
// chooser shrinks the tile to list size.
//   zorbin_format_icons <icons.txt> <output folder>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>

namespace {

// Side of the square output image in pixels; the tile is inset 2 pixels on each side.
constexpr int kSize = 80;

// One line of the icon table, in column order: output file name without .png, the kind that picks
// the pictogram, a colour in text form for QColor, the label and a subtitle, where an empty column
// means no subtitle.
struct IconSpec {
    QString Name;
    QString Kind;
    QColor Colour;
    QString Label;
    QString Subtitle;
};

// The largest bold font size (up to maxSize) at which text fits into width.
QFont FittedFont(const QString& text, double width, int maxSize) {
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Sizes are tried from maxSize down to 7 and the first whose advance fits is returned;
    // otherwise 6 pixels, also whenever maxSize is 6 or less and the loop never runs.
    for (int size = maxSize; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) return font;
    }
    font.setPixelSize(6);
    return font;
}

void DrawFilmStrip(QPainter& p, const QRectF& band) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRect(band);
    p.setBrush(QColor(255, 255, 255, 200));
    // Holes are 45% of the band height and step twice that, so each gap equals a hole: for the 74
    // x 10 band starting at x 3, holes are 4.5 wide from x 8 every 9 pixels, seven of them before
    // the stop 3 pixels short of the right edge.
    const double hole = band.height() * 0.45;
    for (double x = band.left() + 5; x + hole <= band.right() - 3; x += hole * 2)
        p.drawRoundedRect(QRectF(x, band.center().y() - hole / 2, hole, hole), 1, 1);
}

// Two filled note heads with stems rising from their right sides, joined at the top by a beam; the
// second stem is 2 pixels higher, so the beam slopes up.
void DrawNote(QPainter& p, const QPointF& at) {
    p.setPen(QPen(QColor(255, 255, 255, 230), 2.2));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QRectF(at.x(), at.y() + 9, 7, 5.5));
    p.drawEllipse(QRectF(at.x() + 12, at.y() + 7, 7, 5.5));
    p.drawLine(QPointF(at.x() + 6.5, at.y() + 11), QPointF(at.x() + 6.5, at.y()));
    p.drawLine(QPointF(at.x() + 18.5, at.y() + 9), QPointF(at.x() + 18.5, at.y() - 2));
    p.drawLine(QPointF(at.x() + 6.5, at.y()), QPointF(at.x() + 18.5, at.y() - 2));
}

// An outlined 12 x 18 rounded rectangle with a short stroke 15 pixels below its top.
void DrawDevice(QPainter& p, const QPointF& at) {
    p.setPen(QPen(QColor(255, 255, 255, 230), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at.x(), at.y(), 12, 18), 2.5, 2.5);
    p.drawLine(QPointF(at.x() + 4, at.y() + 15), QPointF(at.x() + 8, at.y() + 15));
}

QImage DrawIcon(const IconSpec& spec) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The tile spans 2..78; its gradient runs from a lighter shade at the top to a darker one at
    // the bottom, outlined in a still darker shade.
    const QRectF tile(2, 2, kSize - 4, kSize - 4);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, spec.Colour.lighter(135));
    gradient.setColorAt(1, spec.Colour.darker(125));
    p.setPen(QPen(spec.Colour.darker(160), 1.5));
    p.setBrush(gradient);
    p.drawRoundedRect(tile, 14, 14);

    // Pictogram band at the top; groups carry only their label.
    double labelTop = tile.top() + 8;
    // Kinds other than these three draw no pictogram and keep the label 8 pixels below the tile
    // top; the pictograms push it down to 22 or 24.
    if (spec.Kind == "video") {
        DrawFilmStrip(p, QRectF(tile.left() + 1, tile.top() + 9, tile.width() - 2, 10));
        labelTop = tile.top() + 22;
    } else if (spec.Kind == "audio") {
        DrawNote(p, QPointF(tile.center().x() - 10, tile.top() + 8));
        labelTop = tile.top() + 22;
    } else if (spec.Kind == "device") {
        DrawDevice(p, QPointF(tile.center().x() - 6, tile.top() + 5));
        labelTop = tile.top() + 24;
    }

    const double textWidth = tile.width() - 8;
    const bool hasSubtitle = !spec.Subtitle.isEmpty();
    // A subtitle reserves 18 pixels at the bottom: for a video icon with subtitle the label box
    // spans 24..60, 36 high, so the label font may reach the cap of 30 pixels.
    const double labelBottom = hasSubtitle ? tile.bottom() - 18 : tile.bottom() - 6;
    const QRectF labelBox(tile.left() + 4, labelTop, textWidth, labelBottom - labelTop);
    p.setFont(FittedFont(spec.Label, textWidth, std::min(30, static_cast<int>(labelBox.height()))));
    // The label is drawn twice, first as a translucent black copy offset by one pixel as a shadow,
    // then in white on top.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(labelBox.translated(1, 1), Qt::AlignCenter, spec.Label);
    p.setPen(Qt::white);
    p.drawText(labelBox, Qt::AlignCenter, spec.Label);

    if (hasSubtitle) {
        const QRectF subBox(tile.left() + 4, tile.bottom() - 18, textWidth, 14);
        QFont font = FittedFont(spec.Subtitle, textWidth, 12);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 220));
        p.drawText(subBox, Qt::AlignCenter, spec.Subtitle);
    }
    // Painting is ended before the image is handed back.
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a platform set, the offscreen one lets the tool run with no display; an explicitly
    // set QT_QPA_PLATFORM is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built, since QGuiApplication removes the Qt options it
    // recognises from argc and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorbin_format_icons <icons.txt> <output folder>\n");
        return 2;
    }
    QFile table(QString::fromLocal8Bit(argv[1]));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    QTextStream in(&table);
    int count = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Lines are trimmed first, so blank lines and indented # comments are skipped too.
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList parts = line.split('|');
        // Exactly five |-separated columns are required; a bad line ends the run with exit 1,
        // leaving the icons already written in place.
        if (parts.size() != 5) {
            std::fprintf(stderr, "bad line: %s\n", qPrintable(line));
            return 1;
        }
        const IconSpec spec{parts[0], parts[1], QColor(parts[2]), parts[3], parts[4]};
        const QString path = outDir + "/" + spec.Name + ".png";
        if (!DrawIcon(spec).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++count;
    }
    std::printf("%d icons written\n", count);
    return 0;
}
