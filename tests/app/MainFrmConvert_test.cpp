// Converting from the main window: files in, a tile of the format chooser, Convert, outputs
// ffprobe reads.
#include <QComboBox>
#include <QPushButton>

#include "app/MainFrmTesting.h"
#include "dialogs/progress/ConverterFrm.h"

using namespace mainfrmtest;

TEST_F(MainFrmTest, ConvertOpensTheProgressWindowAndWritesOutputsThatFfprobeReads) {
    AddFiles({Clip5s(), Wav3s()});
    ASSERT_EQ(frm->List().rowCount(), 2);
    const int id = ChooseTileContaining(*frm, "AVI");
    ASSERT_GE(id, 0) << "the current group offers an AVI format";
    EXPECT_EQ(frm->List().Entry(Row(0)).FormatID, id);
    const QString out0 = frm->List().Entry(Row(0)).OutputFileName;
    const QString out1 = frm->List().Entry(Row(1)).OutputFileName;
    EXPECT_TRUE(out0.startsWith(settings->OutputPath()));

    bool sawProgress = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        sawProgress |= qobject_cast<TConverterfrm*>(QApplication::activeModalWidget()) != nullptr;
    });
    watch.start();
    frm->btnConverter->click();
    watch.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << [&] {
        QFile log(dir.File("log1.txt"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
    }();
    EXPECT_EQ(shutdown.Requests, 0);
    for (const QString& out : {out0, out1}) {
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        EXPECT_GT(testsupport::ProbeValue(out, "format=duration").toDouble(), 2.5) << out.toStdString();
    }
    EXPECT_EQ(testsupport::ProbeValue(out0, "format=format_name"), "avi");
}
