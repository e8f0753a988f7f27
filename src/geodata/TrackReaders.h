// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readers of the line-based track formats (NMEA 0183, OziExplorer, Magellan,
// IGC), of KML/KMZ documents and of dBASE tables of GPS fixes, and the
// conversion of further formats through GPSBabel.
//
// Every reader begins by clearing the track (the file's other tracks leave
// the collection), fills the one track it is called on (KML and GPSBabel may
// add further tracks of the same file to the collection) and marks it loaded
// on every way out. Malformed lines are skipped, never fatal; a file that
// cannot be opened raises ETrackFileOpenError.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <stdexcept>

class TGpsTrack;

class ETrackFileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Degrees and minutes ("4807.038") to decimal degrees, 1000 when not usable.
// An expected number of decimals (the mean of earlier fixes) repairs a
// minutes fraction whose leading zero the logger dropped ("31.5" for
// "31.05" after fixes with three decimals).
[[nodiscard]] double ParseNmeaCoordinate(QByteArrayView text, double expectedDecimals);
[[nodiscard]] double ParseMagellanCoordinate(QByteArrayView text);

// A text file as 8-bit lines: a UTF-8 byte-order mark is dropped, a UTF-16
// file is converted to the ANSI code page, anything else is taken as ANSI.
[[nodiscard]] QList<QByteArray> SplitTrackFileLines(const QByteArray &bytes);
// The whole file; raises ETrackFileOpenError when it cannot be read.
[[nodiscard]] QByteArray ReadTrackFileBytes(const QString &fileName);

void LoadFromNmeaFile(TGpsTrack &track, const QString &fileName);
void LoadFromPltFile(TGpsTrack &track, const QString &fileName);
void LoadFromMagellanFile(TGpsTrack &track, const QString &fileName);
void LoadFromIgcFile(TGpsTrack &track, const QString &fileName);
void LoadFromKmlFile(TGpsTrack &track, const QString &fileName);
void LoadFromDbfFile(TGpsTrack &track, const QString &fileName);

// The parsing halves of the line readers, over lines already read (the
// track is neither cleared nor marked loaded).
void ReadNmeaLines(TGpsTrack &track, const QList<QByteArray> &lines);
void ReadPltLines(TGpsTrack &track, const QList<QByteArray> &lines);
void ReadMagellanLines(TGpsTrack &track, const QList<QByteArray> &lines);
void ReadIgcLines(TGpsTrack &track, const QList<QByteArray> &lines);

// The KML of a KMZ archive: the first entry (in directory order) whose name
// ends in ".kml", read into memory. Raises std::runtime_error for a damaged
// archive, an archive without such an entry and an entry larger than
// MaxSize (an archive may inflate a few kilobytes to gigabytes): refused from
// the size the archive declares, and while inflating, before memory grows.
// Real track files stay far below the default.
inline constexpr qint64 MaxKmlSize = 64LL * 1024 * 1024;
[[nodiscard]] QByteArray ExtractKmlFromKmz(const QString &fileName, qint64 maxSize = MaxKmlSize);
// Parses KML bytes into Track (and extra tracks of its collection).
// Raises std::runtime_error for a malformed document.
void ReadKmlDocument(TGpsTrack &track, const QByteArray &bytes);

// Converts the file to GPX with GPSBabel and reads that. The result is true
// when the track holds at least one point afterwards.
bool LoadWithGpsBabel(TGpsTrack &track, const QString &fileName, const QByteArray &formatName,
                      const QByteArray &options);
// GPSBabel's arguments: "-w -r -t -i FORMAT -f FILE [OPTIONS] -o gpx -F
// OUTPUT", the options cut into words by the Windows quoting rules. The
// file name is one argument of its own, so it can never act as an option.
[[nodiscard]] QList<QByteArray> GpsBabelArguments(const QByteArray &formatName, const QString &fileName,
                                                  const QByteArray &options, const QString &outputFileName);
// The same as one command-line text, for the log.
[[nodiscard]] QByteArray GpsBabelCommandLine(const QByteArray &formatName, const QString &fileName,
                                             const QByteArray &options, const QString &outputFileName);
// How long a conversion may run before it is killed.
extern std::chrono::milliseconds GpsBabelTimeout;
