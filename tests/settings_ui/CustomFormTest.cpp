// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/ufrmLodestampCustomForm.h"

#include "TestSettings.h"
#include "TestSupport.h"
#include "foundation/ui/MessageDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Checks the common dialog form, from the pure calculation of its place on the screen to shown
// forms that close, scroll, grow, open help and save a screenshot. Content goes into
// ContentPanel() before show(), because showing the form fits it to that content. A form that is
// too tall gets the height of the work area and a scroll bar. Where a test replaces something
// shared by the whole process, such as the URL handler or GSettings, it has to put it back for the
// tests that follow.
TEST(CustomForm, FitToWorkAreaTable)
{
    // A work area that does not start at the origin, as on a second screen
    // or below a top panel.
    const QRect area(100, 50, 1000, 700);
    struct Case
    {
        const char *name;
        QRect reference;
        QSize needed;
        QRect expected;
        bool tooTall;
    };
    // The first reference has its centre at (500, 350), so a form of 200 by 100 starts at (400,
    // 300). The too tall one needs 900 where 700 are available: it becomes 200 + 16 = 216 wide and
    // starts at 500 - 108 = 392. Near the right edge the centre is 1100 and the form would span
    // 950 to 1250; the area ends at 1100, so it moves left to 800.
    const Case cases[] = {
        {"centred on the reference", {300, 200, 400, 300}, {200, 100}, {400, 300, 200, 100}, false},
        {"halves rounded toward zero", {301, 201, 101, 101}, {31, 31}, {336, 236, 31, 31}, false},
        {"exactly as high as the area", {300, 200, 400, 300}, {200, 700}, {400, 50, 200, 700}, false},
        {"too tall: area height, wider by the scroll bar, at the top", {300, 200, 400, 300}, {200, 900},
         {392, 50, 216, 700}, true},
        {"near the right edge: moved left to end there", {1000, 300, 200, 100}, {300, 200}, {800, 250, 300, 200},
         false},
        {"beyond the left edge", {-400, 300, 200, 100}, {300, 200}, {100, 250, 300, 200}, false},
        {"below the bottom edge", {300, 680, 400, 300}, {200, 300}, {400, 450, 200, 300}, false},
        {"above the top edge", {300, -200, 400, 100}, {200, 300}, {400, 50, 200, 300}, false},
        {"wider than the area keeps its left edge", {300, 200, 400, 300}, {1200, 100}, {100, 300, 1200, 100},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 16 is the width of the scroll bar, which is added only when the content is too tall.
        const TFormFit fit = FitToWorkArea(c.reference, area, c.needed, 16);
        EXPECT_EQ(fit.Bounds, c.expected);
        EXPECT_EQ(fit.TooTall, c.tooTall);
    }
    // Centres left of zero round toward zero too: (-101 + 0) / 2 is -50.
    EXPECT_EQ(FitToWorkArea({-101, -101, 101, 101}, {-500, -500, 1000, 1000}, {31, 31}, 16).Bounds,
              QRect(-65, -65, 31, 31));
}

namespace {

// Gives the panel one widget of fixed size, without margins, so that height alone controls how
// tall the form has to be. The panel's layout takes the widget into its ownership; the returned
// pointer lets a test resize it later.
QWidget *addContent(TfrmLodestampCustomForm &form, int height)
{
    auto *layout = new QVBoxLayout(form.ContentPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setFixedSize(300, height);
    layout->addWidget(content);
    return content;
}

} // namespace

// However the form is closed, its result is 1 for accepting and 2 for cancelling. Closing it by
// the window frame counts as cancelling.
TEST(CustomForm, CaptionsAndModalResults)
{
    TfrmLodestampCustomForm form;
    // A field with the focus is needed to show that Enter and Escape typed into it still reach the
    // form's buttons.
    auto *edit = new QLineEdit(form.ContentPanel());
    EXPECT_EQ(form.objectName(), "frmLodestampCustomForm");
    EXPECT_EQ(form.btnOk->text(), "Ok");
    EXPECT_EQ(form.btnCancel->text(), "Cancel");
    EXPECT_EQ(form.btnHelp->text(), "&Help");
    EXPECT_TRUE(form.btnOk->isDefault());
    EXPECT_EQ(form.acSaveScreenshot->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Alt+F9")));

    struct Case
    {
        const char *name;
        std::function<void()> close;
        int result;
    };
    const Case cases[] = {
        {"OK", [&] { form.btnOk->click(); }, 1},
        {"Enter in a field presses OK", [&] { QTest::keyClick(edit, Qt::Key_Return); }, 1},
        {"Cancel", [&] { form.btnCancel->click(); }, 2},
        {"Escape", [&] { QTest::keyClick(edit, Qt::Key_Escape); }, 2},
        {"window frame", [&] { form.close(); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same form serves all cases, so the result of the one before is cleared first;
        // otherwise a close that set nothing could pass.
        form.setResult(0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        edit->setFocus();
        c.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), c.result);
    }
}

// The content is 3000 pixels high, so the test relies on a primary screen with a lower work area.
TEST(CustomForm, TooTallContentScrollsVerticallyFromTheTop)
{
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    owner.show();
    TfrmLodestampCustomForm form(&owner);
    addContent(form, 3000);
    form.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(form.IsTooTall());
    // The frame is measured, title bar included, since the whole window has to fit the work area.
    EXPECT_EQ(form.frameGeometry().height(), area.height());
    EXPECT_EQ(form.frameGeometry().top(), area.top());
    EXPECT_EQ(form.sbxBack->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.sbxBack->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The whole width of the panel stays visible beside the scroll bar.
    EXPECT_GE(form.sbxBack->viewport()->width(), form.pnlBack->sizeHint().width());

    // Shown again after scrolling down, it starts at the top.
    form.sbxBack->verticalScrollBar()->setValue(form.sbxBack->verticalScrollBar()->maximum());
    // If the bar could not move, the check for 0 after showing again would prove nothing.
    ASSERT_GT(form.sbxBack->verticalScrollBar()->value(), 0);
    form.hide();
    form.show();
    EXPECT_EQ(form.sbxBack->verticalScrollBar()->value(), 0);
}

// The first showing centres the form on its owner. A later change of content keeps the form where
// the user put it and lets it grow around its own centre.
TEST(CustomForm, FirstFitOnTheOwnerLaterOnesOnItself)
{
    QWidget owner;
    owner.setGeometry(20, 30, 400, 300);
    owner.show();
    TfrmLodestampCustomForm form(&owner);
    QWidget *content = addContent(form, 100);
    form.show();
    const QPoint ownerCentre = owner.frameGeometry().topLeft() +
                               QPoint(owner.frameGeometry().width() / 2, owner.frameGeometry().height() / 2);
    const QRect first = form.frameGeometry();
    // One pixel of difference is allowed because odd sizes cannot be halved exactly.
    EXPECT_LE(std::abs(first.left() + first.width() / 2 - ownerCentre.x()), 1);
    EXPECT_LE(std::abs(first.top() + first.height() / 2 - ownerCentre.y()), 1);
    EXPECT_FALSE(form.IsTooTall());
    EXPECT_EQ(form.sbxBack->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The user moves the dialog; then a part of it grows.
    form.move(300, 200);
    const QRect moved = form.frameGeometry();
    content->setFixedHeight(250);
    // The new fit happens while events are processed, after the layout has noticed the change, so
    // the test has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().height() > moved.height(); }));
    const QRect grown = form.frameGeometry();
    // Growth is shared between top and bottom: a form that becomes 150 higher moves up by 75. The
    // width does not change, so the left edge stays.
    EXPECT_LE(std::abs((grown.top() + grown.height() / 2) - (moved.top() + moved.height() / 2)), 1);
    EXPECT_EQ(grown.left(), moved.left());
}

TEST(CustomForm, CheckBoxCaptionWrapsToThreeLines)
{
    QWidget parent;
    auto *box = new QCheckBox(&parent);
    box->setGeometry(10, 10, 220, 20);
    // One line's worth of words, as the wrapping should find it.
    const QFontMetrics metrics(box->font());
    QStyleOptionButton option;
    option.initFrom(box);
    // The caption gets what is left of the box's width after the indicator and the gap beside it.
    const int room = box->width() - box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) -
                     box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
    QString line = QStringLiteral("Keep");
    // Words are added until one more would not fit, so each of the three copies in the caption
    // should take exactly one line, in whatever font the test runs with.
    while (metrics.horizontalAdvance(line + QStringLiteral(" the")) <= room)
        line += QStringLiteral(" the");
    box->setText(line + ' ' + line + ' ' + line);

    MakeCheckBoxWordWrap(box);
    // The spaces at the breaks are replaced by line breaks, not kept beside them.
    EXPECT_EQ(box->text(), line + '\n' + line + '\n' + line);
    EXPECT_EQ(box->height(), 3 * metrics.lineSpacing());

    // Wider, it wraps the original caption afresh.
    box->resize(2 * box->width() + 40, box->height());
    MakeCheckBoxWordWrap(box);
    EXPECT_EQ(box->text().count('\n'), 1);
    EXPECT_EQ(box->height(), 2 * metrics.lineSpacing());
}

namespace {

// Receives the addresses that QDesktopServices would otherwise hand to the desktop. Qt calls the
// handler by the name of its slot, so open must stay a slot with that name, and the class needs
// Q_OBJECT.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void open(const QUrl &url) { Urls << url; }
};

} // namespace

// Help opens the file the main window uses, at the dialog's context; it is
// off while there is none.
TEST(CustomForm, HelpOpensTheWindowsHelpFileAtTheContext)
{
    QTemporaryDir program;
    TfrmLodestampCustomForm::SetHelpProgramFolder(program.path());
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    {
        // This form is made before the help file exists. Clicking its disabled button must open
        // nothing.
        TfrmLodestampCustomForm form;
        EXPECT_FALSE(form.btnHelp->isEnabled());
        form.btnHelp->click();
    }
    EXPECT_TRUE(catcher.Urls.isEmpty());
    const QString page = program.filePath(QStringLiteral("help/Lodestamp.html"));
    testsupport::writeFile(page, "<html></html>");
    {
        // A new form is made now that the file is there. The first click uses the form's initial
        // context, 100, and the second the one set in between.
        TfrmLodestampCustomForm form;
        ASSERT_TRUE(form.btnHelp->isEnabled());
        form.btnHelp->click();
        form.SetHelpContext(1300);
        form.btnHelp->click();
    }
    // The handler is removed before the assertion below, which could leave the test early with Qt
    // still pointing at the local catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    TfrmLodestampCustomForm::SetHelpProgramFolder(QString());

    ASSERT_EQ(catcher.Urls.size(), 2);
    EXPECT_EQ(catcher.Urls[0].toLocalFile(), page);
    EXPECT_EQ(catcher.Urls[0].fragment(), "100");
    EXPECT_EQ(catcher.Urls[1].fragment(), "1300");
}

// The hidden screenshot command: the main window at [Debug] ScreenshotSize,
// the file named by [Misc] Language, the caption kept.
TEST(CustomForm, ScreenshotOfTheMainWindowIntoTheTemporaryFolder)
{
    testsupport::TestSettings settings;
    settings.Settings->ScreenshotSizeX = 640;
    settings.Settings->ScreenshotSizeY = 480;
    settings.Settings->Language = QStringLiteral("de");
    // The form reads the global settings, so they are swapped for local ones and put back before
    // those are destroyed.
    TSettings *const previousSettings = std::exchange(GSettings, settings.Settings.get());
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Lodestamp - /photos/2026"));
    // Differs from the 640 by 480 of the settings, so the final size shows that the command
    // resized the window.
    main.setGeometry(0, 0, 500, 400);
    main.show();
    TfrmLodestampCustomForm form(&main);
    form.show();
    const QString fileName = form.ScreenshotFileName();
    EXPECT_TRUE(fileName.endsWith(QLatin1String("/frmLodestampCustomForm_de.bmp"))) << fileName.toStdString();
    // A picture left from an earlier run must not pass for the new one.
    QFile::remove(fileName);
    QString captionMeanwhile;
    QString message;
    // Answers the message box in place of a user, who would otherwise have to close it. It runs
    // while the command is still under way and so can record the caption at that moment.
    const TMessageDialogAnswerer previous = SetMessageDialogAnswerer([&](const TMessageDialogRequest &request) {
        captionMeanwhile = main.windowTitle();
        message = request.Message;
        return int(mrOk);
    });
    form.acSaveScreenshot->trigger();
    SetMessageDialogAnswerer(previous);
    GSettings = previousSettings;

    // The folder is gone from the caption while the command runs and is back once it has ended.
    // The new window size, in contrast, remains.
    EXPECT_EQ(captionMeanwhile, "Lodestamp");
    EXPECT_EQ(main.windowTitle(), "Lodestamp - /photos/2026");
    EXPECT_EQ(main.size(), QSize(640, 480));
    EXPECT_EQ(message, "Screenshot wurde erstellt:\r\n" + fileName);
    // A BMP file starts with the letters BM.
    EXPECT_EQ(testsupport::readFile(fileName).left(2), "BM");
    QFile::remove(fileName);
}

#include "CustomFormTest.moc"
