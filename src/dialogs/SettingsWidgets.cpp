// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsWidgets.h"

#include "dialogs/SettingsDialogRules.h"

#include <QApplication>
#include <QTreeWidgetItemIterator>

// Gives the options dialog a tree search matching any part of a caption and a spin box that leaves
// half-typed factors alone. Key presses add up in FSearch until a pause; the first match from the
// current item on becomes current.
void TShortcutTreeWidget::keyboardSearch(const QString &search)
{
    if (search.isEmpty())
        return;
    if (FLastKey.isValid() && FLastKey.elapsed() < QApplication::keyboardInputInterval())
        FSearch += search;
    else
        FSearch = search;
    FLastKey.restart();

    QList<QTreeWidgetItem *> items;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        items << *it;
    if (items.isEmpty())
        return;
    // A search that grows keeps the current item when it still matches.
    const int start = std::max(0, int(items.indexOf(currentItem())));
    for (int n = 0; n < items.size(); ++n) {
        QTreeWidgetItem *item = items[(start + n) % items.size()];
        if (IsSearchable && !IsSearchable(item))
            continue;
        if (item->text(0).contains(FSearch, Qt::CaseInsensitive)) {
            setCurrentItem(item);
            scrollToItem(item);
            return;
        }
    }
}

TCropFactorSpinBox::TCropFactorSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(3);
    setRange(0, 20);
    setSingleStep(0.1);
}

// Intermediate rather than Invalid lets the user pass through texts such as "" or "-"; "1,5" is
// read as 1.5 and acceptable.
QValidator::State TCropFactorSpinBox::validate(QString &input, int &) const
{
    bool ok = false;
    QString(input).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

double TCropFactorSpinBox::valueFromText(const QString &text) const
{
    return ParseCropFactor(text, value());
}
