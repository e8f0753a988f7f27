// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// One ExifTool argument: "-" + tag + operator + value in the argument file.
// Switches ("execute", "P") have neither operator nor value.
class TExifToolParam {
public:
    TExifToolParam(int fieldId, const QByteArray &tag, const QByteArray &op, const QString &value, int codePage,
                   bool utf8);

    // The value survives the code page it is written in (always with UTF-8).
    [[nodiscard]] bool IsEncodable() const;
    // The value as written: UTF-8, or converted to the code page.
    [[nodiscard]] QByteArray GetEncodedValue() const;
    // The tag's text before its first ":"; empty without one.
    [[nodiscard]] QByteArray GetGroup() const;

    int FieldId;
    QByteArray Tag;
    QByteArray Operator;
    QString Value;
    int CodePage;
    bool Utf8;
};

// The arguments of one ExifTool target in output order. Arguments written in
// the code page travel in a second ExifTool command with "-L", so each value
// reaches the file in the coding its group expects.
class TExifToolParams {
public:
    explicit TExifToolParams(int codePage);

    void Add(int fieldId, const QByteArray &tag, const QByteArray &op, const QString &value, bool utf8);
    void Insert(int index, int fieldId, const QByteArray &tag, const QByteArray &op, const QString &value,
                bool utf8);
    [[nodiscard]] int GetCount() const { return int(FParams.size()); }
    // Null outside 0..count-1.
    [[nodiscard]] const TExifToolParam *GetParam(int index) const;
    [[nodiscard]] int GetCodePage() const { return FCodePage; }
    // The first argument whose tag begins with the prefix (any letter case); -1.
    [[nodiscard]] int IndexOfTag(const QByteArray &prefix) const;

    // Puts the commands in front that fill a new embedded XMP packet from the
    // file's EXIF and IPTC; with arguments present they become a command of
    // their own ("-execute" and the switches follow).
    void InsertXmpCopyArgs(bool overwriteOriginal, bool preserveDate, bool ignoreMinorErrors);
    // The write switches, the IPTC character set and the second command for
    // code-page texts.
    void Finish(bool overwriteOriginal, bool preserveDate, bool ignoreMinorErrors);

    [[nodiscard]] bool AllEncodable() const;
    void RemoveNotEncodable();
    // One line per argument whose value the code page cannot hold, with the
    // failing excerpt before and after conversion.
    [[nodiscard]] QString GetEncodingErrors() const;

    // Lines joined by CR LF; multi-line values use ExifTool's "$/" escape.
    [[nodiscard]] QByteArray GetArgFileText() const;
    // The arguments on one line, values quoted.
    [[nodiscard]] QByteArray GetCommandLineText() const;

private:
    int FCodePage;
    std::vector<std::unique_ptr<TExifToolParam>> FParams;
};
