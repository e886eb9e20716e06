// Cost of the file list view with many entries, on the offscreen platform: adding entries while
// the list is shown (each add followed by a repaint, as the add work hands them over), repainting
// the visible rows in both views, and paging from the top to the bottom.
//
//   bench_listview [--scale 2] [entries...]      (default 1000 5000)
// --scale 2 gives the entries thumbnails made for a dense screen (twice the pixels each way);
// run under a peak-memory measure against --scale 1 for what they cost.

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/filelist/FileListView.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"

namespace {

double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Mean and worst of repeated work.
struct TFigure {
    double Sum = 0, Worst = 0;
    int Count = 0;
    void Add(double ms) {
        Sum += ms;
        Worst = std::max(Worst, ms);
        ++Count;
    }
    double Mean() const { return Count ? Sum / Count : 0; }
};

QImage Picture(int i, int scale) {
    QImage image(kThumbnailWidth * scale, kThumbnailHeight * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, kThumbnailWidth, kThumbnailHeight);
    gradient.setColorAt(0, QColor::fromHsv(i * 37 % 360, 200, 230));
    gradient.setColorAt(1, Qt::black);
    p.fillRect(QRect(0, 0, kThumbnailWidth, kThumbnailHeight), gradient);
    return image;
}

void Run(int count, int scale) {
    TFileOption current;
    current.Reset(false);
    current.FormatID = 1001;
    current.FileExt = ".mp4";
    current.FormatName = "MP4 H.264/AAC";
    current.VideoCodec = "h.264";
    current.Resolution = kKeepOriginal;
    current.VideoBitRate = 1200;
    current.AudioBitRate = 128;
    TProfileState profiles;
    TFileListModel list(profiles);
    list.SetOutputPath("/out/");
    list.SetApplyOptions([&](TFileOption& e) { ApplyOptions(current, e); });

    QWidget window;
    window.resize(604, 340);
    TFileListView view(list, &window);
    view.setGeometry(window.rect());
    window.show();
    QApplication::processEvents();

    TFileOption source;
    source.Reset(true);
    source.SourceResolution = "1280x720";
    source.SourceVideoBitRate = 2000;
    source.Duration = 95000000;
    // Each handed-over entry: the list takes it and selects it, the view scrolls to it and paints.
    TFigure add, select, scroll, paint;
    for (int i = 0; i < count; ++i) {
        source.FileName = QStringLiteral("/media/holiday clip %1.mp4").arg(i);
        source.IsAudioOnly = i % 5 == 4;
        source.Thumbnail = Picture(i, scale);
        QModelIndex index;
        add.Add(Milliseconds([&] { index = list.AddEntry(source); }));
        select.Add(Milliseconds([&] {
            list.ClearSelection();
            list.Select(index);
            list.SetFocused(index);
        }));
        scroll.Add(Milliseconds([&] { view.scrollTo(index); }));
        paint.Add(Milliseconds([&] { view.viewport()->repaint(); }));
    }

    auto repaint = [&](TFigure& figure, int times) {
        for (int i = 0; i < times; ++i) figure.Add(Milliseconds([&] { view.viewport()->repaint(); }));
    };
    auto pageThrough = [&](TFigure& figure) {
        view.scrollToTop();
        QScrollBar* bar = view.verticalScrollBar();
        while (true) {
            figure.Add(Milliseconds([&] { view.viewport()->repaint(); }));
            if (bar->value() >= bar->maximum()) break;
            bar->setValue(bar->value() + bar->pageStep());
        }
    };
    TFigure thumbRepaint, thumbPage, iconRepaint, iconPage;
    repaint(thumbRepaint, 50);
    pageThrough(thumbPage);
    const double toIcons = Milliseconds([&] {
        view.SetThumbnailView(false);
        view.viewport()->repaint();
    });
    repaint(iconRepaint, 50);
    pageThrough(iconPage);

    std::printf(
        "%6d entries  add mean %6.3f ms worst %7.3f ms   select %6.3f / %7.3f   scroll %6.3f / %7.3f   "
        "paint %6.3f / %7.3f\n",
        count, add.Mean(), add.Worst, select.Mean(), select.Worst, scroll.Mean(), scroll.Worst, paint.Mean(),
        paint.Worst);
    std::printf(
        "        thumbnails  repaint mean %6.3f ms worst %7.3f ms   paging %d pages mean %6.3f ms worst "
        "%7.3f ms\n",
        thumbRepaint.Mean(), thumbRepaint.Worst, thumbPage.Count, thumbPage.Mean(), thumbPage.Worst);
    std::printf(
        "        small icons repaint mean %6.3f ms worst %7.3f ms   paging %d pages mean %6.3f ms worst "
        "%7.3f ms\n",
        iconRepaint.Mean(), iconRepaint.Worst, iconPage.Count, iconPage.Mean(), iconPage.Worst);
    std::printf("        switch to small icons %6.3f ms\n", toIcons);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> counts;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--scale" && i + 1 < argc)
            scale = std::clamp(std::atoi(argv[++i]), 1, 2);
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) counts = {1000, 5000};
    for (int count : counts)
        if (count > 0) Run(count, scale);
    return 0;
}
