// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Md5.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <cstring>
#include <stdexcept>

// Computes MD5 digests by feeding bytes to a QCryptographicHash and copying its 16-byte result
// out. The buffer and string forms run one update and one final step on a context of their own;
// the file form opens the file and leaves the rest to the stream form, which feeds blocks of up to
// 4096 bytes. Finishing resets the context, so it can take the next message at once.
void Md5Update(TMd5Context &context, const void *bytes, qsizetype count)
{
    context.Hash.addData(QByteArrayView(static_cast<const char *>(bytes), count));
}

TMd5Digest Md5Final(TMd5Context &context)
{
    const QByteArray result = context.Hash.result();
    TMd5Digest digest{};
    std::memcpy(digest.data(), result.constData(), digest.size());
    context.Hash.reset();
    return digest;
}

TMd5Digest Md5OfBuffer(const void *bytes, qsizetype count)
{
    TMd5Context context;
    Md5Update(context, bytes, count);
    return Md5Final(context);
}

TMd5Digest Md5OfAnsiString(const QByteArray &text)
{
    return Md5OfBuffer(text.constData(), text.size());
}

TMd5Digest Md5OfStream(QIODevice &stream)
{
    // Restores the caller's position however the read ends.
    struct PositionGuard {
        QIODevice &stream;
        const qint64 position = stream.pos();
        ~PositionGuard() { stream.seek(position); }
    } guard{stream};

    TMd5Context context;
    stream.seek(0);
    const qint64 size = stream.size();
    qint64 total = 0;
    char block[4096];
    for (;;) {
        const qint64 n = stream.read(block, sizeof block);
        if (n <= 0)
            break;
        Md5Update(context, block, n);
        total += n;
        // A random-access stream ends here once its size is reached, without another read; a
        // sequential one goes on until a read gives nothing.
        if (!stream.isSequential() && total >= size)
            break;
    }
    return Md5Final(context);
}

TMd5Digest Md5OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    return Md5OfStream(file);
}

QString Md5DigestToHex(const TMd5Digest &digest)
{
    // toHex gives lower-case digits: the bytes 0x0A 0xFF become "0aff", then "0AFF".
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest.data()), digest.size()).toHex().toUpper());
}
