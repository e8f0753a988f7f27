// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace platform {

namespace {

// Converts text between UTF-16 and 8-bit code pages, in two separate ways. encodeCodePage and
// decodeCodePage take 0 as the page held here and try the cheapest route first: a plain copy for
// ASCII text, Qt for UTF-8, else a Converter holding one iconv descriptor for the call. The
// Windows-1252 pair at the end works from its own table without iconv, so that every byte survives
// the round trip. The page number is atomic, so threads may convert while another sets it.
std::atomic<int> g_ansiCodePage{1252};

int resolve(int codePage)
{
    return codePage == 0 ? g_ansiCodePage.load() : codePage;
}

// Runs iconv over the input; on a character the target lacks, `onInvalid`
// writes a replacement and skips `skip` input bytes.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    [[nodiscard]] bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The unit is the step in bytes over input that cannot be converted: 2 for UTF-16, 1 for 8-bit
    // text. iconv itself moves in and inLeft forward, so after a full buffer (E2BIG) the loop
    // simply calls it again with the buffer emptied.
    template <typename OnInvalid>
    QByteArray run(const char *data, size_t size, size_t unit, OnInvalid onInvalid)
    {
        QByteArray out;
        std::vector<char> buf(4096);
        char *in = const_cast<char *>(data);
        size_t inLeft = size;
        while (inLeft > 0) {
            char *o = buf.data();
            size_t oLeft = buf.size();
            const size_t r = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            out.append(buf.data(), static_cast<qsizetype>(buf.size() - oLeft));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL: one unit the target cannot take.
                size_t skip = std::min(unit, inLeft);
                // The high byte comes second in UTF-16LE: U+1F600 arrives as 3D D8 00 DE, so in[1]
                // is D8, all four bytes are skipped and one '?' is written instead of two.
                if (unit == 2 && inLeft >= 4) {
                    const auto hi = static_cast<unsigned char>(in[1]);
                    if (hi >= 0xD8 && hi <= 0xDB)
                        skip = 4; // a surrogate pair is one character
                }
                out.append(onInvalid());
                in += skip;
                inLeft -= skip;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        // flush any shift state
        char *o = buf.data();
        size_t oLeft = buf.size();
        iconv(m_cd, nullptr, nullptr, &o, &oLeft);
        out.append(buf.data(), static_cast<qsizetype>(buf.size() - oLeft));
        return out;
    }

private:
    iconv_t m_cd;
};

// Code pages whose bytes below 0x80 are ASCII. Text of only those bytes
// needs no converter: opening one takes a process-wide lock in the C
// library, which serialised the readers of a folder on their EXIF texts.
bool keepsAscii(int codePage)
{
    // A page missing here only takes the slower way through iconv. One that gives low bytes
    // another meaning must stay out, such as 50220, whose Japanese text is itself made of bytes
    // below 0x80.
    switch (codePage) {
    case 437: case 850: case 852: case 866: case 874: case 936: case 949: case 950:
    case 20127: case 20866: case 21866: case 51932: case 51949: case 54936:
        return true;
    default:
        return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28605);
    }
}

bool isAscii(const char *data, qsizetype size)
{
    return std::all_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

int systemAnsiCodePage()
{
    return g_ansiCodePage.load();
}

void setSystemAnsiCodePage(int codePage)
{
    // 0 must not be stored, as resolve would then hand it on as a page number; it brings back 1252
    // instead.
    g_ansiCodePage.store(codePage == 0 ? 1252 : codePage);
}

QByteArray iconvNameOfCodePage(int codePage)
{
    codePage = resolve(codePage);
    switch (codePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 54936: return "GB18030";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 50220: return "ISO-2022-JP";
    case 10000: return "MACINTOSH";
    default: break;
    }
    if (codePage >= 28591 && codePage <= 28605)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    // The name is built without asking iconv, as CP1251 from 1251; whether it exists shows only
    // when iconv_open is called.
    if (codePage > 0)
        return "CP" + QByteArray::number(codePage);
    return {};
}

bool isCodePageAvailable(int codePage)
{
    const QByteArray name = iconvNameOfCodePage(codePage);
    if (name.isEmpty())
        return false;
    const iconv_t cd = iconv_open(name.constData(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

QByteArray encodeCodePage(const QString &text, int codePage)
{
    if (text.isEmpty())
        return {};
    // keepsAscii does not know 0, so the page is resolved first; iconvNameOfCodePage does that
    // itself.
    if (keepsAscii(resolve(codePage)) && isAscii(text))
        return text.toLatin1();
    const QByteArray name = iconvNameOfCodePage(codePage);
    if (name == "UTF-8")
        return text.toUtf8();
    Converter conv(name.isEmpty() ? "ASCII" : name.constData(), "UTF-16LE");
    if (!conv.valid()) {
        Converter ascii("ASCII", "UTF-16LE");
        return ascii.run(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, 2,
                         [] { return QByteArray("?"); });
    }
    return conv.run(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, 2,
                    [] { return QByteArray("?"); });
}

QString decodeCodePage(const QByteArray &bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    if (keepsAscii(resolve(codePage)) && isAscii(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
    const QByteArray name = iconvNameOfCodePage(codePage);
    if (name == "UTF-8")
        return QString::fromUtf8(bytes);
    Converter conv("UTF-16LE", name.isEmpty() ? "ISO-8859-1" : name.constData());
    if (!conv.valid())
        return QString::fromLatin1(bytes);
    // U+FFFD in the byte order of UTF-16LE, low byte first, to match the converter's output around
    // it.
    const QByteArray utf16 = conv.run(bytes.constData(), size_t(bytes.size()), 1,
                                      [] { return QByteArray("\xFD\xFF", 2); });
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

namespace {

// 0x80 .. 0x9F of Windows-1252; the bytes it leaves undefined keep their own
// number.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr char16_t NullStandIn = 0x2400;

// Searches the table backwards: U+2019 stands at index 18 and gives 0x92. U+0000 gives '?', since
// byte 0 is written as U+2400 only.
char CharToByte(char16_t c)
{
    if (c == NullStandIn)
        return 0;
    if ((c > 0 && c < 0x80) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] == c)
            return static_cast<char>(0x80 + i);
    // Reached by control characters the table does not hold, so U+0080 gives 0x80 just as the euro
    // sign does.
    if (c >= 0x80 && c <= 0x9F)
        return static_cast<char>(c);
    return '?';
}

} // namespace

QString bytesToWindows1252Text(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Byte 0x93 takes entry 19, U+201C; bytes outside the table's range, except 0, keep their
        // number.
        text[i] = QChar(byte == 0 ? NullStandIn : byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QByteArray windows1252TextToBytes(const QString &text)
{
    // One byte for each UTF-16 unit, so a surrogate pair becomes two '?' here.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = CharToByte(text[i].unicode());
    return bytes;
}

} // namespace platform
