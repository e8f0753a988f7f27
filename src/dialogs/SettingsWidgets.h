// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Two controls of the options dialog: the shortcut tree, whose typed search
// finds a command by any part of its caption, and the crop-factor editor,
// which takes "," or "." as decimal separator whatever the locale.

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <functional>

class TShortcutTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

    // Items this accepts are searched; the others are passed over.
    std::function<bool(const QTreeWidgetItem *item)> IsSearchable;

    // Typed letters, gathered while they follow each other within the
    // application's keyboard input interval, select the first searchable
    // item below the current one (wrapping around) whose first column
    // contains them, ignoring case.
    void keyboardSearch(const QString &search) override;

private:
    QString FSearch;
    QElapsedTimer FLastKey;
};

class TCropFactorSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TCropFactorSpinBox(QWidget *parent = nullptr);

    // Any text may be typed; what is no number keeps the old factor when the
    // edit ends.
    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
};
