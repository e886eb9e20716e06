// The main window's file list: five files in thumbnail and small-icon view, the rename editor
// and the name hint.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <cstdio>

#include "Shots.h"
#include "app/filelist/FileListHint.h"
#include "app/filelist/FileListView.h"
#include "engine/core/FFLoader.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"

namespace {

// Output settings of an MP4 format that keeps the source's size and rate.
TFileOption Mp4Settings() {
    TFileOption current;
    current.Reset(false);
    current.FormatID = 1001;
    current.FileExt = ".mp4";
    current.FormatName = "MP4 H.264/AAC";
    current.VideoCodec = "h.264";
    current.Resolution = kKeepOriginal;
    current.FrameRate = kKeepOriginal;
    current.VideoBitRate = 1200;
    current.AudioCodec = "aac";
    current.AudioBitRate = 128;
    current.SampleRate = 44100;
    current.Channels = 2;
    return current;
}

// Five files of the kinds a list holds: wide and tall video, audio, and a long name.
bool MakeFiles(const QString& folder, QStringList& files) {
    struct Source {
        const char* Name;
        QStringList Args;
    } sources[] = {
        {"Holiday at the beach.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3", "-f", "lavfi", "-i",
          "sine=frequency=330:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
          "-c:a", "aac", "-shortest"}},
        {"Interview.wav", {"-f", "lavfi", "-i", "sine=frequency=220:duration=4"}},
        {"phone video.mov",
         {"-f", "lavfi", "-i", "mandelbrot=size=180x320:rate=25", "-t", "3", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p"}},
        {"Concert recording of the spring festival in the old town hall, second evening.mkv",
         {"-f", "lavfi", "-i", "smptehdbars=size=320x180:rate=25:duration=3", "-c:v", "mpeg4"}},
        {"Podcast episode 12.mp3",
         {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libmp3lame"}},
    };
    for (const Source& source : sources) {
        const QString path = folder + "/" + QString::fromUtf8(source.Name);
        if (!Generate(path, source.Args)) return false;
        files << path;
    }
    return true;
}

bool FileListShots(TShots& shots, const TShotMedia& media) {
    if (!TFFLoader::Instance().LoadLibraries(AllLibraries)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QString::fromStdString(TFFLoader::Instance().LastLoadError())));
        return false;
    }
    QStringList files;
    if (!MakeFiles(media.Folder, files)) return false;

    TProfileState profiles;
    TFileListModel list(profiles);
    const TFileOption current = Mp4Settings();
    list.SetApplyOptions([&](TFileOption& e) { ApplyOptions(current, e); });
    list.SetOutputPath(media.Folder + "/out/");
    TFFDecoder decoder;
    for (const QString& file : files)
        if (!AddFileEntry(list, decoder, file, nullptr, nullptr, QImage(), TThumbnail::Make,
                          ThumbnailScale(qApp->devicePixelRatio()))
                 .isValid())
            return false;
    // The first file cut into two parts shows the indented segments.
    const QModelIndex first = list.index(0, 0);
    list.FillClipList(first);
    for (int i = 0; i < 2; ++i) {
        TFileOption part = list.Entry(first);
        part.Title = "Part_" + QString::number(i);
        part.ClipStart = int64_t(i) * 1500000;
        part.Duration = 1500000;
        list.PutClip(i, part);
    }
    list.WriteBackClips(first);
    list.ClearSelection();
    list.Select(list.index(2, 0));
    list.SetFocused(list.index(2, 0));

    QWidget panel;
    Dress(panel);
    panel.resize(604, 340);
    TFileListView view(list, &panel);
    view.setGeometry(panel.rect());
    shots.Save(panel, "TFileListView-thumbnails");

    // Too narrow for the columns: the name column keeps its thumbnail and the columns scroll.
    panel.resize(300, 340);
    view.setGeometry(panel.rect());
    Settle(100);  // the scroll bars follow the columns in a delayed layout
    shots.Save(panel, "TFileListView-narrow");
    panel.resize(604, 340);
    view.setGeometry(panel.rect());

    view.SetThumbnailView(false);
    shots.Save(panel, "TFileListView-smallicons");

    view.SetThumbnailView(true);
    if (!view.StartRename() || !view.RenameEditor()) return false;
    view.RenameEditor()->setText("phone video (portrait)");
    shots.Save(panel, "TFileListView-rename");
    view.CancelRename();

    // The hint of the long name, as a window of its own.
    const QModelIndex concert = list.index(3, 0);
    const QPoint at = view.visualRect(concert).center();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &help);
    if (!view.Hint().isVisible()) return false;
    shots.Save(view.Hint(), "TFileListView-hint");
    return true;
}

}  // namespace

ZORBIN_SHOTS("TFileListView", FileListShots);
