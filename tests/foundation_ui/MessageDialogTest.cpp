// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/MessageDialog.h"

#include "foundation/Strings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include "common/TestSupport.h"

#include <functional>

namespace {

// Answers the next modal message box from the event loop that shows it.
void answerNextBox(std::function<void(QMessageBox *)> answer)
{
    // The answer is moved into the inner function because it runs later, from the event loop, when
    // this call has already returned.
    testsupport::answerNextModal([answer = std::move(answer)](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box)
            answer(box);
        // True only for a message box, so any other modal widget is reported as not answered.
        return box != nullptr;
    });
}

// Finds the button by its object name, which does not depend on the caption shown.
void press(QMessageBox *box, const char *name)
{
    auto *button = box->findChild<QPushButton *>(QLatin1String(name));
    // The assertion leaves only this helper, not the test that called it; it keeps a null button
    // from being clicked.
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

} // namespace

TEST(MessageDialog, ModalResultsOfTheButtons)
{
    // The expected results are written as plain numbers instead of the mr constants, so a change
    // to a constant's value shows up here.
    struct Case { TMsgDlgButtons buttons; const char *press; int expected; };
    const Case cases[] = {
        {mbOK, "btnOK", 1},
        {mbOKCancel, "btnCancel", 2},
        {mbYesNo, "btnYes", 6},
        {mbYesNo, "btnNo", 7},
        {mbYesNoCancel | mbNoToAll | mbYesToAll, "btnNoToAll", 9},
        {mbYesNoCancel | mbNoToAll | mbYesToAll, "btnYesToAll", 10},
        {TMsgDlgButtons{mbYes, mbCancel}, "btnCancel", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press);
        // Must come before ShowMessageDialog, which does not return until the box is closed.
        // Capturing by reference works because the answer runs during that call, while c still
        // exists.
        answerNextBox([&](QMessageBox *box) { press(box, c.press); });
        EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Question?"), mtConfirmation, c.buttons), c.expected);
    }
}

// Texts break lines with CR LF and some carry a stray control character: the
// box shows plain lines, never a glyph for one of them.
TEST(MessageDialog, ControlCharactersOfATextAreNotShown)
{
    QString shown;
    answerNextBox([&](QMessageBox *box) {
        shown = box->text();
        press(box, "btnOK");
    });
    // Uses a real entry of the text table, so the expectation below depends on the wording stored
    // under this number.
    ShowMessageDialog(nullptr, GetUiText(189), mtError, mbOK);
    EXPECT_EQ(shown, QStringLiteral("The check for an update failed.\n\nPerhaps your internet connection is not available."));
}

TEST(MessageDialog, DefaultEscapeAndClosingWithoutButton)
{
    // A null escapeButton means that the case makes no statement about the escape button.
    struct Case { TMsgDlgButtons buttons; const char *defaultButton; const char *escapeButton; };
    const Case cases[] = {
        {mbOKCancel, "btnOK", "btnCancel"},
        {mbYesNo, "btnYes", "btnNo"},
        {TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}, "btnRetry", nullptr},
        {mbYesNoCancel, "btnYes", "btnCancel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaultButton);
        answerNextBox([&](QMessageBox *box) {
            // Both sides are pointers, so this checks for the very same button. The default need
            // not be the first one: Abort, Retry, Ignore expects Retry.
            EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton *>(QLatin1String(c.defaultButton)));
            if (c.escapeButton)
                EXPECT_EQ(box->escapeButton(), box->findChild<QPushButton *>(QLatin1String(c.escapeButton)));
            box->close(); // by the window frame: no button
        });
        // Closing by the frame gives mrCancel even where the set has no Cancel button, as with
        // Yes/No.
        EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Text"), mtWarning, c.buttons), mrCancel);
    }

    // Escape presses the escape button: No for Yes/No.
    answerNextBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    // The same Yes/No set gives mrNo here but mrCancel when closed by its frame: the key goes
    // through the escape button, the frame does not.
    EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Text"), mtError, mbYesNo), mrNo);
}

TEST(MessageDialog, CentredOnOwnerEvenBeyondTheScreen)
{
    QMainWindow owner;
    // The centre of this rectangle lies at about 0,0, so a box centred on it has a negative top
    // unless it is pushed back onto the screen.
    owner.setGeometry(-150, -100, 300, 200); // reaches beyond the screen's top-left corner
    owner.show();
    // The owner's frame may still settle after show(): compare with where
    // it is while the box is open.
    QRect ownerArea;
    QRect boxArea;
    QString title;
    // The areas and the title are read while the box is open, because it cannot be inspected after
    // ShowMessageDialog returns.
    answerNextBox([&](QMessageBox *box) {
        ownerArea = owner.frameGeometry();
        boxArea = box->frameGeometry();
        title = box->windowTitle();
        press(box, "btnOK");
    });
    EXPECT_EQ(ShowMessageDialog(&owner, QStringLiteral("Line one\r\nLine two"), mtInformation, mbOK), mrOk);
    EXPECT_EQ(title, "Information");
    // Each width is halved on its own in whole numbers: 301 and 200 give 150 - 100 = 50. Halving
    // the difference could be a pixel off for other sizes, such as 300 and 201.
    EXPECT_EQ(boxArea.left(), ownerArea.left() + ownerArea.width() / 2 - boxArea.width() / 2);
    EXPECT_EQ(boxArea.top(), ownerArea.top() + ownerArea.height() / 2 - boxArea.height() / 2);
    EXPECT_LT(boxArea.top(), 0);

    // Without an owner the primary screen's full geometry takes the place of the owner's frame.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    answerNextBox([&](QMessageBox *box) {
        boxArea = box->frameGeometry();
        press(box, "btnOK");
    });
    ShowMessageDialog(nullptr, QStringLiteral("No owner"), mtWarning, mbOK);
    EXPECT_EQ(boxArea.left(), screen.left() + screen.width() / 2 - boxArea.width() / 2);
    EXPECT_EQ(boxArea.top(), screen.top() + screen.height() / 2 - boxArea.height() / 2);
}

TEST(WaitCursor, NestedCallsRestoreTheCursorBefore)
{
    // Override cursors belong to the whole application, so the test first clears what an earlier
    // one may have left.
    ResetWaitCursor();
    const auto shape = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        // -1 stands for no override cursor at all.
        return c ? int(c->shape()) : -1;
    };
    EXPECT_FALSE(SetWaitCursor(false)); // empty stack: unchanged
    EXPECT_EQ(shape(), -1);

    EXPECT_TRUE(SetWaitCursor(true));
    EXPECT_TRUE(SetWaitCursor(true));
    // Two calls with true need two with false. The result tells whether the wait cursor is still
    // on: true after the first release, false after the second.
    EXPECT_TRUE(SetWaitCursor(false));
    EXPECT_EQ(shape(), int(Qt::WaitCursor));
    EXPECT_FALSE(SetWaitCursor(false));
    EXPECT_EQ(shape(), -1);

    // A cursor set before the first call comes back.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    EXPECT_TRUE(SetWaitCursor(true));
    EXPECT_EQ(shape(), int(Qt::WaitCursor));
    EXPECT_FALSE(SetWaitCursor(false));
    EXPECT_EQ(shape(), int(Qt::CrossCursor));

    EXPECT_TRUE(SetWaitCursor(true));
    ResetWaitCursor();
    // The reset also removes the cross cursor set before the wait cursor, so it clears the whole
    // stack instead of stepping back once.
    EXPECT_EQ(shape(), -1);
    EXPECT_FALSE(SetWaitCursor(false));
}

TEST(MessageDialog, ScriptedAnswersAndRecordedTexts)
{
    QWidget owner;
    {
        // While this object lives, ShowMessageDialog takes its results from the list in order and
        // shows no box.
        TMessageDialogScript script{mrNo, mrYesToAll};
        EXPECT_EQ(ShowMessageDialog(&owner, QStringLiteral("First?"), mtConfirmation, mbYesNo), mrNo);
        {
            // A nested script answers alone and gives the outer one back.
            TMessageDialogScript inner{mrOk};
            EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Inner"), mtInformation, mbOK), mrOk);
            EXPECT_EQ(inner.Texts(), QStringList{QStringLiteral("Inner")});
        }
        EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Second?"), mtWarning,
                                    mbYesNoCancel | mbYesToAll), mrYesToAll);
        // Beyond the script: answered as a box closed by its frame.
        EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Third"), mtError, mbOK), mrCancel);

        // "Inner" is absent because the nested script recorded it, while "Third" is recorded
        // although no answer was left for it.
        EXPECT_EQ(script.Texts(), (QStringList{"First?", "Second?", "Third"}));
        EXPECT_EQ(script.Unscripted(), 1);
        // Stops the test here if a request is missing, since the lines below index into the list.
        ASSERT_EQ(script.Requests().size(), 3u);
        EXPECT_EQ(script.Requests()[0].Owner, &owner);
        EXPECT_EQ(script.Requests()[0].Type, mtConfirmation);
        EXPECT_EQ(script.Requests()[1].Buttons, mbYesNoCancel | mbYesToAll);
    }
    // Without a script the real box is shown again.
    answerNextBox([](QMessageBox *box) { press(box, "btnOK"); });
    EXPECT_EQ(ShowMessageDialog(nullptr, QStringLiteral("Real"), mtInformation, mbOK), mrOk);
}
