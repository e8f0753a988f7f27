// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the options dialog's sources share: the item roles of its lists, the
// check-state conversions and the cameras' factor editor.

#include "dialogs/SettingsDialogRules.h"
#include "dialogs/SettingsWidgets.h"
#include "dialogs/ufrmSettings.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cmath>
#include <functional>

namespace settingsdialog {

// The delegate reads the camera key under this role from a row's first column, whichever column is
// being edited.
constexpr int KeyRole = Qt::UserRole;
constexpr int ObjectRole = Qt::UserRole + 1;

inline Qt::CheckState ToCheckState(TTriState state)
{
    switch (state) {
    case TTriState::Checked:
        return Qt::Checked;
    case TTriState::Grayed:
        return Qt::PartiallyChecked;
    case TTriState::Unchecked:
        break;
    }
    return Qt::Unchecked;
}

inline TTriState ToTriState(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked:
        return TTriState::Checked;
    case Qt::PartiallyChecked:
        return TTriState::Grayed;
    case Qt::Unchecked:
        break;
    }
    return TTriState::Unchecked;
}

// A variant that holds no QObject pointer yields null, so callers have to expect it.
inline QObject *ObjectOf(const QVariant &value)
{
    return value.value<QObject *>();
}

} // namespace settingsdialog

// The factor column's editor: Enter ends the edit, Escape cancels it, and
// the arrow and page keys without modifiers end it and move to another row,
// which opens the editor there.
class TCropFactorDelegate : public QStyledItemDelegate {
public:
    // The view becomes the parent and deletes the delegate with itself; the form is only
    // referenced and has to outlive it.
    TCropFactorDelegate(TfrmSettings &form, QAbstractItemView &view)
        : QStyledItemDelegate(&view), FForm(form), FView(view)
    {
        // However the edit ends, this makes IsEditing false at once instead of when the view gets
        // round to deleting the editor.
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this] { FEditor = nullptr; });
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Only the factor column can be edited; null tells the view to open no editor.
        if (index.column() != 1)
            return nullptr;
        auto *spin = new TCropFactorSpinBox(parent);
        FEditor = spin;
        return spin;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        TVuskCameraCropFactorData entry;
        if (FForm.Model().CropFactors.FindFactor(KeyOf(index), entry))
            static_cast<TCropFactorSpinBox *>(editor)->setValue(entry.Factor);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const QByteArray key = KeyOf(index);
        TVuskCameraCropFactorData entry;
        if (!FForm.Model().CropFactors.FindFactor(key, entry))
            return;
        // Text that is no number gives back entry.Factor, so the comparison below finds no change
        // and nothing is stored.
        const double factor = ParseCropFactor(static_cast<TCropFactorSpinBox *>(editor)->cleanText(), entry.Factor);
        if (std::abs(factor - entry.Factor) > 0.0001)
            FForm.Model().CropFactors.SetEditedFactor(key, factor);
        // Also called when the factor stayed the same, but not for a key the table lacks.
        if (OnChanged)
            OnChanged(key);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

    // Commits and closes an open editor.
    void EndEdit()
    {
        if (QWidget *editor = FEditor.data()) {
            // Cleared before the signals: the commit runs OnChanged, and a nested EndEdit or
            // IsEditing there must no longer see an open editor.
            FEditor = nullptr;
            // The commit has to come first, as the view still needs the editor to read the typed
            // factor from it.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    [[nodiscard]] bool IsEditing() const { return !FEditor.isNull(); }

    std::function<void(const QByteArray &key)> OnChanged;

protected:
    // The row's camera key, kept in its first column.
    static QByteArray KeyOf(const QModelIndex &index) { return index.siblingAtColumn(0).data(settingsdialog::KeyRole).toByteArray(); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The modifiers must be exactly none, so Shift+Up, for one, stays with the editor.
            const bool move = key->modifiers() == Qt::NoModifier &&
                              (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                               key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown);
            if (move) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // Posted rather than sent, so that the view handles the key after this event is
                // finished and the editor closed. It needs a new event because the queue takes
                // ownership of what is posted.
                QCoreApplication::postEvent(&FView, new QKeyEvent(QEvent::KeyPress, key->key(), Qt::NoModifier));
                // Swallows the key; otherwise the spin box would also step its value.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TfrmSettings &FForm;
    QAbstractItemView &FView;
    // Mutable because createEditor is const; the guarded pointer turns null by itself if the
    // editor is destroyed without closeEditor.
    mutable QPointer<QWidget> FEditor;
};
