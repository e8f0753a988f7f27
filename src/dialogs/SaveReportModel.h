// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QString>

#include <functional>
#include <vector>

class TImageDataLogItem;
class TImageDataLogItems;

// What the save report shows of one run's log; reads the log, changes nothing.
class TSaveReportModel {
public:
    enum class TIcon { Information, Warning };

    explicit TSaveReportModel(const TImageDataLogItems *log);

    void SetFilterErrorsAndWarnings(bool value);
    [[nodiscard]] bool GetFilterErrorsAndWarnings() const { return FFilter; }

    [[nodiscard]] QString GetMessage() const;
    // The warning icon when any entry failed, else the information icon.
    [[nodiscard]] TIcon GetIcon() const;

    // The listed entries, in log order.
    [[nodiscard]] int GetRowCount() const { return int(FRows.size()); }
    [[nodiscard]] const TImageDataLogItem *GetRow(int row) const;
    // "Error (0.25s): path"; shortenPath may fit the path into the list.
    [[nodiscard]] QString GetRowText(int row, const std::function<QString(const QString &)> &shortenPath = {}) const;
    [[nodiscard]] bool IsErrorRow(int row) const;

    // Empty when nothing is listed.
    [[nodiscard]] QString GetStatistics() const;

    // Details of a row; empty for a row outside the list.
    [[nodiscard]] QString GetCommandLine(int row) const;
    [[nodiscard]] QString GetOutput(int row) const;

    // The report text of the given rows (one empty line between rows), or of
    // every listed row; the full paths, never the shortened ones.
    [[nodiscard]] QString GetCopyText(const std::vector<int> &rows) const;
    [[nodiscard]] QString GetCopyAllText() const;

    // Seconds with two decimals in the user's number format.
    [[nodiscard]] static QString FormatSeconds(double seconds);
    // A duration as the log keeps it (a day fraction), in seconds as above.
    [[nodiscard]] static QString FormatDuration(TDateTime duration);

private:
    void Fill();

    const TImageDataLogItems *FLog;
    bool FFilter = false;
    std::vector<const TImageDataLogItem *> FRows;
};
