// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CryptPassword.h"

#include "foundation/SystemInfo.h"
#include "settings/PasswordKey.h"

#include <QStringDecoder>

#include <nettle/blowfish.h>
#include <nettle/sha2.h>

#include <array>
#include <cstring>

namespace {

// Turns passwords into upper-case hexadecimal text and back through a Blowfish cipher keyed from a
// key text. CryptPassword is the path both ways: it builds a TCipher, then runs Encipher over the
// UTF-8 bytes, or checks the hexadecimal and runs Decipher. Encipher and Decipher must mirror each
// other block by block, since they share the block layout and nothing in the stored text describes
// it. The community pair wraps the password with two names before that step and unpacks it
// afterwards. No state outlives a call.
constexpr qsizetype Block = BLOWFISH_BLOCK_SIZE;
using TBlock = std::array<uint8_t, Block>;

// The key text is only six letters, below Blowfish's shortest key: its
// SHA-256 digest is the key.
class TCipher {
public:
    explicit TCipher(const QByteArray &keyText)
    {
        // A digest has a fixed 32 bytes whatever the length of the key text, so the key size given
        // to Blowfish never varies.
        sha256_ctx hash;
        sha256_init(&hash);
        sha256_update(&hash, size_t(keyText.size()), reinterpret_cast<const uint8_t *>(keyText.constData()));
        uint8_t key[SHA256_DIGEST_SIZE];
        sha256_digest(&hash, sizeof key, key);
        blowfish_set_key(&FContext, sizeof key, key);
        std::memset(key, 0, sizeof key);
    }
    ~TCipher() { std::memset(&FContext, 0, sizeof FContext); }
    TCipher(const TCipher &) = delete;
    TCipher &operator=(const TCipher &) = delete;

    [[nodiscard]] TBlock Encrypt(const TBlock &in) const
    {
        TBlock out;
        blowfish_encrypt(&FContext, Block, out.data(), in.data());
        return out;
    }
    [[nodiscard]] TBlock Decrypt(const TBlock &in) const
    {
        TBlock out;
        blowfish_decrypt(&FContext, Block, out.data(), in.data());
        return out;
    }

private:
    blowfish_ctx FContext {};
};

// Copies count bytes from offset into a zeroed block. The caller must keep offset + count within
// bytes and count at most 8. A short count leaves zeros at the end, the padding that ciphertext
// stealing relies on.
TBlock BlockAt(const QByteArray &bytes, qsizetype offset, qsizetype count = Block)
{
    TBlock b {};
    std::memcpy(b.data(), bytes.constData() + offset, size_t(count));
    return b;
}

TBlock Xor(TBlock a, const TBlock &b)
{
    for (qsizetype i = 0; i < Block; ++i)
        a[i] ^= b[i];
    return a;
}

void Append(QByteArray &out, const TBlock &b, qsizetype count = Block)
{
    out.append(reinterpret_cast<const char *>(b.data()), count);
}

// Too short to steal from: XORed with the enciphered start value, which is
// its own inverse.
QByteArray XorWithStartValue(const TCipher &cipher, const QByteArray &text)
{
    QByteArray out;
    // Only as many bytes as the text has are kept, so 5 bytes in give 5 bytes out and an empty
    // text stays empty.
    Append(out, Xor(BlockAt(text, 0, text.size()), cipher.Encrypt(TBlock {})), text.size());
    return out;
}

// CBC with ciphertext stealing: the last two blocks change places and the
// second-last is cut to the length of the partial block, so the output is
// as long as the input.
QByteArray Encipher(const TCipher &cipher, const QByteArray &plain)
{
    const qsizetype n = plain.size();
    if (n < Block)
        return XorWithStartValue(cipher, plain);
    QByteArray out;
    TBlock previous {};
    const qsizetype full = n / Block;
    const qsizetype tail = n % Block;
    for (qsizetype i = 0; i < full; ++i) {
        previous = cipher.Encrypt(Xor(BlockAt(plain, i * Block), previous));
        // With a partial tail the last full block is held back in previous. For 20 bytes, full is
        // 2 and tail is 4: block 0 goes out here, block 1 waits.
        if (tail == 0 || i + 1 < full)
            Append(out, previous);
    }
    if (tail > 0) {
        // The padded tail is chained onto the held block and goes out whole, then the held block
        // goes out cut to the tail's length: 8 + 8 + 4 = 20 bytes in the example.
        Append(out, cipher.Encrypt(Xor(BlockAt(plain, full * Block, tail), previous)));
        Append(out, previous, tail);
    }
    return out;
}

QByteArray Decipher(const TCipher &cipher, const QByteArray &data)
{
    const qsizetype n = data.size();
    if (n < Block)
        return XorWithStartValue(cipher, data);
    QByteArray out;
    TBlock previous {};
    const qsizetype tail = n % Block;
    // For 20 bytes this is 2 - 1 = 1 ordinary block; the other 12 bytes are the swapped pair. For
    // 16 bytes there is no tail and both blocks are ordinary.
    const qsizetype plainBlocks = n / Block - (tail > 0 ? 1 : 0); // blocks before the stolen pair
    for (qsizetype i = 0; i < plainBlocks; ++i) {
        const TBlock c = BlockAt(data, i * Block);
        Append(out, Xor(cipher.Decrypt(c), previous));
        previous = c;
    }
    if (tail > 0) {
        const qsizetype at = plainBlocks * Block;
        const TBlock z = cipher.Decrypt(BlockAt(data, at)); // last full block XOR padded tail
        // The cut block holds only tail bytes. Its rest is recovered from z, because XOR with zero
        // padding left the held block's own bytes there.
        TBlock stolen = BlockAt(data, at + Block, tail);
        for (qsizetype i = tail; i < Block; ++i)
            stolen[i] = z[i]; // the zero padding gave these bytes away
        // The rebuilt block comes first in the plain text although it was stored second, and
        // previous still holds the ciphertext block before the pair.
        Append(out, Xor(cipher.Decrypt(stolen), previous));
        Append(out, Xor(z, stolen), tail);
    }
    return out;
}

// QByteArray::fromHex skips characters it does not know instead of failing, so a damaged value has
// to be refused beforehand. An empty text passes and deciphers to an empty password.
bool IsHexText(const QString &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace

QByteArray PasswordKeyText()
{
    return QByteArrayLiteral(LODESTAMP_PASSWORD_KEY);
}

QString CryptPassword(const QString &text, bool encipher)
{
    return CryptPassword(text, encipher, PasswordKeyText());
}

QString CryptPassword(const QString &text, bool encipher, const QByteArray &keyText)
{
    const TCipher cipher(keyText);
    if (encipher)
        return QString::fromLatin1(Encipher(cipher, text.toUtf8()).toHex().toUpper());
    if (!IsHexText(text))
        return {};
    const QByteArray plain = Decipher(cipher, QByteArray::fromHex(text.toLatin1()));
    // decode() converts only when its result becomes a QString, so result must be built before
    // hasError() is asked.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString result = utf8.decode(plain);
    return utf8.hasError() ? QString() : result;
}

QString EncipherCommunityPassword(const QString &password, const QByteArray &computerName, const QByteArray &userName,
                                  const QByteArray &keyText)
{
    const QString plain = QString::fromUtf8(computerName) + QChar(0) + QString::fromUtf8(userName) + QChar(0) + password;
    return CryptPassword(plain, true, keyText);
}

QString DecipherCommunityPassword(const QString &stored, const QByteArray &computerName, const QByteArray &userName,
                                  const QByteArray &keyText)
{
    const QString plain = CryptPassword(stored, false, keyText);
    // Only the first two zero characters separate fields, so the password may contain more. "PC",
    // 0, "ann", 0, "x" gives first = 2 and second = 6: the user is the 3 characters from 3, the
    // password starts at 7. A failed decipherment is empty, has no separator and ends in the empty
    // return.
    const qsizetype first = plain.indexOf(QChar(0));
    const qsizetype second = first < 0 ? -1 : plain.indexOf(QChar(0), first + 1);
    if (second < 0)
        return {};
    const QString storedComputer = plain.left(first);
    const QString storedUser = plain.mid(first + 1, second - first - 1);
    const bool sameComputer = storedComputer.compare(QString::fromUtf8(computerName), Qt::CaseInsensitive) == 0;
    const bool sameUser = storedUser.compare(QString::fromUtf8(userName), Qt::CaseInsensitive) == 0;
    return sameComputer || sameUser ? plain.mid(second + 1) : QString();
}

QString EncipherCommunityPassword(const QString &password)
{
    return EncipherCommunityPassword(password, GetWindowsComputerName(), GetWindowsUserName());
}

QString DecipherCommunityPassword(const QString &stored)
{
    return DecipherCommunityPassword(stored, GetWindowsComputerName(), GetWindowsUserName());
}
