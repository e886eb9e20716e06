#pragma once

#include <QAbstractItemModelTester>
#include <QModelIndex>
#include <QString>
#include <ostream>

#include "jobs/filelist/FileListModel.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A list with fixed current settings (MP4, H.264 and AAC 128 kbit/s, keep the source size and rate)
// and output folder "/out/", watched by Qt's model checker so every signal the list sends has to
// agree with its contents.
struct FileListFixture {
    TProfileState Profiles;
    TFileListModel List{Profiles};
    QAbstractItemModelTester Tester{&List, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TFileOption Current;

    FileListFixture() {
        Current.Reset(false);
        Current.FormatID = 1001;
        Current.FileExt = ".mp4";
        Current.FormatName = "MP4 H.264";
        Current.VideoCodec = "h.264";
        Current.Resolution = kKeepOriginal;
        Current.FrameRate = kKeepOriginal;
        Current.VideoBitRate = -1;
        Current.AudioCodec = "aac";
        Current.AudioBitRate = 128;
        Current.SampleRate = 44100;
        Current.Channels = 2;
        List.SetOutputPath("/out/");
        List.SetApplyOptions([this](TFileOption& e) { ApplyOptions(Current, e); });
    }

    // Chooses another current format.
    void SetFormat(int id, const QString& ext, const QString& name) {
        Current.FormatID = id;
        Current.FileExt = ext;
        Current.FormatName = name;
    }

    static TFileOption Source(const QString& fileName, int seconds) {
        TFileOption e;
        e.Reset(true);
        e.FileName = fileName;
        e.Duration = int64_t(seconds) * 1000000;
        e.SourceResolution = "320x240";
        e.SourceVideoBitRate = 900;
        e.SourceFrameRate = "25.000000";
        return e;
    }

    // A probed file added as the add-files command does.
    QModelIndex Add(const QString& fileName, int seconds = 10) {
        return List.AddEntry(Source(fileName, seconds));
    }

    QModelIndex Top(int row) const { return List.index(row, 0); }
    QModelIndex Child(int row, int child) const { return List.index(child, 0, Top(row)); }
    QString Out(const QModelIndex& index) const { return List.Entry(index).OutputFileName; }

    // Cuts the file into count segments of 5 s titled Part_0, Part_1, ... through the clip list.
    void Cut(const QModelIndex& file, int count) {
        List.FillClipList(file);
        const int first = List.NextPartNumber(file);
        for (int i = 0; i < count; ++i) {
            TFileOption r;
            r.Reset(true);
            r.Title = "Part_" + QString::number(first + i);
            r.ClipStart = int64_t(i) * 5000000;
            r.Duration = 5000000;
            List.PutClip(List.ClipList().size(), r);
        }
        List.WriteBackClips(file);
    }
};
