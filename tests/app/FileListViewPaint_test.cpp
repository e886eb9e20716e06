// What the file list view paints in its two views, its check boxes and its name hint.

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>

#include "FileListViewTesting.h"
#include "app/filelist/FileListHint.h"
#include "widgets/SkinPicture.h"

namespace {

class FileListViewPaint : public ::testing::Test, public ListViewFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries()) << TFFLoader::Instance().LastLoadError();
        Video = AddFile(ListVideo());
        Tone = AddFile(ListTone());
        ASSERT_TRUE(Video.isValid() && Tone.isValid());
        Cut(Video, 2);
        Segment = List.index(1, 0, Video);
        // No selected row and the focus elsewhere: the style tints those rows over the pictures.
        List.ClearSelection();
        ASSERT_TRUE(Show());
        Other->setFocus();
    }

    QImage Grab() const { return View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Pixels dark enough to be black text on the white rows.
    static int DarkPixels(const QImage& image, const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (qGray(image.pixel(x, y)) < 100) ++count;
        return count;
    }

    // Pixels of the shot in rect that differ from picture by more than tolerance in a channel.
    static int Differences(const QImage& shot, const QRect& rect, const QImage& picture, int tolerance = 0) {
        const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
        if (expected.size() != rect.size()) return -1;
        int count = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x) {
                const QRgb a = shot.pixel(rect.left() + x, rect.top() + y), b = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                    std::abs(qBlue(a) - qBlue(b)) > tolerance) {
                    if (count < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a << " not " << b;
                    ++count;
                }
            }
        return count;
    }

    QModelIndex Video, Tone, Segment;
};

TEST_F(FileListViewPaint, ThumbnailView_ThumbnailNameAndPictureSizeOrTheMusicPictureAndOneLine) {
    const QImage shot = Grab();
    const QRect row = View->visualRect(Video);
    EXPECT_EQ(row.height(), 54);

    const TRowLayout video = View->RowLayout(Video);
    EXPECT_EQ(video.Picture.left() - video.Cell.left(), 10);
    EXPECT_EQ(video.Picture.top() - row.top(), 2);
    EXPECT_EQ(video.Name.left(), video.Picture.right() + 1 + 15);
    const QImage thumbnail = List.Entry(Video).Thumbnail;
    EXPECT_EQ(Differences(shot, video.Picture, thumbnail), 0);
    // The picture from the file, not the black thumbnail an entry starts with.
    EXPECT_LT(DarkPixels(thumbnail, thumbnail.rect()), thumbnail.width() * thumbnail.height() / 2);
    EXPECT_GT(DarkPixels(shot, video.Name), 20);
    ASSERT_FALSE(video.Resolution.isNull());
    EXPECT_GE(video.Resolution.top(), row.center().y());
    EXPECT_GT(DarkPixels(shot, video.Resolution), 20);

    const TRowLayout tone = View->RowLayout(Tone);
    const QRect toneRow = View->visualRect(Tone);
    EXPECT_EQ(Differences(shot, tone.Picture, DefaultMusicPicture()), 0);
    EXPECT_TRUE(tone.Resolution.isNull());
    // One centred line: text around the middle, nothing where a second line would be.
    const QRect text(tone.Name.left(), toneRow.top(), tone.Name.width(), toneRow.height());
    EXPECT_GT(DarkPixels(shot, QRect(text.left(), toneRow.center().y() - 6, text.width(), 12)), 20);
    EXPECT_EQ(DarkPixels(shot, QRect(text.left(), toneRow.bottom() - 12, text.width(), 12)), 0);
    EXPECT_EQ(DarkPixels(shot, QRect(text.left(), toneRow.top(), text.width(), 12)), 0);

    // Segments are indented under their file and keep their check boxes.
    const TRowLayout segment = View->RowLayout(Segment);
    EXPECT_EQ(segment.Picture.left() - video.Picture.left(), 20);
    EXPECT_FALSE(segment.Check.isNull());
    EXPECT_EQ(Differences(shot, segment.Picture, List.Entry(Segment).Thumbnail), 0);
}

TEST_F(FileListViewPaint, SmallIconView_ShortRowsWithTheirIcons) {
    View->SetThumbnailView(false);
    QCoreApplication::processEvents();
    const QImage shot = Grab();
    const QColor base = View->viewport()->palette().color(QPalette::Base);
    const struct {
        QModelIndex Index;
        const char* Icon;
    } rows[] = {{Video, "ListIconFile"}, {Segment, "ListIconSegment"}, {Tone, "ListIconAudio"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Icon);
        EXPECT_EQ(View->visualRect(r.Index).height(), 25);
        const TRowLayout l = View->RowLayout(r.Index);
        QImage expected(l.Picture.size(), QImage::Format_RGB32);
        expected.fill(base);
        QPainter p(&expected);
        p.drawPixmap(0, 0, LoadSkinPicture(r.Icon, 1.0));
        p.end();
        EXPECT_EQ(Differences(shot, l.Picture, expected), 0);
        EXPECT_GT(DarkPixels(shot, l.Name), 20);
    }
}

// Run on its own with QT_SCALE_FACTOR=2 (a test of its own in CTest).
TEST_F(FileListViewPaint, DenseScreen_IconsAndThumbnailsInTwiceTheDetail) {
    if (View->viewport()->devicePixelRatioF() != 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    auto shot = [&] {
        QImage image = View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1);
        return image;
    };
    auto dense = [](const QRect& r) { return QRect(r.topLeft() * 2, r.size() * 2); };

    // The layout is in device-independent pixels: the same places, twice the pixels, and the
    // thumbnail made at twice the detail is shown pixel for pixel.
    const QImage thumbnails = shot();
    for (const QModelIndex& row : {Video, Tone}) {
        QImage thumbnail = List.Entry(row).Thumbnail;
        ASSERT_EQ(thumbnail.size(), QSize(120, 100));
        thumbnail.setDevicePixelRatio(1);
        EXPECT_EQ(Differences(thumbnails, dense(View->RowLayout(row).Picture), thumbnail), 0);
    }

    View->SetThumbnailView(false);
    QCoreApplication::processEvents();
    const QImage icons = shot();
    const TRowLayout tone = View->RowLayout(Tone);
    QImage expected(tone.Picture.size() * 2, QImage::Format_RGB32);
    expected.fill(View->viewport()->palette().color(QPalette::Base));
    QImage art = LoadSkinPicture("ListIconAudio", 2.0).toImage();
    ASSERT_EQ(art.size(), QSize(32, 32));
    art.setDevicePixelRatio(1);  // pixel for pixel
    QPainter p(&expected);
    p.drawImage(0, 0, art);
    p.end();
    EXPECT_EQ(Differences(icons, dense(tone.Picture), expected), 0);
}

TEST_F(FileListViewPaint, CheckBoxes_RowBoxTogglesItsRowAndCheckAllSetsEveryRow) {
    const QModelIndex other = List.index(0, 0, Video);
    ASSERT_TRUE(List.IsChecked(Segment));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier,
                      View->RowLayout(Segment).Check.center());
    EXPECT_FALSE(List.IsChecked(Segment));
    EXPECT_TRUE(List.IsChecked(other));
    EXPECT_TRUE(List.IsChecked(Tone));
    EXPECT_EQ(List.SelectedCount(), 0);  // the box is not a row click

    ASSERT_TRUE(View->chkall->isChecked());
    QTest::mouseClick(View->chkall, Qt::LeftButton);
    EXPECT_FALSE(View->chkall->isChecked());
    EXPECT_FALSE(List.AnyChecked());
    QTest::mouseClick(View->chkall, Qt::LeftButton);
    EXPECT_TRUE(View->chkall->isChecked());
    for (const QModelIndex& index : {Video, Tone, Segment, other}) EXPECT_TRUE(List.IsChecked(index));
}

TEST_F(FileListViewPaint, Hint_WholeNameInLinesOnLightYellowWhileOverTheName) {
    const QString name =
        "Recording of the annual general meeting of the allotment society held in the village hall on a "
        "rainy Tuesday evening";
    ASSERT_TRUE(QFile::copy(ListVideo(), Out.File(name + ".mkv")));
    const QModelIndex longName = AddFile(Out.File(name + ".mkv"));
    QCoreApplication::processEvents();

    auto hover = [&](const QModelIndex& index) {
        const QPoint at = View->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, View->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(View->viewport(), &help);
    };
    hover(longName);
    TFileListHint& hint = View->Hint();
    ASSERT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Text(), TFileListModel::HintText(name + ".mp4"));
    const QStringList lines = hint.Text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics metrics = hint.fontMetrics();
    EXPECT_EQ(hint.size(),
              QSize(std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1])) + 6,
                    metrics.height() * 2 + 8));
    const QImage picture = hint.grab().toImage();
    EXPECT_EQ(picture.pixelColor(1, hint.height() - 2), QColor(255, 255, 225));
    EXPECT_EQ(picture.pixelColor(hint.width() - 2, 1), QColor(255, 255, 225));

    // Not over the other columns; gone when the mouse moves to another row.
    hover(longName.siblingAtColumn(TFileListModel::ColDuration));
    EXPECT_FALSE(hint.isVisible());
    hover(longName);
    ASSERT_TRUE(hint.isVisible());
    QTest::mouseMove(View->viewport(), View->visualRect(Tone).center());
    EXPECT_FALSE(hint.isVisible());
}

}  // namespace

// The columns fill the list's width: no horizontal scroll bar while they fit (with or without a
// vertical one), and at a width they cannot fit, the name column keeps room for its check box,
// thumbnail and the start of a name, the short columns their texts, and the columns scroll.
TEST_F(FileListViewPaint, Columns_FillTheWidthAndScrollOnlyWhenTheyCannotFit) {
    const struct {
        int width, height;
        bool scrolls;
    } cases[] = {{572, 330, false},   // the main window's list at its normal size
                 {572, 150, false},   // the same with a vertical scroll bar
                 {480, 330, false},   // narrower: the format column gives way
                 {1200, 150, false},  // a maximised window
                 {260, 150, true},    // straight from wide to too narrow
                 {572, 330, false}};
    QHeaderView* header = View->header();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        View->setGeometry(0, 0, c.width, c.height);
        QCoreApplication::processEvents();
        const int available = View->viewport()->width();
        EXPECT_EQ(View->horizontalScrollBar()->isVisible(), c.scrolls);
        if (!c.scrolls) {
            // The last column reaches the right edge: a selected row is highlighted across.
            EXPECT_EQ(header->length(), available);
        } else {
            // Scrolling only as far as the columns at their minimum need.
            EXPECT_EQ(header->sectionSize(TFileListModel::ColName), 200);
            EXPECT_EQ(header->sectionSize(TFileListModel::ColFormat), 100);
        }
        EXPECT_GE(header->sectionSize(TFileListModel::ColName), 200);
        const TRowLayout l = View->RowLayout(Video);
        EXPECT_LT(l.Picture.right(), l.Name.left());
        EXPECT_GE(l.Name.width(), 60);
        const QFontMetrics metrics(View->font());
        EXPECT_GE(header->sectionSize(TFileListModel::ColDuration), metrics.horizontalAdvance("00:00:05"));
        EXPECT_GE(header->sectionSize(TFileListModel::ColOutputSize),
                  QFontMetrics(header->font()).horizontalAdvance("Output Size"));
        EXPECT_GE(header->sectionSize(TFileListModel::ColFormat), 100);
    }
}
