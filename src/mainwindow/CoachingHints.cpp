// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CoachingHints.h"

#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

// Shows short notes by number and remembers for each whether the user wants to see it again.
// TCoachingHints::Show takes the text from here, asks ShowAgain for the stored flag, fills a
// TfrmVuskTipOfTheDay and runs it through RunDialog; the check box is written back under the
// hint's number when the dialog ends with 1. Init has to name the file and section first,
// otherwise the flags are neither read nor stored. An id without a case, such as 1, gives an empty
// text, which Show takes as no hint.
QString CoachingHintText(int id, const QString &argument)
{
    // The texts are looked up in the current language each time a hint is
    // shown, so a switch of language reaches the next hint.
    switch (id) {
    case 0:
        return GetText("The image direction and focal point can be changed on the map by moving the circular target "
                       "marker with the mouse.");
    case 2:
        return platform::DelphiFormat(
            GetText("According to current application settings, only the image direction will be saved to image "
                    "data, but not the position of the focal point itself. You can change this in apllication "
                    "settings by activating the option \"%s | %s\"."),
            {GetUiText(295), GetUiText2(423)});
    case 3:
        return GetText("The direction markers will only be visible for images visible on the map as blue markers.");
    case 4:
        return platform::DelphiFormat(
            GetText("The angle of the image direction is locked, therefore only the distance of focal point has been "
                    "adjusted. To enable also changing the angle, you have to disable the option \"%s | %s\"."),
            {GetUiText(96), GetUiText2(430)});
    case 5:
        return platform::DelphiFormat(
            GetText("The focused image taken by camera model \"%s\" does not include a 35mm equivalent focal length "
                    "value. This value will be needed to show the image direction on the map with its correct view "
                    "angle.\r\n\r\nYou can specify the crop factor for this camera in application settings (%s | %s) "
                    "which will be used then to calculate the view angle."),
            {argument, GetUiText(15), GetUiText2(435)});
    default:
        return {};
    }
}

TfrmVuskTipOfTheDay::TfrmVuskTipOfTheDay(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmVuskTipOfTheDay"));
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    // The panel borrows the tooltip colours by role, so it follows the desktop's theme; the labels
    // inside inherit them.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    panel->setPalette(palette);
    auto *panelLayout = new QVBoxLayout(panel);
    auto *header = new QHBoxLayout;
    auto *image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    image->setAlignment(Qt::AlignCenter);
    header->addWidget(image);
    lblHeader = new QLabel(panel);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    header->addWidget(lblHeader, 1);
    panelLayout->addLayout(header);
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the view, which word wrapping needs; a long text then scrolls
    // downwards instead of widening the label.
    scroll->setWidgetResizable(true);
    lblText = new QLabel(scroll);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The text can contain a camera model name from outside, so it is shown literally and not
    // interpreted as rich text.
    lblText->setTextFormat(Qt::PlainText);
    scroll->setWidget(lblText);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget(), which switches the label's background filling on; with
    // it on, the label would paint over the panel's colour.
    lblText->setAutoFillBackground(false);
    panelLayout->addWidget(scroll, 1);
    layout->addWidget(panel, 1);
    auto *row = new QHBoxLayout;
    cbtnShowOnStartup = new QCheckBox(this);
    cbtnShowOnStartup->setObjectName(QStringLiteral("cbtnShowOnStartup"));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    // The result 1 is what Show tests before it stores the check box; a rejected dialog ends with
    // 0 and leaves the stored flag as it was.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(1); });
    row->addWidget(cbtnShowOnStartup);
    row->addStretch();
    row->addWidget(btnClose);
    layout->addLayout(row);
    resize(420, 240);
}

void TfrmVuskTipOfTheDay::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the close button; the window's close icon rejects.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking the button, rather than closing directly, gives Escape the same result 1;
        // QDialog's own handling would reject.
        btnClose->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCoachingHints::Init(const QString &iniFileName, const QString &section)
{
    FFile = iniFileName;
    FSection = section;
    Translate();
}

// These captions are kept as members, so this has to be called again after a switch of language,
// unlike the hint texts, which are looked up for each showing.
void TCoachingHints::Translate()
{
    Caption = GetText("Hint");
    Header = GetText("Please Note...");
    CheckBoxCaption = GetText("Show again next time");
    CloseCaption = GetText("Close");
}

bool TCoachingHints::ShowAgain(int id) const
{
    if (FFile.isEmpty() || FSection.isEmpty())
        return true;
    // The key is the hint's number, and a missing key counts as true, so a hint that was never
    // answered is shown.
    return platform::IniFile(FFile).ReadBool(FSection, QString::number(id), true);
}

bool TCoachingHints::Show(QWidget *owner, int id, const QString &argument)
{
    const QString text = CoachingHintText(id, argument);
    if (text.isEmpty() || !ShowAgain(id))
        return false;
    TfrmVuskTipOfTheDay dialog(owner);
    const QString title = QApplication::applicationName();
    dialog.setWindowTitle(title.isEmpty() ? Caption : title + QStringLiteral(" - ") + Caption);
    dialog.lblHeader->setText(Header);
    dialog.cbtnShowOnStartup->setText(CheckBoxCaption);
    // The box starts checked, so closing the dialog without touching it stores true and the hint
    // comes again.
    dialog.cbtnShowOnStartup->setChecked(true);
    dialog.btnClose->setText(CloseCaption);
    dialog.lblText->setText(text);
    // Only the close button (or Escape, which presses it) stores the box.
    if (RunDialog(dialog) == 1 && !FFile.isEmpty() && !FSection.isEmpty()) {
        platform::IniFile ini(FFile);
        ini.WriteBool(FSection, QString::number(id), dialog.cbtnShowOnStartup->isChecked());
        ini.UpdateFile();
    }
    // The result tells that the dialog was shown, whether or not a flag was stored.
    return true;
}

void TCoachingHints::Reset()
{
    if (FFile.isEmpty() || FSection.isEmpty())
        return;
    platform::IniFile ini(FFile);
    // Without the section each number falls back to the default true in ShowAgain, which brings
    // back the hints that were switched off.
    ini.EraseSection(FSection);
    ini.UpdateFile();
}
