// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SafeFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace platform {

// Raised when a write-through change or an explicit save cannot reach the file.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INI file with the Windows rules the settings files were written under:
// section and key names compare without regard to letter case, keep their
// spelling and order, and may hold backslashes ("Edit\History\22"); values are
// UTF-8 text (a line that is no UTF-8 is read as the system ANSI code page).
// Blanks around names and values are not significant. Lines end in CR LF, LF
// or CR. Lines that are not changed keep their bytes when the file is written
// again (comments, lines without "=", lines before the first section, legacy
// 8-bit text); new lines take the file's line end. A key that could not be
// read back as written (one holding "=" or line breaks, starting with "[" or
// ";", or with blanks around it) is stored with those characters as "%XX".
// Any bytes, even a binary file, read without failing.
//
// The method names are those of the Delphi INI classes so that calls read as
// the code they carry over.
//
// Two modes:
// - WriteThrough: every change is applied to the file at once: the file is
//   read again, changed and saved under one process-wide lock, so several
//   objects writing sections of the same file never drop each other's changes;
//   reads see the file's current contents.
// - Buffered: the file is read once; changes stay in memory until UpdateFile().
// Saving writes a temporary file beside the target and renames it over, so a
// crash never leaves a truncated file. A private file (the default: the
// settings files hold passwords) is written readable by its owner only; a
// shared one (another program's file) keeps its permissions.
//
// Sections and keys are indexed, so look-ups take constant time whatever the
// file's size; a file that did not change since another object read it is
// not parsed again (objects share the parsed text until one changes it).
// An object is not shared between threads; separate objects are fine.
class IniFile {
public:
    enum class Mode { WriteThrough, Buffered };

    explicit IniFile(QString fileName, Mode mode = Mode::Buffered,
                     SafeFileWriter::Access access = SafeFileWriter::Access::Private);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    [[nodiscard]] const QString &FileName() const { return m_fileName; }
    [[nodiscard]] Mode mode() const { return m_mode; }

    [[nodiscard]] bool SectionExists(const QString &section) const;
    [[nodiscard]] bool ValueExists(const QString &section, const QString &key) const;

    [[nodiscard]] QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal with "$" or "0x"; the default for anything else.
    [[nodiscard]] int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // Any integer other than 0 is true.
    [[nodiscard]] bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    // '.' as decimal separator (',' is accepted as well when reading).
    [[nodiscard]] double ReadFloat(const QString &section, const QString &key, double defaultValue) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);

    // A value's bytes as they stand in the file, for values that are not text
    // in one encoding (a UTF-8 name, a separator byte, a UTF-8 text). Blanks
    // around it are not part of it. The default when the key is absent.
    [[nodiscard]] QByteArray ReadBytes(const QString &section, const QString &key,
                                       const QByteArray &defaultValue = {}) const;
    // Writes the bytes unchanged as the value; CR and LF become blanks so the
    // value stays on its line. ReadString then sees the bytes decoded as a line.
    void WriteBytes(const QString &section, const QString &key, const QByteArray &value);

    // Names of all sections, in file order.
    void ReadSections(QStringList &sections) const;
    [[nodiscard]] QStringList sections() const;
    // Names of the keys of a section, in file order (cleared first).
    void ReadSection(const QString &section, QStringList &keys) const;
    [[nodiscard]] QStringList keys(const QString &section) const;

    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    // Several changes as one step: in write-through mode the file is read
    // once, every change the function makes is applied, and the file is
    // written once, all under the process-wide lock, so no other writer sees
    // or drops a half-done change (an erased section before its keys are
    // written again). Reads inside see the pending changes. An exception
    // from the function writes nothing. The function must not use another
    // write-through IniFile. In buffered mode the changes are simply made.
    void Batch(const std::function<void(IniFile &)> &changes);

    // Buffered mode: writes the file when anything changed. Write-through mode:
    // nothing to do. Raises IniFileError when the file cannot be written.
    void UpdateFile();
    // Forgets unsaved changes and reads the file again.
    void Reload();
    // Buffered mode: true when there are changes not yet written.
    [[nodiscard]] bool isModified() const { return m_modified; }

    // Buffered mode: replaces the contents by those of a file's bytes.
    void SetBytes(const QByteArray &bytes);
    // The file's text as it would be written.
    [[nodiscard]] QByteArray toBytes() const;

private:
    struct Entry {
        QString key;    // empty for a kept line that is not a key (raw holds it)
        QString value;
        QByteArray raw; // the line's bytes as read, without line end; empty once changed
    };
    struct Section {
        QString name;
        QByteArray raw; // the header line as read; empty for a new section
        std::vector<Entry> entries;
        QHash<QString, size_t> keyIndex; // folded key -> its first entry
    };
    // What a file holds, shared by the objects that read the same version.
    struct Contents {
        std::vector<Section> sections; // sections[0] holds lines before any section
        QHash<QString, size_t> sectionIndex; // folded name -> position in sections
        QByteArray lineEnd = "\r\n";       // the file's own, for the lines we write
    };

    void parse(const QByteArray &bytes);
    void readFile();
    [[nodiscard]] Contents &edit();
    void refreshFromDisk() const;
    [[nodiscard]] std::unique_lock<std::mutex> lockForRead() const;
    void save();
    template <typename Change>
    void change(Change &&apply);

    [[nodiscard]] static const Section *findSection(const Contents &contents, const QString &name);
    [[nodiscard]] static Section *findSection(Contents &contents, const QString &name);
    [[nodiscard]] static const Entry *findEntry(const Section &section, const QString &key);
    static Section &addSection(Contents &contents, Section section);
    static void indexKeys(Section &section);
    static void indexSections(Contents &contents);
    static void appendEntry(Section &section, Entry entry);

    QString m_fileName;
    Mode m_mode;
    SafeFileWriter::Access m_access;
    // Mutable: in write-through mode a read refreshes the copy from the file.
    mutable std::shared_ptr<const Contents> m_contents;
    // False while the contents may be shared with other objects: the first
    // change copies them.
    mutable bool m_ownContents = false;
    mutable QByteArray m_stamp; // identity of the file version last read
    bool m_modified = false;
};

} // namespace platform
