// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class IniFile;
}

// The image file extensions the program handles, their 15 groups and the ten
// save options the user sets per group.

enum TFileFormatOption : uint8_t {
    foUseSidecarFile = 0,
    foUpdateExistingDataWhenSidecar = 1,
    foAlwaysUpdateExifWhenSidecar = 2,
    foUpdateXMPWhenExistsOnly = 3,
    foWriteIPTCCharactersAsUnicode = 4,
    foWriteIPTCCharactersAsIs = 5,
    foOverwriteOriginal = 6,
    foPreserveDateTime = 7,
    foSetFileDateFromTakenDate = 8,
    foIgnoreMinorErrors = 9,
};
inline constexpr int FileFormatOptionCount = 10;
inline constexpr int FileFormatGroupCount = 15;

// The group key for its number (low 7 bits); empty for numbers above 14.
[[nodiscard]] QByteArray GetFileFormatGroupKey(int group);
// The group of a key, ignoring case; 0 ("All") for an unknown text.
[[nodiscard]] int GetFileFormatGroupByKey(const QByteArray &key);

// One extension, lower case without the dot. Creating one for an extension
// the program does not know throws TImageDataAssertion ("Unknown File Format").
class TFileFormat {
public:
    explicit TFileFormat(const QByteArray &extension);
    [[nodiscard]] const QByteArray &GetExtension() const { return FExtension; }
    [[nodiscard]] QString GetDescription() const;
    [[nodiscard]] bool IsRaw() const;

private:
    QByteArray FExtension;
};

class TFileFormatGroup {
public:
    // Throws TImageDataAssertion ("Unknown File Format Group") outside 0..14.
    explicit TFileFormatGroup(int group);
    [[nodiscard]] int GetGroupNumber() const { return FGroup; }
    [[nodiscard]] QString GetDescription() const;
    [[nodiscard]] const TFileFormat *GetFormat(int index) const;
    [[nodiscard]] int GetFormatCount() const { return int(FFormats.size()); }
    [[nodiscard]] bool ContainsExtension(const QByteArray &extension) const;
    [[nodiscard]] bool IsRaw() const { return FRaw; }
    [[nodiscard]] bool IsSelected() const { return FSelected; }
    void SetSelected(bool selected) { FSelected = selected; }

private:
    uint8_t FGroup;
    std::vector<TFileFormat> FFormats;
    bool FSelected = false;
    bool FRaw;
};

class TFileFormatGroups {
public:
    TFileFormatGroups();
    [[nodiscard]] int GetCount() const { return int(FGroups.size()); }
    // By list position; the list is in display order, not number order.
    [[nodiscard]] TFileFormatGroup *GetGroup(int index);
    void SelectGroup(int group);
    // In the selected group, or with allGroups in any.
    [[nodiscard]] bool ContainsExtension(const QByteArray &extension, bool allGroups) const;
    [[nodiscard]] int GetExtensionCount() const { return int(FExtensions.size()); }
    [[nodiscard]] QByteArray GetExtension(int index) const;

private:
    std::vector<TFileFormatGroup> FGroups;
    QList<QByteArray> FExtensions;
};

class TFileFormatOptions {
public:
    explicit TFileFormatOptions(int group);
    [[nodiscard]] static TFileFormatOptions CreateCopy(const TFileFormatOptions &other);
    void Assign(const TFileFormatOptions &other);

    [[nodiscard]] int GetGroupNumber() const { return FGroup.GetGroupNumber(); }
    [[nodiscard]] const TFileFormatGroup &GetGroup() const { return FGroup; }
    [[nodiscard]] QString GetDescription() const { return FGroup.GetDescription(); }
    [[nodiscard]] QByteArray GetKey() const { return GetFileFormatGroupKey(FGroup.GetGroupNumber()); }
    [[nodiscard]] bool GetOption(int index) const;
    void SetOption(int index, bool on);
    [[nodiscard]] bool MatchesFile(const QString &fileName) const;
    void SetDefaults();
    // Bit i set for every option i that is on.
    [[nodiscard]] uint16_t GetOptionSet() const;

    // The settings-file value: ten '0'/'1', options 0..7, then 9, then 8.
    [[nodiscard]] QByteArray ToIniValue() const;
    // Positions the value reaches set their option; the rest keep theirs.
    void FromIniValue(const QByteArray &value);
    void LoadFromIni(const platform::IniFile &ini, const QString &section);
    void SaveToIni(platform::IniFile &ini, const QString &section) const;

private:
    TFileFormatGroup FGroup;
    std::array<bool, FileFormatOptionCount> FOptions{};
};

// The first options object whose group holds the file's extension. Throws
// TImageDataAssertion when none does.
[[nodiscard]] const TFileFormatOptions &FindFileFormatOptions(const std::vector<TFileFormatOptions> &options,
                                                              const QString &fileName);
