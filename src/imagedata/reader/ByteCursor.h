// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <stdexcept>

// Read-only view of outside bytes. Every access checks the remaining size
// first, so no out-of-range pointer is ever formed; a failed check throws
// TByteRangeError, which a reader catches at the level where it skips or
// ends. Offsets are signed 64-bit: a file offset plus a 32-bit value from the
// file, or a count of at most 2^32 times an element size of at most 8, can
// never overflow them.
struct TByteRangeError : std::runtime_error {
    TByteRangeError() : std::runtime_error("byte range outside the data") {}
};

class TByteCursor {
public:
    TByteCursor() = default;
    TByteCursor(const uint8_t *data, int64_t size) : FData(data), FSize(size < 0 ? 0 : size) {}
    explicit TByteCursor(const QByteArray &bytes)
        : FData(reinterpret_cast<const uint8_t *>(bytes.constData())), FSize(bytes.size())
    {
    }
    // The first size bytes of a file of wholeSize bytes: a look at any byte
    // beyond them (or a range reaching past them) sets *reachedPast, so that
    // the reader can read again from the whole file.
    TByteCursor(const uint8_t *data, int64_t size, int64_t wholeSize, bool *reachedPast)
        : FData(data), FSize(size < 0 ? 0 : size), FWholeSize(wholeSize > FSize ? wholeSize : FSize),
          FReachedPast(FWholeSize > FSize ? reachedPast : nullptr)
    {
    }

    [[nodiscard]] int64_t size() const { return FSize; }
    // The size of the whole data; above size() when only its start is here.
    [[nodiscard]] int64_t wholeSize() const { return FWholeSize >= FSize ? FWholeSize : FSize; }
    [[nodiscard]] bool has(int64_t off, int64_t n) const
    {
        if (off >= 0 && n >= 0 && off <= FSize && n <= FSize - off)
            return true;
        if (FReachedPast)
            *FReachedPast = true;
        return false;
    }
    void need(int64_t off, int64_t n) const
    {
        if (!has(off, n))
            throw TByteRangeError();
    }
    [[nodiscard]] uint8_t u8(int64_t off) const
    {
        need(off, 1);
        return FData[off];
    }
    [[nodiscard]] uint16_t u16(int64_t off, bool intel) const
    {
        need(off, 2);
        const uint8_t *p = FData + off;
        return intel ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
    }
    [[nodiscard]] uint32_t u32(int64_t off, bool intel) const
    {
        need(off, 4);
        const uint8_t *p = FData + off;
        return intel ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                     : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
    }
    // The n bytes at off where they stand, and a copy of them.
    [[nodiscard]] QByteArrayView view(int64_t off, int64_t n) const
    {
        need(off, n);
        return QByteArrayView(reinterpret_cast<const char *>(FData + off), qsizetype(n));
    }
    [[nodiscard]] QByteArray bytes(int64_t off, int64_t n) const { return view(off, n).toByteArray(); }
    // As many of the n bytes at off as exist (none when off is outside),
    // where they stand, and a copy of them.
    [[nodiscard]] QByteArrayView clampedView(int64_t off, int64_t n) const
    {
        if (FReachedPast && n > 0 && off >= 0 && off < FWholeSize && n > FSize - off)
            *FReachedPast = true;
        if (off < 0 || off >= FSize || n <= 0)
            return {};
        return view(off, n < FSize - off ? n : FSize - off);
    }
    [[nodiscard]] QByteArray clampedBytes(int64_t off, int64_t n) const { return clampedView(off, n).toByteArray(); }
    [[nodiscard]] bool startsWith(int64_t off, const char *text, int64_t n) const
    {
        if (!has(off, n))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            if (FData[off + i] != uint8_t(text[i]))
                return false;
        }
        return true;
    }
    [[nodiscard]] const uint8_t *data() const { return FData; }
    // Whether a look went past the start that is here (see the constructor).
    [[nodiscard]] bool reachedPast() const { return FReachedPast && *FReachedPast; }

private:
    const uint8_t *FData = nullptr;
    int64_t FSize = 0;
    int64_t FWholeSize = 0;
    bool *FReachedPast = nullptr;
};
