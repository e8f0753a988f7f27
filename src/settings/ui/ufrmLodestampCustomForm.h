// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame shared by the program's dialogs: a content panel the derived
// dialog fills, OK, Cancel and Help, a size that shows the whole panel but
// stays inside the work area of the owner's screen (scrolling vertically when
// the panel is taller), and a hidden shortcut that saves a screenshot for the
// documentation. UI thread only.

#include <QDialog>
#include <QRect>
#include <QSize>

#include <memory>

class QAction;
class QCheckBox;
class QPushButton;
class QScrollArea;

namespace Ui {
class TfrmLodestampCustomForm;
}

// Where a dialog goes: Bounds is its outer rectangle; TooTall says the work
// area cut its height, so the content scrolls vertically.
struct TFormFit
{
    QRect Bounds;
    bool TooTall = false;
};

// Places a dialog of the needed outer size centred on the reference's centre
// and inside the work area. A dialog higher than the work area becomes exactly
// as high and scrollBarWidth wider, so the cut content keeps its width beside
// the scroll bar. Pushed in right before left and bottom before top, so a
// dialog larger than the area keeps its left and top edges visible.
[[nodiscard]] TFormFit FitToWorkArea(const QRect &reference, const QRect &workArea, const QSize &needed,
                                     int scrollBarWidth);

class TfrmLodestampCustomForm : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLodestampCustomForm(QWidget *owner = nullptr);
    ~TfrmLodestampCustomForm() override;

    // Sets the translated captions; derived dialogs add their own and call
    // the base first.
    virtual void SetTexts();

    // Sizes and places the dialog (see the free FitToWorkArea). The first fit
    // after construction, or after CenterOnOwner was set, centres it on the
    // owner's window; later ones on the dialog's own centre.
    void FitToWorkArea();
    bool CenterOnOwner = true;
    [[nodiscard]] bool IsTooTall() const { return FTooTall; }

    // The panel derived dialogs fill (set up their form into it); it sits in
    // pnlBack above the buttons.
    [[nodiscard]] QWidget *ContentPanel() const;

    [[nodiscard]] int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int context) { FHelpContext = context; }
    // The help file the main window uses (FindHelpFile over the program
    // folder and the current language); Help is off while there is none. The
    // page opened is the context's anchor in it.
    [[nodiscard]] static QString HelpFile();
    // The folder searched for "help/"; the settings' program folder (else the
    // program's own) when empty.
    static void SetHelpProgramFolder(const QString &folder);

    // The file the screenshot of this dialog goes to: the temporary folder,
    // the dialog's name and the language of the settings ([Misc] Language).
    [[nodiscard]] QString ScreenshotFileName() const;

    QWidget *pnlBack = nullptr;
    QScrollArea *sbxBack = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;
    QAction *acSaveScreenshot = nullptr;

public slots:
    // OK closes with 1, Cancel, Escape and the window frame with 2.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void btnHelpClick();
    void acSaveScreenshotExecute();

private:
    std::unique_ptr<Ui::TfrmLodestampCustomForm> FUi;
    int FHelpContext = 100;
    bool FTooTall = false;
    bool FFitting = false;
};

// A widget filling the dialog's content panel, for a Designer form to set up.
QWidget *AddContentWidget(TfrmLodestampCustomForm *form);

// Lets the check box's caption wrap over several lines at the box's current
// width; the box becomes as high as the wrapped caption. Call again after the
// width changes.
void MakeCheckBoxWordWrap(QCheckBox *checkBox);
