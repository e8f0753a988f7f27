// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
namespace platform {
class IniFile;
}

// An ordered choice among the 58 metadata fields: which are shown, in which
// order, where a new group (separator, caption line) begins, and column
// widths. Stored as a small versioned blob that names fields by their
// persistent numbers.

class TImageInfoField {
public:
    explicit TImageInfoField(int fieldId) : FFieldId(uint8_t(fieldId)) {}

    [[nodiscard]] int GetFieldId() const { return FFieldId; }
    // The fixed caption when set; else the field's caption in the current UI
    // language; a blank and the id number when it has none.
    [[nodiscard]] QString GetCaption() const;
    // Fixes the caption as it reads now in the language (empty: the current
    // one); off returns to the translated caption.
    void SetCaptionFixed(bool on, const QByteArray &language = {});
    [[nodiscard]] bool IsCaptionFixed() const { return !FFixedCaption.isEmpty(); }

    bool Visible = false;
    bool GroupStart = false;
    int32_t Width = 0;

private:
    friend class TImageInfoFields;
    QString FFixedCaption;
    uint8_t FFieldId;
};

class TImageInfoFields {
public:
    static constexpr int BlobVersion = 3;

    TImageInfoFields();
    ~TImageInfoFields();
    TImageInfoFields(const TImageInfoFields &) = delete;
    TImageInfoFields &operator=(const TImageInfoFields &) = delete;

    // Order by field id, every entry hidden; widths, group starts and flags stay.
    void Reset();
    [[nodiscard]] int GetCount() const { return int(FFields.size()); }
    [[nodiscard]] TImageInfoField *GetField(int position) const;
    [[nodiscard]] TImageInfoField *FindField(int fieldId) const;
    [[nodiscard]] int GetVisibleCount() const;
    [[nodiscard]] TImageInfoField *GetVisibleField(int n) const;
    [[nodiscard]] int GetGroupCount() const;
    // List move semantics; an invalid position is ignored.
    void MoveField(int fieldId, int position);
    void SetFieldVisible(int fieldId, bool on);
    void SetFieldGroupStart(int fieldId, bool on);
    // Field id 0 sets the name-column width.
    void SetFieldWidth(int fieldId, int32_t width);
    void ShowAll();
    // Order, visibility and group starts, and the two flags; not widths nor
    // fixed captions.
    void Assign(const TImageInfoFields &other);
    void SetCaptionsFixed(bool on, const QByteArray &language = {});

    [[nodiscard]] int32_t GetNameColumnWidth() const { return FNameColumnWidth; }
    [[nodiscard]] bool IsEnabled() const { return FEnabled; }
    void SetEnabled(bool on) { FEnabled = on; }
    [[nodiscard]] bool GetShowThumbnail() const { return FShowThumbnail; }
    void SetShowThumbnail(bool on) { FShowThumbnail = on; }

    void SaveToStream(QIODevice &stream) const;
    // On top of the present state; a blob that ends early stops the loading
    // where it is, keeping what was applied.
    void LoadFromStream(QIODevice &stream, bool defaultShowThumbnail);
    void SaveToIni(platform::IniFile &ini, const QString &section, const QString &key) const;
    void LoadFromIni(platform::IniFile &ini, const QString &section, const QString &key);

private:
    [[nodiscard]] int IndexOf(int fieldId) const;

    std::vector<std::unique_ptr<TImageInfoField>> FFields;
    int32_t FNameColumnWidth = -1;
    bool FEnabled = false;
    bool FShowThumbnail = false;
};
