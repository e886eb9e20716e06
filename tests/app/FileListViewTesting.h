#pragma once

// The file list view on a real list of probed files, in a window beside another control that can
// take the focus.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "app/filelist/FileListView.h"
#include "engine/core/FFLoader.h"
#include "jobs/FileListTesting.h"
#include "jobs/filelist/EntryProbe.h"
#include "playback/decoder/FFDecoder.h"
#include "support/TestSupport.h"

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

// The list of the list-operation tests (fixed MP4 settings, watched by Qt's model checker), its
// output folder a temporary one with an awkward name.
struct ListViewFixture : FileListFixture {
    testsupport::TempDir Out{true};
    TFFDecoder Decoder;
    QWidget Window;
    TFileListView* View = nullptr;
    QLineEdit* Other = nullptr;  // a control outside the list

    ListViewFixture() {
        Current.VideoBitRate = 1000;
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
    QModelIndex AddFile(const QString& path) {
        QString error;
        // Thumbnails at the screen's density, as the add window makes them.
        const QModelIndex index = AddFileEntry(List, Decoder, path, nullptr, &error, QImage(),
                                               TThumbnail::Make, ThumbnailScale(qApp->devicePixelRatio()));
        EXPECT_TRUE(index.isValid()) << error.toStdString();
        return index;
    }

    bool Show() {
        Window.show();
        return QTest::qWaitForWindowExposed(&Window);
    }
};
