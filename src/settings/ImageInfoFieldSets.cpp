// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ImageInfoFieldSets.h"

#include "foundation/StreamEncoding.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "platform/IniFile.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>

namespace {

// Sets the default visible fields and keeps tag lists, both as a binary blob and as named sections
// of an INI file. A list travels through the stream functions into a memory buffer and from there
// into the INI section, and back the same way. The class holds the sorted section names in memory
// and reloads them after a save or delete, since the search for a matching stored list walks these
// names.
const QString DataKey = QStringLiteral("Data");

// With move, the fields take positions 0, 1, 2 and so on in the order of ids; without it they
// become visible where they already stand.
void ShowInOrder(TImageInfoFields &fields, std::initializer_list<int> ids, bool move)
{
    int position = 0;
    for (const int id : ids) {
        fields.SetFieldVisible(id, true);
        if (move)
            fields.MoveField(id, position++);
    }
}

void WriteLittleEndian32(QIODevice &stream, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    stream.write(reinterpret_cast<const char *>(&le), sizeof le);
}

// A count of entries: each needs at least its 4-byte length.
bool ReadCount(QIODevice &stream, qint32 &count)
{
    qint32 le = 0;
    if (stream.read(reinterpret_cast<char *>(&le), sizeof le) != sizeof le)
        return false;
    count = qFromLittleEndian(le);
    // With 10 bytes left, a count of 2 passes and 3 is refused before a single name is read.
    return count >= 0 && count <= (stream.bytesAvailable() / 4);
}

bool ReadNames(QIODevice &stream, TTagList &list, bool groups)
{
    qint32 count = 0;
    if (!ReadCount(stream, count))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray name;
        // Raises EReadError on a bad length, which ReadTagListFromStream catches; the names
        // appended before it stay in the list.
        ReadAnsiStringFromStream(stream, name); // checks its length against the bytes left
        list.append({name, groups});
    }
    return true;
}

} // namespace

void SetDefaultImageInfoFields(TImageInfoFields &listviewFields, TImageInfoFields &thumbnailFields,
                               TImageInfoFields &hintFields, TImageInfoFields &thumbnailHintFields,
                               TImageInfoFields &mapHintFields)
{
    // Reset comes first, so the result does not depend on what the sets held before.
    for (TImageInfoFields *fields : {&listviewFields, &thumbnailFields, &hintFields, &thumbnailHintFields, &mapHintFields})
        fields->Reset();
    listviewFields.ShowAll();
    // Shown without moving: the thumbnail captions keep the field order that Reset gave them.
    ShowInOrder(thumbnailFields, {fiCoordinates, fiCountry, fiState, fiCity, fiSublocation, fiRating, fiTakenDate}, false);
    for (TImageInfoFields *fields : {&hintFields, &thumbnailHintFields}) {
        // The taken date gets position 0 and the camera model position 10, the same in both hint
        // sets; they differ only in the thumbnail setting below.
        ShowInOrder(*fields, {fiTakenDate, fiAperture, fiFocalLength, fiExposureTime, fiISO, fiImageResolution,
                              fiFileSize, fiFileDate, fiImageMPixels, fiCameraMake, fiCameraModel}, true);
        fields->SetEnabled(true);
    }
    hintFields.SetShowThumbnail(true);
    thumbnailHintFields.SetShowThumbnail(false);
    ShowInOrder(mapHintFields, {fiTakenDate, fiSublocation, fiAperture, fiFocalLength, fiExposureTime, fiISO}, true);
    mapHintFields.SetEnabled(true);
}

void WriteTagListToStream(QIODevice &stream, const TTagList &list)
{
    WriteLittleEndian32(stream, 1);
    // Two passes over the list, groups first. A tag "Make" followed by a group "EXIF" is written
    // as version 1, count 1, "EXIF", count 1, "Make". The order within each kind is kept.
    // ReadTagListFromStream relies on this sequence, because the blob itself has no flag that
    // tells groups from tags.
    for (const bool groups : {true, false}) {
        const auto count = std::count_if(list.begin(), list.end(), [&](const auto &e) { return e.second == groups; });
        WriteLittleEndian32(stream, qint32(count));
        for (const auto &entry : list)
            if (entry.second == groups)
                WriteAnsiStringToStream(stream, entry.first);
    }
}

bool ReadTagListFromStream(QIODevice &stream, TTagList &list)
{
    try {
        qint32 version = 0; // not checked: every version so far has this form
        if (stream.read(reinterpret_cast<char *>(&version), sizeof version) != sizeof version)
            return false;
        // The second part starts where the first ended, so the tags are read only after the groups
        // were read whole.
        return ReadNames(stream, list, true) && ReadNames(stream, list, false);
    } catch (const EReadError &) {
        return false;
    }
}

void ReadTagList(platform::IniFile &ini, const QString &section, TTagList &list, const QString &key)
{
    list.clear();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ReadStreamFromIni(ini, section, key, buffer);
    // An absent blob leaves nothing in the buffer; the list was cleared above and stays empty.
    if (buffer.size() == 0)
        return;
    buffer.seek(0);
    (void)ReadTagListFromStream(buffer, list);
}

void WriteTagList(platform::IniFile &ini, const QString &section, const TTagList &list, const QString &key)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteTagListToStream(buffer, list);
    // Writing left the position at the end of the buffer; it goes back to the start before the
    // buffer is handed on.
    buffer.seek(0);
    WriteStreamToIni(ini, section, key, buffer);
}

TImageInfoFieldSets::TImageInfoFieldSets(QString fileName)
    : FFileName(std::move(fileName))
{
    LoadImageInfoFieldSetNames();
}

void TImageInfoFieldSets::LoadImageInfoFieldSetNames()
{
    FNames = platform::IniFile(FFileName).sections();
    // Sorted ignoring case, so "exif" comes before "Maps". This order decides which list
    // SetImageInfoCustomFields finds first when several are equal.
    std::sort(FNames.begin(), FNames.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

void TImageInfoFieldSets::LoadImageInfoFieldSet(const QString &name, TTagList &list) const
{
    platform::IniFile ini(FFileName);
    ReadTagList(ini, name, list, DataKey);
}

void TImageInfoFieldSets::SaveImageInfoFieldSet(const QString &name, const TTagList &list)
{
    platform::IniFile ini(FFileName, platform::IniFile::Mode::WriteThrough);
    // Erasing and writing run in one batch on the same file object. The erase comes first, so
    // nothing of the old section is left beside the new blob.
    ini.Batch([&](platform::IniFile &f) {
        f.EraseSection(name);
        WriteTagList(f, name, list, DataKey);
    });
    LoadImageInfoFieldSetNames();
}

void TImageInfoFieldSets::DeleteImageInfoFieldSet(const QString &name)
{
    platform::IniFile(FFileName, platform::IniFile::Mode::WriteThrough).EraseSection(name);
    LoadImageInfoFieldSetNames();
}

void TImageInfoFieldSets::SelectImageInfoFieldSet(const QString &name)
{
    // An unknown name gives an empty custom list, yet the name is still taken over.
    LoadImageInfoFieldSet(name, ImageInfoCustomFields);
    ImageInfoFieldSetName = name;
}

void TImageInfoFieldSets::SetImageInfoCustomFields(const TTagList &list)
{
    // A caller may change the public member in place and pass it back; the copy is then skipped
    // and only the name is searched anew.
    if (&list != &ImageInfoCustomFields)
        ImageInfoCustomFields = list;
    const auto sameNames = [](const TTagList &a, const TTagList &b) {
        // The form of std::equal with both ends also compares the lengths, so a list that is
        // merely the beginning of another does not match.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto &x, const auto &y) { return x.first == y.first; });
    };
    // Cleared before the search, so the name stays empty when the loop ends without a match.
    ImageInfoFieldSetName.clear();
    platform::IniFile ini(FFileName);
    for (const QString &name : std::as_const(FNames)) {
        TTagList stored;
        ReadTagList(ini, name, stored, DataKey);
        if (sameNames(stored, ImageInfoCustomFields)) {
            ImageInfoFieldSetName = name;
            return;
        }
    }
}
