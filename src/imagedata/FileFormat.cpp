// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/FileFormat.h"

#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Two constant tables drive this code: one maps group numbers to keys and extension lists, the
// other maps each extension to its description text and raw flag. Group objects build their format
// objects from the first table, and each format is checked against the second as it is made. The
// group list arranges these groups for display and tracks which one is selected. An options object
// pairs one group with ten switches, starts from defaults chosen by group number, and converts to
// and from a string of '0' and '1' kept in the settings file under the group's key.
struct TGroupRow {
    const char *key;
    bool raw;
    const char *extensions;
    int uiText; // 0: the name below is not translated
    const char *name;
};

// A row's index is its group number, and SetDefaults and GroupOrder rely on these numbers, so
// moving a row changes their meaning. Every extension listed here also needs a row in Formats, or
// constructing the group throws.
constexpr std::array<TGroupRow, FileFormatGroupCount> Groups = {{
    {"All", false, "jpg jpe jpeg tif tiff dng cr2 crw thm mrw nef nrw orf pef raf arw sr2 srf rw2 raw rwl", 316,
     nullptr},
    {"NonRaw", false, "jpg jpe jpeg tif tiff thm", 317, nullptr},
    {"Raw", true, "dng cr2 crw mrw nef nrw orf pef raf arw sr2 srf rw2 raw rwl", 318, nullptr},
    {"Jpeg", false, "jpg jpe jpeg thm", 0, "JPEG"},
    {"Tiff", false, "tif tiff", 0, "TIFF"},
    {"RawDng", true, "dng", 0, "Adobe DNG"},
    {"RawCanon", true, "cr2 crw", 0, "Canon"},
    {"RawPentax", true, "pef", 0, "Pentax"},
    {"RawFuji", true, "raf", 0, "Fujifilm"},
    {"RawOlympus", true, "orf", 0, "Olympus"},
    {"RawMinolta", true, "mrw", 0, "Konica/Minolta"},
    {"RawNikon", true, "nef nrw", 0, "Nikon"},
    {"RawSony", true, "arw sr2 srf", 0, "Sony"},
    {"RawPanasonic", true, "raw rw2", 0, "Panasonic"},
    {"RawLeica", true, "rwl", 0, "Leica"},
}};

struct TFormatRow {
    const char *extension;
    int table; // 1 GetUiText, 2 GetUiText2
    int uiText;
    bool raw;
};

constexpr TFormatRow Formats[] = {
    {"jpg", 1, 102, false}, {"jpe", 1, 102, false},  {"jpeg", 1, 102, false}, {"tif", 1, 103, false},
    {"tiff", 1, 103, false}, {"dng", 1, 104, true},  {"nef", 1, 105, true},   {"nrw", 1, 105, true},
    {"cr2", 1, 106, true},  {"crw", 1, 106, true},   {"thm", 1, 106, false},  {"orf", 1, 107, true},
    {"raf", 1, 251, true},  {"mrw", 1, 247, true},   {"pef", 1, 287, true},   {"arw", 1, 1036, true},
    {"sr2", 1, 1036, true}, {"srf", 1, 1036, true},  {"rw2", 2, 156, true},   {"raw", 2, 156, true},
    {"rwl", 2, 206, true},
};

// Returns a pointer into the constant table, so nobody frees it, or null for an extension without
// a row.
const TFormatRow *FindFormat(const QByteArray &extension)
{
    for (const TFormatRow &row : Formats) {
        if (extension.compare(row.extension, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

// Display order: the makers' groups after DNG in alphabetical order of their keys.
constexpr int GroupOrder[FileFormatGroupCount] = {0, 1, 2, 3, 4, 5, 6, 8, 14, 10, 11, 9, 13, 7, 12};

// Characters 1..8 of the stored value are options 0..7, character 9 is
// option 9 and character 10 option 8.
constexpr int IniPositionOption[FileFormatOptionCount] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8};

} // namespace

QByteArray GetFileFormatGroupKey(int group)
{
    // Drops the higher bits before the range check, so 0x83 gives group 3. The result can't be
    // negative: -1 becomes 127 and yields an empty key.
    group &= 0x7F;
    if (group >= FileFormatGroupCount)
        return {};
    return QByteArray(Groups[size_t(group)].key);
}

int GetFileFormatGroupByKey(const QByteArray &key)
{
    for (int group = 0; group < FileFormatGroupCount; ++group) {
        if (key.compare(Groups[size_t(group)].key, Qt::CaseInsensitive) == 0)
            return group;
    }
    // The caller can't tell an unknown key from a real "All", since both give 0.
    return 0;
}

// Lower-casing comes first, so "JPG" is stored as "jpg" and the extension list built from these
// objects has a single spelling.
TFileFormat::TFileFormat(const QByteArray &extension) : FExtension(extension.toLower())
{
    IMAGEDATA_ASSERT(FindFormat(FExtension), "Unknown File Format");
}

QString TFileFormat::GetDescription() const
{
    const TFormatRow *row = FindFormat(FExtension);
    IMAGEDATA_ASSERT(row, "Unknown File Format");
    // The text numbers belong to two separate lists, so the row's table field must pick the
    // function: "rw2" reads 156 from GetUiText2, "jpg" reads 102 from GetUiText.
    return row->table == 2 ? GetUiText2(row->uiText) : GetUiText(row->uiText);
}

bool TFileFormat::IsRaw() const
{
    const TFormatRow *row = FindFormat(FExtension);
    IMAGEDATA_ASSERT(row, "Unknown File Format");
    return row->raw;
}

TFileFormatGroup::TFileFormatGroup(int group) : FGroup(uint8_t(group))
{
    // Tests the int argument rather than FGroup, which is already narrowed to 8 bits: 256 would be
    // stored as 0 and pass as "All".
    IMAGEDATA_ASSERT(group >= 0 && group < FileFormatGroupCount, "Unknown File Format Group");
    const TGroupRow &row = Groups[size_t(group)];
    FRaw = row.raw;
    for (const QByteArray &extension : QByteArray(row.extensions).split(' '))
        FFormats.emplace_back(extension);
}

QString TFileFormatGroup::GetDescription() const
{
    const TGroupRow &row = Groups[FGroup];
    // Groups 0 to 2 have a translated text. The others join their name and patterns, so group 4
    // gives "TIFF (*.tif, *.tiff)".
    if (row.uiText != 0)
        return GetUiText(row.uiText);
    QStringList patterns;
    for (const TFileFormat &format : FFormats)
        patterns << QStringLiteral("*.") + QString::fromLatin1(format.GetExtension());
    return QString::fromLatin1(row.name) + QStringLiteral(" (") + patterns.join(QStringLiteral(", ")) + u')';
}

// The pointer refers into this group's own vector, so it must not outlive the group. An index out
// of range gives null.
const TFileFormat *TFileFormatGroup::GetFormat(int index) const
{
    return index >= 0 && index < GetFormatCount() ? &FFormats[size_t(index)] : nullptr;
}

bool TFileFormatGroup::ContainsExtension(const QByteArray &extension) const
{
    return std::any_of(FFormats.begin(), FFormats.end(), [&](const TFileFormat &format) {
        return format.GetExtension().compare(extension, Qt::CaseInsensitive) == 0;
    });
}

TFileFormatGroups::TFileFormatGroups()
{
    for (int group : GroupOrder) {
        FGroups.emplace_back(group);
        for (int i = 0; i < FGroups.back().GetFormatCount(); ++i) {
            const QByteArray &extension = FGroups.back().GetFormat(i)->GetExtension();
            // Groups overlap, "jpg" being in All, NonRaw and Jpeg, so without this test an
            // extension would be listed several times.
            if (!FExtensions.contains(extension))
                FExtensions.append(extension);
        }
    }
    std::sort(FExtensions.begin(), FExtensions.end());
    // GroupOrder starts with 0, so the front entry is "All" and the list begins with exactly one
    // group selected.
    FGroups.front().SetSelected(true);
}

TFileFormatGroup *TFileFormatGroups::GetGroup(int index)
{
    return index >= 0 && index < GetCount() ? &FGroups[size_t(index)] : nullptr;
}

// Takes a group number, not a list position: position 7 holds group 8. A number that matches no
// group leaves none selected, and ContainsExtension then finds nothing unless allGroups is set.
void TFileFormatGroups::SelectGroup(int group)
{
    for (TFileFormatGroup &candidate : FGroups)
        candidate.SetSelected(candidate.GetGroupNumber() == group);
}

bool TFileFormatGroups::ContainsExtension(const QByteArray &extension, bool allGroups) const
{
    return std::any_of(FGroups.begin(), FGroups.end(), [&](const TFileFormatGroup &group) {
        return (allGroups || group.IsSelected()) && group.ContainsExtension(extension);
    });
}

QByteArray TFileFormatGroups::GetExtension(int index) const
{
    return index >= 0 && index < GetExtensionCount() ? FExtensions[index] : QByteArray();
}

TFileFormatOptions::TFileFormatOptions(int group) : FGroup(group) { SetDefaults(); }

TFileFormatOptions TFileFormatOptions::CreateCopy(const TFileFormatOptions &other)
{
    TFileFormatOptions copy(other.GetGroupNumber());
    // The constructor has filled in the group's defaults; this replaces all ten with the source's
    // values.
    copy.Assign(other);
    return copy;
}

// Copies the switches only. The target keeps its own group, and with it its key and the files it
// matches.
void TFileFormatOptions::Assign(const TFileFormatOptions &other) { FOptions = other.FOptions; }

bool TFileFormatOptions::GetOption(int index) const
{
    return index >= 0 && index < FileFormatOptionCount && FOptions[size_t(index)];
}

void TFileFormatOptions::SetOption(int index, bool on)
{
    if (index >= 0 && index < FileFormatOptionCount)
        FOptions[size_t(index)] = on;
}

bool TFileFormatOptions::MatchesFile(const QString &fileName) const
{
    // The suffix is the part after the last dot, so "a.b.JPG" gives "JPG", which matches
    // regardless of case. A name without a suffix matches no group.
    const QByteArray extension = QFileInfo(fileName).suffix().left(10).toLatin1();
    return !extension.isEmpty() && FGroup.ContainsExtension(extension);
}

void TFileFormatOptions::SetDefaults()
{
    FOptions.fill(false);
    FOptions[foUpdateExistingDataWhenSidecar] = true;
    FOptions[foUpdateXMPWhenExistsOnly] = true;
    FOptions[foWriteIPTCCharactersAsIs] = true;
    const int group = FGroup.GetGroupNumber();
    // DNG (5) shares the defaults of JPEG and TIFF although it is raw. Groups 3 to 5 end with
    // options 1, 2 and 5 on, groups from 6 up with 0, 1, 3 and 5, and groups 0 to 2 with just the
    // common 1, 3 and 5.
    if (group >= 3 && group <= 5) {
        FOptions[foUseSidecarFile] = false;
        FOptions[foAlwaysUpdateExifWhenSidecar] = true;
        FOptions[foUpdateXMPWhenExistsOnly] = false;
    } else if (group >= 6) {
        FOptions[foUseSidecarFile] = true;
        FOptions[foAlwaysUpdateExifWhenSidecar] = false;
    }
}

uint16_t TFileFormatOptions::GetOptionSet() const
{
    uint16_t set = 0;
    for (int i = 0; i < FileFormatOptionCount; ++i) {
        // With the defaults of group 3, bits 1, 2 and 5 give 2 + 4 + 32 = 38.
        if (FOptions[size_t(i)])
            set |= uint16_t(1u << i);
    }
    return set;
}

QByteArray TFileFormatOptions::ToIniValue() const
{
    QByteArray value(FileFormatOptionCount, '0');
    for (int position = 0; position < FileFormatOptionCount; ++position) {
        // Goes through the position table because the last two places are swapped: option 8 alone
        // gives "0000000001". FromIniValue uses the same table, which keeps the two in step.
        if (FOptions[size_t(IniPositionOption[position])])
            value[position] = '1';
    }
    return value;
}

void TFileFormatOptions::FromIniValue(const QByteArray &value)
{
    // Limits the loop to the shorter of the value and the ten options, so extra characters are
    // ignored. Within reach, any character other than '1' turns its option off.
    const int reach = std::min<int>(int(value.size()), FileFormatOptionCount);
    for (int position = 0; position < reach; ++position)
        FOptions[size_t(IniPositionOption[position])] = value[position] == '1';
}

void TFileFormatOptions::LoadFromIni(const platform::IniFile &ini, const QString &section)
{
    // An empty string changes no option, so whatever was set before, such as the defaults, then
    // stays in force.
    FromIniValue(ini.ReadString(section, QString::fromLatin1(GetKey()), QString()).toLatin1());
}

void TFileFormatOptions::SaveToIni(platform::IniFile &ini, const QString &section) const
{
    ini.WriteString(section, QString::fromLatin1(GetKey()), QString::fromLatin1(ToIniValue()));
}

const TFileFormatOptions &FindFileFormatOptions(const std::vector<TFileFormatOptions> &options,
                                                const QString &fileName)
{
    // Since groups overlap, the order of the vector decides: with "All" ahead of "Jpeg", a jpg
    // file gets the options of "All". The returned reference points into the caller's vector and
    // lasts only as long as that element.
    for (const TFileFormatOptions &candidate : options) {
        if (candidate.MatchesFile(fileName))
            return candidate;
    }
    const QByteArray message = "Asking for option of unknown file format: " + fileName.toUtf8();
    throw TImageDataAssertion(message.constData(), __FILE__, __LINE__);
}
