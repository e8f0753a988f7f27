// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageInfoFields.h"

#include "foundation/StreamEncoding.h"
#include "imagedata/ImageDataFields.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace {

// Keeps an ordered list of metadata fields with their visibility, group starts and widths, and
// turns it into a byte blob and back. The constructor fills the list once; later calls reorder or
// change the entries, so positions shift while the set of ids stays the same. Callers address
// fields by id, and FindField maps an id to its present position. Saving writes the fields in list
// order, and loading replays that order by moving each known field to its stored place. The ini
// methods wrap the stream ones in a memory buffer.
bool ReadByte(QIODevice &stream, uint8_t &value)
{
    char c;
    if (!stream.getChar(&c))
        return false;
    value = uint8_t(c);
    return true;
}

bool ReadInt32(QIODevice &stream, int32_t &value)
{
    uchar bytes[4];
    if (stream.read(reinterpret_cast<char *>(bytes), 4) != 4)
        return false;
    value = qFromLittleEndian<int32_t>(bytes);
    return true;
}

void WriteByte(QIODevice &stream, uint8_t value)
{
    stream.putChar(char(value));
}

void WriteInt32(QIODevice &stream, int32_t value)
{
    uchar bytes[4];
    qToLittleEndian(value, bytes);
    stream.write(reinterpret_cast<const char *>(bytes), 4);
}

} // namespace

namespace {

// An assertion thrown for the id is treated like an empty caption, so id 7 without one reads " 7".
QString TranslatedCaption(uint8_t fieldId, const QByteArray &language)
{
    QString caption;
    try {
        caption = GetFieldCaption(fieldId, false, language);
    } catch (const TImageDataAssertion &) {
    }
    return caption.isEmpty() ? QStringLiteral(" %1").arg(fieldId) : caption;
}

} // namespace

QString TImageInfoField::GetCaption() const
{
    return FFixedCaption.isEmpty() ? TranslatedCaption(FFieldId, {}) : FFixedCaption;
}

void TImageInfoField::SetCaptionFixed(bool on, const QByteArray &language)
{
    // Clearing first means that off leaves an empty string, which GetCaption takes as not fixed.
    FFixedCaption.clear();
    if (on)
        FFixedCaption = TranslatedCaption(FFieldId, language);
}

TImageInfoFields::TImageInfoFields()
{
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id)
        FFields.push_back(std::make_unique<TImageInfoField>(id));
    Reset();
}

TImageInfoFields::~TImageInfoFields() = default;

void TImageInfoFields::Reset()
{
    std::sort(FFields.begin(), FFields.end(), [](const auto &a, const auto &b) { return a->FFieldId < b->FFieldId; });
    for (auto &field : FFields)
        field->Visible = false;
}

int TImageInfoFields::IndexOf(int fieldId) const
{
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i]->FFieldId == fieldId)
            return int(i);
    return -1;
}

TImageInfoField *TImageInfoFields::GetField(int position) const
{
    return position >= 0 && position < GetCount() ? FFields[size_t(position)].get() : nullptr;
}

TImageInfoField *TImageInfoFields::FindField(int fieldId) const
{
    return GetField(IndexOf(fieldId));
}

int TImageInfoFields::GetVisibleCount() const
{
    return int(std::count_if(FFields.begin(), FFields.end(), [](const auto &field) { return field->Visible; }));
}

// n counts visible fields from 0. Visible is tested first, so a hidden field does not use up a
// count; a negative or too large n gives null.
TImageInfoField *TImageInfoFields::GetVisibleField(int n) const
{
    for (const auto &field : FFields)
        if (field->Visible && n-- == 0)
            return field.get();
    return nullptr;
}

// Starts at 1, so a list with nothing visible still has one group. A group start on the first
// visible field opens no second one, and those on hidden fields do not count: visible fields
// flagged on, off, on give 2.
int TImageInfoFields::GetGroupCount() const
{
    int groups = 1;
    bool first = true;
    for (const auto &field : FFields) {
        if (!field->Visible)
            continue;
        if (!first && field->GroupStart)
            ++groups;
        first = false;
    }
    return groups;
}

// The position is the index after the move: with A B C D, moving A to 2 first leaves B C D and
// then gives B C A D.
void TImageInfoFields::MoveField(int fieldId, int position)
{
    const int from = IndexOf(fieldId);
    if (from < 0 || position < 0 || position >= GetCount() || from == position)
        return;
    auto field = std::move(FFields[size_t(from)]);
    FFields.erase(FFields.begin() + from);
    FFields.insert(FFields.begin() + position, std::move(field));
}

void TImageInfoFields::SetFieldVisible(int fieldId, bool on)
{
    if (TImageInfoField *field = FindField(fieldId))
        field->Visible = on;
}

void TImageInfoFields::SetFieldGroupStart(int fieldId, bool on)
{
    if (TImageInfoField *field = FindField(fieldId))
        field->GroupStart = on;
}

void TImageInfoFields::SetFieldWidth(int fieldId, int32_t width)
{
    if (fieldId == 0)
        FNameColumnWidth = width;
    else if (TImageInfoField *field = FindField(fieldId))
        field->Width = width;
}

void TImageInfoFields::ShowAll()
{
    for (auto &field : FFields)
        field->Visible = true;
}

void TImageInfoFields::Assign(const TImageInfoFields &other)
{
    if (&other == this)
        return;
    // Works front to back: before step i the first i places already match the other list, so the
    // move takes its field from i or later and leaves those places alone.
    for (int i = 0; i < other.GetCount(); ++i) {
        const TImageInfoField *source = other.GetField(i);
        MoveField(source->FFieldId, i);
        if (TImageInfoField *field = FindField(source->FFieldId)) {
            field->Visible = source->Visible;
            field->GroupStart = source->GroupStart;
        }
    }
    FEnabled = other.FEnabled;
    FShowThumbnail = other.FShowThumbnail;
}

void TImageInfoFields::SetCaptionsFixed(bool on, const QByteArray &language)
{
    for (auto &field : FFields)
        field->SetCaptionFixed(on, language);
}

// The count is a single byte, so the list must stay within 255 fields. An entry takes 7 bytes; 58
// fields give 2 + 406 + 4 + 2 = 414 bytes. LoadFromStream reads in this same order.
void TImageInfoFields::SaveToStream(QIODevice &stream) const
{
    WriteByte(stream, BlobVersion);
    WriteByte(stream, uint8_t(FFields.size()));
    for (const auto &field : FFields) {
        WriteByte(stream, uint8_t(GetFieldPersistentNumber(field->FFieldId)));
        WriteByte(stream, field->Visible ? 1 : 0);
        WriteByte(stream, field->GroupStart ? 1 : 0);
        WriteInt32(stream, field->Width);
    }
    WriteInt32(stream, FNameColumnWidth);
    WriteByte(stream, FEnabled ? 1 : 0);
    WriteByte(stream, FShowThumbnail ? 1 : 0);
}

void TImageInfoFields::LoadFromStream(QIODevice &stream, bool defaultShowThumbnail)
{
    uint8_t version = 0, count = 0;
    if (!ReadByte(stream, version) || !ReadByte(stream, count))
        return;
    for (int i = 0; i < count; ++i) {
        uint8_t number = 0, visible = 0, groupStart = 0;
        int32_t width = 0;
        if (!ReadByte(stream, number))
            return;
        const int fieldId = GetFieldIdByPersistentNumber(number);
        // An unknown number still has its flags and width read below, so that the next entry
        // starts at the right byte.
        TImageInfoField *field = fieldId > 0 ? FindField(fieldId) : nullptr;
        if (field)
            MoveField(fieldId, i);
        if (!ReadByte(stream, visible) || !ReadByte(stream, groupStart) || !ReadInt32(stream, width))
            return;
        if (field) {
            field->Visible = visible != 0;
            field->GroupStart = groupStart != 0;
            field->Width = width;
        }
    }
    // Version 1 has no name-column width and gets -1; versions below 3 have no flags either and
    // count as enabled.
    int32_t nameWidth = -1;
    if (version > 1 && !ReadInt32(stream, nameWidth))
        return;
    FNameColumnWidth = nameWidth;
    if (version >= 3) {
        uint8_t enabled = 0, showThumbnail = 0;
        if (!ReadByte(stream, enabled) || !ReadByte(stream, showThumbnail))
            return;
        FEnabled = enabled != 0;
        FShowThumbnail = showThumbnail != 0;
    } else {
        FEnabled = true;
        FShowThumbnail = defaultShowThumbnail;
    }
}

void TImageInfoFields::SaveToIni(platform::IniFile &ini, const QString &section, const QString &key) const
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToStream(buffer);
    // Writing left the position at the end; the copy to the ini file has to start at 0.
    buffer.seek(0);
    WriteStreamToIni(ini, section, key, buffer);
}

void TImageInfoFields::LoadFromIni(platform::IniFile &ini, const QString &section, const QString &key)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ReadStreamFromIni(ini, section, key, buffer);
    buffer.seek(0);
    // With nothing in the buffer the first ReadByte fails and the present state stays.
    LoadFromStream(buffer, false);
}
