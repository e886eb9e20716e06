// Finding the controls a screen reader could not name.
#include "widgets/AccessibleNames.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// The tool button, the empty line edit and the check box have no caption, no buddy label and no
// accessible name, so the test expects exactly these three, in the order they sit in the inner
// column. Each is nested one widget below the window.
TEST(AccessibleNames, NamelessControlsAreFoundAtAnyDepthNamedOnesAndHiddenOnesAreNot) {
    QWidget window;
    window.setObjectName("window");
    auto* outer = new QVBoxLayout(&window);
    auto* inner = new QWidget(&window);
    outer->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    // Each control gets an object name because the test matches the report's entries by the name
    // they begin with.
    const auto add = [&](QWidget* control, const char* name) {
        control->setObjectName(name);
        column->addWidget(control);
        return control;
    };
    add(new QPushButton("OK"), "captioned");
    add(new QToolButton, "bareTool");
    add(new QLineEdit, "bareField");
    auto* labelled = static_cast<QLineEdit*>(add(new QLineEdit, "labelledField"));
    auto* label = new QLabel("&Folder:");
    column->addWidget(label);
    // The buddy label is what names labelledField, so it must not be reported even though the
    // field shows no text of its own.
    label->setBuddy(labelled);
    add(new QSlider(Qt::Horizontal), "bareSlider")->setAccessibleName("Volume");
    add(new QCheckBox, "bareCheck");
    // Hidden before the window is shown, so this empty field stays invisible and must be left out
    // of the report.
    add(new QLineEdit, "hiddenField")->hide();
    add(new QLabel("just words"), "text");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList unnamed = UnnamedControls(&window);
    // On failure the whole list is printed, joined by "; ", so the stray or missing entry can be
    // seen.
    ASSERT_EQ(unnamed.size(), 3) << unnamed.join("; ").toStdString();
    EXPECT_TRUE(unnamed[0].startsWith("bareTool"));
    EXPECT_TRUE(unnamed[1].startsWith("bareField"));
    EXPECT_TRUE(unnamed[2].startsWith("bareCheck"));
}
