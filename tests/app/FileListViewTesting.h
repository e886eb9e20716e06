#pragma once

// The file list view on a real list of probed files, in a window beside another control that can
// take the focus.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <ostream>

#include "app/filelist/FileListView.h"
#include "engine/core/FFLoader.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// 5 s of 160x120 test pictures with a tone.
inline QString ListVideo() {
    return testsupport::Fixture(
        "listview_clip.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=5", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=5", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "aac", "-shortest"});
}

// 3 s of a tone, no pictures.
inline QString ListTone() {
    return testsupport::Fixture("listview_tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3"});
}

struct ListViewFixture {
    testsupport::TempDir Out{true};
    TProfileState Profiles;
    TFileListModel List{Profiles};
    TFileOption Current;
    TFFDecoder Decoder;
    QWidget Window;
    TFileListView* View = nullptr;
    QLineEdit* Other = nullptr;  // a control outside the list

    ListViewFixture() {
        Current.Reset(false);
        Current.FormatID = 1001;
        Current.FileExt = ".mp4";
        Current.FormatName = "MP4 H.264";
        Current.VideoCodec = "h.264";
        Current.Resolution = kKeepOriginal;
        Current.FrameRate = kKeepOriginal;
        Current.VideoBitRate = 1000;
        Current.AudioCodec = "aac";
        Current.AudioBitRate = 128;
        List.SetApplyOptions([this](TFileOption& e) { ApplyOptions(Current, e, nullptr); });
        List.SetOutputPath(Out.Path());
        Window.resize(640, 420);
        View = new TFileListView(List, &Window);
        View->setGeometry(0, 0, 640, 380);
        Other = new QLineEdit(&Window);
        Other->setObjectName("other");
        Other->setGeometry(0, 390, 200, 26);
    }

    static bool LoadLibraries() { return TFFLoader::Instance().LoadLibraries(AllLibraries); }

    // Adds a probed file; fails the test when it is refused.
    QModelIndex Add(const QString& path) {
        QString error;
        const QModelIndex index = AddFileEntry(List, Decoder, path, nullptr, &error);
        EXPECT_TRUE(index.isValid()) << error.toStdString();
        return index;
    }

    bool Show() {
        Window.show();
        return QTest::qWaitForWindowExposed(&Window);
    }
};
