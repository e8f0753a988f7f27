// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmEditImageDataTextTemplate.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "foundation/Tokenizer.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/TextTemplates.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Hint has three states that dateHint tells apart: a text is appended as it stands, an empty
// string asks for the present moment formatted with Specifier, and a null pointer asks for a span
// from the first to the last name.
struct TDateSpecifierText {
    const char *Specifier;
    const char *Text;
    const char *Hint; // a value range; empty: an example of now
};

// The row order is the menu order. Text is passed through GetText when the menu is built, while a
// filled Hint is appended untranslated and therefore brings its own leading space. A null Hint
// suits just the name specifiers of days and months, because dateHint treats a specifier that does
// not start with d as a month.
const TDateSpecifierText DateSpecifierTexts[] = {
    {"c", "Short date and long time", ""},
    {"d", "Day as number without leading zero", " (1-31)"},
    {"dd", "Day as number with leading zero", " (01-31)"},
    {"ddd", "Weekday as text abbreviated", nullptr},
    {"dddd", "Weekday as text", nullptr},
    {"ddddd", "Short date", ""},
    {"dddddd", "Long date", ""},
    {"m", "Month as number without leading zero", " (1-12)"},
    {"mm", "Month as number with leading zero", " (01-12)"},
    {"mmm", "Month as text abbreviated", nullptr},
    {"mmmm", "Month as text", nullptr},
    {"yy", "Year with 2 digits", " (00-99)"},
    {"yyyy", "Year with 4 digits", " (0000-0099)"},
    {"h", "Hour without leading zero", " (0-23)"},
    {"hh", "Hour with leading zero", " (00-23)"},
    {"n", "Minute without leading zero", " (0-59)"},
    {"nn", "Minute with leading zero", " (00-59)"},
    {"s", "Second without leading zero", " (0-59)"},
    {"ss", "Second with leading zero", " (0-59)"},
    {"z", "Milliseconds without leading zero", " (0-999)"},
    {"zzz", "Milliseconds with leading zero", " (000-999)"},
    {"t", "Short time", ""},
    {"tt", "Long time", ""},
};

// Builds the tail of a menu caption, with the leading space included because BuildDateMenu joins
// it straight to the text. The values are those of the moment the menu is built and do not move on
// while the dialog stays open.
QString dateHint(const TDateSpecifierText &entry)
{
    const TDateTime now = platform::Now();
    const QString spec = QLatin1String(entry.Specifier);
    // The pointer is tested before the character, since a null Hint is a regular value here.
    if (entry.Hint && *entry.Hint)
        return QLatin1String(entry.Hint);
    // A non-null Hint that gets this far is the empty string, so the specifier itself is applied
    // to the current time.
    if (entry.Hint)
        return QStringLiteral(" (%1)").arg(platform::FormatDateTime(spec, now));
    // A range of names: the first and last day of this week, or month of this year.
    if (spec.startsWith(QLatin1Char('d'))) {
        // floor drops the time of day, and the remainder is the number of days since Monday when
        // DayOfWeek counts Sunday as 1. Wednesday is 4, and (4 + 5) % 7 = 2 days back; Sunday is
        // 1, and (1 + 5) % 7 = 6 days back, so Sunday closes the week instead of opening it.
        const double monday = std::floor(now) - ((platform::DayOfWeek(now) + 5) % 7);
        return QStringLiteral(" (%1-%2)").arg(platform::FormatDateTime(spec, monday),
                                              platform::FormatDateTime(spec, monday + 6));
    }
    // Any year would give the same month names. The first of December is enough for the upper end
    // because just the month is formatted, and Qt turns the invalid QTime() into midnight when the
    // date is valid.
    const int year = QDate::currentDate().year();
    return QStringLiteral(" (%1-%2)").arg(
        platform::FormatDateTime(spec, platform::FromQDateTime(QDateTime(QDate(year, 1, 1), QTime()))),
        platform::FormatDateTime(spec, platform::FromQDateTime(QDateTime(QDate(year, 12, 1), QTime()))));
}

// The parent matters beyond ownership: Qt makes radio buttons with the same parent exclude one
// another, so each independent choice needs a parent widget of its own. The caption stays empty
// until SetTexts.
QRadioButton *addRadio(QLayout *layout, QWidget *parent)
{
    auto *button = new QRadioButton(parent);
    layout->addWidget(button);
    return button;
}

// The range is set before a caller can connect valueChanged, so the jump from 0 to a minimum of 1
// triggers no WriteOption. Later setValue calls are clamped to this range.
QSpinBox *makeSpin(int min, int max, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(min, max);
    return spin;
}

} // namespace

// sample may be null, in which case the example stays empty. The pointer is kept and read again on
// each text change, so the record has to outlive the dialog. A lengthUnit other than 0 means
// imperial units.
TfrmEditImageDataTextTemplate::TfrmEditImageDataTextTemplate(QWidget *owner, TimageData *sample, int count,
                                                             const QString &iniFileName, const QString &section,
                                                             const QString &contextName, TMode mode, int lengthUnit)
    : TfrmLodestampCustomForm(owner), FSample(sample), FCount(count), FIniFileName(iniFileName), FSection(section),
      FContext(contextName), FMode(mode), FLengthUnit(lengthUnit)
{
    setObjectName(QStringLiteral("frmEditImageDataTextTemplate"));
    btnHelp->hide();
    // btnSaveClick hands this function to AskTemplateName, so assigning another one replaces the
    // input box without touching the saving logic.
    AskName = [this](QString &name) { return InputTemplateName(this, name); };
    // The order is fixed: the menus filled next and the widgets captioned by SetTexts are created
    // here, and the template loaded afterwards needs the edit field and the list.
    CreateControls();
    BuildMenus();
    BuildDateMenu();
    SetTexts();

    // Loading the named templates.
    const QString start = FTemplates.Load(platform::IniFile(FIniFileName), FSection, FContext);
    // The list is filled before a selection is made, because an index from FTemplates is used
    // directly as a row of the combo box.
    FillTemplateList();
    edTemplate->setText(start);
    // setText emits textChanged only when the text really changes. An empty start text would leave
    // the selection and the example untouched, hence the two direct calls.
    UpdateTemplateSelection();
    UpdateExample();

    // The option groups depend on the caret as well as on the text, so the caret is polled ten
    // times a second and the groups follow it with a delay of up to 100 ms. The timer runs until
    // done stops it.
    timEditSelChange = new QTimer(this);
    timEditSelChange->setInterval(100);
    connect(timEditSelChange, &QTimer::timeout, this, &TfrmEditImageDataTextTemplate::UpdateFromCaret);
    timEditSelChange->start();
    // Sets the buttons and the option group at once instead of after the first interval.
    UpdateFromCaret();
}

TfrmEditImageDataTextTemplate::~TfrmEditImageDataTextTemplate() = default;

// Creates the button in the caller's member through the reference and returns its still empty
// menu, which belongs to the button. Placing the button in a layout is left to the caller.
QMenu *TfrmEditImageDataTextTemplate::AddFieldButton(QToolButton *&button)
{
    button = new QToolButton(ContentPanel());
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    // Triggering a checkable action flips its mark by itself, so the marks are worked out again
    // from the template each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { MenuAboutToShow(menu); });
    return menu;
}

// Creates the widgets without captions, which SetTexts adds later. The controls of an option group
// report to WriteOption, which writes their state into the placeholder at the caret;
// UpdateFromCaret goes the opposite way and loads them from it.
void TfrmEditImageDataTextTemplate::CreateControls()
{
    QWidget *panel = ContentPanel();
    auto *layout = new QVBoxLayout(panel);
    lblSchema = new QLabel(panel);
    layout->addWidget(lblSchema);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    mnuFile = AddFieldButton(btnFile);
    mnuLocation = AddFieldButton(btnLocation);
    mnuDate = AddFieldButton(btnDate);
    mnuDescription = AddFieldButton(btnDescription);
    mnuCamera = AddFieldButton(btnCamera);
    mnuContact = AddFieldButton(btnContact);
    for (QToolButton *b : {btnFile, btnLocation, btnDate, btnDescription, btnCamera, btnContact})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    edTemplate = new QLineEdit(panel);
    layout->addWidget(edTemplate);
    // Example and list selection follow the text immediately, also when code sets it. The option
    // groups are not refreshed here but by the caret timer.
    connect(edTemplate, &QLineEdit::textChanged, this, [this] {
        UpdateExample();
        UpdateTemplateSelection();
    });

    // The option groups share one place; at most one shows.
    grpDateOptions = new QGroupBox(panel);
    {
        auto *l = new QHBoxLayout(grpDateOptions);
        btnDateOptions = new QToolButton(grpDateOptions);
        btnDateOptions->setPopupMode(QToolButton::InstantPopup);
        mnuDateOptions = new QMenu(btnDateOptions);
        btnDateOptions->setMenu(mnuDateOptions);
        connect(mnuDateOptions, &QMenu::aboutToShow, this, &TfrmEditImageDataTextTemplate::DateMenuAboutToShow);
        l->addWidget(btnDateOptions);
        l->addStretch();
    }
    grpCounterOptions = new QGroupBox(panel);
    {
        auto *l = new QGridLayout(grpCounterOptions);
        lblCounterOptionsStart = new QLabel(grpCounterOptions);
        edCounterOptionsStart = makeSpin(1, 999999999, grpCounterOptions);
        cbtnCounterRandom = new QCheckBox(grpCounterOptions);
        // The digit radio buttons sit in a nested box with the spin box they govern: the custom
        // choice enables it and the automatic one disables it.
        grpCounterOptionsDigits = new QGroupBox(grpCounterOptions);
        auto *d = new QHBoxLayout(grpCounterOptionsDigits);
        rbtnCounterOptionsDigitsAuto = addRadio(d, grpCounterOptionsDigits);
        rbtnCounterOptionsDigitsCustom = addRadio(d, grpCounterOptionsDigits);
        edCounterOptionsDigits = makeSpin(1, 9, grpCounterOptionsDigits);
        d->addWidget(edCounterOptionsDigits);
        d->addStretch();
        l->addWidget(lblCounterOptionsStart, 0, 0);
        l->addWidget(edCounterOptionsStart, 0, 1);
        l->addWidget(cbtnCounterRandom, 0, 2);
        l->addWidget(grpCounterOptionsDigits, 1, 0, 1, 3);
        for (QSpinBox *s : {edCounterOptionsStart, edCounterOptionsDigits})
            connect(s, &QSpinBox::valueChanged, this, &TfrmEditImageDataTextTemplate::WriteOption);
        for (QAbstractButton *b :
             std::initializer_list<QAbstractButton *>{cbtnCounterRandom, rbtnCounterOptionsDigitsAuto,
                                                      rbtnCounterOptionsDigitsCustom})
            connect(b, &QAbstractButton::toggled, this, &TfrmEditImageDataTextTemplate::WriteOption);
    }
    grpCoordinatesOptions = new QGroupBox(panel);
    {
        auto *l = new QGridLayout(grpCoordinatesOptions);
        // Axis and format get separate parent widgets. With one common parent the five radio
        // buttons would form a single exclusive set, and choosing a format would clear the axis.
        auto *axis = new QWidget(grpCoordinatesOptions);
        auto *a = new QVBoxLayout(axis);
        a->setContentsMargins(0, 0, 0, 0);
        rbtnCoordinatesBoth = addRadio(a, axis);
        rbtnCoordinatesLatitude = addRadio(a, axis);
        rbtnCoordinatesLongitude = addRadio(a, axis);
        auto *format = new QWidget(grpCoordinatesOptions);
        auto *f = new QGridLayout(format);
        f->setContentsMargins(0, 0, 0, 0);
        rbtnCoordinateFormatHexagesimal = new QRadioButton(format);
        rbtnCoordinateFormatDecimal = new QRadioButton(format);
        lblCoordDec = new QLabel(format);
        edCoordDec = makeSpin(0, 8, format);
        f->addWidget(rbtnCoordinateFormatHexagesimal, 0, 0, 1, 2);
        f->addWidget(rbtnCoordinateFormatDecimal, 1, 0, 1, 2);
        f->addWidget(lblCoordDec, 2, 0);
        f->addWidget(edCoordDec, 2, 1);
        l->addWidget(axis, 0, 0);
        l->addWidget(format, 0, 1);
        for (QRadioButton *b : {rbtnCoordinatesBoth, rbtnCoordinatesLatitude, rbtnCoordinatesLongitude,
                                rbtnCoordinateFormatHexagesimal, rbtnCoordinateFormatDecimal})
            connect(b, &QRadioButton::toggled, this, &TfrmEditImageDataTextTemplate::WriteOption);
        connect(edCoordDec, &QSpinBox::valueChanged, this, &TfrmEditImageDataTextTemplate::WriteOption);
    }
    grpTextOptions = new QGroupBox(panel);
    {
        auto *l = new QHBoxLayout(grpTextOptions);
        lblTextFrom = new QLabel(grpTextOptions);
        edTextFrom = makeSpin(1, 9999, grpTextOptions);
        lblTextLength = new QLabel(grpTextOptions);
        edTextLength = makeSpin(1, TemplateTextMaxLength, grpTextOptions);
        for (QWidget *w : std::initializer_list<QWidget *>{lblTextFrom, edTextFrom, lblTextLength, edTextLength})
            l->addWidget(w);
        l->addStretch();
        for (QSpinBox *s : {edTextFrom, edTextLength})
            connect(s, &QSpinBox::valueChanged, this, &TfrmEditImageDataTextTemplate::WriteOption);
    }
    // Builds one unit group and stores the new widgets in the members passed by reference. Speed
    // and altitude share this layout, and the new box as parent keeps their radio buttons apart.
    const auto unitGroup = [&](QGroupBox *&group, QRadioButton *&def, QRadioButton *&metric, QRadioButton *&imperial) {
        group = new QGroupBox(panel);
        auto *l = new QVBoxLayout(group);
        def = addRadio(l, group);
        metric = addRadio(l, group);
        imperial = addRadio(l, group);
        for (QRadioButton *b : {def, metric, imperial})
            connect(b, &QRadioButton::toggled, this, &TfrmEditImageDataTextTemplate::WriteOption);
    };
    unitGroup(grpSpeedOptions, rbtnSpeedDefault, rbtnSpeedMetric, rbtnSpeedImperial);
    unitGroup(grpAltitudeOptions, rbtnAltitudeDefault, rbtnAltitudeMetric, rbtnAltitudeImperial);

    // One fixed height for the option place: the tallest group.
    auto *options = new QWidget(panel);
    auto *o = new QVBoxLayout(options);
    o->setContentsMargins(0, 0, 0, 0);
    // The largest size hint becomes the minimum height of the common place, so the example and the
    // saved patterns below do not jump when the caret moves from one kind of placeholder to
    // another.
    int tallest = 0;
    for (QGroupBox *g : {grpDateOptions, grpCounterOptions, grpCoordinatesOptions, grpTextOptions, grpSpeedOptions,
                         grpAltitudeOptions}) {
        g->setParent(options);
        o->addWidget(g);
        tallest = std::max(tallest, g->sizeHint().height());
        // An explicit hide keeps the group hidden when the dialog itself is shown; UpdateFromCaret
        // later brings up the fitting one.
        g->hide();
    }
    o->addStretch();
    options->setMinimumHeight(tallest);
    layout->addWidget(options);

    auto *example = new QHBoxLayout;
    lblExampleLabel = new QLabel(panel);
    lblExampleResult = new QLabel(panel);
    lblExampleResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblExampleResult->setTextFormat(Qt::PlainText); // made of the sample image's metadata
    example->addWidget(lblExampleLabel);
    example->addWidget(lblExampleResult, 1);
    layout->addLayout(example);

    grpSavedTemplates = new QGroupBox(panel);
    {
        auto *l = new QHBoxLayout(grpSavedTemplates);
        coTemplates = new QComboBox(grpSavedTemplates);
        coTemplates->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        btnSave = new QPushButton(grpSavedTemplates);
        btnRemove = new QPushButton(grpSavedTemplates);
        l->addWidget(coTemplates, 1);
        l->addWidget(btnSave);
        l->addWidget(btnRemove);
        // activated fires on a choice by the user and not on setCurrentIndex.
        // UpdateTemplateSelection can therefore move the selection without loading a template over
        // the text being typed.
        connect(coTemplates, &QComboBox::activated, this, &TfrmEditImageDataTextTemplate::coTemplatesSelect);
        connect(btnSave, &QPushButton::clicked, this, &TfrmEditImageDataTextTemplate::btnSaveClick);
        connect(btnRemove, &QPushButton::clicked, this, &TfrmEditImageDataTextTemplate::btnRemoveClick);
    }
    layout->addWidget(grpSavedTemplates);
    resize(560, 0);
}

// Each entry carries its code as action data, which MenuAboutToShow, CheckedMenuCodes and
// PlaceholderAction read back. The codes for folder, file name and counter share one number space
// with the field ids, so they must stay distinct from them.
void TfrmEditImageDataTextTemplate::BuildMenus()
{
    const auto add = [this](QMenu *menu, const QString &caption, int code) {
        QAction *action = menu->addAction(caption);
        action->setCheckable(true);
        action->setData(code);
        connect(action, &QAction::triggered, this, [this, code] { InsertPlaceholder(code); });
    };
    add(mnuFile, GetText("Folder"), TemplateFieldFolder);
    add(mnuFile, GetText("Filename"), TemplateFieldFileName);
    add(mnuFile, GetText("Counter"), TemplateFieldCounter);
    // ImageDataFieldLast is included. A field whose group has no button leaves menu null and gets
    // no entry.
    for (int id = 2; id <= ImageDataFieldLast; ++id) {
        QMenu *menu = nullptr;
        switch (GetFieldGroup(id)) {
        case TImageDataFieldGroup::Location: menu = mnuLocation; break;
        case TImageDataFieldGroup::Description:
        case TImageDataFieldGroup::CategoriesKeywordsPeople: menu = mnuDescription; break;
        case TImageDataFieldGroup::Dates: menu = mnuDate; break;
        case TImageDataFieldGroup::Contact: menu = mnuContact; break;
        case TImageDataFieldGroup::Camera: menu = mnuCamera; break;
        case TImageDataFieldGroup::File: menu = mnuFile; break;
        default: break;
        }
        if (menu)
            add(menu, GetFieldCaption(id), id);
    }
}

// Clearing first lets the menu be rebuilt without doubling its entries. The two sort formats are
// not checkable because they combine several specifiers, and DateMenuAboutToShow marks single
// ones.
void TfrmEditImageDataTextTemplate::BuildDateMenu()
{
    mnuDateOptions->clear();
    QAction *fileSort = mnuDateOptions->addAction(GetText("File Sort"));
    // Units run from large to small with leading zeros, so sorting by text also sorts by time, for
    // instance 2024-03-09-070502. Minutes are nn because mm is the month.
    connect(fileSort, &QAction::triggered, this, [this] { SetDateOption(QStringLiteral("yyyy-mm-dd-hhnnss")); });
    QAction *fileSortMs = mnuDateOptions->addAction(GetText("File Sort with Milliseconds"));
    connect(fileSortMs, &QAction::triggered, this, [this] { SetDateOption(QStringLiteral("yyyy-mm-dd-hhnnsszzz")); });
    mnuDateOptions->addSeparator();
    for (const TDateSpecifierText &entry : DateSpecifierTexts) {
        const QString spec = QLatin1String(entry.Specifier);
        // The caption is put together from three parts, for example "hh: Hour with leading zero
        // (00-23)". The bare specifier is stored as data as well, since the caption is translated
        // and cannot be compared.
        QAction *action =
            mnuDateOptions->addAction(spec + QStringLiteral(": ") + GetText(entry.Text) + dateHint(entry));
        action->setCheckable(true);
        action->setData(spec);
        connect(action, &QAction::triggered, this, [this, spec] { SetDateOption(spec); });
    }
}

void TfrmEditImageDataTextTemplate::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    const auto colon = [](const char *text) { return GetText(text) + QLatin1Char(':'); };
    lblSchema->setText(colon("Pattern"));
    btnFile->setText(GetText("File"));
    btnLocation->setText(GetText("Location"));
    btnDate->setText(GetText("Date"));
    btnDescription->setText(GetText("Source/Description"));
    btnCamera->setText(GetText("Camera"));
    btnContact->setText(GetText("Contact"));
    // The width is measured from the caption, so this has to come after the texts are set. The
    // extra 46 pixels are added to the plain text width.
    for (QToolButton *b : {btnFile, btnLocation, btnDate, btnDescription, btnCamera, btnContact})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 46);
    grpDateOptions->setTitle(GetText("Date Options"));
    btnDateOptions->setText(GetText("Please Select the Date Format"));
    grpCounterOptions->setTitle(GetText("Counter Options"));
    lblCounterOptionsStart->setText(colon("Start at"));
    cbtnCounterRandom->setText(GetText("Random Order"));
    grpCounterOptionsDigits->setTitle(GetText("Digits"));
    rbtnCounterOptionsDigitsAuto->setText(GetText("Automatic"));
    rbtnCounterOptionsDigitsCustom->setText(colon("Custom"));
    grpCoordinatesOptions->setTitle(GetText("Coordinate Options"));
    rbtnCoordinatesBoth->setText(GetText("Latitude/Longitude"));
    rbtnCoordinatesLatitude->setText(GetText("Latitude only"));
    rbtnCoordinatesLongitude->setText(GetText("Longitude only"));
    // Both format captions show the same latitude, so the user can compare the notations directly;
    // the decimal one reads 52.552089.
    rbtnCoordinateFormatHexagesimal->setText(
        GetText("Sexagesimal") + QStringLiteral(" (%1)").arg(QString::fromLatin1(
                                     FormatLatitude(QStringLiteral("EN"), false, 52.552089))));
    rbtnCoordinateFormatDecimal->setText(GetText("Decimal") + QStringLiteral(" (%1)").arg(52.552089, 0, 'f', 6));
    lblCoordDec->setText(colon("Decimal Places"));
    grpTextOptions->setTitle(GetText("Text Options"));
    lblTextFrom->setText(colon("From"));
    lblTextLength->setText(colon("Max. Length"));
    const bool imperial = FLengthUnit != 0;
    // The default entry names the unit it stands for at present: with FLengthUnit 0 the speed
    // group shows "km/h" behind the word for currently, otherwise "mph". The unit signs themselves
    // are not translated.
    const auto unitTexts = [&](QGroupBox *group, QRadioButton *def, QRadioButton *metric, QRadioButton *imp,
                               const char *title, const char *metricUnit, const char *imperialUnit) {
        group->setTitle(GetText(title));
        def->setText(QStringLiteral("%1 [%2 %3]").arg(GetText("Application Default"), GetText("currently"),
                                                      QLatin1String(imperial ? imperialUnit : metricUnit)));
        metric->setText(QStringLiteral("%1 [%2]").arg(GetText("Metric"), QLatin1String(metricUnit)));
        imp->setText(QStringLiteral("%1 [%2]").arg(GetText("Imperial"), QLatin1String(imperialUnit)));
    };
    unitTexts(grpSpeedOptions, rbtnSpeedDefault, rbtnSpeedMetric, rbtnSpeedImperial, "Speed Options", "km/h", "mph");
    unitTexts(grpAltitudeOptions, rbtnAltitudeDefault, rbtnAltitudeMetric, rbtnAltitudeImperial, "Length Options", "m",
              "ft");
    lblExampleLabel->setText(colon("Example"));
    grpSavedTemplates->setTitle(GetText("Saved Patterns"));
    btnSave->setText(GetText("Save"));
    btnRemove->setText(GetText("Remove"));
}

// Returns the text as typed. Trimming happens where a template is stored, in btnSaveClick and
// done.
QString TfrmEditImageDataTextTemplate::GetTemplateText() const
{
    return edTemplate->text();
}

// The example and the list selection follow through textChanged, while the option group waits for
// the next timer tick. Qt leaves the caret at the end of the new text.
void TfrmEditImageDataTextTemplate::SetTemplateText(const QString &text)
{
    edTemplate->setText(text);
}

void TfrmEditImageDataTextTemplate::ShowHelpButton(int helpContext)
{
    SetHelpContext(helpContext);
    btnHelp->show();
}

// isHidden asks for the group's own state, whereas isVisible would be false for any group as long
// as the dialog is not on screen. The result is null when the caret is in no placeholder with
// options.
QGroupBox *TfrmEditImageDataTextTemplate::ShownOptionGroup() const
{
    for (QGroupBox *g : {grpDateOptions, grpCounterOptions, grpCoordinatesOptions, grpTextOptions, grpSpeedOptions,
                         grpAltitudeOptions})
        if (!g->isHidden())
            return g;
    return nullptr;
}

// Reads text and caret, then sets the buttons, the shown group and its controls from them. It runs
// on each timer tick, so it must never alter the template text.
void TfrmEditImageDataTextTemplate::UpdateFromCaret()
{
    // The first run moves the caret away from the end, where setText leaves it, to just behind the
    // first character. For an empty text min(1, 0) gives position 0.
    if (FFirstTick) {
        FFirstTick = false;
        edTemplate->setCursorPosition(std::min<int>(1, int(edTemplate->text().size())));
    }
    FPlaceholder = FindTemplatePlaceholder(edTemplate->text(), edTemplate->cursorPosition());
    // A template of nothing but spaces counts as empty and can be neither accepted nor saved.
    const bool filled = !edTemplate->text().trimmed().isEmpty();
    btnOk->setEnabled(filled);
    btnSave->setEnabled(filled);

    // The code is looked at only for a valid placeholder; otherwise the panel is None, shown stays
    // null and the loop below hides the groups.
    const TTemplateOptionPanel panel =
        FPlaceholder.IsValid() ? GetTemplateOptionPanel(FPlaceholder.Code) : TTemplateOptionPanel::None;
    QGroupBox *shown = nullptr;
    switch (panel) {
    case TTemplateOptionPanel::Date: shown = grpDateOptions; break;
    case TTemplateOptionPanel::Counter: shown = grpCounterOptions; break;
    case TTemplateOptionPanel::Text: shown = grpTextOptions; break;
    case TTemplateOptionPanel::Coordinates: shown = grpCoordinatesOptions; break;
    case TTemplateOptionPanel::Speed: shown = grpSpeedOptions; break;
    case TTemplateOptionPanel::Altitude: shown = grpAltitudeOptions; break;
    case TTemplateOptionPanel::None: break;
    }
    for (QGroupBox *g : {grpDateOptions, grpCounterOptions, grpCoordinatesOptions, grpTextOptions, grpSpeedOptions,
                         grpAltitudeOptions})
        g->setVisible(g == shown);

    // Loading the options must write nothing back.
    FLoading = true;
    // This refers into FPlaceholder, which must not be replaced while the controls are loading.
    // The setters below emit toggled and valueChanged, and WriteOption, which does replace it,
    // returns early because FLoading is set. It would otherwise also write a mix of new and old
    // control values.
    const QString &option = FPlaceholder.Option;
    const bool imperial = FLengthUnit != 0;
    switch (panel) {
    case TTemplateOptionPanel::Counter: {
        const TCounterOptions o = ParseCounterOptions(option);
        cbtnCounterRandom->setChecked(o.Random);
        // A value outside the spin box range appears clamped, but the template keeps its own
        // number until the user changes a control.
        edCounterOptionsStart->setValue(o.Start);
        (o.AutomaticDigits ? rbtnCounterOptionsDigitsAuto : rbtnCounterOptionsDigitsCustom)->setChecked(true);
        edCounterOptionsDigits->setValue(o.Digits);
        edCounterOptionsDigits->setEnabled(!o.AutomaticDigits);
        break;
    }
    case TTemplateOptionPanel::Text: {
        const TTextOptions o = ParseTextOptions(option);
        edTextFrom->setValue(o.From);
        edTextLength->setValue(o.Length);
        break;
    }
    case TTemplateOptionPanel::Coordinates: {
        const TCoordinateOptions o = ParseCoordinateOptions(option);
        (o.Axis == TCoordinateOptions::TAxis::Latitude    ? rbtnCoordinatesLatitude
         : o.Axis == TCoordinateOptions::TAxis::Longitude ? rbtnCoordinatesLongitude
                                                          : rbtnCoordinatesBoth)
            ->setChecked(true);
        (o.Sexagesimal ? rbtnCoordinateFormatHexagesimal : rbtnCoordinateFormatDecimal)->setChecked(true);
        edCoordDec->setValue(o.Decimals);
        lblCoordDec->setEnabled(!o.Sexagesimal);
        edCoordDec->setEnabled(!o.Sexagesimal);
        break;
    }
    case TTemplateOptionPanel::Speed:
    case TTemplateOptionPanel::Altitude: {
        const bool speed = panel == TTemplateOptionPanel::Speed;
        // The earlier choice goes into ParseUnitOption together with the option, and the result
        // replaces it. Speed and altitude thus each remember their own selection from tick to
        // tick.
        TUnitChoice &choice = speed ? FSpeedChoice : FAltitudeChoice;
        choice = ParseUnitOption(option, speed, imperial, choice);
        QRadioButton *def = speed ? rbtnSpeedDefault : rbtnAltitudeDefault;
        QRadioButton *metric = speed ? rbtnSpeedMetric : rbtnAltitudeMetric;
        QRadioButton *imp = speed ? rbtnSpeedImperial : rbtnAltitudeImperial;
        (choice == TUnitChoice::Metric ? metric : choice == TUnitChoice::Imperial ? imp : def)->setChecked(true);
        break;
    }
    default: break;
    }
    // Each path through the switch has to reach this line. A return in between would leave the
    // guard set, and later changes by the user would be ignored.
    FLoading = false;
}

// Collects the controls of the panel that fits the placeholder, formats them into an option and
// replaces the old one in the text. Without a placeholder at the caret nothing happens.
void TfrmEditImageDataTextTemplate::WriteOption()
{
    if (FLoading)
        return;
    // The placeholder is looked up afresh because FPlaceholder can be a tick old, and its
    // positions may no longer fit the current text.
    const TTemplatePlaceholder p = FindTemplatePlaceholder(edTemplate->text(), edTemplate->cursorPosition());
    if (!p.IsValid())
        return;
    QString option;
    switch (GetTemplateOptionPanel(p.Code)) {
    case TTemplateOptionPanel::Counter: {
        TCounterOptions o;
        o.Start = edCounterOptionsStart->value();
        o.AutomaticDigits = rbtnCounterOptionsDigitsAuto->isChecked();
        o.Digits = edCounterOptionsDigits->value();
        o.Random = cbtnCounterRandom->isChecked();
        edCounterOptionsDigits->setEnabled(!o.AutomaticDigits);
        option = FormatCounterOptions(o);
        break;
    }
    case TTemplateOptionPanel::Text:
        option = FormatTextOptions({edTextFrom->value(), edTextLength->value()});
        break;
    case TTemplateOptionPanel::Coordinates: {
        TCoordinateOptions o;
        // Both axes are the fallback when neither single-axis button is checked.
        o.Axis = rbtnCoordinatesLatitude->isChecked()    ? TCoordinateOptions::TAxis::Latitude
                 : rbtnCoordinatesLongitude->isChecked() ? TCoordinateOptions::TAxis::Longitude
                                                         : TCoordinateOptions::TAxis::Both;
        o.Sexagesimal = rbtnCoordinateFormatHexagesimal->isChecked();
        o.Decimals = edCoordDec->value();
        lblCoordDec->setEnabled(!o.Sexagesimal);
        edCoordDec->setEnabled(!o.Sexagesimal);
        option = FormatCoordinateOptions(o);
        break;
    }
    case TTemplateOptionPanel::Speed:
        FSpeedChoice = rbtnSpeedMetric->isChecked()     ? TUnitChoice::Metric
                       : rbtnSpeedImperial->isChecked() ? TUnitChoice::Imperial
                                                        : TUnitChoice::Default;
        // The flag tells speed from altitude and has to match the one UpdateFromCaret passes to
        // ParseUnitOption.
        option = FormatUnitOption(FSpeedChoice, true);
        break;
    case TTemplateOptionPanel::Altitude:
        FAltitudeChoice = rbtnAltitudeMetric->isChecked()     ? TUnitChoice::Metric
                          : rbtnAltitudeImperial->isChecked() ? TUnitChoice::Imperial
                                                              : TUnitChoice::Default;
        option = FormatUnitOption(FAltitudeChoice, false);
        break;
    // Date options have no controls to collect; their menu entries write through SetDateOption.
    default: return;
    }
    const int caret = edTemplate->cursorPosition();
    const QString text = SetTemplatePlaceholderOption(edTemplate->text(), p, option);
    // Switching a radio button emits toggled for the old and the new one, so this runs twice.
    // Stopping on equal text spares a setText, which would clear the undo history and move the
    // caret.
    if (text == edTemplate->text())
        return;
    // The caret stays inside the rewritten placeholder.
    const int close = p.Close + int(text.size() - edTemplate->text().size());
    // The new closing position must be known by now, since it is worked out from the length of the
    // old text. The caret has to be restored after this call because setText moves it to the end.
    edTemplate->setText(text);
    edTemplate->setCursorPosition(std::min(caret, close));
    // The positions after the option have shifted, so the stored placeholder is renewed without
    // waiting for the next tick.
    FPlaceholder = FindTemplatePlaceholder(text, edTemplate->cursorPosition());
}

// Gives the placeholder at the caret the chosen date format as its option. Unlike WriteOption it
// is started from a menu, so it also returns the focus to the edit field.
void TfrmEditImageDataTextTemplate::SetDateOption(const QString &option)
{
    const int caret = edTemplate->cursorPosition();
    const TTemplatePlaceholder p = FindTemplatePlaceholder(edTemplate->text(), caret);
    if (!p.IsValid())
        return;
    const QString text = SetTemplatePlaceholderOption(edTemplate->text(), p, option);
    // The closing position shifts by the change in length. With Close at 10 and a text shrinking
    // from 20 to 16 characters it becomes 6, so a caret at 9 is pulled back to 6, while a caret at
    // 4 stays where it is.
    const int close = p.Close + int(text.size() - edTemplate->text().size());
    edTemplate->setText(text);
    edTemplate->setCursorPosition(std::min(caret, close));
    edTemplate->setFocus();
}

// Marks the specifiers that occur in the current option. The separator and the two sort formats
// are not checkable and are passed over.
void TfrmEditImageDataTextTemplate::DateMenuAboutToShow()
{
    const TTemplatePlaceholder p = FindTemplatePlaceholder(edTemplate->text(), edTemplate->cursorPosition());
    const QStringList used = FindDateSpecifiers(p.Option);
    for (QAction *action : mnuDateOptions->actions())
        if (action->isCheckable())
            action->setChecked(used.contains(action->data().toString()));
}

// Reports the marks as they stand. They match the template only after MenuAboutToShow has run for
// this menu.
QList<int> TfrmEditImageDataTextTemplate::CheckedMenuCodes(QMenu *menu) const
{
    QList<int> result;
    for (QAction *action : menu->actions())
        if (action->isChecked())
            result << action->data().toInt();
    return result;
}

// Searches the field menus in button order and returns the first entry with this code, or null
// when no menu offers it.
QAction *TfrmEditImageDataTextTemplate::PlaceholderAction(int code) const
{
    for (QMenu *menu : {mnuFile, mnuLocation, mnuDate, mnuDescription, mnuCamera, mnuContact})
        for (QAction *action : menu->actions())
            if (action->data().toInt() == code)
                return action;
    return nullptr;
}

void TfrmEditImageDataTextTemplate::MenuAboutToShow(QMenu *menu)
{
    TIntegerArray used;
    GetTextTemplateFieldIds(edTemplate->text(), used);
    for (QAction *action : menu->actions())
        action->setChecked(used.contains(action->data().toInt()));
}

// The edit result holds the new text together with the caret that belongs to it. The caret is set
// second because setText would override it.
void TfrmEditImageDataTextTemplate::InsertPlaceholder(int code)
{
    const TTemplateEdit edit = ToggleTemplatePlaceholder(edTemplate->text(), edTemplate->cursorPosition(), code);
    edTemplate->setText(edit.Text);
    edTemplate->setCursorPosition(edit.Caret);
    edTemplate->setFocus();
    UpdateExample();
}

void TfrmEditImageDataTextTemplate::UpdateExample()
{
    if (!FSample) {
        lblExampleResult->clear();
        return;
    }
    // The pool starts empty on each call, so one example leaves nothing behind for the next.
    TIntegerArray pool;
    QString example = ApplyTextTemplate(*FSample, edTemplate->text(), pool, FLengthUnit != 0, FCount, 0);
    // The clean-up runs on the finished text, so characters that came from the metadata are
    // covered as well as those typed into the pattern.
    if (FMode == tmFileName)
        example = MakeSafeFileName(example);
    lblExampleResult->setText(example);
}

// Rows keep the order of FTemplates.Items(), which lets coTemplatesSelect and btnRemoveClick use a
// row as an index. Qt selects the first row when an empty box is filled, so the caller has to set
// the proper selection afterwards.
void TfrmEditImageDataTextTemplate::FillTemplateList()
{
    QStringList names;
    for (const TNamedTemplate &item : FTemplates.Items())
        names << item.Name;
    coTemplates->clear();
    coTemplates->addItems(names);
}

// Selects the saved pattern equal to the current text. A negative index clears the selection, and
// Remove is then disabled because it acts on the selected row.
void TfrmEditImageDataTextTemplate::UpdateTemplateSelection()
{
    coTemplates->setCurrentIndex(FTemplates.IndexOfTemplate(edTemplate->text()));
    btnRemove->setEnabled(coTemplates->currentIndex() >= 0);
}

void TfrmEditImageDataTextTemplate::coTemplatesSelect(int index)
{
    if (index < 0 || index >= int(FTemplates.Items().size()))
        return;
    edTemplate->setText(FTemplates.Items()[size_t(index)].Template);
    edTemplate->setCursorPosition(std::min<int>(1, int(edTemplate->text().size())));
    btnRemove->setEnabled(true);
}

// Runs right after a save or a removal, so the change is written without waiting for the dialog to
// close.
void TfrmEditImageDataTextTemplate::WriteTemplates()
{
    platform::IniFile ini(FIniFileName);
    FTemplates.Save(ini, FSection);
    ini.UpdateFile();
}

void TfrmEditImageDataTextTemplate::btnSaveClick()
{
    const QString name =
        AskTemplateName(this, AskName, [this](const QString &name) { return FTemplates.IndexOfName(name) >= 0; });
    // An empty name means that the user cancelled, since AskTemplateName does not accept an empty
    // one.
    if (name.isEmpty())
        return;
    const int index = FTemplates.Put(name, edTemplate->text().trimmed());
    FillTemplateList();
    WriteTemplates();
    // The row is set after refilling, which resets it. It comes from Put and not from a text
    // comparison, because the stored template is trimmed and may differ from the edit field.
    coTemplates->setCurrentIndex(index);
    btnRemove->setEnabled(true);
}

void TfrmEditImageDataTextTemplate::btnRemoveClick()
{
    const int index = coTemplates->currentIndex();
    if (index < 0)
        return;
    const QString name = FTemplates.Items()[size_t(index)].Name;
    if (ShowMessageDialog(this, GetText("Delete Template \"%s\"?").replace(QLatin1String("%s"), name),
                          mtConfirmation, mbOKCancel)
        != mrOk)
        return;
    FTemplates.Remove(index);
    FillTemplateList();
    // The edit field keeps the removed pattern, so the selection is looked up again by text;
    // another entry with the same pattern may take its place.
    UpdateTemplateSelection();
    WriteTemplates();
}

// Accepting and rejecting both end here. The named templates are stored in either case, but the
// current pattern is remembered for this context only when the dialog was accepted.
void TfrmEditImageDataTextTemplate::done(int result)
{
    timEditSelChange->stop();
    platform::IniFile ini(FIniFileName);
    FTemplates.Save(ini, FSection);
    if (result == QDialog::Accepted || result == mrOk)
        ini.WriteBytes(FSection, FContext, edTemplate->text().trimmed().toUtf8());
    try {
        ini.UpdateFile();
    } catch (const platform::IniFileError &) {
        // The settings folder may be read-only; the template still applies.
    }
    TfrmLodestampCustomForm::done(result);
}

// name is the suggestion on entry and the input on return. On cancel Qt returns a null string,
// which wipes the suggestion, so the caller has to go by the return value.
bool InputTemplateName(QWidget *owner, QString &name)
{
    bool ok = false;
    name = QInputDialog::getText(owner, GetText("Save Template"), GetText("Name") + QLatin1Char(':'),
                                 QLineEdit::Normal, name, &ok);
    return ok;
}

// Repeats the question until there is a usable name or the user gives up, which yields an empty
// string. An existing name is returned only after the user agreed to replace it.
QString AskTemplateName(QWidget *owner, const std::function<bool(QString &name)> &askName,
                        const std::function<bool(const QString &name)> &exists)
{
    // Declared outside the loop so that the previous entry is offered again after a refusal.
    QString name;
    for (;;) {
        if (!askName || !askName(name))
            return {};
        // Trimming comes before both checks, so " Trip " is compared as "Trip" and a name of
        // spaces counts as empty.
        name = name.trimmed();
        if (name.isEmpty()) {
            ShowMessageDialog(owner, GetText("The name of the template may not be empty."), mtInformation, mbOK);
            continue;
        }
        if (!exists(name))
            return name;
        const int answer = ShowMessageDialog(
            owner, GetText("The name \"%s\" exists already.\r\n\r\nReplace?").replace(QLatin1String("%s"), name),
            mtConfirmation, mbYesNoCancel);
        // Cancel ends the whole request and Yes accepts the name; with No neither test applies,
        // and the loop asks for another name.
        if (answer == mrCancel)
            return {};
        if (answer == mrYes)
            return name;
    }
}
