// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QIODevice;
class TImageInfoFields;
namespace platform {
class IniFile;
}

// The metadata panel's custom list of ExifTool groups and tags: each entry a
// name and true when it names a group (the form the ExifTool runner takes).
using TTagList = QList<QPair<QByteArray, bool>>;

// Gives the five field sets of the settings (list columns, thumbnail captions,
// list hints, thumbnail hints, map hints) their defaults.
void SetDefaultImageInfoFields(TImageInfoFields &listviewFields, TImageInfoFields &thumbnailFields,
                               TImageInfoFields &hintFields, TImageInfoFields &thumbnailHintFields,
                               TImageInfoFields &mapHintFields);

// The tag-list blob: version 1, the group names, then the tag names, each
// part a 32-bit count and 8-bit texts. A list read back holds its groups
// before its tags.
void WriteTagListToStream(QIODevice &stream, const TTagList &list);
// Appends what it reads; a count or length beyond the bytes left ends the
// read, keeping the entries before it. False for a damaged blob.
bool ReadTagListFromStream(QIODevice &stream, TTagList &list);
// The blob under a key of an INI section (hexadecimal chunks). Reading clears
// the list first; an absent blob leaves it empty.
void ReadTagList(platform::IniFile &ini, const QString &section, TTagList &list, const QString &key);
void WriteTagList(platform::IniFile &ini, const QString &section, const TTagList &list, const QString &key);

// Named tag lists stored in "ImageInfo.ini" (one section per name, the blob
// under "Data"), and the current custom list with the name of the stored
// list equal to it.
class TImageInfoFieldSets {
public:
    explicit TImageInfoFieldSets(QString fileName);

    [[nodiscard]] const QString &FileName() const { return FFileName; }
    void LoadImageInfoFieldSetNames();
    [[nodiscard]] int GetImageInfoFieldSetCount() const { return int(FNames.size()); }
    [[nodiscard]] QString GetImageInfoFieldSetName(int index) const { return FNames.value(index); }
    [[nodiscard]] const QStringList &ImageInfoFieldSetNames() const { return FNames; }

    void LoadImageInfoFieldSet(const QString &name, TTagList &list) const;
    // Replaces a stored list of the same name. Raises platform::IniFileError
    // when the file cannot be written.
    void SaveImageInfoFieldSet(const QString &name, const TTagList &list);
    void DeleteImageInfoFieldSet(const QString &name);
    void SelectImageInfoFieldSet(const QString &name);
    // Takes the list and names the first stored list (in name order) with the
    // same entries in the same order; empty when none.
    void SetImageInfoCustomFields(const TTagList &list);

    TTagList ImageInfoCustomFields;
    QString ImageInfoFieldSetName;

private:
    QString FFileName;
    QStringList FNames;
};
