// SPDX-License-Identifier: GPL-3.0-or-later
// dBASE tables of GPS fixes: numeric "latitude", "longitude" and "altitude"
// and either a date-time "date_time" (UTC) or a date "utcdate" with a text
// "utctime" (hhmmss). Numbers, dates and texts go through shapelib; the
// binary timestamps it cannot read are decoded from the raw record here.
#include "geodata/GpsTracks.h"
#include "geodata/TrackReaders.h"

#include "foundation/GeoCoordinate.h"
#include "platform/DateTime.h"
#include "platform/OnDemandLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <shapefil.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// shapelib's functions, from the library loaded when the first table is
// read rather than with the program.
struct TShapelibApi {
    // Each pointer takes its type from the declaration in shapefil.h, so a call with the wrong
    // arguments fails to compile. They are null until the library is loaded, so Error must be
    // checked before the first call through them.
    decltype(&::DBFOpen) Open = nullptr;
    decltype(&::DBFClose) Close = nullptr;
    decltype(&::DBFGetFieldCount) GetFieldCount = nullptr;
    decltype(&::DBFGetFieldIndex) GetFieldIndex = nullptr;
    decltype(&::DBFGetFieldInfo) GetFieldInfo = nullptr;
    decltype(&::DBFGetNativeFieldType) GetNativeFieldType = nullptr;
    decltype(&::DBFGetRecordCount) GetRecordCount = nullptr;
    decltype(&::DBFReadStringAttribute) ReadStringAttribute = nullptr;
    decltype(&::DBFReadTuple) ReadTuple = nullptr;
    QByteArray Error; // why it could not be loaded; empty when it was
};

// The static is initialised once, at the first call, and that is thread-safe in C++. A failed load
// is remembered as well: later calls return the same table with its Error and do not try again.
const TShapelibApi &Dbf()
{
    static const TShapelibApi loaded = platform::OnDemandLibrary::LoadTable<TShapelibApi>(
        "libshp.so.2", [](auto &library, TShapelibApi &api) {
            // The chain stops at the first function that cannot be resolved, so success means that
            // all the pointers are set.
            return library.Resolve("DBFOpen", api.Open) && library.Resolve("DBFClose", api.Close)
                   && library.Resolve("DBFGetFieldCount", api.GetFieldCount)
                   && library.Resolve("DBFGetFieldIndex", api.GetFieldIndex)
                   && library.Resolve("DBFGetFieldInfo", api.GetFieldInfo)
                   && library.Resolve("DBFGetNativeFieldType", api.GetNativeFieldType)
                   && library.Resolve("DBFGetRecordCount", api.GetRecordCount)
                   && library.Resolve("DBFReadStringAttribute", api.ReadStringAttribute)
                   && library.Resolve("DBFReadTuple", api.ReadTuple);
        });
    return loaded;
}

// Closes the table on every way out of LoadFromDbfFile, exceptions included. unique_ptr does not
// call it for a null handle, so a failed Open never leads to Close.
struct DbfCloser {
    void operator()(DBFInfo *dbf) const { Dbf().Close(dbf); }
};
using DbfHandle = std::unique_ptr<DBFInfo, DbfCloser>;

// A type of its own so that the record loop can catch just these errors and skip one record.
// Thrown outside that loop, the same error ends the whole load.
struct DbfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called before any record is read, so a missing column fails the file at once. shapelib compares
// field names without regard to case.
int RequiredField(DBFHandle dbf, const char *name)
{
    const int index = Dbf().GetFieldIndex(dbf, name);
    if (index < 0)
        throw DbfError(std::string("Field '") + name + "' not found");
    return index;
}

// shapelib hands out a buffer that the next read overwrites: copied at once.
std::string StringValue(DBFHandle dbf, int record, int field)
{
    const char *value = Dbf().ReadStringAttribute(dbf, record, field);
    return value ? std::string(value) : std::string();
}

// Numbers are read as text padded with spaces. A blank field counts as 0, but anything else must
// be a number to its last character: "  12.5 " gives 12.5, while "12.5x", "nan" and a value that
// overflows to infinity throw.
double FloatValue(DBFHandle dbf, int record, int field)
{
    std::string text = StringValue(dbf, record, field);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    // For "  12.5 " first is 2 and the last non-space is at 5, so 5 - 2 + 1 = 4 characters remain.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        throw DbfError("'" + text + "' is not a valid floating point value");
    return v;
}

// Text shorter than eight characters means no date and gives 0; characters after the eighth are
// ignored. "20240131" is split into 2024, 1 and 31.
TDateTime DateFromText(const std::string &text)
{
    // "yyyymmdd"
    if (text.size() < 8)
        return 0;
    auto part = [&](size_t from, size_t n) {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            // -1 is no year, month or day, so a stray character ends in the "not a valid date"
            // error.
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    TDateTime date = 0;
    if (!platform::TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), date))
        throw DbfError("'" + text + "' is not a valid date");
    return date;
}

// Julian day number of 1899-12-30, the day the date-time counts from.
constexpr double JulianDayOfDateTimeZero = 2415019;

// The field's bytes in the raw record, bounds-checked against the record
// length that the field widths add up to.
QByteArrayView RawField(DBFHandle dbf, int record, int field)
{
    const char *tuple = Dbf().ReadTuple(dbf, record);
    if (!tuple)
        throw DbfError("cannot read record");
    qsizetype offset = 1; // the deletion flag
    const int fieldCount = Dbf().GetFieldCount(dbf);
    qsizetype recordLength = 1;
    qsizetype width = 0;
    // The loop goes on past the wanted field because recordLength needs all the widths. With
    // widths 10, 11 and 8 and field 2, offset becomes 1 + 10 + 11 = 22, width 8 and recordLength
    // 30.
    for (int i = 0; i < fieldCount; ++i) {
        int w = 0;
        Dbf().GetFieldInfo(dbf, i, nullptr, &w, nullptr);
        if (w < 0)
            throw DbfError("invalid field width");
        if (i < field)
            offset += w;
        if (i == field)
            width = w;
        recordLength += w;
    }
    if (offset + width > recordLength)
        throw DbfError("invalid field layout");
    // A view into shapelib's own record buffer, not a copy: decode it before another record is
    // read.
    return QByteArrayView(tuple + offset, width);
}

// The caller must make sure that four bytes follow at. Going through unsigned char keeps bytes
// above 127 from being sign-extended into the higher bits. Bytes 01 02 03 04 give 0x01020304
// big-endian and 0x04030201 little-endian.
quint32 Read32(QByteArrayView b, qsizetype at, bool bigEndian)
{
    const auto u = [&](qsizetype i) { return quint32(static_cast<unsigned char>(b[at + i])); };
    return bigEndian ? (u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3)) : (u(3) << 24 | u(2) << 16 | u(1) << 8 | u(0));
}

// The native field type decides the decoding: binary for 'T' and '@', "yyyymmdd" for 'D', and ISO
// text for the rest.
TDateTime DateTimeValue(DBFHandle dbf, int record, int field)
{
    const char type = Dbf().GetNativeFieldType(dbf, field);
    if (type == 'T' || type == '@') {
        // Two 32-bit numbers: the Julian day and the milliseconds of the day
        // (little-endian in FoxPro tables, big-endian in dBASE 7 ones).
        const QByteArrayView raw = RawField(dbf, record, field);
        if (raw.size() < 8)
            throw DbfError("invalid timestamp field");
        const bool bigEndian = type == '@';
        const qint32 day = qint32(Read32(raw, 0, bigEndian));
        const qint32 ms = qint32(Read32(raw, 4, bigEndian));
        // All zeros stand for an empty timestamp; the formula below would turn them into a date
        // thousands of years back.
        if (day == 0 && ms == 0)
            return 0;
        // Whole days plus the fraction of the day: day 2451545 with 43200000 ms gives 36526 + 0.5,
        // noon on 2000-01-01.
        return (double(day) - JulianDayOfDateTimeZero) + double(ms) / 86400000.0;
    }
    const std::string text = StringValue(dbf, record, field);
    if (type == 'D')
        return DateFromText(text);
    double offset = 0;
    return ParseIsoDateTime(QByteArray::fromStdString(text), offset);
}

// Missing or non-digit parts count as 0 instead of failing the record, so "1234" reads as 12, 34
// and 0. Two digits can still give up to 99; the range is left to TryEncodeTime.
int TimePart(const std::string &text, size_t from, size_t n)
{
    if (text.size() < from + n)
        return 0;
    int v = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

} // namespace

// Standard exceptions do not leave this function: a failure empties the track and puts the message
// in ErrorText. Loaded is set either way, so callers tell the two outcomes apart by ErrorText.
void LoadFromDbfFile(TGpsTrack &track, const QString &fileName)
{
    track.Clear(true);
    track.FileName = fileName;
    try {
        // shapelib opens a missing file quietly: the check gives the message.
        if (!QFile::exists(fileName))
            throw DbfError("File not found: " + fileName.toStdString());
        // Must come before Open, whose pointer is null when the library could not be loaded.
        if (!Dbf().Error.isEmpty())
            throw DbfError("Cannot read the table " + fileName.toStdString() + ": " + Dbf().Error.toStdString());
        DbfHandle dbf(Dbf().Open(QFile::encodeName(fileName).constData(), "rb"));
        if (!dbf)
            throw DbfError("Cannot open the table " + fileName.toStdString());
        const int latitudeField = RequiredField(dbf.get(), "latitude");
        const int longitudeField = RequiredField(dbf.get(), "longitude");
        const int altitudeField = RequiredField(dbf.get(), "altitude");
        // Optional, so looked up without RequiredField. When it exists it wins, and "utcdate" and
        // "utctime" are not needed.
        const int dateTimeField = Dbf().GetFieldIndex(dbf.get(), "date_time");
        int dateField = -1;
        int timeField = -1;
        if (dateTimeField < 0) {
            dateField = RequiredField(dbf.get(), "utcdate");
            timeField = RequiredField(dbf.get(), "utctime");
        }
        // The header may promise more records than the file holds: the
        // records there are kept. A record that cannot be read is skipped.
        const int records = Dbf().GetRecordCount(dbf.get());
        const qint64 fileSize = QFileInfo(fileName).size();
        const qint64 headerLength = dbf->nHeaderLength;
        const qint64 recordLength = dbf->nRecordLength;
        int badRecords = 0;
        for (int r = 0; r < records; ++r) {
            // r is the number of whole records before this one. With a header of 200 bytes,
            // records of 50 and a file of 320, r = 2 would need 350 bytes, so two records are
            // kept. recordLength is 64-bit, so the product is too.
            if (recordLength <= 0 || headerLength + (r + 1) * recordLength > fileSize || !Dbf().ReadTuple(dbf.get(), r)) {
                LogTrackFileDamage(fileName, QStringLiteral("the header promises %1 records, the file holds %2; "
                                                            "those are kept")
                                                 .arg(records)
                                                 .arg(r));
                break;
            }
            // The inner try confines a bad value to its own record; the fields are all read before
            // AddPoint, so no half-read point gets into the track.
            try {
                const double latitude = FloatValue(dbf.get(), r, latitudeField);
                const double longitude = FloatValue(dbf.get(), r, longitudeField);
                const double altitude = FloatValue(dbf.get(), r, altitudeField);
                TDateTime time = 0;
                if (dateTimeField >= 0) {
                    time = DateTimeValue(dbf.get(), r, dateTimeField);
                } else {
                    time = DateTimeValue(dbf.get(), r, dateField);
                    const std::string t = StringValue(dbf.get(), r, timeField);
                    TDateTime timeOfDay = 0;
                    // When the parts form no valid time, the point keeps the bare date, that is
                    // midnight.
                    if (platform::TryEncodeTime(TimePart(t, 0, 2), TimePart(t, 2, 2), TimePart(t, 4, 2), 0,
                                                timeOfDay))
                        time += timeOfDay;
                }
                // AddPoint may return null, and then there is no item to take the altitude.
                if (TGpsTrackItem *p = track.AddPoint(time, latitude, longitude))
                    p->Altitude = altitude;
            } catch (const DbfError &) {
                ++badRecords;
            }
        }
        if (badRecords > 0)
            LogTrackFileDamage(fileName,
                               QStringLiteral("%1 record(s) that cannot be read skipped, the others kept").arg(badRecords));
        LogSkippedTrackPoints(fileName, track.SkippedPoints);
    } catch (const std::exception &e) {
        // Drops the points read before the failure, so an error never comes with a partial track.
        track.Clear(true);
        track.ErrorText = QByteArray(e.what());
    }
    track.Loaded = true;
}
