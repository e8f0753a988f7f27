// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageInfoFields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {
class IniFile;
}

// The options of one KML/KMZ export, kept in one section of the settings file
// ("ExportGoogleEarth" for the KMZ export, "ExportGoogleMaps" for the folder
// export) and in up to 99 named templates beside it. The export dialog edits
// the object, the export worker reads it and saves it when it is freed.
//
// Every operation opens the settings file for itself, write-through, and
// closes it before returning, so other writers of the file keep their
// sections. Template names match without regard to letter case.
class TExportGoogleEarthSettings {
public:
    static constexpr int MaxTemplates = 99;
    static constexpr int MaxRecentValues = 99;

    // Options keep their zero values until loaded.
    TExportGoogleEarthSettings(QString configFileName, QString sectionName);

    [[nodiscard]] const QString &GetConfigFileName() const { return FConfigFileName; }
    [[nodiscard]] const QString &GetSectionName() const { return FSectionName; }

    // An empty (trimmed) name loads the plain section with its recent values
    // and template names; another name loads that template's options and
    // leaves the lists alone. A name that is not found changes nothing.
    void LoadTemplate(const QString &name);
    // An empty (trimmed) name saves into the plain section; another name into
    // its template, which is made in the first free number when missing.
    // False, with nothing written, when all 99 numbers are taken.
    bool SaveTemplate(const QString &name);
    // Removes the template's name; its section stays and is overwritten when
    // the number is used again.
    void DeleteTemplate(const QString &name);

    void LoadFromSection(platform::IniFile &ini, const QString &section, bool isTemplate);
    void SaveToSection(platform::IniFile &ini, const QString &section) const;
    void ReadTemplateNames(platform::IniFile &ini);
    // The template's number 1..99, or 0 when there is none of that name.
    [[nodiscard]] int FindTemplate(platform::IniFile &ini, const QString &name) const;

    // 0 file name, 1 taken date and time, 2 running number, 3 CustomCaption.
    int CaptionType = 0;
    QString CustomCaption;
    TImageInfoFields Fields;
    bool FieldsWithLineBreaks = false;
    // Language code of the captions and folder names written.
    QByteArray Language;
    bool ExportImageDateTime = false;
    bool IncludeTracks = false;
    bool ExportTracksAsWaypoints = false;
    bool TrackColorFromMap = false;
    // 0x00BBGGRR.
    int TrackColorCustom = 0;
    int TrackWidth = 0;
    int ThumbnailSize = 0;
    int ThumbnailQuality = 0;
    // 2: each image's own small picture as its marker; anything else: the
    // one marker icon.
    int MarkerType = 0;
    // Both are read only; the export sets MarkerSize itself.
    QString MarkerFile;
    int MarkerSize = 0;
    bool LinkToOriginals = false;
    bool UseOriginals = false;
    QString WebAddress;

    QStringList MRUCustomCaptions;
    QStringList MRUWebAddresses;
    // Sorted.
    QStringList TemplateNames;

private:
    [[nodiscard]] QString TemplateSection(int number) const;

    QString FConfigFileName;
    QString FSectionName;
};
