// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/VistaAltFix.h"
#include "foundation/ui/WindowRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <csignal>

// Checks the window helper routines against real Qt widgets built inside each test. The tests act
// on a widget tree through one helper and then read the result back from Qt: enabled flags, fonts,
// size hints, signals or a saved picture. The order of calls matters in several of them, since a
// font is applied on showing and a screenshot needs an existing main window. The crash helper
// would take the test run down with it, so it runs in a child process.
TEST(WindowRoutines, ControlsEnabledAtEveryDepthButNotTheContainer)
{
    QWidget container;
    auto *group = new QGroupBox(&container);
    auto *edit = new QLineEdit(group);
    auto *check = new QCheckBox(&container);
    SetControlsEnabled(&container, false);
    EXPECT_TRUE(container.isEnabled());
    // isEnabledTo leaves the container's own state out of the answer, so a false here comes from
    // the widget or from a parent below the container.
    for (QWidget *w : std::initializer_list<QWidget *>{group, edit, check})
        EXPECT_FALSE(w->isEnabledTo(&container)) << w->metaObject()->className();
    SetControlsEnabled(&container, true);
    // isEnabled needs every ancestor enabled as well, so the nested edit proves that the group box
    // was switched back on too.
    EXPECT_TRUE(edit->isEnabled());
}

TEST(WindowRoutines, AHiddenWidgetTakesItsFontWhenFirstShown)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *hidden = new QLabel(QStringLiteral("Scanning"), &window);
    auto *shown = new QLabel(QStringLiteral("12 files"), &window);
    layout->addWidget(hidden);
    layout->addWidget(shown);
    hidden->hide();
    window.show();
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(16);
    big.setBold(true);
    SetFontWhenShown(hidden, big);
    SetFontWhenShown(shown, big);
    EXPECT_EQ(shown->font(), big); // visible: at once
    EXPECT_NE(hidden->font(), big);
    // The layout measures the hidden label with the font it has now.
    (void)window.minimumSizeHint();
    // Measuring the window must not count as showing the label, or the waiting font would be
    // applied too early.
    EXPECT_NE(hidden->font(), big);
    hidden->show();
    EXPECT_EQ(hidden->font(), big);
    // Only the first showing sets it: a font given later stays.
    QFont later = hidden->font();
    later.setItalic(true);
    hidden->setFont(later);
    hidden->hide();
    hidden->show();
    EXPECT_EQ(hidden->font(), later);
}

TEST(WindowRoutines, ScreenshotOfTheMainWindow)
{
    QTemporaryDir dir;
    // This must come before the QMainWindow is constructed; with one present the call would have
    // something to save.
    EXPECT_FALSE(SaveMainFormScreenshot(dir.filePath(QStringLiteral("none.bmp")))); // no main window yet
    QMainWindow main;
    main.setGeometry(20, 30, 320, 240);
    main.show();
    const QString path = dir.filePath(QStringLiteral("shot.bmp"));
    ASSERT_TRUE(SaveMainFormScreenshot(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), "BM");
    // The picture covers the window frame as well, so it is compared with frameGeometry and not
    // with the 320 by 240 set above.
    EXPECT_EQ(QImage(path).size(), main.frameGeometry().size());
}

TEST(WindowRoutinesDeathTest, TestErrorEndsTheProcess)
{
    // In this style the child starts the test program afresh and runs only this test, which avoids
    // forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The floating-point fault itself ends the process, not some other failure.
    EXPECT_EXIT(CreateTestError(), ::testing::KilledBySignal(SIGFPE), "");
    TVistaAltFix fix;
    EXPECT_TRUE(fix.GetRepaintAll());
    EXPECT_FALSE(fix.IsActive());
}

TEST(WindowRoutines, ElidedValueIsOneShortLine)
{
    const struct {
        const char *Text;
        int Max;
        // The limit counts the ellipsis: "exactly10!" has 10 characters and stays, while "one
        // more!!!" has 11 and becomes 9 characters plus the ellipsis. A CR LF pair turns into one
        // space, not two.
        QString Expected;
    } cases[] = {
        {"short", 10, QStringLiteral("short")},
        {"exactly10!", 10, QStringLiteral("exactly10!")},
        {"one more!!!", 10, QStringLiteral("one more!") + QChar(0x2026)},
        {"two\r\nlines\nand\rmore", 40, QStringLiteral("two lines and more")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ElidedValue(QString::fromLatin1(c.Text), c.Max), c.Expected) << c.Text;
}

TEST(WindowRoutines, ControlsHoldingLongValuesKeepTheirWidthAndTheWholeText)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *box = new QComboBox;
    box->setEditable(true);
    auto *list = new QComboBox; // a fixed list of our own keeps its width rule
    auto *edit = new QLineEdit;
    // Adding the boxes to the layout also makes the form their parent, which is how a helper given
    // only the form can reach them and why nothing here deletes them.
    for (QWidget *w : std::initializer_list<QWidget *>{box, list, edit})
        layout->addWidget(w);
    // Taken before the long item exists, as the yardstick for the width check below.
    const int before = box->sizeHint().width();
    HoldLongValues(&form);
    const QString text(50000, u'x');
    box->addItem(text);
    box->setCurrentText(text);
    edit->setText(text);
    // The bound is loose on purpose of measuring only growth: 50000 characters would exceed three
    // times the old width by far if the contents still set the size.
    EXPECT_LE(box->sizeHint().width(), before * 3);
    EXPECT_EQ(box->currentText(), text);
    EXPECT_EQ(edit->text(), text);
    EXPECT_EQ(list->sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
}

// The address and search boxes report each Return once, whether the key
// comes as typed (the window hands it to the box) or straight to the line
// edit, which passes it up to the box.
TEST(WindowRoutines, AnEditableBoxReportsEachReturnOnce)
{
    QWidget window;
    auto *box = new QComboBox(&window);
    box->setEditable(true);
    ReturnPressedOnce(box);
    window.show();
    int reported = 0;
    // The counter is captured by reference, so resetting it in the loop below takes effect inside
    // the connected function.
    QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, [&reported] { ++reported; });
    struct TCase {
        const char *Name;
        QWidget *To;
        Qt::Key Key;
    };
    for (const TCase &c : {TCase{"typed", box, Qt::Key_Return}, TCase{"typed on the keypad", box, Qt::Key_Enter},
                           TCase{"to the line edit", box->lineEdit(), Qt::Key_Return}}) {
        // Each case starts from zero, so a Return reported twice shows up as 2 in its own case and
        // does not spoil the next.
        reported = 0;
        QTest::keyClick(c.To, c.Key);
        EXPECT_EQ(reported, 1) << c.Name;
    }
}
