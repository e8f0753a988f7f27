// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocationInfo.h"

#include "foundation/StreamEncoding.h"

#include <QtEndian>

#include <cstring>

// Builds place records whose current and found texts start out equal, and moves them to and from a
// binary stream. No field carries a tag, so SaveToStream and CreateFromStream must keep the same
// field order and sizes.
TLocationInfo::TLocationInfo(const QByteArray &countryCode, const QByteArray &countryCode3, const QString &country,
                             const QString &state, const QString &city, const QString &sublocation,
                             double distance)
    : CountryCode(countryCode), FoundCountryCode(countryCode), CountryCode3(countryCode3),
      FoundCountryCode3(countryCode3), Country(country), FoundCountry(country), State(state), FoundState(state),
      City(city), FoundCity(city), Sublocation(sublocation), FoundSublocation(sublocation), Distance(distance)
{
}

QString TLocationInfo::GetFoundKey() const
{
    // Uses the found values, so an edit to State or City leaves the key unchanged; country name
    // and distance take no part.
    return QString::fromLatin1(FoundCountryCode3) + FoundState + FoundCity + FoundSublocation;
}

namespace {

void ReadExactly(QIODevice &stream, char *data, qint64 size)
{
    // A short read and the error result -1 both differ from size, so callers never decode a partly
    // filled buffer.
    if (stream.read(data, size) != size)
        throw EReadError();
}

} // namespace

void WriteDoubleToStream(QIODevice &stream, double value)
{
    quint64 bits = 0;
    // Copies the bit pattern unchanged: 1.0 becomes 0x3FF0000000000000 and is written as 00 00 00
    // 00 00 00 F0 3F.
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    stream.write(bytes, 8);
}

double ReadDoubleFromStream(QIODevice &stream)
{
    char bytes[8];
    ReadExactly(stream, bytes, 8);
    const quint64 bits = qFromLittleEndian<quint64>(bytes);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WriteInt32ToStream(QIODevice &stream, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    stream.write(bytes, 4);
}

qint32 ReadInt32FromStream(QIODevice &stream)
{
    char bytes[4];
    ReadExactly(stream, bytes, 4);
    return qFromLittleEndian<qint32>(bytes);
}

void TLocationInfo::SaveToStream(QIODevice &stream) const
{
    const char version = 1;
    stream.write(&version, 1);
    // The found copies are not written, so an edited City reads back with IsCityChanged() false.
    WriteAnsiStringToStream(stream, CountryCode);
    WriteAnsiStringToStream(stream, CountryCode3);
    WriteWideStringToStream(stream, Country);
    WriteWideStringToStream(stream, State);
    WriteWideStringToStream(stream, City);
    WriteWideStringToStream(stream, Sublocation);
    WriteDoubleToStream(stream, Distance);
}

TLocationInfo TLocationInfo::CreateFromStream(QIODevice &stream)
{
    char version = 0; // any version reads like the first
    // The byte must be consumed even though its value is unused, or the country code would start
    // one byte early.
    ReadExactly(stream, &version, 1);
    QByteArray code, code3;
    QString country, state, city, sublocation;
    // Separate statements fix the read order; C++ leaves the evaluation order of constructor
    // arguments open.
    ReadAnsiStringFromStream(stream, code);
    ReadAnsiStringFromStream(stream, code3);
    ReadWideStringFromStream(stream, country);
    ReadWideStringFromStream(stream, state);
    ReadWideStringFromStream(stream, city);
    ReadWideStringFromStream(stream, sublocation);
    const double distance = ReadDoubleFromStream(stream);
    return TLocationInfo(code, code3, country, state, city, sublocation, distance);
}
