// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/MessageDialog.h"

#include "foundation/Translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <optional>
#include <utility>
#include <vector>

namespace {

// Shows modal message boxes, lets an installed answerer reply in their place, and manages a nested
// wait cursor. ShowMessageDialog asks the answerer first; without one it cleans the text, adds the
// requested buttons from ButtonKinds, runs the box and maps the clicked button to its modal
// result. TMessageDialogScript installs an answerer that replays listed results and records the
// requests, and puts the previous one back when destroyed. The answerer and the cursor stack are
// function-local statics shared by the whole process.
struct TButtonKind
{
    TMsgDlgBtn Button;
    // The key passed to GetText for the caption shown.
    const char *Caption;
    QMessageBox::ButtonRole Role;
    TModalResult Result;
    // Becomes the button's object name, which stays the same whatever the caption's language.
    const char *Name;
};

// In the order the buttons appear within their role.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes, "btnYes"},
    {mbNo, "&No", QMessageBox::NoRole, mrNo, "btnNo"},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk, "btnOK"},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel, "btnCancel"},
    {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort, "btnAbort"},
    {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry, "btnRetry"},
    {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore, "btnIgnore"},
    {mbAll, "&All", QMessageBox::YesRole, mrAll, "btnAll"},
    {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll, "btnNoToAll"},
    {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll, "btnYesToAll"},
};

// Places itself once its size is known: QMessageBox settles its size only
// while being shown, and Qt's own placement would keep the box on the screen.
class TMessageBox : public QMessageBox
{
public:
    // The box's parent is the owner's top-level window, which may differ from the owner itself.
    explicit TMessageBox(QWidget *owner) : QMessageBox(owner ? owner->window() : nullptr), FOwner(owner) {}

protected:
    void showEvent(QShowEvent *event) override
    {
        // The base class goes first because it settles the size the centring below needs.
        QMessageBox::showEvent(event);
        QRect area;
        if (FOwner)
            area = FOwner->window()->frameGeometry();
        else if (const QScreen *screen = QGuiApplication::primaryScreen())
            area = screen->geometry();
        const QSize size = frameGeometry().size();
        // Centres on the area: with left 100 and width 800, a box 300 wide goes to 100 + 400 - 150
        // = 350.
        move(area.left() + area.width() / 2 - size.width() / 2, area.top() + area.height() / 2 - size.height() / 2);
    }
    // Closing by the window frame is no button: QDialog's close rejects
    // without choosing one, which the caller sees as Cancel.
    void closeEvent(QCloseEvent *event) override { QDialog::closeEvent(event); }

private:
    QWidget *FOwner;
};

TMessageDialogAnswerer &answerer()
{
    static TMessageDialogAnswerer installed;
    return installed;
}

// One entry for each SetWaitCursor(true) still open: the override shape before it, or nullopt when
// there was none.
std::vector<std::optional<Qt::CursorShape>> &cursorStack()
{
    static std::vector<std::optional<Qt::CursorShape>> stack;
    return stack;
}

} // namespace

int ShowMessageDialog(QWidget *owner, const QString &message, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // An answerer replaces the box entirely and receives the message as passed in, before the
    // control characters are cleaned up.
    if (const TMessageDialogAnswerer &answer = answerer())
        return answer(TMessageDialogRequest{owner, message, type, buttons});
    TMessageBox box(owner);
    // The messages break lines with CR LF; a label shows a lone CR, and any
    // other control character some texts carry (UI text 189 holds a 0x1F),
    // as a glyph.
    QString text = QString(message).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Comes after the CR LF replacement; in the other order each pair would become two line
    // breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });
    box.setText(text);
    // Keeps markup characters in a message, such as those of a file name, from being read as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    switch (type) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(GetText("Warning"));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(GetText("Error"));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(GetText("Information"));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(GetText("Confirm"));
        break;
    case mtCustom:
        box.setWindowTitle(QGuiApplication::applicationDisplayName());
        break;
    }

    std::vector<std::pair<QAbstractButton *, TModalResult>> results;
    // Runs parallel to ButtonKinds; a button that was not requested stays null.
    QPushButton *byKind[std::size(ButtonKinds)] = {};
    for (std::size_t i = 0; i < std::size(ButtonKinds); ++i) {
        const TButtonKind &kind = ButtonKinds[i];
        if (!buttons.testFlag(kind.Button))
            continue;
        byKind[i] = box.addButton(GetText(kind.Caption), kind.Role);
        byKind[i]->setObjectName(QLatin1String(kind.Name));
        results.emplace_back(byKind[i], kind.Result);
    }
    const auto button = [&](TMsgDlgBtn which) -> QPushButton * {
        for (std::size_t i = 0; i < std::size(ButtonKinds); ++i)
            if (ButtonKinds[i].Button == which)
                return byKind[i];
        return nullptr;
    };
    // The first requested of OK, Yes and Retry answers the Enter key; a box with none of them gets
    // no explicit default.
    for (const TMsgDlgBtn which : {mbOK, mbYes, mbRetry})
        if (QPushButton *b = button(which)) {
            box.setDefaultButton(b);
            break;
        }
    // The first requested of Cancel, No and OK answers the Escape key. In a Yes/No box Escape
    // therefore gives mrNo, while closing by the window frame gives mrCancel.
    for (const TMsgDlgBtn which : {mbCancel, mbNo, mbOK})
        if (QPushButton *b = button(which)) {
            box.setEscapeButton(b);
            break;
        }

    box.exec();
    for (const auto &[b, result] : results)
        if (box.clickedButton() == b)
            return result;
    // Reached when the box was closed without choosing a button.
    return mrCancel;
}

// Returns the answerer that was installed before, so the caller can put it back; an empty function
// brings the real boxes back.
TMessageDialogAnswerer SetMessageDialogAnswerer(TMessageDialogAnswerer answer)
{
    return std::exchange(answerer(), std::move(answer));
}

// The installed lambda captures this, so the object must stay in place while it is installed.
// Answers are used up from the front: with {mrYes, mrNo} the third request gets mrCancel and
// raises FUnscripted to 1.
TMessageDialogScript::TMessageDialogScript(std::initializer_list<int> answers) : FAnswers(answers)
{
    FPrevious = SetMessageDialogAnswerer([this](const TMessageDialogRequest &request) {
        FRequests.push_back(request);
        if (FAnswers.empty()) {
            ++FUnscripted;
            return int(mrCancel);
        }
        const int result = FAnswers.front();
        FAnswers.pop_front();
        return result;
    });
}

TMessageDialogScript::~TMessageDialogScript()
{
    // Nested scripts must end in reverse order of their creation, or this would reinstall the
    // answerer of one already gone.
    SetMessageDialogAnswerer(std::move(FPrevious));
}

QStringList TMessageDialogScript::Texts() const
{
    QStringList texts;
    for (const TMessageDialogRequest &request : FRequests)
        texts << request.Message;
    return texts;
}

// Calls nest, and the result tells whether a wait is still open. Without an override cursor, true,
// true, false, false returns true, true, true, false, and the last call removes the override.
bool SetWaitCursor(bool wait)
{
    auto &stack = cursorStack();
    if (wait) {
        const QCursor *current = QGuiApplication::overrideCursor();
        stack.push_back(current ? std::optional(current->shape()) : std::nullopt);
        // Changes the existing override instead of adding one, so Qt's own cursor stack does not
        // grow with nesting.
        if (current)
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!stack.empty()) {
        // A false without a matching true finds the stack empty and changes nothing.
        const auto saved = stack.back();
        stack.pop_back();
        if (saved)
            QGuiApplication::changeOverrideCursor(*saved);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    return !stack.empty();
}

void ResetWaitCursor()
{
    cursorStack().clear();
    // Qt keeps overrides on a stack, so they are popped until none is left, including those set
    // elsewhere.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}
