// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ExportGoogleEarthSettings.h"

#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

namespace {

using platform::IniFile;

// Maps the export options to and from an INI section through three tables that pair a key with a
// member pointer, so loading and saving walk the same lists. The plain section also holds the
// recent values and, under numbered keys, the names of the templates; a template's options lie in
// a section of their own with the same number. Loading and saving by name therefore first turn the
// name into a number with FindTemplate, and an empty name goes straight to the plain section.
// TemplateNames is read again after a change, so it follows the file.
QString NumberedKey(const char *format, int number)
{
    return platform::DelphiFormat(QString::fromLatin1(format), {number});
}

// Number 7 gives "07-Template". The key lies in the plain section and its value is the template's
// name; a number whose key is absent counts as free.
QString TemplateKey(int number)
{
    return NumberedKey("%.2d-Template", number);
}

QString CaptionKey(int number)
{
    return NumberedKey("%.2d_MRUCustomCaption", number);
}

QString WebAddressKey(int number)
{
    return NumberedKey("%.2d_MRUWebAddress", number);
}

// Gaps are skipped, so the list comes out dense: with only keys 01 and 03 present it holds two
// values, and the next write stores them as 01 and 02 and deletes 03.
void ReadRecentValues(IniFile &ini, const QString &section, QString (*key)(int), QStringList &values)
{
    values.clear();
    for (int n = 1; n <= TExportGoogleEarthSettings::MaxRecentValues; ++n)
        if (ini.ValueExists(section, key(n)))
            values << ini.ReadString(section, key(n), QString());
}

// Entries past the list's length are deleted, so a shorter list leaves no
// stale values behind.
void WriteRecentValues(IniFile &ini, const QString &section, QString (*key)(int), const QStringList &values)
{
    // Keys count from 1 and the list from 0, hence n - 1 below. Values beyond MaxRecentValues are
    // not written.
    for (int n = 1; n <= TExportGoogleEarthSettings::MaxRecentValues; ++n) {
        if (n > values.size())
            ini.DeleteKey(section, key(n));
        else
            ini.WriteString(section, key(n), values[n - 1]);
    }
}

using TSettings = TExportGoogleEarthSettings;

// The plain options: key, member and default. Read-only keys are read from
// files that have them but never written.
const struct {
    const char *Key;
    int TSettings::*Member;
    int Default;
    bool ReadOnly = false;
} IntegerKeys[] = {
    {"CaptionType", &TSettings::CaptionType, 0},
    {"TrackColorCustom", &TSettings::TrackColorCustom, 255},
    {"TrackWidth", &TSettings::TrackWidth, 4},
    {"ThumbnailSize", &TSettings::ThumbnailSize, 160},
    {"ThumbnailQuality", &TSettings::ThumbnailQuality, 80},
    {"MarkerType", &TSettings::MarkerType, 2},
    {"MarkerSize", &TSettings::MarkerSize, 48, true},
};

// A new switch needs only a row here to be both loaded and saved. The default applies when the key
// is absent from the section, not when the object is constructed.
const struct {
    const char *Key;
    bool TSettings::*Member;
    bool Default;
} BoolKeys[] = {
    {"FieldsWithLineBreaks", &TSettings::FieldsWithLineBreaks, false},
    {"ExportImageDateTime", &TSettings::ExportImageDateTime, false},
    {"IncludeTracks", &TSettings::IncludeTracks, true},
    {"ExportTracksAsWaypoints", &TSettings::ExportTracksAsWaypoints, false},
    {"TrackColorFromMap", &TSettings::TrackColorFromMap, true},
    {"LinkToOriginals", &TSettings::LinkToOriginals, false},
    {"UseOriginals", &TSettings::UseOriginals, false},
};

// Text options have no default column: an absent key loads as empty text.
const struct {
    const char *Key;
    QString TSettings::*Member;
    bool ReadOnly = false;
} TextKeys[] = {
    {"CustomCaption", &TSettings::CustomCaption},
    {"MarkerFile", &TSettings::MarkerFile, true},
    {"WebAddress", &TSettings::WebAddress},
};

} // namespace

TExportGoogleEarthSettings::TExportGoogleEarthSettings(QString configFileName, QString sectionName)
    : FConfigFileName(std::move(configFileName)), FSectionName(std::move(sectionName))
{
}

// For the section "ExportGoogleEarth" and number 7 this is "ExportGoogleEarth-07".
QString TExportGoogleEarthSettings::TemplateSection(int number) const
{
    return platform::DelphiFormat(QStringLiteral("%s-%.2d"), {FSectionName, number});
}

// Goes through all the numbers, since deleted templates leave gaps. If two keys hold names that
// differ only in case, the lower number wins. The result 0 can serve as "none" because numbering
// starts at 1.
int TExportGoogleEarthSettings::FindTemplate(IniFile &ini, const QString &name) const
{
    for (int n = 1; n <= MaxTemplates; ++n)
        if (ini.ValueExists(FSectionName, TemplateKey(n))
            && ini.ReadString(FSectionName, TemplateKey(n), QString()).compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

void TExportGoogleEarthSettings::ReadTemplateNames(IniFile &ini)
{
    TemplateNames.clear();
    for (int n = 1; n <= MaxTemplates; ++n)
        if (ini.ValueExists(FSectionName, TemplateKey(n)))
            TemplateNames << ini.ReadString(FSectionName, TemplateKey(n), QString());
    // Sorting drops the link between position and number, so a template has to be looked up by its
    // name, not by its index in this list.
    TemplateNames.sort(Qt::CaseInsensitive);
}

// Every option is assigned, from the file or from its default, so nothing of the previously loaded
// section remains in the options.
void TExportGoogleEarthSettings::LoadFromSection(IniFile &ini, const QString &section, bool isTemplate)
{
    for (const auto &option : IntegerKeys)
        this->*option.Member = ini.ReadInteger(section, QLatin1String(option.Key), option.Default);
    for (const auto &option : BoolKeys)
        this->*option.Member = ini.ReadBool(section, QLatin1String(option.Key), option.Default);
    for (const auto &option : TextKeys)
        this->*option.Member = ini.ReadString(section, QLatin1String(option.Key), QString());
    Language = ini.ReadString(section, QStringLiteral("Language"), QStringLiteral("en")).toLatin1();
    // The fields start from a fresh object, so those set by an earlier load do not mix with the
    // ones of this section.
    Fields.Assign(TImageInfoFields());
    Fields.LoadFromIni(ini, section, QStringLiteral("Fields"));
    // The recent values and the template names belong to the plain section; choosing a template
    // must not replace them.
    if (isTemplate)
        return;
    ReadRecentValues(ini, section, CaptionKey, MRUCustomCaptions);
    ReadRecentValues(ini, section, WebAddressKey, MRUWebAddresses);
    ReadTemplateNames(ini);
}

void TExportGoogleEarthSettings::SaveToSection(IniFile &ini, const QString &section) const
{
    for (const auto &option : IntegerKeys)
        if (!option.ReadOnly)
            ini.WriteInteger(section, QLatin1String(option.Key), this->*option.Member);
    for (const auto &option : BoolKeys)
        ini.WriteBool(section, QLatin1String(option.Key), this->*option.Member);
    for (const auto &option : TextKeys)
        if (!option.ReadOnly)
            ini.WriteString(section, QLatin1String(option.Key), this->*option.Member);
    ini.WriteString(section, QStringLiteral("Language"), QString::fromLatin1(Language));
    Fields.SaveToIni(ini, section, QStringLiteral("Fields"));
    WriteRecentValues(ini, section, CaptionKey, MRUCustomCaptions);
    WriteRecentValues(ini, section, WebAddressKey, MRUWebAddresses);
}

void TExportGoogleEarthSettings::LoadTemplate(const QString &name)
{
    IniFile ini(FConfigFileName, IniFile::Mode::WriteThrough);
    if (name.trimmed().isEmpty()) {
        LoadFromSection(ini, FSectionName, false);
        return;
    }
    // FindTemplate returns 0 for an unknown name, which skips the load and leaves the object as it
    // was.
    if (const int number = FindTemplate(ini, name))
        LoadFromSection(ini, TemplateSection(number), true);
}

bool TExportGoogleEarthSettings::SaveTemplate(const QString &name)
{
    IniFile ini(FConfigFileName, IniFile::Mode::WriteThrough);
    if (name.trimmed().isEmpty()) {
        ini.Batch([&](IniFile &file) { SaveToSection(file, FSectionName); });
        return true;
    }
    bool saved = false;
    // The lookup, the choice of a number and the writing share one batch, so the number is chosen
    // from the same state of the file that is then written.
    ini.Batch([&](IniFile &file) {
        int number = FindTemplate(file, name);
        if (number == 0) {
            // Takes the lowest free number: with 01 and 03 in use, a new template becomes 02.
            for (int n = 1; n <= MaxTemplates && number == 0; ++n)
                if (!file.ValueExists(FSectionName, TemplateKey(n)))
                    number = n;
            if (number == 0)
                return;
            // Only a new template has its name written. Saving "HOLIDAY" over "Holiday" replaces
            // the options but keeps the stored spelling.
            file.WriteString(FSectionName, TemplateKey(number), name);
        }
        SaveToSection(file, TemplateSection(number));
        saved = true;
    });
    ReadTemplateNames(ini);
    return saved;
}

void TExportGoogleEarthSettings::DeleteTemplate(const QString &name)
{
    IniFile ini(FConfigFileName, IniFile::Mode::WriteThrough);
    if (const int number = FindTemplate(ini, name)) {
        // Removing the name key is enough to free the number, because FindTemplate and
        // ReadTemplateNames look at these keys alone.
        ini.DeleteKey(FSectionName, TemplateKey(number));
        ReadTemplateNames(ini);
    }
}
