// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/MsMultiPartFormDataStream.h"

#include "foundation/FileRoutines.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr char CrLf[] = "\r\n";

// A name in a part header is quoted: a quote or a line break in it would end
// the header early and let the text add headers or parts of its own. They
// are written as browsers write them.
QByteArray QuotedHeaderValue(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size() + 2);
    result += '"';
    for (const char c : text) {
        if (c == '"')
            result += "%22";
        else if (c == '\r')
            result += "%0D";
        else if (c == '\n')
            result += "%0A";
        else
            result += c;
    }
    result += '"';
    return result;
}

// The content type stands unquoted in its header, so line breaks are dropped rather than written
// as escapes.
QByteArray WithoutLineBreaks(QByteArray text)
{
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    return text;
}

} // namespace

TMsMultiPartFormDataStream::TMsMultiPartFormDataStream(TDateTime now)
{
    if (now == 0)
        now = platform::Now();
    // 27 hyphens and 15 digits make the 42 characters; "nn" is the minutes, so a time of
    // 14:07:09.042 ends the boundary with 140709042. The invariant settings keep the user's locale
    // out of it.
    FBoundary = QByteArray(27, '-') + platform::FormatDateTime(QStringLiteral("mmddyyhhnnsszzz"), now,
                                                               platform::invariantFormatSettings())
                                          .toLatin1();
    FContentType = "multipart/form-data; boundary=" + FBoundary;
    // Unbuffered, so that reads go straight to readData and no copy in QIODevice can go stale when
    // the body changes.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TMsMultiPartFormDataStream::~TMsMultiPartFormDataStream() = default;

void TMsMultiPartFormDataStream::Append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Neighbouring fields share one memory segment; only a file in between starts a new one. Each
    // segment starts where the previous one ends, and readData relies on that.
    if (!FSegments.empty() && !FSegments.back().File) {
        FSegments.back().Bytes += bytes;
    } else {
        TSegment segment;
        segment.Start = FSize;
        segment.Bytes = bytes;
        FSegments.push_back(std::move(segment));
    }
    FSize += bytes.size();
    seek(FSize);
}

void TMsMultiPartFormDataStream::AppendFile(std::shared_ptr<QFile> file, qint64 size)
{
    // An empty file adds no segment; its part then consists of the header alone.
    if (size <= 0)
        return;
    TSegment segment;
    segment.Start = FSize;
    segment.File = std::move(file);
    // The size is fixed here, so the body's announced length holds even if the file grows before
    // it is sent.
    segment.FileSize = size;
    FSegments.push_back(std::move(segment));
    FSize += size;
    seek(FSize);
}

void TMsMultiPartFormDataStream::PartHeader(const QByteArray &name, const QByteArray &fileName,
                                            const QByteArray &contentType)
{
    // The parentheses make "--" and the boundary a QByteArray first; CrLf + "--" would be two
    // plain character arrays, which cannot be added.
    Append(CrLf + ("--" + FBoundary) + CrLf + "Content-Disposition: form-data; name=" + QuotedHeaderValue(name)
           + "; filename=" + QuotedHeaderValue(fileName) + CrLf + "Content-Type: " + WithoutLineBreaks(contentType)
           + CrLf + CrLf);
}

void TMsMultiPartFormDataStream::AddField(const QByteArray &name, const QByteArray &value)
{
    // Only the first field goes without the leading CR LF; for later ones it ends the value before
    // them.
    QByteArray part = FFirstPart ? QByteArray() : QByteArray(CrLf);
    part += "--" + FBoundary + CrLf + "Content-Disposition: form-data; name=" + QuotedHeaderValue(name) + CrLf + CrLf;
    part += value;
    Append(part);
    FFirstPart = false;
}

void TMsMultiPartFormDataStream::AddFilePart(const QByteArray &name, const QString &path,
                                             const QByteArray &contentType)
{
    // The segment shares ownership, so the file stays open until Clear or the stream's
    // destruction.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + path.toStdString() + "\". " + file->errorString().toStdString());
    const qint64 size = file->size();
    PartHeader(name, QFile::encodeName(QFileInfo(path).fileName()), contentType);
    AppendFile(std::move(file), size);
}

void TMsMultiPartFormDataStream::CloseBody()
{
    Append(CrLf + ("--" + FBoundary) + "--" + CrLf);
    // Every append leaves the position at the end, and the HTTP client reads from 0.
    seek(0);
    FFirstPart = true;
}

void TMsMultiPartFormDataStream::Clear()
{
    FSegments.clear();
    FSize = 0;
    seek(0);
}

bool TMsMultiPartFormDataStream::seek(qint64 position)
{
    if (position < 0 || !QIODevice::seek(position))
        return false;
    // Follows the position kept by QIODevice, and only after that accepted the move, because
    // readData works from FPosition.
    FPosition = position;
    return true;
}

// One read may span segments. With fields in bytes 0 to 199 and a file from 200 on, reading 100
// bytes at 150 takes 50 from memory and 50 from the file's start.
qint64 TMsMultiPartFormDataStream::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    // The segment that holds the position: the last one starting at or before it.
    auto segment = std::upper_bound(FSegments.begin(), FSegments.end(), FPosition,
                                    [](qint64 position, const TSegment &s) { return position < s.Start; });
    // upper_bound finds the first segment starting after the position, so the one before it holds
    // the position. An empty body has none to step back to.
    if (segment != FSegments.begin())
        --segment;
    for (; segment != FSegments.end() && done < maxSize; ++segment) {
        // Not zero only in the first segment visited; after that FPosition has reached the next
        // segment's start.
        const qint64 offset = FPosition - segment->Start;
        const qint64 count = std::min(segment->Size() - offset, maxSize - done);
        if (count <= 0)
            continue;
        if (segment->File) {
            // A file that shrank since it was added fails the read, never
            // sends a short part.
            if (!segment->File->seek(offset) || segment->File->read(data + done, count) != count)
                return done > 0 ? done : -1;
        } else {
            std::copy_n(segment->Bytes.constData() + offset, count, data + done);
        }
        done += count;
        FPosition += count;
    }
    return done;
}

qint64 TMsMultiPartFormDataStream::writeData(const char *, qint64)
{
    return -1; // built through the Add operations only
}
