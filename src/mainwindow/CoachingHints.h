// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Coaching hints: short notes the main window shows once in particular
// situations, each with a "Show again next time" box whose state is kept in
// the settings file. TfrmVuskTipOfTheDay is the dialog.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The hint's text with its argument; empty for an id that is no hint.
[[nodiscard]] QString CoachingHintText(int id, const QString &argument);

class TfrmVuskTipOfTheDay : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVuskTipOfTheDay(QWidget *owner);
    // The close button (and Escape) ends with 1; the window's close icon with 0.
    QLabel *lblHeader = nullptr;
    QLabel *lblText = nullptr;
    QCheckBox *cbtnShowOnStartup = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The program's one hint driver: the flags' file and section, the dialog's
// texts, and the show-again flags.
class TCoachingHints {
public:
    TCoachingHints() { Translate(); }
    // An empty file or section shows every hint and stores nothing.
    void Init(const QString &iniFileName, const QString &section);
    // The dialog's captions in the current language.
    void Translate();
    // True when the dialog was shown; false when the hint is switched off or
    // the id is no hint.
    bool Show(QWidget *owner, int id, const QString &argument = {});
    void Reset();
    [[nodiscard]] bool ShowAgain(int id) const;

    // Runs the dialog modally; replaceable for tests.
    std::function<int(TfrmVuskTipOfTheDay &)> RunDialog = [](TfrmVuskTipOfTheDay &d) { return d.exec(); };

    QString Caption, Header, CheckBoxCaption, CloseCaption;

private:
    QString FFile, FSection;
};
