// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which time zone to assume for date-time values that have none: the
// computer's own or a zone of the time-zone database. List mode asks for the
// changed images of a save (with "Edit Images", result 8); date mode asks for
// one date. The choice is remembered in [Data] of the settings.

#include "geodata/TimeZoneList.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TSettings;
class TimageData;

// "names (offsets)" of the computer's zone at the dates, each without
// repeats in first-seen order; dates within 1e-12 of 0 are left out.
[[nodiscard]] QString LocalZoneSummary(const std::vector<double> &dates, bool withDaylightSaving);

class TfrmTimeZoneSelection : public QDialog {
    Q_OBJECT
public:
    // List mode over the images' taken, created and release dates.
    TfrmTimeZoneSelection(QWidget *owner, const std::vector<TimageData *> &images, TSettings &settings,
                          const TOlsonTZData &zones);
    // Date mode.
    TfrmTimeZoneSelection(QWidget *owner, double date, TSettings &settings, const TOlsonTZData &zones);

    // The offset (day fraction) at the date; false when the chosen zone has
    // none for it.
    [[nodiscard]] bool GetOffset(double date, double &offset) const;
    [[nodiscard]] QString GetZoneId() const;

    QLabel *lblInfo;
    QRadioButton *rbtnUseSystem;
    QRadioButton *rbtnUseZoneID;
    QComboBox *coTimezones;
    QPushButton *btnOk;
    QPushButton *btnEditImages;
    QPushButton *btnCancel;

private:
    void Create(const QString &info, bool listMode);
    void UpdateStates();
    void Accept();

    TSettings &FSettings;
    const TOlsonTZData &FZones;
    std::vector<double> FDates; // the dates to fill
    TTimeZoneList FList;
};

// Date mode, shown modally through the runner (the window's ShowModal); false on Cancel.
bool SelectTimeZoneForDate(QWidget *owner, double &offset, QString &zoneId, double date, TSettings &settings,
                           const TOlsonTZData &zones, const std::function<int(QDialog &)> &run);
