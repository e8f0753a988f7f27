// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the image-data editor's location and date tabs, apart from its
// widgets: what an edit's text means, what a sister edit shows, where the
// destination goes when the direction changes, how a time shift is split into
// its controls and which time-zone entry a box selects. The form forwards its
// edits' texts here and shows what comes back.
#include "geodata/TimeZoneList.h"
#include "platform/DateTime.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A number typed into a coordinate, direction or altitude edit: trimmed, ","
// read as ".", "." as separator; none for an empty or unreadable text.
[[nodiscard]] double ReadEditNumber(const QString &text, double none);

// "%.8f" with "." as separator.
[[nodiscard]] QString FormatDecimalCoordinate(double value);
// The coordinate in degrees, minutes and seconds (or decimal minutes) as the
// sexagesimal edit shows it.
[[nodiscard]] QString FormatSexagesimalCoordinate(double value, bool latitude, const QString &languageCode,
                                                  bool secondsMode);

// What the sister edit shows while one of a coordinate's edits is typed in:
// empty when the typed text cannot be read. A sexagesimal text is read by
// ParseCoordinate in the system ANSI code page (its degree sign is one byte).
[[nodiscard]] QString SexagesimalSisterText(const QString &decimalText, bool latitude, const QString &languageCode,
                                            bool secondsMode);
[[nodiscard]] QString DecimalSisterText(const QString &sexagesimalText, const QString &languageCode);
// What a decimal edit holds once it is left: its value again as "%.8f" while
// the sister edit holds text, else nothing.
[[nodiscard]] QString DecimalTextOnExit(const QString &decimalText, const QString &sexagesimalText);

// The altitude edit shows metres ("%.1f") or feet ("%.2f"), and is read back
// into metres; -10000 (none) for an empty or unreadable edit.
[[nodiscard]] QString FormatAltitudeForEdit(double metres, bool imperial);
[[nodiscard]] double AltitudeFromEdit(const QString &text, bool imperial);
// Whether the altitude mark is drawn: the edit's metres and the altitude read
// from the file differ by more than 0.05. Any two "none" values are equal (an
// empty edit is -10000, a record reports its absent altitude as -1e8).
[[nodiscard]] bool IsAltitudeChanged(double editMetres, double originalMetres);

// Direction reference of the record: 0 none, 1 geographic, 2 magnetic.
enum TDirectionRef : int { drNone = 0, drGeographic = 1, drMagnetic = 2 };

// The outcome of leaving the direction edit.
struct TDirectionExit {
    // The value is outside 0..359.999: the message "Wert zwischen 0 und 360"
    // is shown and the focus stays; nothing else changes.
    bool OutOfRange = false;
    int DirectionRef = drNone;
    // The destination after the change: moved to the new bearing at its old
    // distance, unchanged, or cleared (1000) when the direction is not set.
    double DestLatitude = 1000;
    double DestLongitude = 1000;
};
[[nodiscard]] TDirectionExit LeaveDirection(const QString &directionText, int directionRef, double latitude,
                                            double longitude, double destLatitude, double destLongitude);
// The direction after a destination edit is left: the bearing from the
// position to a set destination; false when the destination is not set.
[[nodiscard]] bool DirectionFromDestination(double latitude, double longitude, double destLatitude,
                                            double destLongitude, double &direction);

// The range checks of applying the controls: +-90 and +-180. An empty edit
// (none) passes.
[[nodiscard]] bool IsLatitudeInRange(double latitude);
[[nodiscard]] bool IsLongitudeInRange(double longitude);

// ---------------------------------------------------------------------------
// Date tab

// A pending taken-date shift as its controls show it: the operator, whole days
// and the time of day (day fraction) of the rest. The shift is rounded to
// whole seconds first: a remainder up to 500 ms is dropped, above it counts
// as the next second.
struct TShiftParts {
    bool Positive = true; // operator "+" (0 counts as "+"), else "-"
    int Days = 0;
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
};
[[nodiscard]] TShiftParts SplitShift(TDateTime shift);
[[nodiscard]] TDateTime JoinShift(const TShiftParts &parts);

// A zone box's entry and the rules of choosing one of them.
struct TZoneChoice {
    QString Id;
    QString CountryCode; // ISO alpha-3 as the time-zone database keeps it
    double UtcOffset = 0;
    double DstOffset = 0;
};
[[nodiscard]] double ZoneChoiceOffset(const TZoneChoice &zone, bool considerDst);
// Two offsets are equal when they differ by less than one millisecond.
[[nodiscard]] bool IsSameZoneOffset(double offset1, double offset2);
// The index of the entry to select for an offset, -1 for none: an entry of
// the preferred id, else of the image's country (entries of "ITA" count for
// "VAT"), else of the image's own zone id, else any, each with an equal offset.
[[nodiscard]] int SelectZoneByOffset(const std::vector<TZoneChoice> &zones, const QString &preferredId,
                                     double offset, const QString &countryCode, const QString &imageZoneId,
                                     bool considerDst);
[[nodiscard]] std::vector<TZoneChoice> ZoneChoices(const TTimeZoneList &list);
// The offset that applying a zone box writes into the record, or none to
// leave the record's offset as it is: a box that selects nothing (the offset
// read matched no entry), a zone the editor chose for a date without offset
// that the user never picked, or an entry whose offset equals the record's
// keeps the record's offset to the last digit.
[[nodiscard]] std::optional<double> ZoneOffsetToApply(bool selected, double selectedOffset, double recordOffset,
                                                      bool pickedByUser);

// The information box after an altitude or time-zone look-up run: none after
// a run that was cancelled or ended in an error, or found every image; else
// the text for several images (filled with the number not found and the
// number of images) or the one for a single image.
struct TLookupSummary {
    int TextId = 0; // 0: no box
    int NotFound = 0;
    int Count = 0;
};
[[nodiscard]] TLookupSummary LookupSummary(int found, int count, bool completed, int severalTextId,
                                           int oneTextId);

// The entry selected after a zone box is filled again for another date:
// by the offset (the id selected before preferred) when an offset is set and
// the zone id is empty or the one selected before; else by the zone id, the
// id selected before or the default zone id, the first of them not empty,
// exactly. -1 for none.
[[nodiscard]] int RefilledZoneSelection(const std::vector<TZoneChoice> &zones, const QString &selectedBefore,
                                        const QString &zoneId, double offset, const QString &countryCode,
                                        const QString &imageZoneId, bool considerDst, const QString &defaultZoneId);

// One altitude or time-zone look-up run over count images. Each image with a
// position is looked up (lookUp answers 1 found, 0 not found, -1 a failure,
// which ends the run); after each image step is called with the number done
// (the progress bar steps, pending events are processed) and answers true
// when Esc was pressed meanwhile, which stops the run before the next image.
struct TLookupRunResult {
    int Found = 0;
    bool Completed = false; // every image was handled
    bool Failed = false;
};
[[nodiscard]] TLookupRunResult RunLookups(int count, const std::function<bool(int)> &hasPosition,
                                          const std::function<int(int)> &lookUp,
                                          const std::function<bool(int done)> &step);
