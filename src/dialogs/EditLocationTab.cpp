// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's location tab: coordinates in two mirrored forms, direction,
// destination, altitude, the location texts and favourites, and the three web
// look-up runs (location texts, altitude, time zone of the taken date).
#include "dialogs/ufrmEditLocation.h"

#include "dialogs/EditLocationRules.h"
#include "dialogs/FieldControls.h"
#include "dialogs/QtLocationDialogs.h"
#include "dialogs/ufrmEditDataItemHistory.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/Countries.h"
#include "geodata/GeoNames.h"
#include "geodata/LocationFavorites.h"
#include "geodata/RetrieveLocationInfo.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// The parent owns the edit, so Qt deletes both together. The object name makes the edit findable
// by name, for example with findChild.
QLineEdit *NamedEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *NamedLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The error box of a failed altitude or time-zone run: the service's address
// without its trailing "/", then the text.
QString WebErrorText(quint16 textId)
{
    const QString base = QString::fromUtf8(RemoveTrailingSlash(GetGeoNamesSettings()->GetServerUrl()));
    return base + QStringLiteral("\r\n\r\n") + GetUiText(textId);
}

} // namespace

// Creates the widgets, fills the lists and connects the handlers last, so that filling cannot set
// off a handler. The tab is returned without a parent, so the caller has to take it over. The
// boxes are kept in member pointers that the other methods of the form read, so those methods need
// this one to have run first.
QWidget *TfrmEditLocation::BuildLocationTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabLocation"));
    auto *layout = new QVBoxLayout(tab);

    auto *favorites = new QHBoxLayout;
    favorites->addWidget(NamedLabel(tab, "lblFavorites", WithUiColon(GetUiText(98))));
    coFavorites = new QComboBox(tab);
    coFavorites->setObjectName(QStringLiteral("coFavorites"));
    favorites->addWidget(coFavorites, 1);
    btnFavoritesEdit = new QPushButton(GetUiText(54), tab);
    btnFavoritesEdit->setObjectName(QStringLiteral("btnFavoritesEdit"));
    favorites->addWidget(btnFavoritesEdit);
    layout->addLayout(favorites);

    grpGeoData = new QGroupBox(GetUiText(230), tab);
    grpGeoData->setObjectName(QStringLiteral("grpGeoData"));
    grpGeoData->setProperty("fieldId", int(fiCoordinates));
    auto *grid = new QGridLayout(grpGeoData);
    grid->addWidget(NamedLabel(grpGeoData, "lblDecimal", GetUiText(166)), 0, 1);
    grid->addWidget(NamedLabel(grpGeoData, "lblSexagesimal", GetUiText(167)), 0, 2);
    // Builds one line of the grid: caption, decimal edit, sexagesimal edit. The edits are passed
    // as references to member pointers, because the lambda itself assigns the members.
    const auto row = [this, grid](int r, const char *labelName, const QString &caption, QLineEdit *&decimal,
                                  const char *decimalName, QLineEdit *&sexagesimal, const char *sexagesimalName) {
        grid->addWidget(NamedLabel(grpGeoData, labelName, WithUiColon(caption)), r, 0);
        decimal = NamedEdit(grpGeoData, decimalName);
        sexagesimal = NamedEdit(grpGeoData, sexagesimalName);
        grid->addWidget(decimal, r, 1);
        grid->addWidget(sexagesimal, r, 2);
    };
    row(1, "lblLatitude", GetUiText(150), edLatitudeDecimal, "edLatitudeDecimal", edLatitudeSexagesimal,
        "edLatitudeSexagesimal");
    row(2, "lblLongitude", GetUiText(151), edLongitudeDecimal, "edLongitudeDecimal", edLongitudeSexagesimal,
        "edLongitudeSexagesimal");
    grid->addWidget(NamedLabel(grpGeoData, "lblDirection", WithUiColon(GetUiText2(388) + QStringLiteral(" [°]"))), 3, 0);
    edDirection = NamedEdit(grpGeoData, "edDirection");
    grid->addWidget(edDirection, 3, 1);
    coDirectionRef = new QComboBox(grpGeoData);
    coDirectionRef->setObjectName(QStringLiteral("coDirectionRef"));
    coDirectionRef->addItems({GetUiText2(389), GetUiText2(390)});
    // A combo box selects its first entry as soon as one is added. Going back to -1 leaves the
    // reference unset, which DirectionRef reports as drNone.
    coDirectionRef->setCurrentIndex(-1);
    grid->addWidget(coDirectionRef, 3, 2);
    row(4, "lblDestLatitude", GetUiText2(454), edDestLatitudeDecimal, "edDestLatitudeDecimal",
        edDestLatitudeSexagesimal, "edDestLatitudeSexagesimal");
    row(5, "lblDestLongitude", GetUiText2(455), edDestLongitudeDecimal, "edDestLongitudeDecimal",
        edDestLongitudeSexagesimal, "edDestLongitudeSexagesimal");
    // The unit in the caption is fixed when the tab is built, whereas reading and formatting the
    // altitude look at FSettings.Imperial on each call. The setting must therefore stay the same
    // for as long as this tab exists.
    grid->addWidget(NamedLabel(grpGeoData, "lblAltitude",
                               WithUiColon(GetUiText(111) + (FSettings.Imperial ? QStringLiteral(" [ft]")
                                                                          : QStringLiteral(" [m]")))),
                    6, 0);
    edAltitude = NamedEdit(grpGeoData, "edAltitude");
    grid->addWidget(edAltitude, 6, 1);
    // Makes a pair of buttons, one for the current image and one for the whole selection, plus
    // their progress bar. Like the row lambda it assigns the members through references.
    const auto lookupRow = [this, grid](int r, QPushButton *&one, const char *oneName, QPushButton *&all,
                                        const char *allName, QProgressBar *&bar, const char *barName) {
        auto *box = new QHBoxLayout;
        one = new QPushButton(GetUiText(232), grpGeoData);
        one->setObjectName(QLatin1String(oneName));
        all = new QPushButton(GetUiText(233), grpGeoData);
        all->setObjectName(QLatin1String(allName));
        bar = new QProgressBar(grpGeoData);
        bar->setObjectName(QLatin1String(barName));
        // Hidden until BeginRun swaps the two buttons for the bar; EndRun swaps them back.
        bar->hide();
        box->addWidget(one);
        box->addWidget(all);
        box->addWidget(bar, 1);
        if (grid)
            grid->addLayout(box, r, 2);
    };
    lookupRow(6, btnGetAltitude, "btnGetAltitude", btnGetAltitudeForAll, "btnGetAltitudeForAll", pbGetAltitude,
              "pbGetAltitude");
    // QProgressBar replaces %p with the percentage reached; the last % is printed as it stands.
    pbGetAltitude->setFormat(GetUiText(314) + QStringLiteral("... %p%"));
    const QString examples = GetUiText(162);
    edLatitudeDecimal->setToolTip(examples + QStringLiteral(": \n40.714490\n52.523480"));
    edLatitudeSexagesimal->setToolTip(examples + QStringLiteral(": \nN52°33'7.76\"\n52 33 7.76 N"));
    edLongitudeDecimal->setToolTip(examples + QStringLiteral(": \n-74.007130\n13.411494"));
    edLongitudeSexagesimal->setToolTip(examples + QStringLiteral(": \nE13°24'40.92\"\n13 24 40.92E"));
    layout->addWidget(grpGeoData);

    grpLocationInfo = new QGroupBox(GetUiText(231), tab);
    grpLocationInfo->setObjectName(QStringLiteral("grpLocationInfo"));
    grpLocationInfo->setProperty("fieldId", int(fiCountry));
    auto *form = new QGridLayout(grpLocationInfo);
    coCountryCode = new QComboBox(grpLocationInfo);
    coCountryCode->setObjectName(QStringLiteral("coCountryCode"));
    coCountryCode->setProperty("fieldId", int(fiCountryCode));
    coCountryCode->installEventFilter(this);
    edCountry = FieldCombo(fiCountry, "edCountry");
    edState = FieldCombo(fiState, "edState");
    edCity = FieldCombo(fiCity, "edCity");
    edSublocation = FieldCombo(fiSublocation, "edSublocation");
    int r = 0;
    // The order of this list is the order of the rows. After the loop r is 5, the first free row,
    // and the look-up buttons go there.
    for (auto [box, name] : {std::pair{coCountryCode, "lblCountryCode"}, std::pair{edCountry, "lblCountry"},
                             std::pair{edState, "lblState"}, std::pair{edCity, "lblCity"},
                             std::pair{edSublocation, "lblSublocation"}}) {
        QLabel *label = NamedLabel(grpLocationInfo, name, WithUiColon(GetFieldCaption(FieldIdOf(box))));
        label->setProperty("fieldId", FieldIdOf(box));
        // The boxes made by FieldCombo are moved into the group here. The country code box already
        // has this parent, so the call changes nothing for it.
        box->setParent(grpLocationInfo);
        form->addWidget(label, r, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(box, 1);
        // The country code is picked from a fixed list, so it gets no field button beside it.
        if (box != coCountryCode)
            line->addWidget(FieldButton(box));
        form->addLayout(line, r, 1);
        ++r;
    }
    // The blank first entry lets the user choose no country code at all.
    coCountryCode->addItem(QString());
    for (int i = 0; i < FCountries->GetCount(); ++i) {
        const TCountry *country = FCountries->GetItem(i);
        coCountryCode->addItem(QString::fromLatin1(country->Code3));
        edCountry->addItem(country->Name);
    }
    // Names are sorted, but the codes keep the order of FCountries, so equal row numbers in the
    // two boxes do not mean the same country. The handlers therefore go from one box to the other
    // through FCountries and by text, not by row.
    edCountry->model()->sort(0);
    edCountry->setCurrentIndex(-1);
    auto *lookups = new QHBoxLayout;
    lookupRow(0, btnGetLocationInfo, "btnGetLocationInfo", btnGetLocationInfoForAll, "btnGetLocationInfoForAll",
              pbGetLocationInfos, "pbGetLocationInfos");
    lookups->addStretch();
    lookups->addWidget(btnGetLocationInfo);
    lookups->addWidget(btnGetLocationInfoForAll);
    lookups->addWidget(pbGetLocationInfos, 1);
    pbGetLocationInfos->setFormat(GetUiText(191) + QStringLiteral("... %p%"));
    // The buttons and the bar left lookupRow as children of grpGeoData. Adding this layout to the
    // grid of grpLocationInfo gives them that group as their new parent.
    form->addLayout(lookups, r, 0, 1, 2);
    layout->addWidget(grpLocationInfo);
    layout->addStretch();

    FillFavorites();
    // textEdited reports typing by the user but not setText, so showing another image does not
    // start the conversion. editingFinished comes on Enter or on losing the focus and does the
    // tidying up. The edit is captured by value because the loop variable is gone when the signal
    // arrives.
    for (QLineEdit *edit : {edLatitudeDecimal, edLatitudeSexagesimal, edLongitudeDecimal, edLongitudeSexagesimal,
                            edDestLatitudeDecimal, edDestLatitudeSexagesimal, edDestLongitudeDecimal,
                            edDestLongitudeSexagesimal}) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { OnCoordinateChanged(edit); });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { OnCoordinateExit(edit); });
    }
    connect(edDirection, &QLineEdit::editingFinished, this, &TfrmEditLocation::edDirectionExit);
    connect(edDirection, &QLineEdit::textEdited, this, &TfrmEditLocation::RefreshCoordinateMarks);
    // activated is sent for a choice made by the user and not for setCurrentIndex, so the code can
    // set these boxes without starting their handlers.
    connect(coDirectionRef, &QComboBox::activated, this, &TfrmEditLocation::RefreshCoordinateMarks);
    connect(edAltitude, &QLineEdit::editingFinished, this, &TfrmEditLocation::RefreshCoordinateMarks);
    connect(coCountryCode, &QComboBox::activated, this, &TfrmEditLocation::coCountryCodeSelect);
    connect(coFavorites, &QComboBox::activated, this, &TfrmEditLocation::coFavoritesClick);
    connect(btnFavoritesEdit, &QPushButton::clicked, this, &TfrmEditLocation::btnFavoritesEditClick);
    connect(btnGetLocationInfo, &QPushButton::clicked, this, [this] { RunLocationLookup(false); });
    connect(btnGetLocationInfoForAll, &QPushButton::clicked, this, [this] { RunLocationLookup(true); });
    connect(btnGetAltitude, &QPushButton::clicked, this, [this] { RunAltitudeLookup(false); });
    connect(btnGetAltitudeForAll, &QPushButton::clicked, this, [this] { RunAltitudeLookup(true); });
    return tab;
}

// ---------------------------------------------------------------------------
// Values of the edits

double TfrmEditLocation::Value(const QLineEdit *edit, double none) const
{
    return ReadEditNumber(edit->text(), none);
}

double TfrmEditLocation::AltitudeMetres() const
{
    return AltitudeFromEdit(edAltitude->text(), FSettings.Imperial);
}

// Depends on the order in which BuildLocationTab adds the two entries: 0 is geographic, 1 is
// magnetic, and -1 means nothing chosen. ShowPositionPart and edDirectionExit hold the reverse
// mapping and have to be changed along with this one.
int TfrmEditLocation::DirectionRef() const
{
    switch (coDirectionRef->currentIndex()) {
    case 0: return drGeographic;
    case 1: return drMagnetic;
    default: return drNone;
    }
}

// Both texts come from the same number, so the two forms agree. The callers raise
// FCoordinateUpdating around the call.
void TfrmEditLocation::ShowCoordinate(QLineEdit *decimal, QLineEdit *sexagesimal, double value, bool latitude)
{
    decimal->setText(FormatDecimalCoordinate(value));
    sexagesimal->setText(
        FormatSexagesimalCoordinate(value, latitude, FSettings.LanguageCode, FSettings.DisplaySexagesimalSeconds));
}

// Fills the edits from the image, or empties them where the image has no value, so that nothing of
// the previously shown image remains. FCoordinateUpdating stays raised throughout, which makes the
// coordinate handlers return at once if they are reached meanwhile.
void TfrmEditLocation::ShowPositionPart(TimageData &image)
{
    FCoordinateUpdating = true;
    // Point 0 is the position of the image and point 1 the destination, the same numbering the
    // image's coordinate getters use.
    for (int point : {0, 1}) {
        QLineEdit *latitude = point == 0 ? edLatitudeDecimal : edDestLatitudeDecimal;
        QLineEdit *latitude2 = point == 0 ? edLatitudeSexagesimal : edDestLatitudeSexagesimal;
        QLineEdit *longitude = point == 0 ? edLongitudeDecimal : edDestLongitudeDecimal;
        QLineEdit *longitude2 = point == 0 ? edLongitudeSexagesimal : edDestLongitudeSexagesimal;
        if (image.HasCoordinates(point)) {
            ShowCoordinate(latitude, latitude2, image.GetLatitude(point), true);
            ShowCoordinate(longitude, longitude2, image.GetLongitude(point), false);
        } else {
            for (QLineEdit *edit : {latitude, latitude2, longitude, longitude2})
                edit->clear();
        }
    }
    if (image.HasDirection() && IsDirectionSet(image.GetDirection())) {
        edDirection->setText(platform::DelphiFormat(QStringLiteral("%.2f"), {image.GetDirection()}));
        const int ref = image.GetDirectionRef();
        // A reference that is neither geographic nor magnetic is shown as no choice.
        coDirectionRef->setCurrentIndex(ref == drGeographic ? 0 : ref == drMagnetic ? 1 : -1);
    } else {
        edDirection->clear();
        coDirectionRef->setCurrentIndex(-1);
    }
    if (image.HasAltitude())
        edAltitude->setText(FormatAltitudeForEdit(image.GetItemValue(fiAltitude).AsDouble(), FSettings.Imperial));
    else
        edAltitude->clear();
    // Has to follow the filling above, since it reads the position from the decimal edits and not
    // from the image.
    SelectFavoriteOfPosition();
    FCoordinateUpdating = false;
}

// ---------------------------------------------------------------------------
// Typing and leaving

namespace {

// One coordinate with its two edits. Latitude is handed to the formatter together with the value;
// Destination tells OnCoordinateExit whether the direction has to be worked out anew.
struct TCoordinateEdits {
    QLineEdit *Decimal;
    QLineEdit *Sexagesimal;
    bool Latitude;
    bool Destination;
};

std::array<TCoordinateEdits, 4> CoordinateEdits(const TfrmEditLocation &form)
{
    return {{
        {form.edLatitudeDecimal, form.edLatitudeSexagesimal, true, false},
        {form.edLongitudeDecimal, form.edLongitudeSexagesimal, false, false},
        {form.edDestLatitudeDecimal, form.edDestLatitudeSexagesimal, true, true},
        {form.edDestLongitudeDecimal, form.edDestLongitudeSexagesimal, false, true},
    }};
}

} // namespace

// While the user types, only the other form of the same coordinate is rewritten; the edit being
// typed in is left alone, so the cursor does not jump and half-typed text survives. Typing 52.5 as
// a decimal, for example, puts 52 degrees 30 minutes into the sister edit. Tidying the typed text
// itself waits for OnCoordinateExit.
void TfrmEditLocation::OnCoordinateChanged(QLineEdit *edit)
{
    if (FCoordinateUpdating)
        return;
    FCoordinateUpdating = true;
    const std::array<TCoordinateEdits, 4> pairs = CoordinateEdits(*this);
    for (const TCoordinateEdits &pair : pairs) {
        if (edit == pair.Decimal)
            pair.Sexagesimal->setText(SexagesimalSisterText(edit->text(), pair.Latitude, FSettings.LanguageCode,
                                                            FSettings.DisplaySexagesimalSeconds));
        else if (edit == pair.Sexagesimal)
            pair.Decimal->setText(DecimalSisterText(edit->text(), FSettings.LanguageCode));
    }
    FCoordinateUpdating = false;
    // Marks and favourite are worked out from the decimal edits, so they come after the loop,
    // which may just have filled one of these from sexagesimal input.
    RefreshCoordinateMarks();
    UpdateControlStates();
    SelectFavoriteOfPosition();
}

// Brings the edit just left into its standard form with the help of its sister, which
// OnCoordinateChanged kept up to date during typing. Leaving a destination edit also recalculates
// the direction. The location keywords are refreshed here and not while typing, so unfinished
// coordinates do not reach them.
void TfrmEditLocation::OnCoordinateExit(QLineEdit *edit)
{
    if (FCoordinateUpdating)
        return;
    FCoordinateUpdating = true;
    const std::array<TCoordinateEdits, 4> pairs = CoordinateEdits(*this);
    bool destination = false;
    for (const TCoordinateEdits &pair : pairs) {
        if (edit == pair.Decimal) {
            edit->setText(DecimalTextOnExit(edit->text(), pair.Sexagesimal->text()));
        } else if (edit == pair.Sexagesimal) {
            // An empty decimal edit counts as no coordinate, so whatever text is left in the
            // sexagesimal one is dropped. Otherwise the text is written anew from the decimal
            // value, which is the leading form.
            if (pair.Decimal->text().trimmed().isEmpty())
                edit->clear();
            else
                edit->setText(SexagesimalSisterText(pair.Decimal->text(), pair.Latitude, FSettings.LanguageCode,
                                                    FSettings.DisplaySexagesimalSeconds));
        } else {
            continue;
        }
        // Reached only for the pair the edit belongs to, because the other pairs have already gone
        // on with continue.
        destination = pair.Destination;
    }
    if (destination) {
        double direction = 0;
        // The direction from the position to the destination replaces the shown one only if the
        // function returns true; otherwise text and reference stay as they are.
        if (DirectionFromDestination(Value(edLatitudeDecimal, NoCoordinate), Value(edLongitudeDecimal, NoCoordinate),
                                     Value(edDestLatitudeDecimal, NoCoordinate),
                                     Value(edDestLongitudeDecimal, NoCoordinate), direction)) {
            edDirection->setText(platform::DelphiFormat(QStringLiteral("%.2f"), {direction}));
            // Entry 0 is geographic: a direction worked out from two positions refers to true
            // north, not to the magnetic pole.
            coDirectionRef->setCurrentIndex(0);
        }
    }
    FCoordinateUpdating = false;
    RefreshCoordinateMarks();
    UpdateKeywordsFromLocation();
}

// Passes the typed direction, its reference and both points to LeaveDirection and shows the
// reference and the destination that come back. Returns false if the direction is out of range; in
// that case the focus returns to the edit and the other boxes stay untouched.
bool TfrmEditLocation::edDirectionExit()
{
    const TDirectionExit exit =
        LeaveDirection(edDirection->text(), DirectionRef(), Value(edLatitudeDecimal, NoCoordinate),
                       Value(edLongitudeDecimal, NoCoordinate), Value(edDestLatitudeDecimal, NoCoordinate),
                       Value(edDestLongitudeDecimal, NoCoordinate));
    if (exit.OutOfRange) {
        // Kept in the wording users have always seen.
        ShowMessageDialog(this, QStringLiteral("Wert zwischen 0 und 360"), mtCustom, mbOK);
        edDirection->setFocus();
        return false;
    }
    FCoordinateUpdating = true;
    coDirectionRef->setCurrentIndex(exit.DirectionRef == drGeographic ? 0 : exit.DirectionRef == drMagnetic ? 1 : -1);
    // The result replaces the destination in either case: without a set position all four edits
    // are emptied. A destination that should stay must therefore be handed back by LeaveDirection.
    if (IsPositionSet(exit.DestLatitude, exit.DestLongitude)) {
        ShowCoordinate(edDestLatitudeDecimal, edDestLatitudeSexagesimal, exit.DestLatitude, true);
        ShowCoordinate(edDestLongitudeDecimal, edDestLongitudeSexagesimal, exit.DestLongitude, false);
    } else {
        for (QLineEdit *edit : {edDestLatitudeDecimal, edDestLatitudeSexagesimal, edDestLongitudeDecimal,
                                edDestLongitudeSexagesimal})
            edit->clear();
    }
    FCoordinateUpdating = false;
    RefreshCoordinateMarks();
    return true;
}

// Sets in bold what differs from the image's original values, not from its current ones, so typing
// the original value again removes the mark. Latitude and longitude are judged together, and their
// four edits share one mark.
void TfrmEditLocation::RefreshCoordinateMarks()
{
    // Of the edits used below, edAltitude is the last one BuildLocationTab creates, so once it
    // exists the others do too.
    if (FLoading || !edAltitude)
        return;
    TimageData *image = Current();
    if (!image)
        return;
    const bool position = !IsSamePosition(Value(edLatitudeDecimal, NoCoordinate), image->GetOriginalLatitude(0),
                                          Value(edLongitudeDecimal, NoCoordinate), image->GetOriginalLongitude(0));
    for (QWidget *edit : {edLatitudeDecimal, edLatitudeSexagesimal, edLongitudeDecimal, edLongitudeSexagesimal})
        SetFontBold(edit, position);
    const bool destination =
        !IsSamePosition(Value(edDestLatitudeDecimal, NoCoordinate), image->GetOriginalLatitude(1),
                        Value(edDestLongitudeDecimal, NoCoordinate), image->GetOriginalLongitude(1));
    for (QWidget *edit : {edDestLatitudeDecimal, edDestLatitudeSexagesimal, edDestLongitudeDecimal,
                          edDestLongitudeSexagesimal})
        SetFontBold(edit, destination);
    const TVariant altitude = image->GetItemOriginalValue(fiAltitude);
    // -10000 stands for no altitude, here for an original that is not a number and likewise as the
    // start value in RunAltitudeLookup.
    SetFontBold(edAltitude, IsAltitudeChanged(AltitudeMetres(), altitude.IsNumeric() ? altitude.AsDouble() : -10000));
    const TVariant direction = image->GetItemOriginalValue(fiGpsDirection);
    const double read = direction.IsNumeric() ? direction.AsDouble() : NoDirection;
    const double shown = Value(edDirection, NoDirection);
    const bool bothNone = !IsDirectionSet(read) && !IsDirectionSet(shown);
    // The edit shows two decimals, so a small difference must not count as a change. An original
    // of 123.456 is shown as 123.46, only 0.004 away, and stays unmarked; typing 123.60 is 0.144
    // away and is marked. A different reference is enough for a mark as well, but not when there
    // is no direction on either side.
    const bool directionChanged =
        !bothNone && (std::abs(read - shown) > 0.05 || image->GetOriginalDirectionRef() != DirectionRef());
    SetFontBold(edDirection, directionChanged);
    SetFontBold(coDirectionRef, directionChanged);
    RefreshTabMark(pc->widget(pgLocation));
}

// Saves the keyword list to the image, lets the image add its location keywords and loads the list
// back. Saving comes first because LoadField refills the list and would otherwise drop changes not
// yet stored. Callers must have written changed location texts to the image beforehand, since
// UpdateLocationKeywords is told only which fields to use.
void TfrmEditLocation::UpdateKeywordsFromLocation()
{
    TimageData *image = Current();
    if (!image || FLoading)
        return;
    if (FSettings.AutoAddFlickrKeywords) {
        QStringList lines;
        // Removed keywords stay in the list widget, flagged by ListItemRemovedRole. They are
        // skipped here so that saving does not bring them back.
        for (int i = 0; i < lbKeywords->count(); ++i)
            if (!lbKeywords->item(i)->data(ListItemRemovedRole).toBool())
                lines.append(lbKeywords->item(i)->text());
        SetGeoTagKeywords(lines, Value(edLatitudeDecimal, NoCoordinate), Value(edLongitudeDecimal, NoCoordinate));
        image->SetItemValue(fiKeywords, TVariant(lines.join(QLatin1Char('\n'))));
    } else {
        ApplyField(*image, fiKeywords);
    }
    if (FSettings.LocationKeywordFields.any())
        image->UpdateLocationKeywords(FSettings.LocationKeywordFields);
    LoadField(*image, fiKeywords);
    RefreshTabMark(pc->widget(pgCategoriesKeywords));
}

// Carries the chosen code over to the country name; edCountryExit does the opposite. If FCountries
// does not find the code, the name stays as it is.
void TfrmEditLocation::coCountryCodeSelect()
{
    const int index = FCountries->IndexOfCode3(coCountryCode->currentText().trimmed().toLatin1());
    if (index >= 0) {
        edCountry->setCurrentText(FCountries->GetItem(index)->Name);
        RefreshMark(edCountry);
    }
}

// Looks up the code for the typed country name. A name FCountries does not know leaves the code
// alone, so free text remains possible.
void TfrmEditLocation::edCountryExit()
{
    RefreshMark(edCountry);
    const int index = FCountries->IndexOfName(edCountry->currentText().trimmed());
    if (index >= 0) {
        const int item = coCountryCode->findText(QString::fromLatin1(FCountries->GetItem(index)->Code3));
        if (item >= 0)
            coCountryCode->setCurrentIndex(item);
        RefreshMark(coCountryCode);
    }
    // Name and code are both written if either is used for keywords, because leaving the name may
    // just have changed the code as well.
    if (TimageData *image = Current(); image && (FSettings.LocationKeywordFields.test(fiCountry) ||
                                                 FSettings.LocationKeywordFields.test(fiCountryCode))) {
        ApplyField(*image, fiCountry);
        image->SetItemValue(fiCountryCode, TVariant(coCountryCode->currentText()));
        UpdateKeywordsFromLocation();
    }
}

void TfrmEditLocation::LocationTextExit(QComboBox *box)
{
    RefreshMark(box);
    const int fieldId = FieldIdOf(box);
    // The text joins the history only if it differs from the one remembered for this field, so
    // merely passing through the box adds nothing.
    if (box->currentText() != FRememberedTexts[fieldId])
        AddComboTextToHistory(box);
    // The text has to be in the image before the keywords are rebuilt from it.
    if (TimageData *image = Current(); image && FSettings.LocationKeywordFields.test(size_t(fieldId))) {
        ApplyField(*image, fieldId);
        UpdateKeywordsFromLocation();
    }
}

// ---------------------------------------------------------------------------
// Favourites

void TfrmEditLocation::FillFavorites()
{
    const QSignalBlocker blocker(coFavorites);
    coFavorites->clear();
    // Each entry carries the index of its favourite as data, which is how the handlers find the
    // favourite again.
    for (int i = 0; i < FFavorites->GetCount(); ++i)
        coFavorites->addItem(FFavorites->GetFavorite(i)->GetName(), i);
    coFavorites->setCurrentIndex(-1);
}

// Selects the first favourite whose latitude and longitude both lie within 1e-8 degrees of the
// shown position, about a millimetre on the ground, or nothing if there is none. So 52.523481 does
// not match a favourite at 52.523480.
void TfrmEditLocation::SelectFavoriteOfPosition()
{
    const double latitude = Value(edLatitudeDecimal, NoCoordinate);
    const double longitude = Value(edLongitudeDecimal, NoCoordinate);
    int found = -1;
    for (int i = 0; i < FFavorites->GetCount() && found < 0; ++i) {
        const TLocationFavorite *favorite = FFavorites->GetFavorite(i);
        if (std::abs(favorite->GetLatitude() - latitude) <= 1e-8 &&
            std::abs(favorite->GetLongitude() - longitude) <= 1e-8)
            found = i;
    }
    const QSignalBlocker blocker(coFavorites);
    // Uses the index in FFavorites as row number. This holds as long as the box is unsorted and
    // FillFavorites has run after each change to the favourites.
    coFavorites->setCurrentIndex(found);
}

// Works on the image instead of the edits: store what has been typed, apply the favourite, then
// show the image again. Without the first step the reload would overwrite input that is not stored
// yet.
void TfrmEditLocation::coFavoritesClick()
{
    if (FCoordinateUpdating || coFavorites->currentIndex() < 0)
        return;
    TimageData *image = Current();
    const TLocationFavorite *favorite = FFavorites->GetFavorite(coFavorites->currentData().toInt());
    if (!image || !favorite)
        return;
    ApplyControls(false);
    TLocationFavorite::ApplyToImage(*favorite, *image, FSettings.TimeZoneConsiderDst, true, nullptr);
    // Replaces only the position. Direction, its reference and destination are passed back in from
    // the image, with NoDirection or NoCoordinate where it has none.
    image->SetPosition(true, image->GetDirectionRef(), favorite->GetLatitude(), favorite->GetLongitude(),
                       image->HasDirection() ? image->GetDirection() : NoDirection,
                       image->HasCoordinates(1) ? image->GetLatitude(1) : NoCoordinate,
                       image->HasCoordinates(1) ? image->GetLongitude(1) : NoCoordinate, true);
    LoadImageData(image);
}

void TfrmEditLocation::btnFavoritesEditClick()
{
    if (!OnEditFavorites)
        return;
    // -1 tells the editor that no favourite is selected. The shown position is passed along with
    // it.
    const int favorite = coFavorites->currentIndex() < 0 ? -1 : coFavorites->currentData().toInt();
    if (OnEditFavorites(this, *FFavorites, favorite, Value(edLatitudeDecimal, NoCoordinate),
                        Value(edLongitudeDecimal, NoCoordinate))) {
        // After a change the indices stored in the entries may no longer fit, so the box is
        // refilled before the favourite of the position is selected again.
        FFavoritesChanged = true;
        FillFavorites();
        SelectFavoriteOfPosition();
    }
}

// ---------------------------------------------------------------------------
// Look-up runs

void TfrmEditLocation::BeginRun(bool forAll, QProgressBar *bar, QPushButton *one, QPushButton *all, bool &busy,
                                int count)
{
    // Stores the typed values first: the look-ups read the coordinates from the images, and the
    // reload at the end of the run would discard anything not stored.
    ApplyControls(false);
    // Clears a cancel left over from an earlier run, which would otherwise stop this one.
    FCancel = false;
    // A run for a single image shows no progress and does not raise the busy flag.
    if (!forAll)
        return;
    busy = true;
    UpdateControlStates();
    bar->setRange(0, count);
    bar->setValue(0);
    one->hide();
    all->hide();
    bar->show();
    acESC->setEnabled(true);
}

// Counterpart of BeginRun and needs the same arguments, so that the same buttons return and the
// same flag is lowered. The flag goes down before UpdateControlStates so that the controls are set
// for the idle state.
void TfrmEditLocation::EndRun(bool forAll, QProgressBar *bar, QPushButton *one, QPushButton *all, bool &busy)
{
    acESC->setEnabled(false);
    if (!forAll)
        return;
    bar->hide();
    one->show();
    all->show();
    busy = false;
    UpdateControlStates();
}

bool TfrmEditLocation::StepRun(QProgressBar *bar, int done)
{
    bar->setValue(done);
    // The run blocks the event loop, so pending events are handled here to let the bar repaint and
    // a cancel get through. Other handlers of the form can run at this point too. FCancel is read
    // afterwards, so a cancel made just now already counts for this step.
    QApplication::processEvents();
    if (OnLookupStep)
        OnLookupStep(done);
    return FCancel;
}

// Shared frame of the altitude and time-zone runs. lookUp asks the service for one image and
// stores the answer in it; it returns -1 for a failed request, 0 for an answer without a value and
// 1 for a stored value. RunLookups gets the coordinate check, the look-up and the progress step as
// callbacks.
void TfrmEditLocation::RunValueLookup(bool forAll, const TValueLookupRun &run,
                                      const std::function<int(TimageData &)> &lookUp)
{
    TimageData *current = Current();
    if (!current)
        return;
    const std::vector<TimageData *> images = forAll ? FImages : std::vector<TimageData *>{current};
    BeginRun(forAll, run.Bar, run.One, run.All, *run.Busy, int(images.size()));
    const TLookupRunResult result = RunLookups(
        int(images.size()), [&images](int i) { return images[size_t(i)]->HasCoordinates(0); },
        [this, &images, &lookUp, &run](int i) {
            SetWaitCursor(true);
            const int answer = lookUp(*images[size_t(i)]);
            // The normal cursor is back before the error box can open.
            SetWaitCursor(false);
            if (answer < 0)
                ShowMessageDialog(this, WebErrorText(run.ErrorText), mtError, mbOK);
            return answer;
        },
        [this, &run](int done) { return StepRun(run.Bar, done); });
    EndRun(forAll, run.Bar, run.One, run.All, *run.Busy);
    // Shows the values found before the summary appears, so the user sees them behind the box.
    LoadImageData(current);
    const TLookupSummary summary =
        LookupSummary(result.Found, int(images.size()), result.Completed, run.SeveralText, run.OneText);
    if (summary.TextId)
        ShowMessageDialog(this,
                          platform::DelphiFormat(GetUiText(quint16(summary.TextId)), {summary.NotFound, summary.Count}),
                          mtInformation, mbOK);
}

void TfrmEditLocation::RunAltitudeLookup(bool forAll)
{
    // The members are filled by position. The three numbers at the end are text ids for the error
    // and summary messages.
    const TValueLookupRun run{pbGetAltitude, btnGetAltitude, btnGetAltitudeForAll, &FBusyAltitude, 315, 711, 710};
    RunValueLookup(forAll, run, [this](TimageData &image) {
        double height = -10000;
        if (!GetAltitudeFromWeb(height, FSettings.ElevationService, false, image.GetLatitude(0),
                                image.GetLongitude(0)))
            return -1;
        // The start value is still there if the service answered without giving a height. The
        // image then keeps its previous altitude.
        if (height <= -10000)
            return 0;
        image.SetItemValue(fiAltitude, TVariant(height));
        return 1;
    });
}

void TfrmEditLocation::RunTimeZoneLookup(bool forAll)
{
    const TValueLookupRun run{pbGetTimezone, btnGetTimezone, btnGetTimezoneForAll, &FBusyTimeZone, 1000, 1002, 1001};
    RunValueLookup(forAll, run, [this](TimageData &image) {
        const TVariant taken = image.GetItemValue(fiTakenDate);
        // The offset can depend on the date because of daylight saving time, so the shift set for
        // the taken date is added first. A missing date counts as 0.
        const double date = (taken.IsNumeric() ? taken.AsDouble() : 0) + image.GetTakenDateShift();
        QByteArray zoneId;
        // A start value replaced by a real answer; IsTimeZoneOffsetSet then decides whether an
        // offset was found. Zone id and offset are stored together or not at all.
        double offset = 1000;
        if (!GetTimeZoneFromWeb(FSettings.TimeZoneConsiderDst, zoneId, offset, date, image.GetLatitude(0),
                                image.GetLongitude(0), false))
            return -1;
        if (!IsTimeZoneOffsetSet(offset))
            return 0;
        image.TimeZoneId = QString::fromUtf8(zoneId);
        image.SetTakenDateOffset(offset);
        return 1;
    });
}

// Does not use RunValueLookup, because RetrieveLocationInfo takes the whole list of images and
// opens dialogs of its own. Progress and cancel go through the options instead of StepRun.
void TfrmEditLocation::RunLocationLookup(bool forAll)
{
    TimageData *current = Current();
    if (!current)
        return;
    const std::vector<TimageData *> images = forAll ? FImages : std::vector<TimageData *>{current};
    BeginRun(forAll, pbGetLocationInfos, btnGetLocationInfo, btnGetLocationInfoForAll, FBusyLocation,
             int(images.size()));
    if (FSettings.LocationKeywordFields.any())
        ApplyField(*current, fiKeywords);
    const auto items = [](const QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list.append(box->itemText(i));
        return list;
    };
    // Working copies of the entries. The options point to these local lists, which is fine because
    // they are used up before this method returns.
    QStringList sublocations = items(edSublocation), cities = items(edCity), states = items(edState);
    TRetrieveLocationOptions options;
    options.KeywordFields = FSettings.LocationKeywordFields;
    options.AskBeforeOverwrite = true;
    options.AllowChoice = true;
    // Passed as a pointer, so a cancel set while the run is under way can be seen there.
    options.Cancel = &FCancel;
    options.CountryNamesLanguage = FSettings.CountryNamesLanguage;
    options.StateHistory = &states;
    options.CityHistory = &cities;
    options.SublocationHistory = &sublocations;
    options.SettingsFile = FSettings.ConfigFileName;
    options.UseMiles = FSettings.Imperial;
    int done = 0;
    // The callback gets no count, so the steps are counted in done, captured by reference.
    options.AdvanceProgress = [this, &done] {
        pbGetLocationInfos->setValue(++done);
        if (OnLookupStep)
            OnLookupStep(done);
    };
    TQtLocationDialogs dialogs(this);
    QString error;
    const int handled = RetrieveLocationInfo(dialogs, images, options, error);
    EndRun(forAll, pbGetLocationInfos, btnGetLocationInfo, btnGetLocationInfoForAll, FBusyLocation);
    // The place-choice dialog adds the texts it was given to the histories.
    for (auto [box, history] : {std::pair{edSublocation, &sublocations}, std::pair{edCity, &cities},
                                std::pair{edState, &states}}) {
        // Refilling clears the text and would select the first entry. The text is therefore saved,
        // the selection reset and the text put back, with signals blocked so that no handler sees
        // the states in between.
        const QSignalBlocker blocker(box);
        const QString text = box->currentText();
        box->clear();
        box->addItems(*history);
        box->setCurrentIndex(-1);
        box->setCurrentText(text);
    }
    // The error text is shown only if no image was handled. With 7 of 10 images handled, the
    // message names 3 and 10; if every image was handled, no message appears.
    if (handled == 0 && !error.isEmpty())
        ShowMessageDialog(this, GetUiText2(189) + QStringLiteral("\r\n\r\n") + error, mtError, mbOK);
    else if (handled == 0)
        ShowMessageDialog(this, GetUiText(241), mtInformation, mbOK);
    else if (handled < int(images.size()))
        ShowMessageDialog(this,
                          platform::DelphiFormat(GetUiText(709), {int(images.size()) - handled, int(images.size())}),
                          mtInformation, mbOK);
    // Comes after the refilling of the histories, so the boxes end up with the texts now stored in
    // the image.
    LoadImageData(current);
}
