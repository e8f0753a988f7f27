// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// What the layouts need of the main window's docking: its arrangement as
// bytes, and taking such bytes back.
class TDockingManager {
public:
    virtual ~TDockingManager() = default;
    [[nodiscard]] virtual QByteArray SaveLayoutData() = 0;
    // False (or an exception) when the bytes are refused; the arrangement is
    // then as the manager left it.
    virtual bool LoadLayoutData(const QByteArray &data) = 0;
};

struct TDockingLayout {
    QByteArray LayoutData; // empty: no layout
    bool EditPanel = true;
};

// Named arrangements of the main window's panes, the one in force at the
// last close and the one built at start-up, kept in "layouts.dat".
// Names compare ignoring case; the list keeps the user's order.
class TDockingLayouts {
public:
    static constexpr qint32 FileVersion = 2;

    void Clear() { FLayouts.clear(); }

    [[nodiscard]] static QByteArray GetManagerLayoutData(TDockingManager &manager);
    // False when the data is empty or the manager refuses it.
    static bool ApplyLayoutData(TDockingManager &manager, const QByteArray &data);

    void StoreDefaultLayout(TDockingManager &manager) { DefaultData = GetManagerLayoutData(manager); }
    void ApplyDefaultLayout(TDockingManager &manager, bool &editPanel) const;
    void StoreCurrentLayout(TDockingManager &manager, bool editPanel);
    // False, and nothing changed, when there is no stored arrangement or the
    // manager refuses it.
    [[nodiscard]] bool RestoreCurrentLayout(TDockingManager &manager, bool &editPanel) const;
    // Stores the manager's arrangement under the trimmed name, replacing a
    // layout of that name.
    void SaveLayout(TDockingManager &manager, const QString &name, bool editPanel);
    // Nothing, the flag included, for a name no layout has.
    void ApplyLayout(TDockingManager &manager, const QString &name, bool &editPanel) const;

    [[nodiscard]] int GetCount() const { return int(FLayouts.size()); }
    [[nodiscard]] QString GetName(int index) const;
    [[nodiscard]] const TDockingLayout *GetLayout(int index) const;
    [[nodiscard]] int IndexOfName(const QString &name) const;
    void DeleteLayout(int index);
    void RenameLayout(int index, const QString &name);
    void MoveLayout(const QString &name, int newIndex);
    [[nodiscard]] int IndexOfLayoutData(const QByteArray &data) const;

    // Never fails: a damaged or cut file ends the load, keeping what was read
    // before. With merge the named layouts are added to the present ones.
    // Without, a file that is not read whole (cut, damaged, of a later
    // version) is kept beside itself as "<file>.bak", ".bak2" ... first, or,
    // when no copy can be kept, never saved over.
    void LoadFromFile(const QString &fileName, bool merge);
    void ImportFromFile(const QString &fileName) { LoadFromFile(fileName, true); }
    // True when the bytes were read whole, to their end.
    bool LoadFromBytes(const QByteArray &bytes, bool merge);
    // Raises std::runtime_error when the file cannot be written; the old file
    // then stays as it was.
    void SaveToFile(const QString &fileName) const;
    [[nodiscard]] QByteArray SaveToBytes() const;

    QByteArray DefaultData;
    QByteArray CurrentData;
    bool CurrentEditPanel = true;

private:
    struct TNamed {
        QString Name;
        TDockingLayout Layout;
    };
    [[nodiscard]] QString FreeName(const QString &name) const;

    std::vector<TNamed> FLayouts;
    // The store's own file when it could be neither read whole nor kept.
    QString FUnsavedFile;
};
