// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmTimeZoneSelection.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

// Lets the user settle which time zone applies to dates that carry none, and turns that choice
// into offsets. Both constructors first set FDates and then call Create, which builds the
// controls, selects the remembered choice and ends in UpdateStates. OK is enabled only while the
// choice yields an offset for the dates that count. Accept writes the choice to the settings and
// closes with 1, while 8 and 2 close without saving. GetOffset and GetZoneId read the controls, so
// they are to be called while the dialog object still exists; settings and zone data are held by
// reference and must outlive it.
QString LocalZoneSummary(const std::vector<double> &dates, bool withDaylightSaving)
{
    QStringList names, offsets;
    for (double date : dates) {
        // A date this close to 0 counts as not set. UpdateStates uses the same limit, and the two
        // must agree.
        if (std::abs(date) <= 1e-12)
            continue;
        // The offset is worked out per date, because daylight saving can change it: a January and
        // a July date may yield two names and two offsets.
        const QString offset =
            QString::fromLatin1(FormatUtcOffset(false, GetLocalTimeZoneOffset(withDaylightSaving, date)));
        // The daylight name is asked for only if the settings consider daylight saving and the
        // date falls into it, so name and offset fit together.
        const QString name = GetLocalTimeZoneName(withDaylightSaving && IsLocalDaylightTime(date), date);
        if (!names.contains(name))
            names << name;
        if (!offsets.contains(offset))
            offsets << offset;
    }
    QString summary = names.join(QStringLiteral(", "));
    // If no date counted, the result is an empty string without parentheses.
    if (!offsets.isEmpty())
        summary += QStringLiteral(" (") + offsets.join(QStringLiteral(", ")) + QStringLiteral(")");
    return summary;
}

TfrmTimeZoneSelection::TfrmTimeZoneSelection(QWidget *owner, const std::vector<TimageData *> &images,
                                             TSettings &settings, const TOlsonTZData &zones)
    : QDialog(owner), FSettings(settings), FZones(zones)
{
    // Three entries per image, so two images give six dates. Unset ones are not filtered here but
    // skipped where the dates are used.
    for (TimageData *image : images)
        for (int field : {fiTakenDate, fiCreatedDate, fiReleaseDate})
            FDates.push_back(ImageDataVariantNumber(image->GetItemValue(field)));
    const QString second = GetText("Due to the specification for date time values, a time zone is mandatory. "
                                   "Please select the time zone to use below.");
    // Only a single image is named; any other count gets the general sentence.
    const QString info =
        images.size() == 1
            ? platform::DelphiFormat(GetText("The image \"%s\" contains date time values without a time zone."),
                                     {QFileInfo(images[0]->GetFileName()).fileName()})
            : GetText("Some of your images contain date time values without a time zone.");
    Create(info + QStringLiteral("\r\n\r\n") + second, true);
}

// FDates gets its single date in the initializer list, before Create needs it for the system
// zone's caption.
TfrmTimeZoneSelection::TfrmTimeZoneSelection(QWidget *owner, double date, TSettings &settings,
                                             const TOlsonTZData &zones)
    : QDialog(owner), FSettings(settings), FZones(zones), FDates{date}
{
    Create(QString(), false);
}

// Shared by both constructors; FDates must be filled already. Outside list mode the information
// text and "Edit Images" are hidden.
void TfrmTimeZoneSelection::Create(const QString &info, bool listMode)
{
    setObjectName(QStringLiteral("frmTimeZoneSelection"));
    setWindowTitle(GetText("Select Missing Time Zone"));
    const bool dst = FSettings.TimeZoneConsiderDst;
    lblInfo = new QLabel(info, this);
    lblInfo->setTextFormat(Qt::PlainText); // it names the image
    lblInfo->setWordWrap(true);
    lblInfo->setVisible(listMode);
    rbtnUseSystem = new QRadioButton(
        QStringLiteral("%1 (%2)").arg(GetText("Use System Setting"), LocalZoneSummary(FDates, dst)), this);
    rbtnUseZoneID = new QRadioButton(GetText("Use Following Time Zone") + GetText(":"), this);
    coTimezones = new QComboBox(this);
    coTimezones->setObjectName(QStringLiteral("coTimezones"));
    btnOk = new QPushButton(GetText("Ok"), this);
    btnOk->setDefault(true);
    btnEditImages = new QPushButton(GetText("Edit Images") + QStringLiteral("..."), this);
    btnEditImages->setVisible(listMode);
    btnCancel = new QPushButton(GetText("Cancel"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    if (listMode)
        layout->addSpacing(12);
    layout->addWidget(rbtnUseSystem);
    layout->addWidget(rbtnUseZoneID);
    layout->addWidget(coTimezones);
    layout->addSpacing(17);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnEditImages);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // The list is built for the present moment, whereas the offsets are later worked out for the
    // dates themselves.
    FillTimeZoneList(FZones, FList, dst, platform::Now());
    // The first entry is the fallback when the remembered zone is not in the list; -1 means that
    // there is nothing to select.
    int selected = FList.empty() ? -1 : 0;
    for (size_t i = 0; i < FList.size(); ++i) {
        // Entries are added in the order of FList, since GetZoneId uses the combo box index as an
        // index into FList. Sorting or filtering only one of them would return wrong zones.
        coTimezones->addItem(FList[i].Caption);
        if (FList[i].Item && FList[i].Item->Id.compare(FSettings.TimeZoneSelectionID, Qt::CaseInsensitive) == 0)
            selected = int(i);
    }
    coTimezones->setCurrentIndex(selected);
    (FSettings.TimeZoneSelectionUseSystem ? rbtnUseSystem : rbtnUseZoneID)->setChecked(true);

    // One radio button is enough: the two exclude each other, so switching either way toggles this
    // one.
    connect(rbtnUseSystem, &QRadioButton::toggled, this, &TfrmTimeZoneSelection::UpdateStates);
    connect(coTimezones, qOverload<int>(&QComboBox::currentIndexChanged), this, &TfrmTimeZoneSelection::UpdateStates);
    connect(btnOk, &QPushButton::clicked, this, &TfrmTimeZoneSelection::Accept);
    connect(btnEditImages, &QPushButton::clicked, this, [this] { done(8); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    // The initial selection was made before the connections, so no signal has set the states yet.
    UpdateStates();
}

// Returns an empty id when nothing is selected or the entry has no zone item. It does not look at
// the radio buttons.
QString TfrmTimeZoneSelection::GetZoneId() const
{
    const int index = coTimezones->currentIndex();
    if (index < 0 || size_t(index) >= FList.size() || !FList[size_t(index)].Item)
        return {};
    return FList[size_t(index)].Item->Id;
}

// The system setting always gives an offset. Otherwise the selected zone is asked, and an empty id
// fails without touching the output.
bool TfrmTimeZoneSelection::GetOffset(double date, double &offset) const
{
    const bool dst = FSettings.TimeZoneConsiderDst;
    if (rbtnUseSystem->isChecked()) {
        offset = GetLocalTimeZoneOffset(dst, date);
        return true;
    }
    const QString id = GetZoneId();
    return !id.isEmpty() && GetTimeZoneOffset(FZones, id, dst, offset, date);
}

void TfrmTimeZoneSelection::UpdateStates()
{
    coTimezones->setEnabled(rbtnUseZoneID->isChecked());
    // A zone that cannot give an offset for one of the dates to fill would
    // leave the caller without one: OK waits for another choice.
    bool ok = rbtnUseSystem->isChecked();
    // If no date counts, having a zone selected is enough for OK.
    if (!ok && !GetZoneId().isEmpty()) {
        ok = true;
        double offset = 0;
        for (double date : FDates)
            if (std::abs(date) > 1e-12 && !GetOffset(date, offset))
                ok = false;
    }
    btnOk->setEnabled(ok);
}

void TfrmTimeZoneSelection::Accept()
{
    // Keeps a choice without a usable offset from being saved, even if this is reached other than
    // by a click.
    if (!btnOk->isEnabled())
        return;
    FSettings.TimeZoneSelectionUseSystem = rbtnUseSystem->isChecked();
    // The zone is saved even if the system setting was chosen, so it is selected again next time.
    FSettings.TimeZoneSelectionID = GetZoneId();
    done(1);
}

// Offset and zone id are written only on success; on false the caller's values are unchanged.
bool SelectTimeZoneForDate(QWidget *owner, double &offset, QString &zoneId, double date, TSettings &settings,
                           const TOlsonTZData &zones, const std::function<int(QDialog &)> &run)
{
    TfrmTimeZoneSelection dialog(owner, date, settings, zones);
    // The value 1 is what Accept passes to done, so any other result counts as cancelled.
    if ((run ? run(dialog) : dialog.exec()) != 1)
        return false;
    double found = 0;
    if (!dialog.GetOffset(date, found))
        return false;
    offset = found;
    // This is the combo box's zone even when the offset came from the system setting.
    zoneId = dialog.GetZoneId();
    return true;
}
