// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QObject;
class QPainter;
class QPoint;
namespace platform {
class IniFile;
}

// A toolbar as the groups see it: items in order (their objectName is the
// component name stored in the settings), separators among them, and the
// moves the groups make. The items belong to the toolbar.
class TToolbar {
public:
    virtual ~TToolbar() = default;
    [[nodiscard]] virtual QList<QObject *> GetItems() const = 0;
    [[nodiscard]] virtual bool IsSeparator(QObject *item) const = 0;
    // A button, submenu buttons included.
    [[nodiscard]] virtual bool IsButton(QObject *item) const = 0;
    [[nodiscard]] virtual bool IsSubmenu(QObject *item) const = 0;
    // The action the item is bound to, null when none.
    [[nodiscard]] virtual QAction *BoundAction(QObject *item) const = 0;
    [[nodiscard]] virtual bool IsItemVisible(QObject *item) const = 0;
    virtual void SetItemVisible(QObject *item, bool visible) = 0;
    [[nodiscard]] virtual QString ItemCaption(QObject *item) const = 0;
    // The name the options' toolbar page gives the item when it has one of
    // its own (a drop-down button there names its menu); empty otherwise.
    [[nodiscard]] virtual QString ItemPageCaption(QObject *) const { return {}; }
    [[nodiscard]] virtual QIcon ItemIcon(QObject *item) const = 0;
    virtual void RemoveSeparators() = 0;
    virtual void InsertSeparator(int position) = 0;
    virtual void MoveItem(QObject *item, int position) = 0;
};

class TToolbarGroupControl {
public:
    TToolbarGroupControl(TToolbar &toolbar, QObject *item);
    // The item's own name on the toolbar page; else the bound action's
    // caption, unless the item is a submenu; else the item's.
    [[nodiscard]] QString GetCaption() const;

    QObject *const Item; // not owned
    bool Visible;

private:
    TToolbar &FToolbar;
};

class TToolbarGroup {
public:
    TToolbarGroup(TToolbar &toolbar, QString name) : Name(std::move(name)), FToolbar(toolbar) {}

    void AddControl(QObject *item);
    [[nodiscard]] QString GetCaption() const { return Caption.isEmpty() ? Name : Caption; }
    [[nodiscard]] int IndexOfItem(const QObject *item) const;
    [[nodiscard]] TToolbarGroupControl *GetControl(int index) const;
    [[nodiscard]] TToolbarGroupControl *FindControl(const QObject *item) const;
    [[nodiscard]] int GetControlCount() const { return int(FControls.size()); }
    // To the index clamped to the list; nothing for an item not in the group.
    void MoveControl(const QObject *item, int index);

    QString Name;
    QString Caption;

private:
    friend class TToolbarGroups;
    TToolbar &FToolbar;
    std::vector<std::unique_ptr<TToolbarGroupControl>> FControls;
};

// The toolbar's buttons in groups between separators: groups can be
// reordered, buttons reordered within their group and hidden, but never
// change their group. Stored in the settings under a prefix
// ("Toolbar.Files").
class TToolbarGroups {
public:
    // Groups "1", "2", ... from the toolbar's items as they stand.
    explicit TToolbarGroups(TToolbar &toolbar);
    // CreateCopy: the toolbar's current items, with the names and captions
    // of the other set's groups.
    TToolbarGroups(const TToolbarGroups &other);
    TToolbarGroups &operator=(const TToolbarGroups &) = delete;
    ~TToolbarGroups();

    // Takes over the other set's group order, item order and visibility.
    void Assign(const TToolbarGroups &other);

    [[nodiscard]] TToolbar &Toolbar() const { return FToolbar; }
    [[nodiscard]] int GetCount() const { return int(FGroups.size()); }
    [[nodiscard]] TToolbarGroup *GetGroup(int index) const;
    [[nodiscard]] TToolbarGroup *FindGroup(const QString &name) const;
    [[nodiscard]] int IndexOfGroup(const QString &name) const;
    [[nodiscard]] TToolbarGroup *FindGroupOfItem(const QObject *item) const;
    [[nodiscard]] TToolbarGroupControl *FindControlByName(const QString &name) const;
    [[nodiscard]] int IndexOfItem(const QObject *item) const;
    [[nodiscard]] bool GetItemVisible(const QObject *item) const;

    void MoveGroup(const QString &name, int index);
    void MoveItem(const QObject *item, int index);
    void SetItemVisible(const QObject *item, bool visible);
    void DrawItemImage(QObject *item, QPainter &painter, const QPoint &position) const;

    // Separators between the groups, the items in the model's order and
    // visibility; items of no group follow all groups.
    void ApplyToToolbar();
    [[nodiscard]] bool DiffersFrom(const TToolbarGroups &other) const;

    // Writes the groups as part of a change of the file the caller makes;
    // errors go to the caller.
    void SaveToIni(platform::IniFile &ini, const QString &prefix) const;
    void LoadFromIni(const QString &fileName, const QString &prefix);

    [[nodiscard]] static QString GroupsSection(const QString &prefix);
    [[nodiscard]] static QString ControlsSection(const QString &prefix, const QString &groupName);

private:
    void Build();

    TToolbar &FToolbar;
    std::vector<std::unique_ptr<TToolbarGroup>> FGroups;
};

// A toolbar without items, for settings objects that serve no window.
class TNullToolbar : public TToolbar {
public:
    [[nodiscard]] QList<QObject *> GetItems() const override { return {}; }
    [[nodiscard]] bool IsSeparator(QObject *) const override { return false; }
    [[nodiscard]] bool IsButton(QObject *) const override { return true; }
    [[nodiscard]] bool IsSubmenu(QObject *) const override { return false; }
    [[nodiscard]] QAction *BoundAction(QObject *) const override { return nullptr; }
    [[nodiscard]] bool IsItemVisible(QObject *) const override { return true; }
    void SetItemVisible(QObject *, bool) override {}
    [[nodiscard]] QString ItemCaption(QObject *) const override { return {}; }
    [[nodiscard]] QIcon ItemIcon(QObject *) const override { return {}; }
    void RemoveSeparators() override {}
    void InsertSeparator(int) override {}
    void MoveItem(QObject *, int) override {}
};
