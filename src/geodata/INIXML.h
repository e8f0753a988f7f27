// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An INI-like store (sections, entries, named values) over one XML file, the
// layout of "favorites.xml":
//
//   <configuration>            document element (created as "Configuration")
//     <section>                a section
//       <version_info cp="1252"/>
//       <entry name="..." lat="...">   values are attributes ...
//         <key>a</key><key>b</key>     ... or repeated child elements
//
// Names are lower-cased and lose their blanks before use. Values are 8-bit
// texts (in practice UTF-8 bytes of the caller); every byte is written as the
// character Windows-1252 gives it, with a table that gives all 256 byte values
// a character, so any byte string written reads back unchanged.
//
// Changes stay in memory until Save() or destruction. Saving copies the old
// file to "<file>.bak" first and writes the new one through a temporary file
// renamed over it, so a crash never leaves a truncated file.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

// Raised for a missing section ("Error: Empty Internal INI file!"), a file
// that is not well-formed XML, and a file that cannot be written.
class EINIXMLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TINIXML {
public:
    // Loads the file when it exists (raising EINIXMLError when it cannot be
    // read or is not well-formed); otherwise starts an empty document.
    explicit TINIXML(const QString &fileName);
    // Saves when modified; a failure there is logged, never thrown.
    ~TINIXML();
    TINIXML(const TINIXML &) = delete;
    TINIXML &operator=(const TINIXML &) = delete;

    [[nodiscard]] static QByteArray NormalizeName(const QByteArray &name);

    void SetSection(const QByteArray &section);
    // Removes the current section; afterwards no section is current.
    bool EraseSection();
    // Element names below the current section in document order, "version_info" included.
    void ReadEntries(QList<QByteArray> &entries);

    [[nodiscard]] QByteArray ReadString(const QByteArray &entry, const QByteArray &name, const QByteArray &defaultValue);
    void WriteString(const QByteArray &entry, const QByteArray &name, const QByteArray &value);
    [[nodiscard]] int ReadInteger(const QByteArray &entry, const QByteArray &name, int defaultValue);
    void WriteInteger(const QByteArray &entry, const QByteArray &name, int value);
    [[nodiscard]] bool ReadBool(const QByteArray &entry, const QByteArray &name, bool defaultValue);
    void WriteBool(const QByteArray &entry, const QByteArray &name, bool value);
    [[nodiscard]] double ReadFloat(const QByteArray &entry, const QByteArray &name, double defaultValue);
    void WriteFloat(const QByteArray &entry, const QByteArray &name, double value);
    // Appends the texts of the entry's child elements of that name; returns how many.
    int ReadValues(const QByteArray &entry, const QByteArray &name, QList<QByteArray> &values);
    // Deletes one earlier value of that name, then appends one child element per item.
    void WriteValues(const QByteArray &entry, const QByteArray &name, const QList<QByteArray> &values);
    bool DeleteValue(const QByteArray &entry, const QByteArray &name);

    void Save();

    // What of the current section a reader of the given values (attributes,
    // and one repeated value as child elements) never reads, so that erasing
    // and rewriting the section would lose it: a short description of the
    // first such part, empty when there is none. (Other sections, also one
    // of the same name in other letters, are saved as they stand.)
    [[nodiscard]] QString FindUnread(const QList<QByteArray> &valueNames, const QByteArray &repeatedName) const;

    [[nodiscard]] bool IsModified() const { return FModified; }
    [[nodiscard]] const QString &FileName() const { return FFileName; }

    // The store's byte table: Windows-1252 with the five bytes it leaves
    // undefined taken as the C1 control characters of the same number, and
    // byte 0 (which an XML document cannot hold) as U+2400. C1 control
    // characters read as the byte of their number, any other character
    // outside the table as '?'.
    [[nodiscard]] static QString BytesToText(const QByteArray &bytes);
    [[nodiscard]] static QByteArray TextToBytes(const QString &text);

private:
    struct Document;

    void CheckSection() const;

    bool FModified = false;
    QString FFileName;
    std::unique_ptr<Document> FDocument;
    bool FMakeBackup = true;
    QByteArray FCurrentSection;
    int FCodePage = 1252;
};
