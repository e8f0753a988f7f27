// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The body of a "multipart/form-data" POST (RFC 2388) as both photo-community
// clients send it: form fields, at most one file part, the closing boundary.
//
// The stream is the device the HTTP client reads the body from (position 0,
// known size). Fields are held in memory; a file part keeps
// only the open file and reads it while the body is sent, so an image is
// never held whole in memory.
#include "platform/DateTime.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>
#include <vector>

class QFile;

class TMsMultiPartFormDataStream : public QIODevice {
public:
    // The boundary from the local date and time (now when 0).
    explicit TMsMultiPartFormDataStream(TDateTime now = 0);
    ~TMsMultiPartFormDataStream() override;

    // 27 hyphens and the date-time of creation as "mmddyyhhnnsszzz": 42
    // characters of hyphens and digits.
    [[nodiscard]] const QByteArray &Boundary() const { return FBoundary; }
    // "multipart/form-data; boundary=" and the boundary.
    [[nodiscard]] const QByteArray &ContentType() const { return FContentType; }
    [[nodiscard]] bool FirstPart() const { return FFirstPart; }

    // One form field; the value's bytes go in unchanged.
    void AddField(const QByteArray &name, const QByteArray &value);
    // One file part with the content of the file, read while the body is
    // sent; its file name is the path's base name. Always begins with CR LF
    // before its boundary line. Raises EFOpenError when the file cannot be
    // opened, and appends nothing then.
    void AddFilePart(const QByteArray &name, const QString &path, const QByteArray &contentType);
    // Appends the closing boundary, moves to position 0 and makes the next
    // field the first one again.
    void CloseBody();
    // Empties the body (size and position 0); the boundary and FirstPart stay.
    void Clear();
    [[nodiscard]] bool IsEmpty() const { return FSize == 0; }

    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return FSize; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    // Bytes held here, or a stretch of an open file.
    struct TSegment {
        qint64 Start = 0; // offset in the body
        QByteArray Bytes;
        std::shared_ptr<QFile> File;
        qint64 FileSize = 0;
        [[nodiscard]] qint64 Size() const { return File ? FileSize : Bytes.size(); }
    };

    void Append(const QByteArray &bytes);
    void AppendFile(std::shared_ptr<QFile> file, qint64 size);
    void PartHeader(const QByteArray &name, const QByteArray &fileName, const QByteArray &contentType);

    QByteArray FBoundary;
    QByteArray FContentType;
    bool FFirstPart = true;
    std::vector<TSegment> FSegments;
    qint64 FSize = 0;
    qint64 FPosition = 0;
};
