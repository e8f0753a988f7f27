// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/StreamEncoding.h"

#include "foundation/VuskLogger.h"
#include "platform/IniFile.h"

#include <QtEndian>

namespace {

// Stores texts, byte strings and integer lists in a stream behind a 32-bit length, and whole
// streams as hexadecimal text in an INI file. Numbers and UTF-16 units are little-endian whatever
// the machine. The length counts UTF-16 units, bytes or list values, depending on the kind.
// Writing goes through one checked helper for streams; strings and lengths are read by another
// that raises EReadError when the data ends early, while an integer list keeps the values it got.
constexpr qint32 MaxWideLength = 65535;
// Bytes for each INI value; as two digits a byte they make at most 2000 characters.
constexpr qsizetype IniChunk = 1000;
constexpr qsizetype ReadStep = 64 * 1024;

void writeAll(QIODevice &stream, const char *data, qsizetype size)
{
    // A short write counts as a failure too, because nothing here would send the rest.
    if (size > 0 && stream.write(data, size) != size)
        throw std::runtime_error("Stream write error");
}

void writeInt32(QIODevice &stream, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    writeAll(stream, bytes, 4);
}

// Bytes the stream can still give, or -1 when a sequential stream cannot say.
qint64 remainingBytes(const QIODevice &stream)
{
    // A position past the end counts as 0, so the negative difference is not taken for the -1 of a
    // sequential stream.
    return stream.isSequential() ? -1 : std::max<qint64>(0, stream.size() - stream.pos());
}

// Reads exactly size bytes. The buffer grows only with the data that
// actually arrives, so a damaged length cannot exhaust memory.
QByteArray readExactly(QIODevice &stream, qint64 size)
{
    const qint64 remaining = remainingBytes(stream);
    // When the size is known, a length that is too large fails before any of the data is read.
    if (remaining >= 0 && size > remaining)
        throw EReadError();
    QByteArray result;
    while (result.size() < size) {
        const qint64 step = std::min<qint64>(size - result.size(), ReadStep);
        const QByteArray part = stream.read(step);
        // Without this an ended stream would keep the loop running for ever.
        if (part.isEmpty())
            throw EReadError();
        result += part;
    }
    return result;
}

qint32 readInt32(QIODevice &stream)
{
    return qFromLittleEndian<qint32>(readExactly(stream, 4).constData());
}

QString chunkKey(const QString &key, int index)
{
    // The first chunk has the bare key, the next ones key_2, key_3 and so on.
    return index == 1 ? key : key + QLatin1Char('_') + QString::number(index);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

void WriteWideStringToStream(QIODevice &stream, const QString &text)
{
    // A longer text would read back as empty, and the reader would go on
    // inside its characters: it is cut, never inside a surrogate pair.
    qsizetype size = text.size();
    if (size > MaxWideLength) {
        size = MaxWideLength;
        // If unit 65535 is the first half of a pair, the cut moves to 65534 so that the pair is
        // dropped whole.
        if (text.at(size - 1).isHighSurrogate())
            --size;
        LogWriteLine(lcError, QStringLiteral("A text of %1 characters is stored cut to %2: %3...")
                                  .arg(text.size())
                                  .arg(size)
                                  .arg(text.left(40)));
    }
    writeInt32(stream, static_cast<qint32>(size));
    QByteArray units(size * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), size, units.data());
    writeAll(stream, units.constData(), units.size());
}

void ReadWideStringFromStream(QIODevice &stream, QString &text)
{
    text.clear();
    const qint32 length = readInt32(stream);
    // A length outside 1 to 65535 leaves the text empty, with only the four length bytes consumed.
    if (length < 1 || length > MaxWideLength)
        return;
    const QByteArray units = readExactly(stream, qint64(length) * 2);
    text.resize(length);
    qFromLittleEndian<char16_t>(units.constData(), length, text.data());
}

void WriteAnsiStringToStream(QIODevice &stream, const QByteArray &text)
{
    writeInt32(stream, static_cast<qint32>(text.size()));
    writeAll(stream, text.constData(), text.size());
}

void ReadAnsiStringFromStream(QIODevice &stream, QByteArray &text)
{
    text.clear();
    const qint32 length = readInt32(stream);
    if (length > 0)
        text = readExactly(stream, length);
}

void WriteIntegerArray(QIODevice &stream, const QList<int> &values)
{
    writeInt32(stream, static_cast<qint32>(values.size()));
    QByteArray bytes(values.size() * 4, Qt::Uninitialized);
    qToLittleEndian<qint32>(values.constData(), values.size(), bytes.data());
    writeAll(stream, bytes.constData(), bytes.size());
}

int ReadIntegerArray(QList<int> &values, QIODevice &stream)
{
    values.clear();
    // A stream already at its end gives an empty list, whereas one that ends inside the count
    // raises EReadError.
    if (stream.atEnd())
        return 0;
    const qint32 count = readInt32(stream);
    if (count < 0)
        throw EReadError("Invalid integer list count");
    const qint64 remaining = remainingBytes(stream);
    // Room is reserved only for what the stream can hold: a count of 1000 with 40 bytes left
    // reserves 10 values.
    values.reserve(remaining >= 0 ? static_cast<qsizetype>(std::min<qint64>(count, remaining / 4)) : 0);
    char bytes[4];
    while (values.size() < count && stream.read(bytes, 4) == 4)
        values.append(qFromLittleEndian<qint32>(bytes));
    return static_cast<int>(values.size());
}

void WriteStreamToIni(platform::IniFile &ini, const QString &section, const QString &key, QIODevice &stream)
{
    int index = 1;
    while (true) {
        // Reading begins at the stream's current position, not at its start.
        const QByteArray chunk = stream.read(IniChunk);
        if (chunk.isEmpty())
            break;
        ini.WriteString(section, chunkKey(key, index), QString::fromLatin1(chunk.toHex().toUpper()));
        ++index;
    }
    // Removes chunks left by a longer earlier value, which the reader would otherwise append. If
    // 1500 bytes were stored as two chunks, deleting starts at key_3 and stops at the first
    // missing key.
    for (; ini.ValueExists(section, chunkKey(key, index)); ++index)
        ini.DeleteKey(section, chunkKey(key, index));
}

void ReadStreamFromIni(platform::IniFile &ini, const QString &section, const QString &key, QIODevice &stream)
{
    for (int index = 1; ini.ValueExists(section, chunkKey(key, index)); ++index) {
        const QString hex = ini.ReadString(section, chunkKey(key, index), QString());
        QByteArray bytes;
        bytes.reserve(hex.size() / 2);
        // Takes two digits at a time, so "4A" gives 4 * 16 + 10 = 74, and a single last digit is
        // ignored.
        for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
            const int high = hexDigit(hex[i]);
            const int low = hexDigit(hex[i + 1]);
            // A character that is no hex digit ends this chunk only: the bytes before it are still
            // written and the next key is read.
            if (high < 0 || low < 0)
                break;
            bytes.append(static_cast<char>(high * 16 + low));
        }
        writeAll(stream, bytes.constData(), bytes.size());
    }
}
