// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's date tab: the taken date with its pending shift, target and
// time zone, the created date that may follow it, and the release date.
#include "dialogs/ufrmEditLocation.h"

#include "dialogs/EditLocationRules.h"
#include "dialogs/FieldControls.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/TimeZoneList.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DateTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

using platform::FromQDateTime;
using platform::Now;
using platform::OneMillisecond;
using platform::OneSecond;
using platform::SecsPerDay;
using platform::ToQDateTime;

namespace {

// Builds the date tab and carries dates, shifts and zone offsets between its widgets and the
// current image. Date-times are doubles counted in days, with 0 for no date. Loading fills the
// widgets under FTakenDateUpdating or FFieldLoading, which keep the change handlers quiet; user
// edits pass through ShowTarget, SetShiftValue and RefreshDateMarks, which also writes the other
// two dates to the record. ApplyTakenDate and ApplyOtherDate compare the pickers with what loading
// had shown and write only differences, so whole-second pickers do not round the stored values.
enum TZoneRole : int { zrId = Qt::UserRole, zrCountry, zrUtc, zrDst };

QDate DayOf(double value)
{
    // Reading the number as UTC, here and in the helpers below, keeps the machine's own time zone
    // from moving the day or the hour.
    return ToQDateTime(value, Qt::UTC).date();
}

QTime TimeOfDay(double value)
{
    return ToQDateTime(value, Qt::UTC).time();
}

double FromDay(const QDate &date)
{
    return FromQDateTime(QDateTime(date, QTime(0, 0), Qt::UTC));
}

double FromTime(const QTime &time)
{
    // Milliseconds are dropped. 06:00:00 gives 21600 seconds, which is 0.25 of a day.
    return (time.hour() * 3600 + time.minute() * 60 + time.second()) / SecsPerDay;
}

// What a date and a time picker read back after showing a date-time: whole
// seconds (the time is shown a millisecond late against rounding down).
double ShownDateTime(double value)
{
    // Zero stays zero because it stands for no date, the same value TakenDateValue gives for
    // hidden pickers. The added millisecond lets a time stored as 11:59:59.9996 show as 12:00:00
    // instead of 11:59:59.
    return value == 0 ? 0 : FromDay(DayOf(value)) + FromTime(TimeOfDay(value + OneMillisecond));
}

// The pickers still show the record's date-time as loading wrote it.
bool ShowsDateTime(double pickers, double recordValue)
{
    // Half a millisecond absorbs floating-point noise, while the smallest change a user can make
    // in the pickers is a whole second.
    return std::abs(pickers - ShownDateTime(recordValue)) < OneMillisecond / 2;
}

// Rebuilds the zone choices from the data RefillZoneBox stored with each row. Entry i belongs to
// row i, so the box's current index can be used on the result.
std::vector<TZoneChoice> BoxZones(const QComboBox *box)
{
    std::vector<TZoneChoice> zones;
    for (int i = 0; i < box->count(); ++i)
        zones.push_back({box->itemData(i, zrId).toString(), box->itemData(i, zrCountry).toString(),
                         box->itemData(i, zrUtc).toDouble(), box->itemData(i, zrDst).toDouble()});
    return zones;
}

QDateEdit *DateEdit(QWidget *parent, const char *name, int fieldId)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setProperty("fieldId", fieldId);
    // QDateEdit by default accepts nothing before September 1752, so older dates could not be
    // shown without this.
    edit->setMinimumDate(QDate(100, 1, 1));
    return edit;
}

QTimeEdit *TimeEdit(QWidget *parent, const char *name, int fieldId)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The time of the shift passes 0: it is a duration and belongs to no field, so it gets no
    // property.
    if (fieldId)
        edit->setProperty("fieldId", fieldId);
    return edit;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// Creates the widgets first and connects their signals last, so the initial values set here do not
// run handlers on a half-built tab. The tab has no parent yet; the caller has to place it in one.
QWidget *TfrmEditLocation::BuildDateTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabDate"));
    auto *layout = new QVBoxLayout(tab);

    grpTakenDate = new QGroupBox(GetUiText(194), tab);
    grpTakenDate->setObjectName(QStringLiteral("grpTakenDate"));
    grpTakenDate->setProperty("fieldId", int(fiTakenDate));
    auto *taken = new QGridLayout(grpTakenDate);
    rbtnTakenDateSetFixedDate = new QRadioButton(WithUiColon(GetUiText(132)), grpTakenDate);
    rbtnTakenDateSetFixedDate->setObjectName(QStringLiteral("rbtnTakenDateSetFixedDate"));
    rbtnTakenDateSetFixedDate->setChecked(true);
    edTakenDateDate = DateEdit(grpTakenDate, "edTakenDateDate", fiTakenDate);
    edTakenDateTime = TimeEdit(grpTakenDate, "edTakenDateTime", fiTakenDate);
    btnTakenDateRemoveDate = Button(grpTakenDate, "btnTakenDateRemoveDate", QStringLiteral("X"));
    btnTakenDateRemoveDate->setToolTip(GetUiText(140));
    // The width follows the button's height, which keeps the "X" button small and nearly square.
    btnTakenDateRemoveDate->setFixedWidth(btnTakenDateRemoveDate->sizeHint().height() + 8);
    btnTakenDateInsertDate = Button(grpTakenDate, "btnTakenDateInsertDate", GetUiText(133));
    btnTakenDateInsertDate->hide();
    taken->addWidget(rbtnTakenDateSetFixedDate, 0, 0);
    taken->addWidget(edTakenDateDate, 0, 1);
    taken->addWidget(edTakenDateTime, 0, 2);
    taken->addWidget(btnTakenDateRemoveDate, 0, 3);
    // Shares the grid cell with the date picker. SetTakenDateValue shows one of the two and hides
    // the other, depending on whether there is a date.
    taken->addWidget(btnTakenDateInsertDate, 0, 1);
    // Both radio buttons have the same parent, which makes Qt treat them as exclusive without a
    // button group.
    rbtnTakenDateSetDateOffset = new QRadioButton(WithUiColon(GetUiText(134)), grpTakenDate);
    rbtnTakenDateSetDateOffset->setObjectName(QStringLiteral("rbtnTakenDateSetDateOffset"));
    taken->addWidget(rbtnTakenDateSetDateOffset, 1, 0);
    grpTakenDateDateOffset = new QWidget(grpTakenDate);
    grpTakenDateDateOffset->setObjectName(QStringLiteral("grpTakenDateDateOffset"));
    auto *shift = new QGridLayout(grpTakenDateDateOffset);
    shift->setContentsMargins(0, 0, 0, 0);
    shift->addWidget(new QLabel(WithUiColon(GetUiText(135)), grpTakenDateDateOffset), 0, 0);
    shift->addWidget(new QLabel(GetUiText(4), grpTakenDateDateOffset), 0, 2);
    shift->addWidget(new QLabel(GetUiText(5), grpTakenDateDateOffset), 0, 3);
    coTakenDateOffsetOperator = new QComboBox(grpTakenDateDateOffset);
    coTakenDateOffsetOperator->setObjectName(QStringLiteral("coTakenDateOffsetOperator"));
    coTakenDateOffsetOperator->addItems({QStringLiteral("-"), QStringLiteral("+")});
    // Index 1 is "+". ShiftValue and SetShiftValue rely on this order of the two entries.
    coTakenDateOffsetOperator->setCurrentIndex(1);
    udTakenDateOffsetDays = new QSpinBox(grpTakenDateDateOffset);
    udTakenDateOffsetDays->setObjectName(QStringLiteral("udTakenDateOffsetDays"));
    udTakenDateOffsetDays->setRange(0, 32000);
    edTakenDateOffsetTime = TimeEdit(grpTakenDateDateOffset, "edTakenDateOffsetTime", 0);
    shift->addWidget(coTakenDateOffsetOperator, 1, 1);
    shift->addWidget(udTakenDateOffsetDays, 1, 2);
    shift->addWidget(edTakenDateOffsetTime, 1, 3);
    shift->addWidget(new QLabel(GetUiText(136), grpTakenDateDateOffset), 2, 0);
    shift->addWidget(new QLabel(WithUiColon(GetUiText(137)), grpTakenDateDateOffset), 3, 0);
    edTakenDateOffsetTargetDate = DateEdit(grpTakenDateDateOffset, "edTakenDateOffsetTargetDate", fiTakenDate);
    edTakenDateOffsetTargetTime = TimeEdit(grpTakenDateDateOffset, "edTakenDateOffsetTargetTime", fiTakenDate);
    shift->addWidget(edTakenDateOffsetTargetDate, 3, 2);
    shift->addWidget(edTakenDateOffsetTargetTime, 3, 3);
    taken->addWidget(grpTakenDateDateOffset, 2, 0, 1, 4);
    grpTimezone = new QGroupBox(GetUiText(948), grpTakenDate);
    grpTimezone->setObjectName(QStringLiteral("grpTimezone"));
    auto *zone = new QGridLayout(grpTimezone);
    coTakenDateTimeZone = new QComboBox(grpTimezone);
    coTakenDateTimeZone->setObjectName(QStringLiteral("coTakenDateTimeZone"));
    zone->addWidget(coTakenDateTimeZone, 0, 0, 1, 3);
    btnGetTimezone = Button(grpTimezone, "btnGetTimezone", GetUiText(232));
    btnGetTimezoneForAll = Button(grpTimezone, "btnGetTimezoneForAll", GetUiText(233));
    pbGetTimezone = new QProgressBar(grpTimezone);
    pbGetTimezone->setObjectName(QStringLiteral("pbGetTimezone"));
    pbGetTimezone->setFormat(GetUiText(999) + QStringLiteral("... %p%"));
    pbGetTimezone->hide();
    zone->addWidget(btnGetTimezone, 1, 0);
    zone->addWidget(btnGetTimezoneForAll, 1, 1);
    zone->addWidget(pbGetTimezone, 1, 2);
    taken->addWidget(grpTimezone, 3, 0, 1, 4);
    layout->addWidget(grpTakenDate);

    // Builds the panel of the created and of the release date. The widgets are handed back through
    // the reference parameters into the form's members, and the grid is returned so that the
    // created date can get its extra check box in column 3.
    const auto otherDate = [tab, layout](int fieldId, const char *panelName, const char *labelName,
                                         QDateEdit *&date, const char *dateName, QTimeEdit *&time,
                                         const char *timeName, QComboBox *&zoneBox, const char *zoneName,
                                         QPushButton *&insert, const char *insertName, QPushButton *&remove,
                                         const char *removeName) {
        auto *panel = new QWidget(tab);
        panel->setObjectName(QLatin1String(panelName));
        panel->setProperty("fieldId", fieldId);
        auto *grid = new QGridLayout(panel);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(WithUiColon(GetFieldCaption(fieldId)), panel);
        label->setObjectName(QLatin1String(labelName));
        label->setProperty("fieldId", fieldId);
        grid->addWidget(label, 0, 0, 1, 4);
        date = DateEdit(panel, dateName, fieldId);
        time = TimeEdit(panel, timeName, fieldId);
        zoneBox = new QComboBox(panel);
        zoneBox->setObjectName(QLatin1String(zoneName));
        insert = Button(panel, insertName, GetUiText(133));
        remove = Button(panel, removeName, QStringLiteral("X"));
        remove->setToolTip(GetUiText(140));
        remove->setFixedWidth(remove->sizeHint().height() + 8);
        grid->addWidget(date, 1, 0);
        grid->addWidget(insert, 1, 0);
        grid->addWidget(time, 1, 1);
        grid->addWidget(remove, 1, 2);
        grid->addWidget(zoneBox, 2, 0, 1, 4);
        grid->setColumnStretch(3, 1);
        layout->addWidget(panel);
        return grid;
    };
    QGridLayout *created = otherDate(fiCreatedDate, "pnlCreatedDate", "lblCreatedDate", edCreatedDateDate,
                                     "edCreatedDateDate", edCreatedDateTime, "edCreatedDateTime",
                                     coCreatedDateTimeZone, "coCreatedDateTimeZone", btnCreatedDateInsert,
                                     "btnCreatedDateInsert", btnCreatedDateRemove, "btnCreatedDateRemove");
    cbtnFromTakenDate = new QCheckBox(GetUiText(832), created->parentWidget());
    cbtnFromTakenDate->setObjectName(QStringLiteral("cbtnFromTakenDate"));
    created->addWidget(cbtnFromTakenDate, 1, 3);
    otherDate(fiReleaseDate, "pnlReleaseDate", "lblReleaseDate", edReleaseDateDate, "edReleaseDateDate",
              edReleaseDateTime, "edReleaseDateTime", coReleaseDateTimeZone, "coReleaseDateTimeZone",
              btnReleaseDateInsert, "btnReleaseDateInsert", btnReleaseDateRemove, "btnReleaseDateRemove");
    layout->addStretch();

    // The target follows the taken date and the shift. Without the guard, setting the date and
    // then the time from code would show a target made of one new and one old part.
    const auto showTargetFromTaken = [this] {
        if (!FTakenDateUpdating)
            ShowTarget(TakenDateValue() + ShiftValue());
    };
    connect(edTakenDateDate, &QDateEdit::dateChanged, this, showTargetFromTaken);
    connect(edTakenDateTime, &QTimeEdit::timeChanged, this, showTargetFromTaken);
    connect(coTakenDateOffsetOperator, &QComboBox::currentIndexChanged, this, showTargetFromTaken);
    connect(udTakenDateOffsetDays, &QSpinBox::valueChanged, this, showTargetFromTaken);
    connect(edTakenDateOffsetTime, &QTimeEdit::timeChanged, this, showTargetFromTaken);
    // The reverse direction: an edited target changes the shift and leaves the taken date alone.
    // Taken on day 1 at 10:00 with a target on day 3 at 12:00, the shift becomes two days and two
    // hours.
    const auto targetChanged = [this] {
        if (FTakenDateUpdating)
            return;
        const double target = TargetValue();
        ShowTarget(target);
        SetShiftValue(target - TakenDateValue());
    };
    connect(edTakenDateOffsetTargetDate, &QDateEdit::dateChanged, this, targetChanged);
    connect(edTakenDateOffsetTargetTime, &QTimeEdit::timeChanged, this, targetChanged);
    // The clicked signal comes only from the user, so LoadTakenDate can check this button from
    // code without resetting the shift to 0.
    connect(rbtnTakenDateSetFixedDate, &QRadioButton::clicked, this, [this] {
        UpdateControlStates();
        SetShiftValue(0);
        RefreshDateMarks();
    });
    connect(rbtnTakenDateSetDateOffset, &QRadioButton::clicked, this, &TfrmEditLocation::UpdateControlStates);
    connect(btnTakenDateRemoveDate, &QPushButton::clicked, this, [this] {
        SetTakenDateValue(0);
        RefreshDateMarks();
        RefreshFileList();
    });
    connect(btnTakenDateInsertDate, &QPushButton::clicked, this, [this] {
        // Prefers the date held for this image in FTakenDates, so inserting after a removal can
        // bring it back; the current time is used when there is none.
        const double value = FCurrent >= 0 && FTakenDates[size_t(FCurrent)] > 0 ? FTakenDates[size_t(FCurrent)] : Now();
        SetTakenDateValue(value);
        // SetTakenDateValue mutes the picker signals while it writes, so the target has to be
        // brought up to date by hand.
        ShowTarget(value + ShiftValue());
        UpdateControlStates();
        RefreshFileList();
    });
    // The activated signal is sent for choices by the user, not for setCurrentIndex, so
    // FPickedZones holds only boxes the user really used. These connections must come before the
    // ones below: slots run in connection order, and the marks depend on the recorded pick.
    for (QComboBox *box : {coTakenDateTimeZone, coCreatedDateTimeZone, coReleaseDateTimeZone})
        connect(box, &QComboBox::activated, this, [this, box] { FPickedZones.insert(box); });
    connect(coTakenDateTimeZone, &QComboBox::activated, this, [this] {
        TimageData *image = Current();
        if (image && image->IsCreatedDateFollowingTakenDate()) {
            // A created date that follows the taken date takes over its offset too, and is then
            // reloaded so that its zone box shows it.
            image->SetCreatedDateOffset(SelectedOffset(coTakenDateTimeZone));
            LoadOtherDate(*image, fiCreatedDate);
        }
        RefreshDateMarks();
    });
    connect(coCreatedDateTimeZone, &QComboBox::activated, this, &TfrmEditLocation::RefreshDateMarks);
    connect(coReleaseDateTimeZone, &QComboBox::activated, this, &TfrmEditLocation::RefreshDateMarks);
    for (QDateTimeEdit *edit : std::initializer_list<QDateTimeEdit *>{edCreatedDateDate, edCreatedDateTime}) {
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (FFieldLoading || FLoading)
                return;
            // Zone offsets can depend on the date through daylight saving time, so the entries are
            // built again for the new date. The offset selected until now is passed along to find
            // the matching entry.
            RefillZoneBox(coCreatedDateTimeZone, QString(), SelectedOffset(coCreatedDateTimeZone),
                          FromDay(edCreatedDateDate->date()) + FromTime(edCreatedDateTime->time()));
            RefreshDateMarks();
        });
    }
    for (QDateTimeEdit *edit : std::initializer_list<QDateTimeEdit *>{edReleaseDateDate, edReleaseDateTime})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!FFieldLoading && !FLoading)
                RefreshDateMarks();
        });
    connect(btnCreatedDateInsert, &QPushButton::clicked, this, [this] { InsertOrRemoveDate(fiCreatedDate, true); });
    connect(btnCreatedDateRemove, &QPushButton::clicked, this, [this] { InsertOrRemoveDate(fiCreatedDate, false); });
    connect(btnReleaseDateInsert, &QPushButton::clicked, this, [this] { InsertOrRemoveDate(fiReleaseDate, true); });
    connect(btnReleaseDateRemove, &QPushButton::clicked, this, [this] { InsertOrRemoveDate(fiReleaseDate, false); });
    connect(cbtnFromTakenDate, &QCheckBox::clicked, this, [this](bool on) {
        TimageData *image = Current();
        if (!image)
            return;
        // The taken date goes from the pickers into the record first, since the next step works on
        // the record and would otherwise miss an edit not yet applied.
        if (on)
            ApplyTakenDate(*image);
        image->SetCreatedDateFromTakenDate(on);
        LoadOtherDate(*image, fiCreatedDate);
        RefreshDateMarks();
        UpdateControlStates();
    });
    connect(btnGetTimezone, &QPushButton::clicked, this, [this] { RunTimeZoneLookup(false); });
    connect(btnGetTimezoneForAll, &QPushButton::clicked, this, [this] { RunTimeZoneLookup(true); });
    return tab;
}

// ---------------------------------------------------------------------------
// Zone boxes

QString TfrmEditLocation::SelectedZoneId(const QComboBox *box) const
{
    return box->currentIndex() < 0 ? QString() : box->currentData(zrId).toString();
}

double TfrmEditLocation::SelectedOffset(const QComboBox *box) const
{
    // 1000 stands for no offset. It is returned for a hidden box, which is the case without a
    // date, and for a box without selection.
    if (box->isHidden() || box->currentIndex() < 0)
        return 1000;
    const std::vector<TZoneChoice> zones = BoxZones(box);
    return ZoneChoiceOffset(zones[size_t(box->currentIndex())], FSettings.TimeZoneConsiderDst);
}

std::optional<double> TfrmEditLocation::ZoneOffsetToApply(const QComboBox *box, double recordOffset) const
{
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide. An empty result means that the record's offset is to stay as it is.
    return ::ZoneOffsetToApply(!box->isHidden() && box->currentIndex() >= 0, SelectedOffset(box), recordOffset,
                               FPickedZones.count(box) > 0);
}

double TfrmEditLocation::TakenOffsetShown() const
{
    TimageData *image = Current();
    if (!image || coTakenDateTimeZone->isHidden())
        return SelectedOffset(coTakenDateTimeZone);
    // When nothing is to be applied this falls back to the record's own offset, so a zone the box
    // has no entry for is not marked as changed.
    return ZoneOffsetToApply(coTakenDateTimeZone, image->GetTakenDateOffset()).value_or(image->GetTakenDateOffset());
}

// Fills a box with the zones as they apply on the given date and selects one of them again.
// Callers without a wish of their own pass an empty id and the offset 1000, and the former
// selection is among the hints for the choice.
void TfrmEditLocation::RefillZoneBox(QComboBox *box, const QString &zoneId, double offset, double date)
{
    // Has to be read before clear(), which drops the selection.
    const QString before = SelectedZoneId(box);
    // Clearing, filling and selecting would otherwise send index signals for changes the user did
    // not make.
    const QSignalBlocker blocker(box);
    box->clear();
    TTimeZoneList list;
    // Without the zone database the list stays empty, and so does the box.
    if (GCoordinateInfoItems)
        FillTimeZoneList(GCoordinateInfoItems->GetTimeZoneDatabase(), list, FSettings.TimeZoneConsiderDst, date);
    const std::vector<TZoneChoice> zones = ZoneChoices(list);
    for (size_t i = 0; i < zones.size(); ++i) {
        // The caption comes from list and the data from zones, so both must have the same entries
        // in the same order.
        box->addItem(list[i].Caption);
        const int row = box->count() - 1;
        box->setItemData(row, zones[i].Id, zrId);
        box->setItemData(row, zones[i].CountryCode, zrCountry);
        box->setItemData(row, zones[i].UtcOffset, zrUtc);
        box->setItemData(row, zones[i].DstOffset, zrDst);
    }
    box->setCurrentIndex(RefilledZoneSelection(zones, before, zoneId, offset, coCountryCode->currentText(),
                                               FTimeZoneId, FSettings.TimeZoneConsiderDst,
                                               FSettings.DefaultTimeZoneID));
}

// ---------------------------------------------------------------------------
// Taken date, shift and target

double TfrmEditLocation::TakenDateValue() const
{
    // isHidden() tells whether the picker itself was hidden. isVisible() would also be false while
    // another tab is in front, and the date would then read as missing.
    if (edTakenDateDate->isHidden())
        return 0;
    return FromDay(edTakenDateDate->date()) + FromTime(edTakenDateTime->time());
}

void TfrmEditLocation::SetTakenDateValue(double value)
{
    const bool shown = !edTakenDateDate->isHidden();
    // True only when the widgets do not match the value: a value of 0 while they are shown, or a
    // date while they are hidden.
    if ((value == 0) == shown) {
        for (QWidget *widget : {static_cast<QWidget *>(rbtnTakenDateSetFixedDate), static_cast<QWidget *>(edTakenDateDate),
                                static_cast<QWidget *>(edTakenDateTime), static_cast<QWidget *>(coTakenDateTimeZone),
                                static_cast<QWidget *>(rbtnTakenDateSetDateOffset),
                                static_cast<QWidget *>(grpTakenDateDateOffset),
                                static_cast<QWidget *>(btnTakenDateRemoveDate), static_cast<QWidget *>(grpTimezone)})
            widget->setVisible(value != 0);
        btnTakenDateInsertDate->setVisible(value == 0);
    }
    TimageData *image = Current();
    if (image && image->IsCreatedDateFollowingTakenDate()) {
        // A following created date gets the plain taken date here; ShowTarget replaces it by the
        // target, shift included, when it runs outside loading.
        image->SetItemValue(fiCreatedDate, TVariant::FromDateTime(value));
        LoadOtherDate(*image, fiCreatedDate);
    }
    // The former state is kept and restored instead of being set to false, because LoadTakenDate
    // calls this with the flag already set and still needs it afterwards.
    const bool updating = FTakenDateUpdating;
    FTakenDateUpdating = true;
    // Without a date the pickers keep their old contents. That does no harm to the result, as
    // TakenDateValue goes by the hidden state.
    if (value != 0) {
        edTakenDateDate->setDate(DayOf(value));
        edTakenDateTime->setTime(TimeOfDay(value + OneMillisecond));
    }
    FTakenDateUpdating = updating;
    UpdateControlStates();
}

// Puts the shift together from sign, days and time of day. The time picker ends at 23:59:59, so
// longer shifts need the day count.
double TfrmEditLocation::ShiftValue() const
{
    TShiftParts parts;
    parts.Positive = coTakenDateOffsetOperator->currentIndex() == 1;
    parts.Days = udTakenDateOffsetDays->value();
    const QTime time = edTakenDateOffsetTime->time();
    parts.Hours = time.hour();
    parts.Minutes = time.minute();
    parts.Seconds = time.second();
    return JoinShift(parts);
}

void TfrmEditLocation::SetShiftValue(double shift)
{
    const bool updating = FTakenDateUpdating;
    FTakenDateUpdating = true;
    const TShiftParts parts = SplitShift(shift);
    coTakenDateOffsetOperator->setCurrentIndex(parts.Positive ? 1 : 0);
    udTakenDateOffsetDays->setValue(parts.Days);
    edTakenDateOffsetTime->setTime(QTime(parts.Hours, parts.Minutes, parts.Seconds));
    FTakenDateUpdating = updating;
    // Called after the flag is restored, so that a call from a user action also refills the zone
    // box. Reading the shift back from the controls makes the target agree with the whole seconds
    // they show.
    ShowTarget(TakenDateValue() + ShiftValue());
}

double TfrmEditLocation::TargetValue() const
{
    return FromDay(edTakenDateOffsetTargetDate->date()) + FromTime(edTakenDateOffsetTargetTime->time());
}

// Displays the target date and updates what depends on it: the zone entries, a following created
// date and the marks. It writes to the record only in the case of the following date.
void TfrmEditLocation::ShowTarget(double value)
{
    const bool updating = FTakenDateUpdating;
    FTakenDateUpdating = true;
    edTakenDateOffsetTargetDate->setDate(DayOf(value));
    edTakenDateOffsetTargetTime->setTime(TimeOfDay(value + OneMillisecond));
    FTakenDateUpdating = updating;
    // Skipped when called from code that has set the flag. LoadTakenDate has already filled the
    // box with the image's own zone id and offset, and a refill without those hints could select
    // another entry.
    if (!updating)
        RefillZoneBox(coTakenDateTimeZone, QString(), 1000, value);
    TimageData *image = Current();
    // While an image is being loaded its created date must stay as it was read, hence the FLoading
    // check.
    if (image && image->IsCreatedDateFollowingTakenDate() && !FLoading) {
        image->SetItemValue(fiCreatedDate, TVariant::FromDateTime(value));
        LoadOtherDate(*image, fiCreatedDate);
    }
    RefreshDateMarks();
}

// Shows the record's taken date, shift and zone. The flag stays set throughout, so the nested
// setters neither start the change handlers nor refill the zone box a second time.
void TfrmEditLocation::LoadTakenDate(TimageData &image)
{
    const bool updating = FTakenDateUpdating;
    FTakenDateUpdating = true;
    const TVariant taken = image.GetItemValue(fiTakenDate);
    const double value = taken.IsNumeric() ? taken.AsDouble() : 0;
    // A pick made for the image shown before must not count as one for this image.
    FPickedZones.erase(coTakenDateTimeZone);
    // The entries are built for the date with its pending shift, because the target date decides
    // which offset applies.
    RefillZoneBox(coTakenDateTimeZone, image.TimeZoneId, image.GetTakenDateOffset(),
                  value + image.GetTakenDateShift());
    SetTakenDateValue(value);
    SetShiftValue(image.GetTakenDateShift());
    ShowTarget(value + image.GetTakenDateShift());
    // 1e-6 days is about 0.09 seconds, less than the one-second step of the controls, so only a
    // real shift selects the second button.
    if (std::abs(ShiftValue()) > 1e-6)
        rbtnTakenDateSetDateOffset->setChecked(true);
    else
        rbtnTakenDateSetFixedDate->setChecked(true);
    FTakenDateUpdating = updating;
}

// Shows the created or the release date with its zone. Without a date only the insert button
// remains, and the hidden pickers and zone box keep their old contents, which ApplyOtherDate
// ignores.
void TfrmEditLocation::LoadOtherDate(TimageData &image, int fieldId)
{
    const bool created = fieldId == fiCreatedDate;
    QDateEdit *date = created ? edCreatedDateDate : edReleaseDateDate;
    QTimeEdit *time = created ? edCreatedDateTime : edReleaseDateTime;
    QComboBox *zone = created ? coCreatedDateTimeZone : coReleaseDateTimeZone;
    QPushButton *insert = created ? btnCreatedDateInsert : btnReleaseDateInsert;
    QPushButton *remove = created ? btnCreatedDateRemove : btnReleaseDateRemove;
    const TVariant stored = image.GetItemValue(fieldId);
    const double value = stored.IsNumeric() ? stored.AsDouble() : 0;
    const bool loading = FFieldLoading;
    // Keeps the dateTimeChanged handlers from writing a half-loaded date, new day with old time,
    // back into the record.
    FFieldLoading = true;
    const bool has = value > 1e-6;
    insert->setVisible(!has);
    remove->setVisible(has);
    date->setVisible(has);
    time->setVisible(has);
    zone->setVisible(has);
    FPickedZones.erase(zone);
    if (has) {
        date->setDate(DayOf(value));
        time->setTime(TimeOfDay(value + OneMillisecond));
        RefillZoneBox(zone, QString(), created ? image.GetCreatedDateOffset() : image.GetReleaseDateOffset(), value);
    }
    FFieldLoading = loading;
}

// The pickers hold whole seconds and the zone box only the offsets of its
// entries: what they still show as loading wrote it keeps the record's value
// to the millisecond, and an offset no entry has stays as it was read.
void TfrmEditLocation::ApplyTakenDate(TimageData &image)
{
    const TVariant stored = image.GetItemValue(fiTakenDate);
    const double value = TakenDateValue();
    // A record value of 10:00:00.500 is shown as 10:00:00 and stays untouched. Once the user sets
    // 10:00:01, that whole second is written.
    if (!ShowsDateTime(value, stored.IsNumeric() ? stored.AsDouble() : 0))
        image.SetItemValue(fiTakenDate, TVariant::FromDateTime(value));
    // The zone box is hidden together with the date, so SelectedOffset gives 1000 here and the
    // record loses its offset along with the date.
    if (coTakenDateTimeZone->isHidden()) {
        image.SetTakenDateOffset(SelectedOffset(coTakenDateTimeZone));
    } else {
        const double recordOffset = image.GetTakenDateOffset();
        const std::optional<double> offset = ZoneOffsetToApply(coTakenDateTimeZone, recordOffset);
        if (offset)
            image.SetTakenDateOffset(*offset);
        // The id names the zone of the offset the record now holds.
        if (offset || (coTakenDateTimeZone->currentIndex() >= 0 &&
                       IsSameZoneOffset(SelectedOffset(coTakenDateTimeZone), recordOffset)))
            image.TimeZoneId = SelectedZoneId(coTakenDateTimeZone);
    }
    const double shift = ShiftValue();
    // The record's shift is split and joined before the comparison, as it was for display. A
    // difference therefore comes from the user and not from rounding to the controls' parts.
    if (std::abs(shift - JoinShift(SplitShift(image.GetTakenDateShift()))) >= OneMillisecond / 2)
        image.SetTakenDateShift(shift);
}

void TfrmEditLocation::ApplyOtherDate(TimageData &image, int fieldId)
{
    const bool created = fieldId == fiCreatedDate;
    QDateEdit *date = created ? edCreatedDateDate : edReleaseDateDate;
    QTimeEdit *time = created ? edCreatedDateTime : edReleaseDateTime;
    QComboBox *zone = created ? coCreatedDateTimeZone : coReleaseDateTimeZone;
    double value = 0;
    // Both pickers are hidden when there is no date, which leaves 0.
    if (!date->isHidden())
        value += FromDay(date->date());
    if (!time->isHidden())
        value += FromTime(time->time());
    const TVariant stored = image.GetItemValue(fieldId);
    const double recordValue = stored.IsNumeric() ? stored.AsDouble() : 0;
    // Values up to 1e-6 count as no date, the same limit as in LoadOtherDate, so an empty field is
    // not written again.
    if (!ShowsDateTime(value, recordValue > 1e-6 ? recordValue : 0))
        image.SetItemValue(fieldId, TVariant::FromDateTime(value));
    // A hidden box belongs to a missing date and still holds the entries of an earlier one, so its
    // selection must not reach the record.
    if (!zone->isHidden()) {
        const std::optional<double> offset =
            ZoneOffsetToApply(zone, created ? image.GetCreatedDateOffset() : image.GetReleaseDateOffset());
        if (offset && created)
            image.SetCreatedDateOffset(*offset);
        else if (offset)
            image.SetReleaseDateOffset(*offset);
    }
}

// Changes the record first and then reloads the widgets from it, which switches between the
// pickers and the insert button.
void TfrmEditLocation::InsertOrRemoveDate(int fieldId, bool insert)
{
    TimageData *image = Current();
    if (!image)
        return;
    double value = 0;
    if (insert) {
        const std::vector<double> &dates = fieldId == fiCreatedDate ? FCreatedDates : FReleaseDates;
        // As for the taken date, the value held for this image is preferred, and the current time
        // is used when it has none. Removing keeps 0.
        value = dates[size_t(FCurrent)] > 0 ? dates[size_t(FCurrent)] : Now();
    }
    image->SetItemValue(fieldId, TVariant::FromDateTime(value));
    LoadOtherDate(*image, fieldId);
    RefreshDateMarks();
    RefreshFileList();
}

// Despite its display purpose this also writes: the created and release dates go into the record
// first, because their marks come from GetItemChanged. The taken date is not written here, so its
// marks are worked out from the controls.
void TfrmEditLocation::RefreshDateMarks()
{
    TimageData *image = Current();
    // During loading the pickers may still show the previous image, and applying them would put
    // its dates into the new record.
    if (FLoading || !image || !cbtnFromTakenDate)
        return;
    // A following created date is maintained in the record by ShowTarget and SetTakenDateValue, so
    // its pickers are not a source then.
    if (!cbtnFromTakenDate->isChecked())
        ApplyOtherDate(*image, fiCreatedDate);
    ApplyOtherDate(*image, fiReleaseDate);
    for (int fieldId : {int(fiCreatedDate), int(fiReleaseDate)}) {
        const bool changed = image->GetItemChanged(fieldId);
        const bool created = fieldId == fiCreatedDate;
        SetFontBold(created ? static_cast<QWidget *>(edCreatedDateDate) : edReleaseDateDate, changed);
        SetFontBold(created ? static_cast<QWidget *>(edCreatedDateTime) : edReleaseDateTime, changed);
        SetFontBold(created ? coCreatedDateTimeZone : coReleaseDateTimeZone, changed);
    }
    const TVariant original = image->GetItemOriginalValue(fiTakenDate);
    const double read = original.IsNumeric() ? original.AsDouble() : 0;
    // Compares the pickers directly with the value as it was read, since the taken date in the
    // record may not have the edit yet.
    const bool valueChanged = std::abs(read - TakenDateValue()) > OneSecond / 2;
    SetFontBold(edTakenDateDate, valueChanged);
    SetFontBold(edTakenDateTime, valueChanged);
    // Uses the offset that would be applied, not the bare selection, so an untouched zone box does
    // not turn bold just because no entry matches the record.
    SetFontBold(coTakenDateTimeZone, !IsSameZoneOffset(image->GetOriginalTakenDateOffset(), TakenOffsetShown()));
    // A shift leaves the taken date itself unchanged, so it marks only the shift and target
    // controls.
    const bool shifted = std::abs(ShiftValue()) > 1e-6;
    for (QWidget *widget : {static_cast<QWidget *>(edTakenDateOffsetTargetDate),
                            static_cast<QWidget *>(edTakenDateOffsetTargetTime),
                            static_cast<QWidget *>(udTakenDateOffsetDays), static_cast<QWidget *>(edTakenDateOffsetTime)})
        SetFontBold(widget, shifted);
    // Comes last, after both dates have been written and all controls marked.
    RefreshTabMark(pc->widget(pgDate));
}
