// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DockingLayouts.h"

#include "foundation/StreamEncoding.h"
#include "foundation/VuskLogger.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace {

// Keeps an ordered list of named pane layouts and one current layout, and moves them between the
// docking manager and a versioned binary file. A layout's data is opaque here: it comes from the
// manager, is compared only byte for byte and is handed back unchanged. LoadFromFile reads the
// bytes and LoadFromBytes parses them, keeping what came before any damage. When a damaged file
// could not be copied aside, FUnsavedFile remembers its name and SaveToFile refuses to write over
// it, so this protection needs loading and saving to go through the same object.
void WriteInt32(QIODevice &stream, qint32 value)
{
    // Numbers are stored lowest byte first on every processor, so 2 becomes the bytes 2, 0, 0, 0.
    const qint32 le = qToLittleEndian(value);
    stream.write(reinterpret_cast<const char *>(&le), sizeof le);
}

// A short read throws instead of giving a partial number; LoadFromBytes catches it and ends the
// load there.
qint32 ReadInt32(QIODevice &stream)
{
    qint32 le = 0;
    if (stream.read(reinterpret_cast<char *>(&le), sizeof le) != sizeof le)
        throw EReadError();
    return qFromLittleEndian(le);
}

// A missing byte throws rather than counting as false. Any byte other than zero is true.
bool ReadFlag(QIODevice &stream)
{
    char flag = 0;
    if (!stream.getChar(&flag))
        throw EReadError();
    return flag != 0;
}

} // namespace

QByteArray TDockingLayouts::GetManagerLayoutData(TDockingManager &manager)
{
    return manager.SaveLayoutData();
}

// Returns whether the manager took the layout. Empty data means nothing was stored and is not
// passed on.
bool TDockingLayouts::ApplyLayoutData(TDockingManager &manager, const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    try {
        return manager.LoadLayoutData(data);
    } catch (...) {
        // A layout the manager refuses leaves the panes as they are.
        return false;
    }
}

void TDockingLayouts::ApplyDefaultLayout(TDockingManager &manager, bool &editPanel) const
{
    // The result is not looked at: the edit panel is shown even when the manager refuses the
    // default layout.
    ApplyLayoutData(manager, DefaultData);
    editPanel = true;
}

void TDockingLayouts::StoreCurrentLayout(TDockingManager &manager, bool editPanel)
{
    CurrentData = GetManagerLayoutData(manager);
    CurrentEditPanel = editPanel;
}

// On failure editPanel keeps the caller's value, so the panel and the panes change together or not
// at all.
bool TDockingLayouts::RestoreCurrentLayout(TDockingManager &manager, bool &editPanel) const
{
    if (!ApplyLayoutData(manager, CurrentData))
        return false;
    editPanel = CurrentEditPanel;
    return true;
}

void TDockingLayouts::SaveLayout(TDockingManager &manager, const QString &name, bool editPanel)
{
    // Trimmed in both cases, so "Work " and "work" are one layout named "work".
    const QString trimmed = name.trimmed();
    const TDockingLayout layout{GetManagerLayoutData(manager), editPanel};
    const int index = IndexOfName(trimmed);
    // Replacing keeps the layout's place in the list but takes over the new spelling of the name.
    if (index >= 0)
        FLayouts[size_t(index)] = {trimmed, layout};
    else
        FLayouts.push_back({trimmed, layout});
}

void TDockingLayouts::ApplyLayout(TDockingManager &manager, const QString &name, bool &editPanel) const
{
    // An unknown name gives index -1, for which GetLayout returns null, so both the panes and
    // editPanel stay as they are.
    const TDockingLayout *layout = GetLayout(IndexOfName(name));
    if (!layout)
        return;
    ApplyLayoutData(manager, layout->LayoutData);
    editPanel = layout->EditPanel;
}

QString TDockingLayouts::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? FLayouts[size_t(index)].Name : QString();
}

// The pointer leads into the list itself and holds only until the list is next changed.
const TDockingLayout *TDockingLayouts::GetLayout(int index) const
{
    return index >= 0 && index < GetCount() ? &FLayouts[size_t(index)].Layout : nullptr;
}

int TDockingLayouts::IndexOfName(const QString &name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FLayouts[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDockingLayouts::DeleteLayout(int index)
{
    if (index >= 0 && index < GetCount())
        FLayouts.erase(FLayouts.begin() + index);
}

void TDockingLayouts::RenameLayout(int index, const QString &name)
{
    if (index >= 0 && index < GetCount())
        FLayouts[size_t(index)].Name = name;
}

// newIndex is the place the layout has afterwards. Moving A to 2 in A, B, C, D first leaves B, C,
// D and then gives B, C, A, D.
void TDockingLayouts::MoveLayout(const QString &name, int newIndex)
{
    const QString trimmed = name.trimmed();
    const int index = trimmed.isEmpty() ? -1 : IndexOfName(trimmed);
    if (index < 0)
        return;
    // A layout was found, so the count is at least 1 and the upper bound is not below the lower
    // one, as std::clamp requires. After the removal the highest index is the end of the list,
    // where inserting is still allowed.
    newIndex = std::clamp(newIndex, 0, GetCount() - 1);
    TNamed moved = std::move(FLayouts[size_t(index)]);
    FLayouts.erase(FLayouts.begin() + index);
    FLayouts.insert(FLayouts.begin() + newIndex, std::move(moved));
}

// Compares the bytes alone; the name and the edit-panel flag play no part.
int TDockingLayouts::IndexOfLayoutData(const QByteArray &data) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FLayouts[size_t(i)].Layout.LayoutData == data)
            return i;
    return -1;
}

// Numbering starts at 2: with "Work" and "Work (2)" taken, the result is "Work (3)". A free name
// comes back unchanged.
QString TDockingLayouts::FreeName(const QString &name) const
{
    if (IndexOfName(name) < 0)
        return name;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (IndexOfName(candidate) < 0)
            return candidate;
    }
}

void TDockingLayouts::LoadFromFile(const QString &fileName, bool merge)
{
    // Only a full load decides anew whether its file may be written; merging another file leaves
    // that decision alone.
    if (!merge)
        FUnsavedFile.clear();
    QFile file(fileName);
    if (!file.exists()) {
        // Empty bytes fail at the version number. A full load has cleared the list by then, while
        // a merge keeps its layouts.
        LoadFromBytes({}, merge);
        return;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers a failed open and a failed read alike. Bytes read before the failure are dropped, as
    // the rest of the file is unknown and no complete copy could be made from them.
    if (file.error() != QFileDevice::NoError) {
        LoadFromBytes({}, merge);
        if (!merge) {
            FUnsavedFile = fileName;
            LogWriteLine(lcError, QStringLiteral("Layouts file %1 could not be read (%2); it is not saved over")
                                      .arg(fileName, file.errorString()));
        }
        return;
    }
    // Nothing needs keeping when all was read, when merging, or when the file was empty.
    if (LoadFromBytes(bytes, merge) || merge || bytes.isEmpty())
        return;
    // The next save writes what was read: the file is kept beside first.
    const platform::Result<QString> copy = platform::keepCopyBeside(fileName, bytes);
    // Without a copy the file on disk is the only whole version of the data, so saving over it is
    // blocked.
    if (!copy)
        FUnsavedFile = fileName;
    LogWriteLine(lcError, copy ? QStringLiteral("Layouts file %1 could not be read whole; it is kept as %2").arg(fileName, copy.value())
                               : QStringLiteral("Layouts file %1 could not be read whole and no copy could be kept (%2): "
                                                "it is not saved over")
                                     .arg(fileName, copy.error()));
}

// Returns true only when the version is known and every byte was used. On false, the layouts read
// before the damage stay in the list.
bool TDockingLayouts::LoadFromBytes(const QByteArray &bytes, bool merge)
{
    if (!merge)
        Clear();
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    try {
        // Every length is checked against the bytes left before anything is
        // allocated for it (ReadAnsiStringFromStream), so a damaged count
        // or length ends the load with what came before.
        const qint32 version = ReadInt32(stream);
        // A later version may add fields anywhere: its bytes read as this
        // version's would give damaged layouts.
        if (version < 1 || version > FileVersion)
            return false;
        ReadAnsiStringFromStream(stream, CurrentData);
        // Version 1 has no edit-panel flags, so reading one would take a byte of the next field.
        if (version > 1)
            CurrentEditPanel = ReadFlag(stream);
        const qint32 count = ReadInt32(stream);
        for (qint32 i = 0; i < count; ++i) {
            QByteArray name;
            TDockingLayout layout;
            ReadAnsiStringFromStream(stream, name);
            ReadAnsiStringFromStream(stream, layout.LayoutData);
            if (version > 1)
                layout.EditPanel = ReadFlag(stream);
            const QString decoded = QString::fromUtf8(name);
            // Skipped only after all fields of the entry were read, so the next entry starts at
            // the right byte.
            if (layout.LayoutData.isEmpty())
                continue;
            if (merge) {
                // The same arrangement under the same name is not added twice. The same data under
                // another name is added, and a taken name with other data gets a number from
                // FreeName.
                const int same = IndexOfLayoutData(layout.LayoutData);
                if (same >= 0 && FLayouts[size_t(same)].Name.compare(decoded, Qt::CaseInsensitive) == 0)
                    continue;
            }
            FLayouts.push_back({FreeName(decoded), layout});
        }
    } catch (const EReadError &) {
        return false;
    }
    // Bytes left over count as damage: the next save would not write them, so LoadFromFile has to
    // keep a copy.
    return stream.atEnd();
}

// The order of fields must match LoadFromBytes exactly, as no field carries a mark of its own. A
// changed order or a new field needs a higher FileVersion and a branch for it when reading.
QByteArray TDockingLayouts::SaveToBytes() const
{
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    WriteInt32(stream, FileVersion);
    WriteAnsiStringToStream(stream, CurrentData);
    stream.putChar(CurrentEditPanel ? 1 : 0);
    WriteInt32(stream, qint32(FLayouts.size()));
    for (const TNamed &named : FLayouts) {
        WriteAnsiStringToStream(stream, named.Name.toUtf8());
        WriteAnsiStringToStream(stream, named.Layout.LayoutData);
        stream.putChar(named.Layout.EditPanel ? 1 : 0);
    }
    return stream.data();
}

void TDockingLayouts::SaveToFile(const QString &fileName) const
{
    // The refusal is only logged and does not throw; saving under another file name still works.
    if (!FUnsavedFile.isEmpty() && fileName == FUnsavedFile) {
        LogWriteLine(lcError, QStringLiteral("The layouts are not saved over %1: it could not be read whole").arg(fileName));
        return;
    }
    const QByteArray bytes = SaveToBytes();
    QSaveFile file(fileName);
    // The old file is replaced only by commit(), so a failed open or a short write leaves it whole
    // and the caller gets the exception.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}
