// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FolderHistory.h"

#include "foundation/StreamEncoding.h"
#include "platform/IniFile.h"

#include <QBuffer>
#include <QtEndian>

namespace {

// Keeps a linear list of visited folders and a position in it, and turns both into stored form and
// back. Add, Back and Next move the position; the list is empty exactly when the position is -1.
// The INI methods wrap the stream methods through a memory buffer and store the position beside
// the blob.
const QString HistorySection = QStringLiteral("Files\\History");

// "/a/b//" becomes "/a/b", while "/" stays, since the last character is kept. Add compares such
// forms, so a trailing slash makes no new entry.
QString normalised(const QString &folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

void TFolderHistory::Add(const QString &folder)
{
    const QString path = normalised(folder);
    if (path.isEmpty() || (FIndex >= 0 && FFolders[FIndex] == path))
        return;
    // With the position at 1 of 4 entries, entries 2 and 3 go. In an empty history the position is
    // -1, so the range is empty.
    FFolders.erase(FFolders.begin() + (FIndex + 1), FFolders.end());
    FFolders << path;
    while (FFolders.size() > MaxCount)
        FFolders.removeFirst();
    FIndex = Count() - 1;
}

void TFolderHistory::Clear()
{
    FFolders.clear();
    FIndex = -1;
}

void TFolderHistory::SetIndex(int index)
{
    // qBound needs its lower limit not above the upper one, hence the separate case for an empty
    // list. With 3 folders, 7 gives 2 and -4 gives 0.
    FIndex = FFolders.isEmpty() ? -1 : qBound(0, index, Count() - 1);
}

QString TFolderHistory::Back()
{
    if (!CanBack())
        return {};
    return FFolders[--FIndex];
}

QString TFolderHistory::Next()
{
    if (!CanNext())
        return {};
    return FFolders[++FIndex];
}

void TFolderHistory::SaveToStream(QIODevice &stream) const
{
    char count[4];
    qToLittleEndian<qint32>(qint32(FFolders.size()), count);
    stream.write(count, sizeof count);
    for (const QString &folder : FFolders)
        WriteWideStringToStream(stream, folder);
}

void TFolderHistory::LoadFromStream(QIODevice &stream)
{
    Clear();
    char countBytes[4];
    if (stream.read(countBytes, sizeof countBytes) != qint64(sizeof countBytes))
        return;
    const qint32 count = qFromLittleEndian<qint32>(countBytes);
    // Each text takes at least its length field: a count the stream cannot
    // hold is a damaged blob.
    if (count < 0 || qint64(count) * 4 > stream.bytesAvailable())
        return;
    // Read into a local list first, so an error halfway leaves the cleared history empty.
    QStringList folders;
    try {
        for (qint32 i = 0; i < count; ++i) {
            QString folder;
            ReadWideStringFromStream(stream, folder);
            folders << folder;
        }
    } catch (const EReadError &) {
        return;
    }
    for (const QString &folder : folders)
        if (!folder.isEmpty())
            FFolders << normalised(folder);
    while (FFolders.size() > MaxCount)
        FFolders.removeFirst();
    FIndex = Count() - 1;
}

void TFolderHistory::SaveToIni(platform::IniFile &ini) const
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToStream(buffer);
    buffer.seek(0);
    WriteStreamToIni(ini, HistorySection, QStringLiteral("Data"), buffer);
    ini.WriteInteger(HistorySection, QStringLiteral("Index"), FIndex);
}

void TFolderHistory::LoadFromIni(platform::IniFile &ini)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ReadStreamFromIni(ini, HistorySection, QStringLiteral("Data"), buffer);
    buffer.seek(0);
    LoadFromStream(buffer);
    // The position comes after the blob, as SetIndex clamps it to the folders just loaded.
    SetIndex(ini.ReadInteger(HistorySection, QStringLiteral("Index"), Count() - 1));
}
