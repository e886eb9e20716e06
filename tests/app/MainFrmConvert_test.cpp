// Converting from the main window: files in, a format from the list, Convert, outputs ffprobe reads.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/MainFrmTesting.h"
#include "app/RunProgressDialog.h"
#include "jobs/ConversionRun.h"

using namespace mainfrmtest;

TEST_F(MainFrmTest, ConvertFromTheWindowWritesAnOutputThatFfprobeReads) {
    AddFiles({Clip5s(), Wav3s()});
    ASSERT_EQ(frm->List().rowCount(), 2);
    const int item = frm->btnFormat->findText("AVI", Qt::MatchContains);
    ASSERT_GE(item, 0);
    frm->ChooseFormat(frm->btnFormat->itemData(item).toInt());
    const QString out0 = frm->List().Entry(Row(0)).OutputFileName;
    const QString out1 = frm->List().Entry(Row(1)).OutputFileName;
    EXPECT_TRUE(out0.startsWith(settings->OutputPath()));

    QString result;
    bool sawProgress = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<TRunProgressDialog*>(QApplication::activeModalWidget());
        if (!progress) return;
        sawProgress = true;
        if (!progress->Finished()) return;
        result = progress->lblResult->text();
        progress->btnStop->click();
    });
    watch.start();
    frm->btnConverter->click();
    watch.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(result, kResultCompleted) << [&] {
        QFile log(dir.File("log1.txt"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
    }();
    for (const QString& out : {out0, out1}) {
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        EXPECT_GT(testsupport::ProbeValue(out, "format=duration").toDouble(), 2.5) << out.toStdString();
    }
    EXPECT_EQ(testsupport::ProbeValue(out0, "format=format_name"), "avi");
}
