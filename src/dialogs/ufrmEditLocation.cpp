// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's frame: building the tabs, loading an image into the controls
// and applying them back, navigation, marks and control states, the custom
// view and the stored view settings.
#include "dialogs/ufrmEditLocation.h"

#include "dialogs/CustomViewOrder.h"
#include "dialogs/EditDataLists.h"
#include "dialogs/EditLocationRules.h"
#include "dialogs/EditMarks.h"
#include "dialogs/FieldControls.h"
#include "dialogs/ImagePreview.h"
#include "dialogs/ufrmEditDataItemHistory.h"
#include "dialogs/ufrmLocationFavorites.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h" // completes the view's members
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/Countries.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>

namespace {

bool IsContactField(int fieldId)
{
    return fieldId >= fiByline && fieldId <= fiContactUrl && fieldId != fiBylineTitle && fieldId != fiByline;
}

QString TextOfValue(const TVariant &value)
{
    if (value.IsNull())
        return {};
    if (value.GetKind() == TVariant::Kind::Text)
        return value.AsText();
    return QString::number(value.AsDouble());
}

} // namespace

TEditLocationSettings EditLocationSettingsFrom(const TSettings &settings)
{
    TEditLocationSettings result;
    result.ConfigFileName = settings.ConfigFileName;
    result.DataFolder = settings.DataFolder;
    result.ExifToolPath = settings.GetExifToolPath();
    result.LanguageCode = settings.EffectiveLanguage;
    result.CountryNamesLanguage = settings.GetCountryNamesLanguage().toLatin1();
    result.PicturesFolder = settings.PicturesFolder;
    result.Imperial = settings.LengthUnit == luImperial;
    result.DisplaySexagesimalSeconds = settings.DisplaySexagesimalSeconds;
    result.AutoAddFlickrKeywords = settings.AutoAddFlickrKeywords;
    result.LocationKeywordFields.set(fiCountryCode, settings.AutoAddCountryCode2Keywords);
    result.LocationKeywordFields.set(fiCountry, settings.AutoAddCountry2Keywords);
    result.LocationKeywordFields.set(fiState, settings.AutoAddState2Keywords);
    result.LocationKeywordFields.set(fiCity, settings.AutoAddCity2Keywords);
    result.LocationKeywordFields.set(fiSublocation, settings.AutoAddSublocation2Keywords);
    result.ElevationService = settings.ElevationService;
    result.TimeZoneConsiderDst = settings.TimeZoneConsiderDst;
    result.DefaultTimeZoneID = settings.DefaultTimeZoneID;
    result.TemplateFromImagePath = settings.TemplateFromImagePath;
    result.PreviewUseTransition = settings.PreviewUseTransition;
    result.Favorites = settings.LocationFavorites.get();
    return result;
}

// ---------------------------------------------------------------------------
// Custom view groups

TControlPositionInfo::TControlPositionInfo(QWidget *group, QWidget *homeTab)
    : FGroup(group), FHomeParent(group->parentWidget()), FHomeTab(homeTab),
      FHomeIndex(FHomeParent && FHomeParent->layout() ? FHomeParent->layout()->indexOf(group) : -1)
{
}

int TControlPositionInfo::GetFieldId() const
{
    return FieldIdOf(FGroup);
}

bool TControlPositionInfo::IsAway() const
{
    return FGroup->parentWidget() != FHomeParent;
}

QString TControlPositionInfo::GetCaption() const
{
    if (const auto *box = qobject_cast<const QGroupBox *>(FGroup))
        return box->title();
    return GetFieldCaption(GetFieldId(), IsAway() && IsContactField(GetFieldId()));
}

void TControlPositionInfo::UpdateLabel()
{
    const QList<QWidget *> children = FGroup->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (children.size() > 7)
        return;
    for (QWidget *child : children) {
        if (auto *label = qobject_cast<QLabel *>(child)) {
            label->setText(WithUiColon(IsAway() ? GetCaption() : GetFieldCaption(GetFieldId())));
            return;
        }
    }
}

void TControlPositionInfo::RestorePlace()
{
    if (!IsAway())
        return;
    auto *layout = qobject_cast<QBoxLayout *>(FHomeParent->layout());
    if (!layout)
        return;
    layout->insertWidget(std::min(FHomeIndex, layout->count()), FGroup);
    FGroup->setMinimumHeight(0);
    FGroup->setMaximumHeight(QWIDGETSIZE_MAX);
    FGroup->show();
    UpdateLabel();
}

TControlPositionInfos::TControlPositionInfos() : FOrder(std::make_unique<TCustomViewOrder>()) {}
TControlPositionInfos::~TControlPositionInfos() = default;

void TControlPositionInfos::Add(QWidget *group, QWidget *homeTab)
{
    if (FindByControl(group))
        return;
    FItems.push_back(std::make_unique<TControlPositionInfo>(group, homeTab));
}

TControlPositionInfo *TControlPositionInfos::FindByControl(const QWidget *control) const
{
    for (const auto &info : FItems)
        if (control && (info->Group() == control || info->Group()->isAncestorOf(control)))
            return info.get();
    return nullptr;
}

TControlPositionInfo *TControlPositionInfos::FindByFieldId(int fieldId) const
{
    for (const auto &info : FItems)
        if (info->GetFieldId() == fieldId)
            return info.get();
    return nullptr;
}

void TControlPositionInfos::RestoreAll()
{
    // Lower home places first, so that each group finds the siblings before
    // it already back.
    std::vector<TControlPositionInfo *> infos;
    for (const auto &info : FItems)
        infos.push_back(info.get());
    bool moved = false;
    for (TControlPositionInfo *info : infos) {
        moved = moved || info->IsAway();
        info->RestorePlace();
    }
    if (!moved)
        return;
    for (size_t i = 1; i < FHomeTabOrder.size(); ++i)
        if (FHomeTabOrder[i - 1] && FHomeTabOrder[i])
            QWidget::setTabOrder(FHomeTabOrder[i - 1], FHomeTabOrder[i]);
}

void TControlPositionInfos::RecordHomeTabOrder(QWidget *window)
{
    FHomeTabOrder.clear();
    QWidget *widget = window;
    do {
        if (widget->window() == window && (widget->focusPolicy() & Qt::TabFocus))
            FHomeTabOrder.emplace_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
}

void TControlPositionInfos::Arrange(QScrollArea *box)
{
    box->hide();
    RestoreAll();
    QWidget *content = box->widget();
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    QWidget *previous = nullptr;
    for (int fieldId : FOrder->ShownFieldIds()) {
        TControlPositionInfo *info = FindByFieldId(fieldId);
        if (!info)
            continue;
        QWidget *group = info->Group();
        layout->insertWidget(layout->count() - 1, group); // above the closing stretch
        if (const int height = CustomViewFixedHeight(fieldId))
            group->setFixedHeight(height);
        group->show();
        info->UpdateLabel();
        // Tab order follows the list.
        for (QWidget *child : group->findChildren<QWidget *>()) {
            // Skips the pop-up windows of combo boxes: they are no stops.
            if (!(child->focusPolicy() & Qt::TabFocus) || child->window() != group->window())
                continue;
            if (previous)
                QWidget::setTabOrder(previous, child);
            previous = child;
        }
    }
    box->show();
}

// ---------------------------------------------------------------------------
// Construction

TfrmEditLocation::TfrmEditLocation(QWidget *owner, std::vector<TimageData *> images,
                                   const TEditLocationSettings &settings, const QString &templateName)
    : TfrmLodestampCustomForm(owner), FImages(std::move(images)), FSettings(settings), FTemplateName(templateName),
      FFavorites(std::make_unique<TLocationFavorites>()),
      FCountries(std::make_unique<TCountries>(settings.CountryNamesLanguage)),
      FPositions(std::make_unique<TControlPositionInfos>())
{
    setObjectName(QStringLiteral("frmEditLocation"));
    if (settings.Favorites)
        FFavorites->Assign(*settings.Favorites);
    SetHelpContext(FImages.size() > 1 ? 1520 : 1510);
    // The favourites editor works on this dialog's own copy of the favourites.
    OnEditFavorites = [this](QWidget *owner, TLocationFavorites &favorites, int index, double latitude,
                             double longitude) {
        const TOlsonTZData *zones = GCoordinateInfoItems ? &GCoordinateInfoItems->GetTimeZoneDatabase() : nullptr;
        TLocationFavoritesSettings settings;
        if (GSettings)
            settings = LocationFavoritesSettingsFrom(*GSettings, zones);
        settings.ConfigFileName = FSettings.ConfigFileName;
        settings.LanguageCode = FSettings.LanguageCode;
        settings.DisplaySexagesimalSeconds = FSettings.DisplaySexagesimalSeconds;
        settings.Imperial = FSettings.Imperial;
        settings.CountryNamesLanguage = FSettings.CountryNamesLanguage;
        settings.TimeZoneConsiderDst = FSettings.TimeZoneConsiderDst;
        settings.Zones = zones;
        const auto showOnMap = [this](TfrmLocationFavorites &dialog) {
            if (OnFavoritesDialogSelect)
                OnFavoritesDialogSelect(dialog.GetFocusedLatitude(), dialog.GetFocusedLongitude());
        };
        return EditLocationFavorites(owner, favorites, favorites.GetFavorite(index), QString(), latitude, longitude,
                                     settings, showOnMap, {});
    };
    for (TimageData *image : FImages) {
        FTakenDates.push_back(image->GetItemValue(fiTakenDate).IsNumeric() ? image->GetItemValue(fiTakenDate).AsDouble() : 0);
        FCreatedDates.push_back(image->GetItemValue(fiCreatedDate).IsNumeric() ? image->GetItemValue(fiCreatedDate).AsDouble() : 0);
        FReleaseDates.push_back(image->GetItemValue(fiReleaseDate).IsNumeric() ? image->GetItemValue(fiReleaseDate).AsDouble() : 0);
    }
    BuildForm();
    SetTexts();
    RegisterGroups();
    FPositions->RecordHomeTabOrder(this);
    LoadViewSettings();
    UpdateControlStates();
}

TfrmEditLocation::~TfrmEditLocation()
{
    // Settings that cannot be written must not throw out of a destructor;
    // the view and histories are then simply not kept.
    try {
        SaveViewSettings();
    } catch (const std::exception &) {
    }
}

void TfrmEditLocation::BuildForm()
{
    auto *outer = new QHBoxLayout(ContentPanel());
    outer->setContentsMargins(0, 0, 0, 0);

    pnlPreview2 = new QWidget(ContentPanel());
    pnlPreview2->setObjectName(QStringLiteral("pnlPreview2"));
    auto *left = new QVBoxLayout(pnlPreview2);
    left->setContentsMargins(0, 0, 0, 0);
    pnlPreview = new QWidget(pnlPreview2);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setFixedSize(220, 165);
    FPreview = CreateDialogPreview(this, pnlPreview, FSettings.PreviewUseTransition ? 1 : 0);
    lblStatus = new QLabel(pnlPreview2);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lbFiles = new QListWidget(pnlPreview2);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setFixedWidth(220);
    // The paths are shortened to the list's width once it is known.
    lbFiles->viewport()->installEventFilter(this);
    left->addWidget(pnlPreview);
    left->addWidget(lblStatus);
    left->addWidget(lbFiles, 1);
    outer->addWidget(pnlPreview2);

    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    pc = new QTabWidget(ContentPanel());
    pc->setObjectName(QStringLiteral("pc"));
    pc->addTab(BuildLocationTab(), QString());
    pc->addTab(BuildSourceTab(), QString());
    pc->addTab(BuildKeywordsTab(), QString());
    pc->addTab(BuildContactTab(), QString());
    pc->addTab(BuildDateTab(), QString());
    pc->addTab(BuildCustomViewTab(), QString());
    FTabMarks.assign(size_t(pc->count()), false);
    pc->setMinimumSize(660, 560);
    right->addWidget(pc, 1);

    btnSetForAll = new QPushButton(ContentPanel());
    btnSetForAll->setObjectName(QStringLiteral("btnSetForAll"));
    right->addWidget(btnSetForAll);
    auto *templates = new QHBoxLayout;
    btnLoadFromTemplate = new QPushButton(ContentPanel());
    btnLoadFromTemplate->setObjectName(QStringLiteral("btnLoadFromTemplate"));
    btnLoadFromImage = new QPushButton(ContentPanel());
    btnLoadFromImage->setObjectName(QStringLiteral("btnLoadFromImage"));
    btnSaveToTemplate = new QPushButton(ContentPanel());
    btnSaveToTemplate->setObjectName(QStringLiteral("btnSaveToTemplate"));
    templates->addWidget(btnLoadFromTemplate);
    templates->addWidget(btnLoadFromImage);
    templates->addWidget(btnSaveToTemplate);
    right->addLayout(templates);
    auto *navigation = new QHBoxLayout;
    const auto makeAction = [this](QAction *&action, const char *name, const QKeySequence &key,
                                   void (TfrmEditLocation::*slot)()) {
        action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
    };
    makeAction(acFirst, "acFirst", QKeySequence(Qt::ALT | Qt::Key_Home), &TfrmEditLocation::acFirstExecute);
    makeAction(acPrior, "acPrior", QKeySequence(Qt::ALT | Qt::Key_Left), &TfrmEditLocation::acPriorExecute);
    makeAction(acNext, "acNext", QKeySequence(Qt::ALT | Qt::Key_Right), &TfrmEditLocation::acNextExecute);
    makeAction(acLast, "acLast", QKeySequence(Qt::ALT | Qt::Key_End), &TfrmEditLocation::acLastExecute);
    acGotoNextWithoutData = new QAction(this);
    acGotoNextWithoutData->setObjectName(QStringLiteral("acGotoNextWithoutData"));
    connect(acGotoNextWithoutData, &QAction::triggered, this, [this] { GotoWithoutData(true); });
    acGotoPriorWithoutData = new QAction(this);
    acGotoPriorWithoutData->setObjectName(QStringLiteral("acGotoPriorWithoutData"));
    connect(acGotoPriorWithoutData, &QAction::triggered, this, [this] { GotoWithoutData(false); });
    acESC = new QAction(this);
    acESC->setObjectName(QStringLiteral("acESC"));
    acESC->setShortcut(QKeySequence(Qt::Key_Escape));
    acESC->setEnabled(false);
    addAction(acESC);
    connect(acESC, &QAction::triggered, this, &TfrmEditLocation::CancelLookup);
    const auto makeButton = [this, navigation](QPushButton *&button, QAction *action, const char *name,
                                               const QString &caption) {
        button = new QPushButton(caption, ContentPanel());
        button->setObjectName(QLatin1String(name));
        navigation->addWidget(button);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    };
    makeButton(btnFirst, acFirst, "btnFirst", QStringLiteral("|<"));
    makeButton(btnPrior, acPrior, "btnPrior", QStringLiteral("<"));
    makeButton(btnNext, acNext, "btnNext", QStringLiteral(">"));
    makeButton(btnLast, acLast, "btnLast", QStringLiteral(">|"));
    navigation->addStretch();
    right->addLayout(navigation);

    const bool several = FImages.size() > 1;
    btnSetForAll->setVisible(several);
    for (QPushButton *button : {btnFirst, btnPrior, btnNext, btnLast})
        button->setVisible(several);
    pnlPreview2->setVisible(several);
    for (TimageData *image : FImages) {
        auto *item = new QListWidgetItem(lbFiles);
        item->setData(Qt::UserRole, image->GetFileName());
        item->setToolTip(QStringLiteral("<p style='white-space:pre'>") + image->GetFileName().toHtmlEscaped() + "</p>");
    }
    RefreshFileList();
    connect(lbFiles, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = lbFiles->row(item);
        if (row != FCurrent)
            GotoIndex(row);
    });
    if (!FTemplateName.isEmpty())
        btnSaveToTemplate->hide();
    connect(btnSetForAll, &QPushButton::clicked, this, &TfrmEditLocation::btnSetForAllClick);
    connect(btnSaveToTemplate, &QPushButton::clicked, this, &TfrmEditLocation::btnSaveToTemplateClick);
    connect(btnLoadFromTemplate, &QPushButton::clicked, this, &TfrmEditLocation::btnLoadFromTemplateClick);
    connect(btnLoadFromImage, &QPushButton::clicked, this, &TfrmEditLocation::btnLoadFromImageClick);
    connect(pc, &QTabWidget::currentChanged, this, &TfrmEditLocation::PageChanged);
    // Enter in a field must not close the dialog.
    btnOk->setAutoDefault(false);
    btnOk->setDefault(false);
    resize(several ? 980 : 760, 640);
}

QToolButton *TfrmEditLocation::FieldButton(QWidget *control)
{
    auto *button = new QToolButton(control->parentWidget());
    button->setText(QStringLiteral("..."));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("btn") + control->objectName());
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, control, button] { ShowFieldMenu(control, button); });
    return button;
}

QComboBox *TfrmEditLocation::FieldCombo(int fieldId, const char *name)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setProperty("fieldId", fieldId);
    box->installEventFilter(this);
    return box;
}

namespace {

// A text field's group: a panel carrying the field id, its label on top.
QWidget *LabelledPanel(int fieldId, const char *name, QVBoxLayout *&layout)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnl") + QLatin1String(name));
    panel->setProperty("fieldId", fieldId);
    layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(1);
    auto *label = new QLabel(WithUiColon(GetFieldCaption(fieldId)), panel);
    label->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
    label->setProperty("fieldId", fieldId);
    layout->addWidget(label);
    return panel;
}

} // namespace

QWidget *TfrmEditLocation::FieldPanel(int fieldId, QWidget *control, const char *name)
{
    QVBoxLayout *layout = nullptr;
    QWidget *panel = LabelledPanel(fieldId, name, layout);
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    control->setParent(panel);
    control->setProperty("fieldId", fieldId);
    if (!control->objectName().size())
        control->setObjectName(QStringLiteral("ed") + QLatin1String(name));
    control->installEventFilter(this);
    row->addWidget(control, 1);
    if (fieldId != fiContactEMail && fieldId != fiContactUrl)
        row->addWidget(FieldButton(control), 0, Qt::AlignTop);
    layout->addLayout(row, 1);
    return panel;
}

QWidget *TfrmEditLocation::ListPanel(int fieldId, QListWidget *&list, QComboBox *&entry, const char *name)
{
    QVBoxLayout *layout = nullptr;
    QWidget *panel = LabelledPanel(fieldId, name, layout);
    entry = FieldCombo(fieldId, "");
    entry->setObjectName(QStringLiteral("ed") + QLatin1String(name));
    entry->setParent(panel);
    layout->addWidget(entry);
    auto *row = new QHBoxLayout;
    list = new QListWidget(panel);
    list->setObjectName(QStringLiteral("lb") + QLatin1String(name));
    list->setProperty("fieldId", fieldId);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->installEventFilter(this);
    row->addWidget(list, 1);
    row->addWidget(FieldButton(list), 0, Qt::AlignTop);
    layout->addLayout(row, 1);
    QListWidget *theList = list;
    QComboBox *theEntry = entry;
    connect(list, &QListWidget::itemDoubleClicked, this, [this, theList] { ListTakeBack(theList); });
    connect(entry->lineEdit(), &QLineEdit::returnPressed, this, [this, theEntry] { ListEntryEnter(theEntry); });
    return panel;
}

void TfrmEditLocation::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(FTemplateName.isEmpty() ? GetUiText(147)
                                           : platform::DelphiFormat(GetUiText2(316), {FTemplateName}));
    if (!pc)
        return;
    const int captions[] = {444, 445, 446, 447, 448, 737};
    FTabCaptions.clear();
    for (int i = 0; i < pc->count(); ++i) {
        FTabCaptions.append(GetUiText(quint16(captions[i])));
        pc->setTabText(i, MarkedTabCaption(FTabCaptions[i], FTabMarks[size_t(i)]));
    }
    btnSetForAll->setText(GetUiText(234) + QStringLiteral("..."));
    acFirst->setToolTip(GetUiText(235));
    acPrior->setToolTip(GetUiText(236));
    acGotoPriorWithoutData->setText(GetUiText(237));
    acGotoNextWithoutData->setText(GetUiText(238));
    acNext->setToolTip(GetUiText(239));
    acLast->setToolTip(GetUiText(240));
    btnFirst->setToolTip(GetUiText(235));
    btnPrior->setToolTip(GetUiText(236));
    btnNext->setToolTip(GetUiText(239));
    btnLast->setToolTip(GetUiText(240));
    btnEditCustomView->setText(GetUiText(738) + QStringLiteral("..."));
    btnLoadFromTemplate->setText(GetUiText(715) + QStringLiteral("..."));
    btnLoadFromImage->setText(GetUiText(716) + QStringLiteral("..."));
    btnSaveToTemplate->setText(GetUiText(717) + QStringLiteral("..."));
}

void TfrmEditLocation::RegisterGroups()
{
    for (int fieldId : CustomViewGroupFieldIds) {
        for (QWidget *group : findChildren<QWidget *>()) {
            if (FieldIdOf(group) != fieldId || group->objectName().startsWith(QLatin1String("lbl")) ||
                !(qobject_cast<QGroupBox *>(group) || group->objectName().startsWith(QLatin1String("pnl"))))
                continue;
            QWidget *tab = group;
            while (tab && tab->parentWidget() && !qobject_cast<QTabWidget *>(tab->parentWidget()->parentWidget()))
                tab = tab->parentWidget();
            FPositions->Add(group, tab);
            break;
        }
    }
}

void TfrmEditLocation::LoadViewSettings()
{
    if (FSettings.ConfigFileName.isEmpty())
        return;
    platform::IniFile ini(FSettings.ConfigFileName);
    FPositions->Order().Load(ini);
    const int page = ReadActivePage(ini, pc->count());
    if (page >= 0)
        pc->setCurrentIndex(page);
    FPageBefore = pc->currentIndex();
    if (pc->currentIndex() == pgCustomView)
        FPositions->Arrange(ScrollBox1);
    HoldLongValues(this);
    LoadFieldHistories(this, FSettings.ConfigFileName);
}

void TfrmEditLocation::SaveViewSettings()
{
    if (FSettings.ConfigFileName.isEmpty())
        return;
    platform::IniFile ini(FSettings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
    const int page = pc->currentIndex();
    const TCustomViewOrder &order = FPositions->Order();
    ini.Batch([page, &order](platform::IniFile &changes) {
        WriteActivePage(changes, page);
        order.Save(changes);
    });
    SaveFieldHistories(this, FSettings.ConfigFileName);
}

void TfrmEditLocation::SetActiveTab(int number)
{
    int page = pgLocation;
    switch (number) {
    case 2: page = pgSourceDescription; break;
    case 3: page = pgCategoriesKeywords; break;
    case 4: page = pgDate; break;
    case 5: page = pgContact; break;
    default: break;
    }
    pc->setCurrentIndex(page);
}

void TfrmEditLocation::PageChanged(int index)
{
    if (FPageBefore == pgCustomView && index != pgCustomView)
        FPositions->RestoreAll();
    else if (index == pgCustomView) {
        FPositions->Arrange(ScrollBox1);
        ScrollBox1->setFocus();
    }
    FPageBefore = index;
}

// ---------------------------------------------------------------------------
// Loading and applying

TimageData *TfrmEditLocation::Current() const
{
    return FCurrent >= 0 && FCurrent < int(FImages.size()) ? FImages[size_t(FCurrent)] : nullptr;
}

void TfrmEditLocation::LoadImageData(TimageData *image)
{
    FLoading = true;
    if (image) {
        FTimeZoneId = image->TimeZoneId;
        int index = -1;
        for (size_t i = 0; i < FImages.size(); ++i)
            if (FImages[i]->GetFileName() == image->GetFileName()) {
                index = int(i);
                break;
            }
        if (index >= 0) {
            FCurrent = index;
            FLoadedTexts.clear();
            TimageData &record = *FImages[size_t(index)];
            ShowPositionPart(record);
            const QString code = TextOfValue(record.GetItemValue(fiCountryCode));
            {
                const QSignalBlocker codeBlocker(coCountryCode);
                int found = -1;
                for (int i = 0; i < coCountryCode->count(); ++i)
                    if (coCountryCode->itemText(i).compare(code, Qt::CaseInsensitive) == 0)
                        found = i;
                coCountryCode->setCurrentIndex(found < 0 ? 0 : found);
            }
            for (int fieldId = ImageDataFieldFirst; fieldId <= ImageDataFieldLast; ++fieldId)
                LoadField(record, fieldId);
            if (pnlPreview2->isVisible() || FImages.size() > 1) {
                FPreview->ShowImage(record.GetFileName(), QString(), 0);
                lblStatus->setText(EditorStatusText(QFileInfo(record.GetFileName()).fileName(), FCurrent,
                                                    int(FImages.size())));
                const QSignalBlocker blocker(lbFiles);
                lbFiles->setCurrentRow(FCurrent);
            }
            {
                const QSignalBlocker blocker(cbtnFromTakenDate);
                cbtnFromTakenDate->setChecked(record.IsCreatedDateFollowingTakenDate());
            }
            UpdateControlStates();
        }
    }
    FLoading = false;
    RefreshCoordinateMarks();
    RefreshDateMarks();
    for (QWidget *widget : findChildren<QWidget *>())
        if (FieldIdOf(widget) > 0)
            RefreshMark(widget);
    for (int i = 0; i < pc->count(); ++i)
        RefreshTabMark(pc->widget(i));
    RefreshFileList();
    if (FCurrent < 0 && !FImages.empty())
        LoadImageData(FImages.front());
}

void TfrmEditLocation::LoadField(TimageData &image, int fieldId)
{
    if (fieldId == fiTakenDate) {
        LoadTakenDate(image);
        return;
    }
    if (fieldId == fiCreatedDate || fieldId == fiReleaseDate) {
        LoadOtherDate(image, fieldId);
        return;
    }
    FFieldLoading = true;
    const QString value = TextOfValue(image.GetItemValue(fieldId));
    if (QListWidget *list = FindFieldListBox(this, fieldId)) {
        FillList(list, value.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 TextOfValue(image.GetItemOriginalValue(fieldId)).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        FLoadedTexts[fieldId] = ControlValueText(list);
        RefreshMark(list);
    } else if (QWidget *control = FindFieldControl(this, fieldId)) {
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            const QSignalBlocker blocker(combo);
            if (combo->isEditable())
                combo->setCurrentText(value);
            else
                combo->setCurrentIndex(std::max(0, combo->findText(value, Qt::MatchFixedString)));
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setText(value);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
            memo->setPlainText(value);
        }
        FLoadedTexts[fieldId] = ControlValueText(control);
        RefreshMark(control);
    }
    FFieldLoading = false;
}

QString TfrmEditLocation::ControlValueText(const QWidget *control)
{
    if (const auto *list = qobject_cast<const QListWidget *>(control)) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->data(ListItemRemovedRole).toBool())
                lines.append(list->item(i)->text());
        return lines.join(QLatin1Char('\n'));
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    return {};
}

bool TfrmEditLocation::IsUntouched(int fieldId, const QString &text) const
{
    const auto loaded = FLoadedTexts.find(fieldId);
    return loaded != FLoadedTexts.end() && loaded->second == text;
}

void TfrmEditLocation::ApplyField(TimageData &image, int fieldId)
{
    if (fieldId == fiTakenDate) {
        ApplyTakenDate(image);
        return;
    }
    if (fieldId == fiCreatedDate || fieldId == fiReleaseDate) {
        ApplyOtherDate(image, fieldId);
        return;
    }
    QWidget *control = FindFieldListBox(this, fieldId);
    if (!control)
        control = FindFieldControl(this, fieldId);
    if (!control)
        return;
    // A control the user left alone keeps the record's value as it is: a
    // country code the list lacks, a text the record would normalise.
    const QString text = ControlValueText(control);
    if (!IsUntouched(fieldId, text))
        image.SetItemValue(fieldId, TVariant(text));
}

bool TfrmEditLocation::ApplyControls(bool rangeCheck)
{
    TimageData *image = Current();
    if (!image)
        return true;
    const auto fail = [this](const TRangeError &error, QLineEdit *focus) {
        ShowMessageDialog(this, platform::DelphiFormat(GetUiText(quint16(error.TextId)), {error.Min, error.Max}),
                          mtError, mbOK);
        focus->setFocus();
        return false;
    };
    if (rangeCheck) {
        const TRangeError error = CheckPositionRange(edLatitudeDecimal->text(), edLatitudeSexagesimal->text(),
                                                     edLongitudeDecimal->text(), edLongitudeSexagesimal->text());
        if (error.TextId)
            return fail(error, error.TextId == 168 ? edLatitudeDecimal : edLongitudeDecimal);
    }
    const TRangeError destError =
        CheckPositionRange(edDestLatitudeDecimal->text(), edDestLatitudeSexagesimal->text(),
                           edDestLongitudeDecimal->text(), edDestLongitudeSexagesimal->text());
    if (destError.TextId)
        return fail(destError, destError.TextId == 168 ? edDestLatitudeDecimal : edDestLongitudeDecimal);

    // The edits show fewer digits than the record holds. An edit that still
    // shows the record's value as loading wrote it stands for that value to
    // the last digit; only what the user typed is read with the edit's digits.
    const auto coordinate = [this, image](const QLineEdit *edit, int point, bool latitude) {
        const double value = latitude ? image->GetLatitude(point) : image->GetLongitude(point);
        const QString shown = image->HasCoordinates(point) ? FormatDecimalCoordinate(value) : QString();
        return image->HasCoordinates(point) && edit->text() == shown ? value : Value(edit, NoCoordinate);
    };
    const bool hasDirection = image->HasDirection() && IsDirectionSet(image->GetDirection());
    // Without a direction the empty edit stands for the record's own "none".
    const bool directionShown =
        edDirection->text() ==
        (hasDirection ? platform::DelphiFormat(QStringLiteral("%.2f"), {image->GetDirection()}) : QString());
    const int recordRef = image->GetDirectionRef();
    const int refShown = hasDirection && (recordRef == drGeographic || recordRef == drMagnetic) ? recordRef : drNone;
    const int directionRef = DirectionRef() == refShown ? recordRef : DirectionRef();
    image->SetPosition(true, uint8_t(directionRef), coordinate(edLatitudeDecimal, 0, true),
                       coordinate(edLongitudeDecimal, 0, false),
                       directionShown ? image->GetDirection() : Value(edDirection, NoDirection),
                       coordinate(edDestLatitudeDecimal, 1, true), coordinate(edDestLongitudeDecimal, 1, false), true);
    const QString altitudeShown = image->HasAltitude()
                                      ? FormatAltitudeForEdit(image->GetItemValue(fiAltitude).AsDouble(), FSettings.Imperial)
                                      : QString();
    if (edAltitude->text() != altitudeShown)
        image->SetItemValue(fiAltitude, TVariant(AltitudeMetres()));
    for (int fieldId = ImageDataFieldFirst; fieldId <= ImageDataFieldLast; ++fieldId)
        ApplyField(*image, fieldId);
    UpdateControlStates();
    return true;
}

void TfrmEditLocation::accept()
{
    if (!ApplyControls(true))
        return;
    TfrmLodestampCustomForm::accept();
}

void TfrmEditLocation::reject()
{
    if (IsBusy()) { // Esc belongs to the running look-up
        CancelLookup();
        return;
    }
    TfrmLodestampCustomForm::reject();
}

void TfrmEditLocation::WriteBack(TSettings &settings) const
{
    if (FFavoritesChanged && settings.LocationFavorites)
        settings.LocationFavorites->Assign(*FFavorites);
    settings.TemplateFromImagePath = FSettings.TemplateFromImagePath;
}

// ---------------------------------------------------------------------------
// Navigation

void TfrmEditLocation::RestoreFocus(QWidget *focused)
{
    if (focused && focused->isEnabled() && focused->isVisible())
        focused->setFocus();
    else
        pc->setFocus();
}

void TfrmEditLocation::GotoIndex(int index)
{
    if (index < 0 || index >= int(FImages.size()))
        return;
    QWidget *focused = focusWidget();
    if (!ApplyControls(true)) {
        const QSignalBlocker blocker(lbFiles);
        lbFiles->setCurrentRow(FCurrent);
        return;
    }
    LoadImageData(FImages[size_t(index)]);
    RestoreFocus(focused);
}

void TfrmEditLocation::acFirstExecute()
{
    GotoIndex(0);
}

void TfrmEditLocation::acPriorExecute()
{
    if (FCurrent > 0)
        GotoIndex(FCurrent - 1);
}

void TfrmEditLocation::acNextExecute()
{
    if (FCurrent + 1 < int(FImages.size()))
        GotoIndex(FCurrent + 1);
}

void TfrmEditLocation::acLastExecute()
{
    GotoIndex(int(FImages.size()) - 1);
}

void TfrmEditLocation::GotoWithoutData(bool forward)
{
    if (!ApplyControls(true))
        return;
    const int index = FindImageWithoutData(int(FImages.size()), FCurrent, forward, [this](int i) {
        TimageData &image = *FImages[size_t(i)];
        return image.HasCoordinates(0) && image.HasLocationInfo();
    });
    if (index >= 0)
        LoadImageData(FImages[size_t(index)]);
}

// ---------------------------------------------------------------------------
// Marks and control states

void TfrmEditLocation::RefreshMark(QWidget *control)
{
    if (FLoading || !control)
        return;
    const int fieldId = FieldIdOf(control);
    TimageData *image = Current();
    if (fieldId <= 0 || !image || control == edKeywords || control == edSuppCategories)
        return;
    if (fieldId >= fiTakenDate && fieldId <= fiReleaseDate)
        return;
    if (!qobject_cast<QListWidget *>(control) && !qobject_cast<QComboBox *>(control) &&
        !qobject_cast<QLineEdit *>(control) && !qobject_cast<QPlainTextEdit *>(control))
        return;
    if (auto *list = qobject_cast<QListWidget *>(control))
        RefreshListFonts(list);
    QString text = ControlValueText(control);
    // An untouched control stands for the record's value (Applying keeps it).
    if (IsUntouched(fieldId, text))
        text = TextOfValue(image->GetItemValue(fieldId));
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // A font change must leave the box's text and selection alone.
        const QString shown = combo->currentText();
        SetFontBold(combo, IsFieldTextChanged(*image, fieldId, text));
        if (combo->currentText() != shown)
            combo->setCurrentText(shown);
    } else {
        SetFontBold(control, IsFieldTextChanged(*image, fieldId, text));
    }
    if (TControlPositionInfo *info = FPositions->FindByControl(control))
        RefreshTabMark(info->HomeTab());
}

bool TfrmEditLocation::IsTabChanged(QWidget *tab) const
{
    TimageData *image = Current();
    if (!image)
        return false;
    if (tab == pc->widget(pgLocation)) {
        if (IsAltitudeChanged(AltitudeMetres(), image->GetItemOriginalValue(fiAltitude).IsNumeric()
                                                    ? image->GetItemOriginalValue(fiAltitude).AsDouble()
                                                    : -10000))
            return true;
        const TVariant originalDirection = image->GetItemOriginalValue(fiGpsDirection);
        const double direction = Value(edDirection, NoDirection);
        const double readDirection = originalDirection.IsNumeric() ? originalDirection.AsDouble() : NoDirection;
        if (std::abs(direction - readDirection) > 0.05 || image->GetOriginalDirectionRef() != DirectionRef())
            if (IsDirectionSet(direction) || IsDirectionSet(readDirection))
                return true;
        if (!IsSamePosition(Value(edLatitudeDecimal, NoCoordinate), image->GetOriginalLatitude(0),
                            Value(edLongitudeDecimal, NoCoordinate), image->GetOriginalLongitude(0)))
            return true;
        if (!IsSamePosition(Value(edDestLatitudeDecimal, NoCoordinate), image->GetOriginalLatitude(1),
                            Value(edDestLongitudeDecimal, NoCoordinate), image->GetOriginalLongitude(1)))
            return true;
    }
    for (QWidget *widget : findChildren<QWidget *>()) {
        const int fieldId = FieldIdOf(widget);
        if (fieldId <= 0 || widget == edKeywords || widget == edSuppCategories || qobject_cast<QLabel *>(widget))
            continue;
        if (fieldId >= fiTakenDate && fieldId <= fiReleaseDate)
            continue;
        const TControlPositionInfo *info = FPositions->FindByControl(widget);
        if (!info || info->HomeTab() != tab || info->Group() == widget)
            continue;
        if (qobject_cast<QListWidget *>(widget) || qobject_cast<QComboBox *>(widget) ||
            qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
            if (widget->font().bold())
                return true;
    }
    if (tab == pc->widget(pgDate)) {
        const TVariant original = image->GetItemOriginalValue(fiTakenDate);
        const double read = original.IsNumeric() ? original.AsDouble() : 0;
        const double taken = TakenDateValue();
        const bool takenChanged = std::abs(read - taken) > 1.0 / 86400 / 2 ||
                                  (taken > 0 && std::abs(image->GetOriginalTakenDateOffset() - TakenOffsetShown()) >
                                                 1.0 / 86400000);
        if (takenChanged || std::abs(ShiftValue()) > 1e-6 || image->GetItemChanged(fiCreatedDate) ||
            image->GetItemChanged(fiReleaseDate))
            return true;
    }
    return false;
}

void TfrmEditLocation::RefreshTabMark(QWidget *tab)
{
    if (FLoading || !tab)
        return;
    const int index = pc->indexOf(tab);
    if (index < 0 || index == pgCustomView)
        return;
    const bool marked = IsTabChanged(tab);
    if (marked != FTabMarks[size_t(index)]) {
        FTabMarks[size_t(index)] = marked;
        pc->setTabText(index, MarkedTabCaption(FTabCaptions.value(index), marked));
        RefreshFileList();
    }
    RefreshCustomViewMark();
}

void TfrmEditLocation::RefreshCustomViewMark()
{
    bool marked = false;
    for (int fieldId : FPositions->Order().ShownFieldIds())
        if (const TControlPositionInfo *info = FPositions->FindByFieldId(fieldId)) {
            const int index = pc->indexOf(info->HomeTab());
            if (index >= 0 && FTabMarks[size_t(index)])
                marked = true;
        }
    if (marked != FTabMarks[pgCustomView]) {
        FTabMarks[pgCustomView] = marked;
        pc->setTabText(pgCustomView, MarkedTabCaption(FTabCaptions.value(pgCustomView), marked));
    }
}

void TfrmEditLocation::RefreshFileList()
{
    if (!lbFiles)
        return;
    bool anyTabMarked = false;
    for (size_t i = 0; i + 1 < FTabMarks.size(); ++i)
        anyTabMarked = anyTabMarked || FTabMarks[i];
    const QFontMetrics metrics(lbFiles->font());
    for (int row = 0; row < lbFiles->count(); ++row) {
        QListWidgetItem *item = lbFiles->item(row);
        QFont font = lbFiles->font();
        font.setBold(row == FCurrent ? anyTabMarked : FImages[size_t(row)]->IsModified());
        item->setFont(font);
        item->setText(QFontMetrics(font).elidedText(item->data(Qt::UserRole).toString(), Qt::ElideMiddle,
                                                    std::max(40, lbFiles->viewport()->width() - 20)));
    }
}

void TfrmEditLocation::UpdateControlStates()
{
    if (!pc)
        return;
    TimageData *image = Current();
    TEditorControlInput input;
    input.Current = FCurrent;
    input.Count = int(FImages.size());
    input.Busy = IsBusy();
    input.PositionSet = IsPositionSet(Value(edLatitudeDecimal, NoCoordinate), Value(edLongitudeDecimal, NoCoordinate));
    for (TimageData *other : FImages)
        if (other != image ? !(other->HasCoordinates(0) && other->HasLocationInfo()) : !input.PositionSet)
            input.AnyImageWithoutData = true;
    const TEditorControlStates states = EditorControlStates(input);
    acFirst->setEnabled(states.FirstPrior);
    acPrior->setEnabled(states.FirstPrior);
    btnFirst->setEnabled(states.FirstPrior);
    btnPrior->setEnabled(states.FirstPrior);
    acNext->setEnabled(states.NextLast);
    acLast->setEnabled(states.NextLast);
    btnNext->setEnabled(states.NextLast);
    btnLast->setEnabled(states.NextLast);
    acGotoNextWithoutData->setEnabled(states.WithoutDataMoves);
    acGotoPriorWithoutData->setEnabled(states.WithoutDataMoves);
    btnOk->setEnabled(states.Free);
    btnCancel->setEnabled(states.Free);
    lbFiles->setEnabled(states.Free);
    for (QWidget *widget : {static_cast<QWidget *>(coFavorites), static_cast<QWidget *>(btnFavoritesEdit),
                            static_cast<QWidget *>(edLatitudeDecimal), static_cast<QWidget *>(edLatitudeSexagesimal),
                            static_cast<QWidget *>(edLongitudeDecimal), static_cast<QWidget *>(edLongitudeSexagesimal),
                            static_cast<QWidget *>(grpLocationInfo)})
        widget->setEnabled(states.Free);
    for (QWidget *widget : {static_cast<QWidget *>(btnSetForAll), static_cast<QWidget *>(btnGetLocationInfoForAll),
                            static_cast<QWidget *>(btnGetAltitudeForAll), static_cast<QWidget *>(btnGetTimezoneForAll)})
        widget->setEnabled(states.ForAll);
    for (QWidget *widget :
         {static_cast<QWidget *>(btnGetLocationInfo), static_cast<QWidget *>(btnGetAltitude),
          static_cast<QWidget *>(btnGetTimezone), static_cast<QWidget *>(edDirection),
          static_cast<QWidget *>(coDirectionRef), static_cast<QWidget *>(edDestLatitudeDecimal),
          static_cast<QWidget *>(edDestLatitudeSexagesimal), static_cast<QWidget *>(edDestLongitudeDecimal),
          static_cast<QWidget *>(edDestLongitudeSexagesimal), static_cast<QWidget *>(edAltitude)})
        widget->setEnabled(states.NeedPosition);
    // Date tab
    const bool fixed = rbtnTakenDateSetFixedDate->isChecked();
    for (QWidget *widget : {static_cast<QWidget *>(edTakenDateDate), static_cast<QWidget *>(edTakenDateTime),
                            static_cast<QWidget *>(btnTakenDateRemoveDate),
                            static_cast<QWidget *>(btnTakenDateInsertDate)})
        widget->setEnabled(states.Free && fixed);
    coTakenDateTimeZone->setEnabled(states.Free);
    rbtnTakenDateSetDateOffset->setEnabled(states.Free && TakenDateValue() > 0.00001);
    grpTakenDateDateOffset->setEnabled(rbtnTakenDateSetDateOffset->isChecked());
    const bool created = states.Free && !cbtnFromTakenDate->isChecked();
    for (QWidget *widget : {static_cast<QWidget *>(edCreatedDateDate), static_cast<QWidget *>(edCreatedDateTime),
                            static_cast<QWidget *>(coCreatedDateTimeZone), static_cast<QWidget *>(btnCreatedDateInsert),
                            static_cast<QWidget *>(btnCreatedDateRemove)})
        widget->setEnabled(created);
}

bool TfrmEditLocation::eventFilter(QObject *watched, QEvent *event)
{
    if (lbFiles && watched == lbFiles->viewport() && event->type() == QEvent::Resize)
        RefreshFileList();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && FieldIdOf(widget) > 0) {
        if (event->type() == QEvent::FocusIn) {
            if (auto *combo = qobject_cast<QComboBox *>(widget))
                FRememberedTexts[FieldIdOf(combo)] = combo->currentText();
        } else if (event->type() == QEvent::FocusOut) {
            auto *combo = qobject_cast<QComboBox *>(widget);
            if (combo == edCountry)
                edCountryExit();
            else if (combo == edState || combo == edCity || combo == edSublocation)
                LocationTextExit(combo);
            else if (combo == coCountryCode)
                RefreshMark(combo);
            else if (combo && combo != edKeywords && combo != edSuppCategories) {
                RefreshMark(combo);
                if (combo->currentText() != FRememberedTexts[FieldIdOf(combo)])
                    AddComboTextToHistory(combo);
            } else
                RefreshMark(widget);
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (auto *list = qobject_cast<QListWidget *>(widget)) {
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    ListTakeBack(list);
                    return true;
                }
                if (key->matches(QKeySequence::Delete)) {
                    DeleteListSelection(list);
                    return true;
                }
            }
        }
    }
    return TfrmLodestampCustomForm::eventFilter(watched, event);
}

// Enter that reaches the dialog was left over by a field (the list entries
// take it first): it never clicks a button. A focused button handles Enter
// itself before it gets here.
void TfrmEditLocation::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        return;
    }
    TfrmLodestampCustomForm::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Custom view and its tab

QWidget *TfrmEditLocation::BuildCustomViewTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabCustomView"));
    auto *layout = new QVBoxLayout(tab);
    ScrollBox1 = new QScrollArea(tab);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(5, 0, 5, 0);
    contentLayout->setSpacing(2);
    contentLayout->addStretch();
    ScrollBox1->setWidget(content);
    layout->addWidget(ScrollBox1, 1);
    btnEditCustomView = new QPushButton(tab);
    btnEditCustomView->setObjectName(QStringLiteral("btnEditCustomView"));
    layout->addWidget(btnEditCustomView, 0, Qt::AlignLeft);
    connect(btnEditCustomView, &QPushButton::clicked, this, &TfrmEditLocation::btnEditCustomViewClick);
    return tab;
}
