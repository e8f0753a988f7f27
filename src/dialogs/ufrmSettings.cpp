// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSettings.h"

#include "dialogs/ExportGoogleEarthRules.h"
#include "dialogs/SettingsDialogParts.h"
#include "dialogs/SettingsWidgets.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/VirtualKeys.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GeoNames.h"
#include "geodata/LocationFavorites.h"
#include "geodata/TimeZoneList.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"
#include "settings/ShellExtensionRegistry.h"
#include "settings/ui/MenuBarItems.h"
#include "ui_ufrmSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>

using namespace settingsdialog;

namespace {


// The second community's page is captioned with its web domain.
constexpr char WuroWebAddress[] = "https://www.wuro.com/";
// Adjacent literals are joined at compile time, so the macro has to expand to a string literal.
constexpr char MaveloWebAddress[] = "https://" LODESTAMP_MAVELO_WEB_ADDRESS "/";
constexpr char SrtmAddress[] = "https://www2.jpl.nasa.gov/srtm/";
constexpr char Gtopo30Address[] =
    "https://www.usgs.gov/centers/eros/science/usgs-eros-archive-digital-elevation-global-30-arc-second-elevation-gtopo30";
constexpr char GpsBabelAddress[] = "https://www.gpsbabel.org/";
constexpr char GeoNamesServicesAddress[] = "https://www.geonames.org/commercial-webservices.html";

// The toolbar page's buttons: the check box, the button's image as the
// toolbar shows it and, beside it, the button's caption.
class TToolbarItemDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the groups and no copy, so painting uses the toolbar as the model holds
    // it at that moment.
    TToolbarItemDelegate(const TToolbarGroups &groups, QObject *parent)
        : QStyledItemDelegate(parent), FGroups(groups)
    {
    }

    // Paints in two steps: the style draws the row with its check box but without icon and text,
    // then the image and the caption are drawn by hand to the right of the box.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem view(option);
        initStyleOption(&view, index);
        // Features, icon and text are all cleared on the copied option; otherwise the style would
        // draw its own caption beneath the one drawn below.
        view.features &= ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay);
        view.icon = QIcon();
        view.text.clear();
        const QWidget *widget = view.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &view, painter, widget);
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &view, widget);
        // The image is taken as 16 pixels high and centred in the row. With the check box ending
        // at x 20 and a row 22 high, it starts at x 24, 3 pixels below the row's top, and the
        // caption follows at x 42.
        const QPoint image(check.right() + 4, option.rect.top() + (option.rect.height() - 16) / 2);
        // A row without an object gets no image, but its caption still starts at the same place,
        // so the captions stay aligned.
        if (auto *item = index.data(ObjectRole).value<QObject *>())
            FGroups.DrawItemImage(item, *painter, image);
        painter->save();
        // Text on a selected row needs the highlight's text colour to stay readable on the
        // background the style has drawn.
        painter->setPen(view.palette.color(view.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
        const QRect text(image.x() + 18, image.y() + 2, option.rect.right() - image.x() - 18, 16);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->restore();
    }

private:
    const TToolbarGroups &FGroups;
};

QString Colon(const QString &text)
{
    return text + GetUiText(909);
}

// Both parts are escaped, so an ampersand in an address does not break the markup. The
// two-argument arg fills both places in one pass, so a sequence such as %20 in the address is not
// taken for a place to fill.
QString Link(const QString &address, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

QString MaveloDomain()
{
    QString domain = QStringLiteral(LODESTAMP_MAVELO_WEB_ADDRESS);
    if (domain.startsWith(QLatin1String("www.")))
        domain.remove(0, 4);
    return domain;
}


// The normal colour comes from the style's standard palette and not from the widget, whose own
// palette may still hold the red set by an earlier call.
void SetTextColor(QWidget *edit, bool valid)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, valid ? edit->style()->standardPalette().color(QPalette::Text) : QColor(Qt::red));
    edit->setPalette(palette);
}


// A menu bar that is not there.
class TNoMenuItems : public TMenuItems {
public:
    // Gives every action an empty list of children, so the code that walks the menu needs no
    // separate case for a host without a menu bar.
    [[nodiscard]] QList<QAction *> GetItems(QAction *) const override { return {}; }
};

} // namespace


// Runs the dialog from start to end and tells the caller what has changed. The map page's address
// is read before the dialog is built and compared after it, because the settings object itself is
// changed by OK.
TSettingsDialogResult ShowSettingsDialog(QWidget *owner, TSettings &settings, const TSettingsDialogHost &host)
{
    const QString mapPage = settings.GetMapPageUrl();
    TfrmSettings form(owner, settings, host);
    form.SelectFileFormat(host.FocusedFile);
    // A request for the toolbar page goes before the remembered page. The constructor leaves the
    // first page chosen, so this has to come after it.
    form.FUi->pc->setCurrentIndex(host.ToolbarPage ? int(spMenu) : ValidSettingsPage(settings.SettingsPageIdx, GEdition));
    RunDialog(host.Runner, form);
    // A runner may return without closing the form: without OK the live
    // changes go back here as well.
    if (!form.IsClosed())
        form.done(form.Applied() ? mrOk : mrCancel);
    // Remembered after a cancel too, so the dialog opens next time on the page last looked at.
    settings.SettingsPageIdx = form.FUi->pc->currentIndex();
    TSettingsDialogResult result;
    // A cancelled dialog returns the default result, and ShowOptionsInitially stays set, so the
    // first-run message can come up again next time.
    if (!form.Applied())
        return result;
    settings.ShowOptionsInitially = false;
    result.ModalResult = mrOk;
    result.CropFactorsChanged = form.CropFactorsChanged();
    result.MapPageChanged = settings.GetMapPageUrl() != mapPage;
    result.ShellExtensionRegistered = form.ShellExtensionRegistered();
    return result;
}

// The order matters: gaps in the host are filled first, since the model and the menu are built
// from it; then come the widgets, their texts and their values. ConnectControls is last, so that
// setting the initial values does not look like input by the user.
TfrmSettings::TfrmSettings(QWidget *owner, TSettings &settings, const TSettingsDialogHost &host)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmSettings>()), FSettings(settings), FHost(host)
{
    setObjectName(QStringLiteral("frmSettings"));
    // FHost is the dialog's own copy, so filling its gaps here leaves the caller's host unchanged.
    if (!FHost.GeoNames)
        FHost.GeoNames = settings.GeoNamesSettings;
    if (!FHost.IsShellExtensionRegistered) {
        // Captured by value, so the callback does not depend on the settings object later. An
        // empty name asks the function's variant that takes no registry file.
        const QString registry = settings.RegistryFileName;
        FHost.IsShellExtensionRegistered = [registry] {
            return registry.isEmpty() ? ::IsShellExtensionRegistered() : ::IsShellExtensionRegistered(registry);
        };
    }
    if (!FHost.RegisterShellExtension) {
        const QString folder = settings.ProgramFolder;
        FHost.RegisterShellExtension = [folder](bool on) { ::RegisterShellExtension(on, folder); };
    }
    // done uses this callback to put the old toolbar back, without a test for an empty function.
    if (!FHost.ApplyToolbar)
        FHost.ApplyToolbar = [](TToolbarGroups &groups) { groups.ApplyToToolbar(); };
    TGeoNamesSettings *geoNames = FHost.GeoNames;
    // Reads the proxy from the settings object at the time of the call, not from the fields of the
    // Internet page. Without a GeoNames object the result is false and info stays as the caller
    // passed it.
    GetGeoNamesAccountInfo = [&settings, geoNames](const QByteArray &user, TGeoNamesSettings::TAccountInfo &info) {
        QString server;
        int port = 0;
        QString password;
        settings.GetProxy(server, port, password);
        return geoNames && geoNames->GetGeoNamesAccountInfo(server.toUtf8(), port, password.toUtf8(), user, info);
    };
    FModel = std::make_unique<TSettingsDialogModel>(settings, FHost.GeoNames, FHost.ActionList, FHost.Images);
    if (FHost.MenuBar)
        FMenu = std::make_unique<TMenuBarItems>(*FHost.MenuBar);
    else
        FMenu = std::make_unique<TNoMenuItems>();
    // The skin to return to when the dialog is left without OK. A host that cannot tell its
    // current skin is taken to show the one in the settings.
    FSkinAtOpen = FHost.Skins.Current ? FHost.Skins.Current() : settings.Theme;
    FChosenSkin = FSkinAtOpen;

    FUi->setupUi(ContentPanel());
    CreateActions();
    auto *delegate = new TCropFactorDelegate(*this, *FUi->vtCameras);
    // Looks through the whole tree with no stop at the first hit, so that all rows with the
    // camera's key show the changed factor.
    delegate->OnChanged = [this](const QByteArray &key) {
        for (QTreeWidgetItemIterator it(FUi->vtCameras); *it; ++it)
            if ((*it)->data(0, KeyRole).toByteArray() == key)
                RefreshCameraRow(*it);
    };
    FUi->vtCameras->setItemDelegateForColumn(1, delegate);
    FUi->vtCameras->header()->setStretchLastSection(false);
    FUi->vtCameras->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FUi->tvMainMenu->header()->hide();
    FUi->tvMainMenu->header()->setStretchLastSection(false);
    FUi->tvMainMenu->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FUi->tvMainMenu->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The search passes over branches: an item counts when it stands for an action that has no
    // submenu of its own.
    FUi->tvMainMenu->IsSearchable = [](const QTreeWidgetItem *item) {
        auto *action = qobject_cast<QAction *>(ObjectOf(item->data(0, ObjectRole)));
        return action && !action->menu();
    };
    FUi->edMenuHotkey->setClearButtonEnabled(true);
    for (QToolButton *button : {FUi->btnToolbarGroupUp, FUi->btnToolbarControlUp})
        button->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    for (QToolButton *button : {FUi->btnToolbarGroupDown, FUi->btnToolbarControlDown})
        button->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    for (TVuskColorButton *button : {FUi->btnTracksDefaultColor, FUi->btnTracksCurrDirDefaultColor}) {
        button->SetIniFile(settings.ConfigFileName);
        button->SetIniSection(QStringLiteral("TracksCustomColors"));
    }
    // The filter watches the boxes for the loss of focus; eventFilter then reports the option that
    // was left.
    for (int option = 0; option < SaveOptionCount; ++option)
        SaveOptionBox(option)->installEventFilter(this);
    // OK is no default button: Enter never closes the dialog.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    FUi->pc->setTabVisible(spWuro, IsSettingsPageVisible(spWuro, GEdition));
    FUi->pc->setTabVisible(spMavelo, IsSettingsPageVisible(spMavelo, GEdition));
    // FillThemes leaves the list empty under the same condition, so the two tests have to stay
    // alike.
    FUi->lblTheme->setVisible(GEdition != 2);
    FUi->coTheme->setVisible(GEdition != 2);

    // The command holding a typed shortcut shows only while there is one.
    FUi->lblMenuHotkeyExistingCommandLabel->hide();
    FUi->lblMenuHotkeyExistingCommand->hide();
    BuildMenuTree();
    // Chooses the first view by whether the host's images gave any camera keys and whether the
    // user has factors of his own.
    SetCameraViewMode(InitialCameraViewMode(!FModel->CameraKeys.isEmpty(), FModel->CropFactors.HasUserFactors()));
    // Gives the tree a current row in case the view has set none. The blocked signals keep this
    // from counting as a choice by the user.
    if (!FUi->vtCameras->currentItem() && FUi->vtCameras->topLevelItemCount() > 0) {
        const QSignalBlocker blocker(FUi->vtCameras);
        FUi->vtCameras->setCurrentItem(FUi->vtCameras->topLevelItem(0));
    }
    SetTexts();
    {
        // While the flag is set, handlers that test it ignore changes to the controls. It is
        // cleared by the destructor of the local object, so it is reset even if filling the
        // controls throws.
        FUpdating = true;
        struct TClear {
            bool &Flag;
            ~TClear() { Flag = false; }
        } clear{FUpdating};
        FillControls(FModel->InitialValues(FHost.IsShellExtensionRegistered(), FSkinAtOpen));
    }
    // The handlers that enable and disable controls are not connected yet, so their work is done
    // once by hand after the values are in.
    UpdateControlStates();
    // The two reset buttons are enabled just when there is something to reset, here at the start
    // because the stored shortcuts or toolbar may already differ from the defaults.
    FUi->btnMenuShortcutsDefault->setEnabled(FModel->Shortcuts.CountDifferences(FModel->DefaultShortcuts()) > 0);
    FUi->btnToolbarResetToDefault->setEnabled(FModel->Toolbar.DiffersFrom(FModel->DefaultToolbar()));
    FUi->pc->setCurrentIndex(spFileOptions);
    // The page change above ran before its signal was connected, so the help context has to be set
    // directly.
    UpdateHelpContext();
    ConnectControls();
}

TfrmSettings::~TfrmSettings() = default;

// Creates the actions, the toolbar's filter field and the timers. It has to run after setupUi,
// which makes the toolbar, and before SetTexts and ConnectControls, which use all of these without
// a test for null.
void TfrmSettings::CreateActions()
{
    acCamerasShowAll = new QAction(this);
    acCamerasShowCustom = new QAction(this);
    acCamerasShowSelecteds = new QAction(this);
    // An action group is exclusive by default, so checking one view unchecks the other two.
    auto *views = new QActionGroup(this);
    QAction *const modes[] = {acCamerasShowAll, acCamerasShowCustom, acCamerasShowSelecteds};
    for (int mode = 0; mode < 3; ++mode) {
        QAction *action = modes[mode];
        action->setCheckable(true);
        views->addAction(action);
        FUi->tbCameras->addAction(action);
        // The place in the array is the view mode: 0 all, 1 custom, 2 selected. The signal
        // triggered comes from the user and not from setChecked, so the method can check the
        // matching action without being called again.
        connect(action, &QAction::triggered, this, [this, mode] { SetCameraViewMode(mode); });
    }
    FUi->tbCameras->addSeparator();
    auto *filterLabel = new QLabel(FUi->tbCameras);
    // SetTexts looks the label up by this name, and both it and the field's name have to match the
    // findChild calls exactly, since their results are used unchecked.
    filterLabel->setObjectName(QStringLiteral("lblCamerasFilter"));
    auto *filter = new QLineEdit(FUi->tbCameras);
    filter->setObjectName(QStringLiteral("edCamerasFilter"));
    FUi->tbCameras->addWidget(filterLabel);
    FUi->tbCameras->addWidget(filter);
    acCamerasResetToDefault = new QAction(this);
    acCamerasResetToDefault->setObjectName(QStringLiteral("acCamerasResetToDefault"));
    acCamerasCopy2Clipboard = new QAction(this);
    acCamerasCopy2Clipboard->setObjectName(QStringLiteral("acCamerasCopy2Clipboard"));
    acCamerasCopy2Clipboard->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_C));
    // Added to the dialog itself, because the action is in no menu or toolbar and its shortcut
    // would not work otherwise.
    addAction(acCamerasCopy2Clipboard);
    timCameraFilter = new QTimer(this);
    // Each keystroke in the filter starts the 300 ms again, so the tree is refilled once typing
    // pauses and not for each letter.
    timCameraFilter->setSingleShot(true);
    timCameraFilter->setInterval(300);
    Timer1 = new QTimer(this);
    // Started by showEvent; the short delay lets the event finish before the modal message opens.
    Timer1->setSingleShot(true);
    Timer1->setInterval(1);
}

// May run more than once, as it sets every caption anew. Its first call comes before FillControls,
// which relies on the entries of the privacy lists made here.
void TfrmSettings::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    Ui::TfrmSettings &ui = *FUi;
    setWindowTitle(GetUiText(112));
    // The place in this array is the tab's index, so the order has to follow the page constants
    // used with the tab widget, such as spCameras.
    const QString tabs[SettingsPageCount] = {GetUiText(820),  GetUiText2(378), GetUiText(295),
                                             GetUiText(297),  GetUiText(296),  GetUiText2(435),
                                             GetUiText2(329), GetUiText(869),  QStringLiteral("ExifTool"),
                                             QStringLiteral("wuro"), MaveloDomain()};
    for (int page = 0; page < SettingsPageCount; ++page)
        ui.pc->setTabText(page, tabs[page]);

    // File Options
    ui.lblFileOptionsInfo->setText(GetUiText(923));
    // Same order as the boxes in SaveOptionBox: the caption at place 0 goes to the sidecar box,
    // the one at 9 to the box for minor errors. A change in one list needs the same change in the
    // other.
    const QString options[SaveOptionCount] = {GetUiText(745), GetUiText(746), GetUiText(747),   GetUiText(821),
                                              GetUiText(822), GetUiText(823), GetUiText(141),   GetUiText(142),
                                              GetUiText2(474), GetUiText(824)};
    for (int option = 0; option < SaveOptionCount; ++option)
        SaveOptionBox(option)->setText(options[option]);
    ui.btnFileOptionsSelectAll->setText(GetUiText(825));
    ui.btnFileOptionsSetDefaults->setText(GetUiText(826));
    // Startup
    ui.lblFilesInitialDir->setText(Colon(GetUiText2(217)));
    ui.grpSortingAndFilterOnStartup->setTitle(GetUiText2(379));
    ui.lblSortingAndFilterOnStartupInfo->setText(GetUiText2(380));
    ui.cbtnUseLastSortingOnStartup->setText(GetUiText2(381));
    ui.rbtnStartupNoFilter->setText(GetUiText2(400));
    ui.rbtnStartupLastFilter->setText(GetUiText2(401));
    ui.rbtnStartupFilterTemplate->setText(Colon(GetUiText2(402)));
    ui.grpInitialMapPosition->setTitle(GetUiText(170));
    ui.cbtnInitialMapPositionUseLast->setText(GetUiText2(186));
    ui.lblInitialMapPositionFavorite->setText(Colon(GetUiText2(187)));
    // Data Preferences
    ui.grpAutoDataFromMap->setTitle(GetUiText(834));
    ui.cbtnFilesAutoAddLocationInfo->setText(GetUiText(783));
    ui.cbtnFilesAutoAddLocationInfoAskForOverwrite->setText(GetUiText(784));
    ui.cbtnFilesAutoAddLocationInfoShowSelection->setText(GetUiText(785));
    ui.cbtnFilesAutoAddAltitude->setText(GetUiText(786));
    ui.cbtnFilesAutoAddAltitudeAskForOverwrite->setText(GetUiText(787));
    ui.cbtnFilesAutoAddTimezone->setText(GetUiText(798));
    ui.grpDataAutoData->setTitle(GetUiText(833));
    ui.grpDataAutoDataKeywords->setTitle(GetUiText(828));
    ui.cbtnAutoAddCountryIsoToKeywords->setText(GetUiText(223));
    ui.cbtnAutoAddCountryToKeywords->setText(GetUiText(222));
    ui.cbtnAutoAddStateToKeywords->setText(GetUiText(224));
    ui.cbtnAutoAddCityToKeywords->setText(GetUiText(225));
    ui.cbtnAutoAddSublocationToKeywords->setText(GetUiText(226));
    ui.cbtnAutoInsertFlickrKeywords->setText(GetUiText(751));
    ui.cbtnSetCreatedDateByTakenDateByDefault->setText(GetUiText(830));
    ui.cbtnSetAutoFieldsAfterFileRead->setText(GetUiText(831));
    ui.grpDateTimeSettings->setTitle(GetUiText(1014));
    ui.lblDefaultTimezoneID->setText(Colon(GetUiText(1003)));
    ui.cbtnTimezoneConsiderDst->setText(GetUiText(1015));
    ui.cbtnTimeZoneSaveToExif->setText(GetUiText(1038));
    ui.cbtnCopyTakenDateToAllExifDates->setText(GetUiText(1016));
    ui.cbtnSaveGPSDestCoordinates->setText(GetUiText2(423));
    ui.cbtnUseCurrentLanguageForCountries->setText(GetUiText(702));
    // Map
    ui.lblMapFile->setText(Colon(GetUiText(113)));
    ui.cbtnAutoShowFilesOnMap->setText(GetUiText(294));
    ui.grpTracks->setTitle(GetUiText(880));
    ui.cbtnLoadDirTracks->setText(GetUiText(358));
    ui.lblTracksMaxAutoLoadDirTracksCount->setText(Colon(GetUiText(930)));
    ui.cbtnTracksAutoZoomDirTracks->setText(GetUiText(910));
    ui.lblTrackWidth->setText(Colon(GetUiText(706)));
    ui.lblTracksOpacity->setText(Colon(GetUiText(886)));
    ui.grpTrackColors->setTitle(GetUiText(881));
    ui.btnTracksDefaultColor->setText(GetUiText(882));
    ui.btnTracksCurrDirDefaultColor->setText(GetUiText(883));
    ui.grpTrackSplitOptions->setTitle(GetUiText(921));
    ui.cbtnTracksUseSplitting->setText(Colon(GetUiText(922)));
    // Misc
    ui.lblTheme->setText(Colon(GetUiText(298)));
    ui.grpLengthUnit->setTitle(GetUiText2(361));
    ui.rbtnLengthUnitMetric->setText(GetUiText2(363));
    ui.rbtnLengthUnitImperial->setText(GetUiText2(365));
    ui.grpCoordinateFormat->setTitle(GetUiText(974));
    ui.grpSexagesimalDisplayFormat->setTitle(GetUiText(172));
    // Entry 0 is the example with seconds, entry 1 the one without.
    const QStringList examples = SexagesimalExampleCaptions();
    ui.rbtnSexagesimalWithSeconds->setText(examples[0]);
    ui.rbtnSexagesimalWithoutSeconds->setText(examples[1]);
    ui.grpElevationService->setTitle(GetUiText(722));
    ui.rbtnElevationServiceSRTM->setText(QStringLiteral("SRTM"));
    ui.rbtnElevationServiceGTOPO30->setText(QStringLiteral("GTOPO30"));
    ui.rbtnElevationServiceSRTM_GTOPO30->setText(
        platform::DelphiFormat(QStringLiteral("SRTM, %s GTOPO30"), {GetUiText(723)}));
    ui.lblElevationServiceSrtmLink->setText(Link(QLatin1String(SrtmAddress), QStringLiteral("(NASA)")));
    ui.lblElevationServiceGtopo30Link->setText(
        Link(QLatin1String(Gtopo30Address), QStringLiteral("(USGS GTOPO30 Readme)")));
    ui.cbtnAutoCheckForUpdate->setText(GetUiText(190));
    ui.cbtnUseCurrentDirectoryForExport->setText(GetUiText(393));
    ui.cbtnPreviewUseTransition->setText(GetUiText(736));
    // The shell extension's box names the file manager here.
    ui.cbtnAddShellExt->setText(GetText("Add Lodestamp to the File Manager's Context Menu"));
    ui.grpGpsBabel->setTitle(QStringLiteral("GPSBabel"));
    ui.lblGpsBabelInfo->setText(GetUiText2(214));
    ui.lblGpsBabelLink->setText(Link(QLatin1String(GpsBabelAddress), GetUiText2(215)));
    // Cameras
    ui.lblCamerasInfo->setText(platform::DelphiFormat(
        GetUiText2(436), {acCamerasCopy2Clipboard->shortcut().toString(QKeySequence::NativeText)}));
    ui.vtCameras->setHeaderLabels({GetUiText2(437), GetUiText2(438)});
    acCamerasShowAll->setText(GetUiText2(439));
    acCamerasShowAll->setToolTip(GetUiText2(440));
    acCamerasShowCustom->setText(GetUiText2(441));
    acCamerasShowCustom->setToolTip(GetUiText2(442));
    acCamerasShowSelecteds->setText(GetUiText2(443));
    acCamerasShowSelecteds->setToolTip(GetUiText2(444));
    FUi->tbCameras->findChild<QLabel *>(QStringLiteral("lblCamerasFilter"))->setText(Colon(GetUiText2(445)));
    acCamerasResetToDefault->setText(GetUiText2(446));
    // Shortcuts/Toolbar
    ui.grpMenuShortcuts->setTitle(GetUiText2(330));
    ui.lblMenuHotkey->setText(Colon(GetUiText2(331)));
    ui.btnMenuHotkeyAssign->setText(GetUiText2(332));
    ui.btnMenuHotkeyToDefault->setText(GetUiText2(337));
    ui.lblMenuHotkeyExistingCommandLabel->setText(Colon(GetUiText2(333)));
    ui.btnMenuShortcutsDefault->setText(GetUiText2(334));
    ui.grpToolbar->setTitle(GetUiText2(341));
    ui.btnToolbarControlsCheckAll->setText(GetUiText(215));
    ui.btnToolbarControlsCheckNone->setText(GetUiText(216));
    ui.btnToolbarResetToDefault->setText(GetUiText2(340));
    // Internet; the system's proxy is the one of http_proxy and https_proxy.
    ui.cbtnProxyFromInternetExplorer->setText(GetText("Use the System's Proxy Settings (http_proxy, https_proxy)"));
    ui.lblProxyServer->setText(Colon(GetUiText(871)));
    ui.lblProxyPort->setText(Colon(GetUiText(872)));
    ui.lblProxyPassword->setText(Colon(GetUiText2(2)));
    // Said where the passwords are typed: the settings file holds them in a
    // form any program can turn back.
    const QString storage = GetText("Stored obfuscated in the settings file, not encrypted");
    ui.lblProxyPasswordStorage->setText(storage);
    ui.lblGeonamesCommercialPasswordStorage->setText(storage);
    ui.grpGeonames->setTitle(QStringLiteral("GeoNames"));
    ui.rbtnGeonamesUseFree->setText(Colon(GetUiText2(154)));
    ui.rbtnGeonamesUseCommercial->setText(GetUiText2(177));
    ui.lblGeoNamesCommercialInfo->setText(GetUiText2(178));
    ui.lblGeonamesCommercialLink->setText(Link(QLatin1String(GeoNamesServicesAddress), Colon(GetUiText2(179))));
    ui.lblGeonamesCommercialUser->setText(Colon(GetUiText2(1)));
    ui.lblGeonamesCommercialPassword->setText(Colon(GetUiText2(2)));
    ui.lblGeonamesCommercialUrl->setText(Colon(GetUiText2(180)));
    ui.btnGeoNamesCommercialTest->setText(GetUiText2(181));
    ui.lblNetworkTimeout->setText(Colon(GetUiText(873)));
    // ExifTool
    ui.cbtnUseAdditionalExifToolCommandsBefore->setText(Colon(GetUiText(455)));
    ui.cbtnUseAdditionalExifToolCommandsAfter->setText(Colon(GetUiText(456)));
    // Communities
    ui.lblWuroInfo->setText(GetUiText2(50));
    ui.lblMaveloInfo->setText(GetUiText2(140));
    ui.lblWuroWeb->setText(Link(QLatin1String(WuroWebAddress), QLatin1String(WuroWebAddress)));
    ui.lblMaveloWeb->setText(Link(QLatin1String(MaveloWebAddress), QLatin1String(MaveloWebAddress)));
    for (QGroupBox *group : {ui.grpWuroInitialPrivacy, ui.grpMaveloInitialPrivacy})
        group->setTitle(GetUiText2(42));
    for (QCheckBox *box : {ui.cbtnWuroInitialPrivacyUseLast, ui.cbtnMaveloInitialPrivacyUseLast})
        box->setText(GetUiText2(43));
    for (QLabel *label : {ui.lblWuroInitialPrivacy, ui.lblMaveloInitialPrivacy})
        label->setText(Colon(GetUiText2(44)));
    for (QGroupBox *group : {ui.rgrpWuroInitialAlbum, ui.rgrpMaveloInitialAlbum})
        group->setTitle(GetUiText2(45));
    for (QRadioButton *radio : {ui.rbtnWuroInitialAlbumNone, ui.rbtnMaveloInitialAlbumNone})
        radio->setText(GetUiText2(46));
    for (QRadioButton *radio : {ui.rbtnWuroInitialAlbumFolder, ui.rbtnMaveloInitialAlbumFolder})
        radio->setText(GetUiText2(47));
    for (QRadioButton *radio : {ui.rbtnWuroInitialAlbumRecent, ui.rbtnMaveloInitialAlbumRecent})
        radio->setText(GetUiText2(48));
    for (QCheckBox *box : {ui.cbtnWuroScaleDown, ui.cbtnMaveloScaleDown})
        box->setText(GetUiText2(74));
    // Refilling a list loses its choice, so the index is kept and set again. This works because
    // the number and order of the entries are the same in each language.
    const auto privacyTexts = [](QComboBox *list, std::initializer_list<quint16> ids) {
        const int index = list->currentIndex();
        list->clear();
        for (quint16 id : ids)
            list->addItem(GetUiText2(id));
        list->setCurrentIndex(index);
    };
    privacyTexts(ui.coWuroInitialPrivacy, {7, 8, 9, 10});
    // This list has two entries where the other has four, so the same index means different
    // things: index 1 is text 10 here and text 8 in the list above.
    privacyTexts(ui.coMaveloInitialPrivacy, {7, 10});

    // Long captions wrap within the width of their column.
    for (int option = 0; option < SaveOptionCount; ++option) {
        QCheckBox *box = SaveOptionBox(option);
        box->resize(option == 1 || option == 2 ? 400 : 420, box->height());
        MakeCheckBoxWordWrap(box);
    }
    const std::pair<QCheckBox *, int> wrapped[] = {
        {ui.cbtnFilesAutoAddLocationInfo, 380},    {ui.cbtnFilesAutoAddAltitude, 380},
        {ui.cbtnFilesAutoAddTimezone, 380},        {ui.cbtnSetCreatedDateByTakenDateByDefault, 360},
        {ui.cbtnSetAutoFieldsAfterFileRead, 360},  {ui.cbtnUseCurrentLanguageForCountries, 360},
        {ui.cbtnTimezoneConsiderDst, 330},         {ui.cbtnTracksUseSplitting, 560}};
    for (const auto &[box, width] : wrapped) {
        box->resize(width, box->height());
        MakeCheckBoxWordWrap(box);
    }
    // During the constructor's call the unit and the split distance may not be loaded yet, so
    // there is nothing to convert. FillControls calls the update itself once they are.
    if (ui.rbtnLengthUnitImperial->isChecked() || ui.rbtnLengthUnitMetric->isChecked())
        UpdateSplitDistanceUnit();
    UpdateCoordinateCaptions();
}

// Turns an option's number into its check box, so that loops and handlers can work by number.
// Numbers outside the range give null; the callers in this file stay within 0 to SaveOptionCount -
// 1.
QCheckBox *TfrmSettings::SaveOptionBox(int option) const
{
    const Ui::TfrmSettings &ui = *FUi;
    QCheckBox *const boxes[SaveOptionCount] = {ui.cbtnUseSidecarFile,
                                               ui.cbtnUpdateExistingDataWhenSidecar,
                                               ui.cbtnAlwaysUpdateExifWhenSidecar,
                                               ui.cbtnUpdateXMPWhenExistsOnly,
                                               ui.cbtnWriteIPTCCharactersAsUnicode,
                                               ui.cbtnWriteIPTCCharactersAsIs,
                                               ui.cbtnOverwriteOriginal,
                                               ui.cbtnPreserveDateTime,
                                               ui.cbtnSetFileDateFromTakenDate,
                                               ui.cbtnIgnoreMinorErrors};
    return option >= 0 && option < SaveOptionCount ? boxes[option] : nullptr;
}

// Connects the controls to their handlers, once, after they have been filled. Where a handler must
// not react to values set by the dialog itself, it either tests FUpdating or listens to clicked,
// which setChecked does not emit.
void TfrmSettings::ConnectControls()
{
    Ui::TfrmSettings &ui = *FUi;
    // Shared by all controls on which others depend. It works out every state anew, so no control
    // needs to know which others it affects.
    const auto states = [this] {
        if (!FUpdating)
            UpdateControlStates();
    };
    // Leaving the camera page closes an open editor, so none stays open on a page that is hidden.
    connect(ui.pc, &QTabWidget::currentChanged, this, [this] {
        if (FUi->pc->currentIndex() != spCameras)
            CloseCameraEditor();
        UpdateHelpContext();
    });

    // File Options
    connect(ui.lbFileOptions, &QListWidget::itemSelectionChanged, this, &TfrmSettings::lbFileOptionsClick);
    // Uses clicked and not toggled, so loading the boxes for another file format does not count as
    // a change of its options.
    for (int option = 0; option < SaveOptionCount; ++option)
        connect(SaveOptionBox(option), &QCheckBox::clicked, this, [this, option] { SaveOptionClicked(option); });
    connect(ui.btnFileOptionsSelectAll, &QPushButton::clicked, this, &TfrmSettings::btnFileOptionsSelectAllClick);
    connect(ui.btnFileOptionsSetDefaults, &QPushButton::clicked, this, &TfrmSettings::btnFileOptionsSetDefaultsClick);
    // Startup
    connect(ui.edFilesInitialDir, &QLineEdit::textChanged, this, &TfrmSettings::UpdatePathColors);
    connect(ui.btnFilesInitialDir, &QToolButton::clicked, this, &TfrmSettings::BrowseInitialDir);
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             ui.rbtnStartupNoFilter, ui.rbtnStartupLastFilter, ui.rbtnStartupFilterTemplate,
             ui.cbtnInitialMapPositionUseLast, ui.cbtnFilesAutoAddLocationInfo, ui.cbtnFilesAutoAddAltitude,
             ui.cbtnAutoAddCountryIsoToKeywords, ui.cbtnAutoAddCountryToKeywords, ui.cbtnAutoAddStateToKeywords,
             ui.cbtnAutoAddCityToKeywords, ui.cbtnAutoAddSublocationToKeywords, ui.cbtnAutoInsertFlickrKeywords,
             ui.cbtnSetCreatedDateByTakenDateByDefault, ui.cbtnLoadDirTracks, ui.cbtnTracksUseSplitting,
             ui.rbtnGeonamesUseFree, ui.rbtnGeonamesUseCommercial, ui.cbtnUseAdditionalExifToolCommandsBefore,
             ui.cbtnUseAdditionalExifToolCommandsAfter, ui.cbtnWuroInitialPrivacyUseLast,
             ui.cbtnMaveloInitialPrivacyUseLast})
        connect(button, &QAbstractButton::toggled, this, states);
    // Data
    connect(ui.cbtnTimezoneConsiderDst, &QCheckBox::clicked, this, [this](bool checked) {
        // Asks just when the user clears the box. Setting it back on any answer but Yes emits no
        // clicked, so the question does not come twice.
        if (checked || FUpdating)
            return;
        if (ShowMessageDialog(this, GetUiText(1013), mtConfirmation, mbYesNo) != mrYes)
            FUi->cbtnTimezoneConsiderDst->setChecked(true);
    });
    // Map
    connect(ui.edTracksSplitMeters, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // Input by the user replaces the exact distance. Values set by UpdateSplitDistanceUnit do
        // not arrive here, because it blocks the box's signals.
        if (!FUpdating)
            FSplitDistance = value;
    });
    // Misc
    connect(ui.coTheme, &QComboBox::activated, this, [this](int index) { ChooseTheme(FUi->coTheme->itemText(index)); });
    for (QRadioButton *radio : {ui.rbtnSexagesimalWithSeconds, ui.rbtnSexagesimalWithoutSeconds})
        connect(radio, &QRadioButton::toggled, this, &TfrmSettings::UpdateCoordinateCaptions);
    // A switch of the unit toggles both radio buttons, one off and one on; the test below makes it
    // a single conversion.
    for (QRadioButton *radio : {ui.rbtnLengthUnitMetric, ui.rbtnLengthUnitImperial})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UpdateSplitDistanceUnit();
        });
    connect(ui.edGpsBabelPath, &QLineEdit::textChanged, this, &TfrmSettings::UpdatePathColors);
    connect(ui.btnGpsBabelPath, &QToolButton::clicked, this, &TfrmSettings::BrowseGpsBabel);
    // Cameras
    connect(ui.vtCameras, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { EditCameraRow(item); });
    connect(ui.vtCameras, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // The current row also changes while the tree is filled or has no rows, and the page may
        // be hidden; no editor is wanted then.
        if (!item || FUi->pc->currentIndex() != spCameras)
            return;
        // Opened once the change is done, as a posted request.
        const QByteArray key = item->data(0, KeyRole).toByteArray();
        // The key is captured and not the item, since the tree may be refilled before the call
        // runs and the pointer would then be dangling. The editor opens only if the same camera is
        // still current.
        QTimer::singleShot(0, this, [this, key] {
            QTreeWidgetItem *current = FUi->vtCameras->currentItem();
            if (current && current->data(0, KeyRole).toByteArray() == key)
                EditCameraRow(current);
        });
    });
    connect(ui.vtCameras, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // Reset is offered for a camera whose entry is found and marked as modified; on any other
        // row the menu opens with the action greyed.
        TVuskCameraCropFactorData entry;
        const QTreeWidgetItem *item = FUi->vtCameras->currentItem();
        acCamerasResetToDefault->setEnabled(
            item && FModel->CropFactors.FindFactor(item->data(0, KeyRole).toByteArray(), entry) && entry.IsModified());
        QMenu menu(this);
        menu.addAction(acCamerasResetToDefault);
        menu.exec(FUi->vtCameras->viewport()->mapToGlobal(position));
    });
    connect(acCamerasResetToDefault, &QAction::triggered, this, &TfrmSettings::acCamerasResetToDefaultExecute);
    connect(acCamerasCopy2Clipboard, &QAction::triggered, this, &TfrmSettings::acCamerasCopy2ClipboardExecute);
    auto *filter = FUi->tbCameras->findChild<QLineEdit *>(QStringLiteral("edCamerasFilter"));
    // The field's text is dropped by the connection, and start without arguments begins the
    // interval anew even when the timer is already running. The overload has to be named because
    // start also exists with an interval.
    connect(filter, &QLineEdit::textChanged, timCameraFilter, qOverload<>(&QTimer::start));
    connect(timCameraFilter, &QTimer::timeout, this, &TfrmSettings::FillCameraTree);
    // Shortcuts
    connect(ui.tvMainMenu, &QTreeWidget::currentItemChanged, this, &TfrmSettings::tvMainMenuFocusChanged);
    connect(ui.edMenuHotkey, &QKeySequenceEdit::keySequenceChanged, this, &TfrmSettings::edMenuHotkeyChange);
    connect(ui.btnMenuHotkeyAssign, &QPushButton::clicked, this, &TfrmSettings::btnMenuHotkeyAssignClick);
    connect(ui.btnMenuHotkeyToDefault, &QPushButton::clicked, this, &TfrmSettings::btnMenuHotkeyToDefaultClick);
    connect(ui.btnMenuShortcutsDefault, &QPushButton::clicked, this, &TfrmSettings::btnMenuShortcutsDefaultClick);
    // Toolbar
    connect(ui.lbToolbarGroups, &QListWidget::currentRowChanged, this, [this] {
        // The current row changes while the groups are being filled, too; loading the items then
        // would be work on a half-filled list.
        if (!FUpdating)
            LoadToolbarGroupItems();
    });
    ui.lbToolbarGroupItems->setItemDelegate(new TToolbarItemDelegate(FModel->Toolbar, ui.lbToolbarGroupItems));
    connect(ui.lbToolbarGroupItems, &QListWidget::currentRowChanged, this, &TfrmSettings::UpdateToolbarStates);
    connect(ui.lbToolbarGroupItems, &QListWidget::itemChanged, this, [this] {
        // The signal comes for a check set by the program as well as by the user; without the
        // test, loading the items would write a partly loaded list back to the toolbar.
        if (!FUpdating)
            ApplyToolbarGroups();
    });
    // The first argument tells which list is meant, true for the groups and false for the items of
    // the group; the second is the direction, -1 up and 1 down.
    connect(ui.btnToolbarGroupUp, &QToolButton::clicked, this, [this] { MoveListEntry(true, -1); });
    connect(ui.btnToolbarGroupDown, &QToolButton::clicked, this, [this] { MoveListEntry(true, 1); });
    connect(ui.btnToolbarControlUp, &QToolButton::clicked, this, [this] { MoveListEntry(false, -1); });
    connect(ui.btnToolbarControlDown, &QToolButton::clicked, this, [this] { MoveListEntry(false, 1); });
    connect(ui.btnToolbarControlsCheckAll, &QPushButton::clicked, this, [this] { CheckAllToolbarItems(true); });
    connect(ui.btnToolbarControlsCheckNone, &QPushButton::clicked, this, [this] { CheckAllToolbarItems(false); });
    connect(ui.btnToolbarResetToDefault, &QPushButton::clicked, this, &TfrmSettings::btnToolbarResetToDefaultClick);
    // Internet
    connect(ui.cbtnProxyFromInternetExplorer, &QCheckBox::clicked, this, &TfrmSettings::ShowProxySource);
    // Keeps the user's own server as soon as the field is left. While the system's proxy is shown
    // the field holds a foreign value, which must not replace the user's own. The port below
    // follows the same rule.
    connect(ui.edProxyServer, &QLineEdit::editingFinished, this, [this] {
        if (!FUi->cbtnProxyFromInternetExplorer->isChecked())
            FModel->KeepProxyServer(FUi->edProxyServer->text());
    });
    connect(ui.edProxyPort, &QLineEdit::editingFinished, this, [this] {
        if (!FUi->cbtnProxyFromInternetExplorer->isChecked())
            FModel->KeepProxyPort(FUi->edProxyPort->text());
    });
    connect(ui.btnGeoNamesCommercialTest, &QPushButton::clicked, this, &TfrmSettings::btnGeoNamesCommercialTestClick);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        ShowMessageDialog(this, GetUiText(827), mtInformation, mbOK);
    });
}

// Writes the values into the controls, with the file options, the toolbar and the favourites taken
// from the model and the settings directly. The caller sets FUpdating around it and calls
// UpdateControlStates afterwards, as the enabled states are not touched here.
void TfrmSettings::FillControls(const TSettingsValues &v)
{
    Ui::TfrmSettings &ui = *FUi;
    FillFileOptions();
    // Startup
    ui.edFilesInitialDir->setText(v.InitialDir);
    ui.cbtnUseLastSortingOnStartup->setChecked(v.UseLastSortingOnStartup);
    QRadioButton *const filters[] = {ui.rbtnStartupNoFilter, ui.rbtnStartupLastFilter, ui.rbtnStartupFilterTemplate};
    // Clamped so that a stray value in the settings cannot index past the array: 7 chooses the
    // template, -1 no filter.
    filters[std::clamp(v.StartupFilter, 0, 2)]->setChecked(true);
    ui.coStartupFilterTemplate->clear();
    for (int i = 0; i < FSettings.ImageSearch.GetCount(); ++i)
        ui.coStartupFilterTemplate->addItem(FSettings.ImageSearch.GetName(i));
    // The comparison is exact, including case. A stored template that is no longer in the list
    // gives -1 and leaves the box without a choice.
    ui.coStartupFilterTemplate->setCurrentIndex(ui.coStartupFilterTemplate->findText(v.StartupFilterTemplate, Qt::MatchExactly));
    ui.cbtnInitialMapPositionUseLast->setChecked(v.InitialMapPositionUseLast);
    ui.coInitialMapPositionFavorite->clear();
    const TLocationFavorites &favorites = *FSettings.LocationFavorites;
    for (int i = 0; i < favorites.GetCount(); ++i)
        ui.coInitialMapPositionFavorite->addItem(favorites.GetItem(i)->GetName());
    // The entries were added in the order of the favourites, so the home favourite's index fits
    // the list directly.
    ui.coInitialMapPositionFavorite->setCurrentIndex(favorites.GetHomeIndex());
    // Data
    ui.cbtnFilesAutoAddLocationInfo->setChecked(v.AutoAddLocationInfo);
    ui.cbtnFilesAutoAddLocationInfoAskForOverwrite->setChecked(v.AutoAddLocationInfoAskForOverwrite);
    ui.cbtnFilesAutoAddLocationInfoShowSelection->setChecked(v.AutoAddLocationInfoShowSelection);
    ui.cbtnFilesAutoAddAltitude->setChecked(v.AutoAddAltitude);
    ui.cbtnFilesAutoAddAltitudeAskForOverwrite->setChecked(v.AutoAddAltitudeAskForOverwrite);
    ui.cbtnFilesAutoAddTimezone->setChecked(v.AutoAddTimezone);
    // The order is that of LocationKeywords, and GetValues reads the boxes back in the same order;
    // there has to be a box for each of its entries.
    QCheckBox *const keywords[] = {ui.cbtnAutoAddCountryIsoToKeywords, ui.cbtnAutoAddCountryToKeywords,
                                   ui.cbtnAutoAddStateToKeywords, ui.cbtnAutoAddCityToKeywords,
                                   ui.cbtnAutoAddSublocationToKeywords};
    for (size_t i = 0; i < v.LocationKeywords.size(); ++i)
        keywords[i]->setChecked(v.LocationKeywords[i]);
    ui.cbtnAutoInsertFlickrKeywords->setChecked(v.FlickrKeywords);
    ui.cbtnSetCreatedDateByTakenDateByDefault->setChecked(v.CreatedDateFromTakenDate);
    ui.cbtnSetAutoFieldsAfterFileRead->setChecked(v.AutoFieldsAfterReading);
    FillTimeZones(v.DefaultTimeZoneID);
    ui.cbtnTimezoneConsiderDst->setChecked(v.TimeZoneConsiderDst);
    ui.cbtnTimeZoneSaveToExif->setChecked(v.TimeZoneSaveToExif);
    ui.cbtnCopyTakenDateToAllExifDates->setChecked(v.CopyTakenDateToAllExifDates);
    ui.cbtnSaveGPSDestCoordinates->setChecked(v.SaveGpsDestCoordinates);
    ui.cbtnUseCurrentLanguageForCountries->setChecked(v.UseCurrentLanguageForCountries);
    // Map
    ui.edMapFile->setText(v.MapFile);
    ui.cbtnAutoShowFilesOnMap->setChecked(v.AutoShowFilesOnMap);
    ui.cbtnLoadDirTracks->setChecked(v.LoadDirTracks);
    ui.edTracksMaxAutoLoadDirTracksCount->setValue(v.MaxLoadDirTracksCount);
    ui.cbtnTracksAutoZoomDirTracks->setChecked(v.AutoZoomDirTracks);
    ui.edTrackWidth->setValue(v.TrackWidth);
    ui.edTracksOpacity->setValue(v.TracksOpacity);
    ui.btnTracksDefaultColor->SetSelectedColor(ColorFromBgr(v.TracksDefaultColor));
    ui.btnTracksCurrDirDefaultColor->SetSelectedColor(ColorFromBgr(v.TracksCurrDirDefaultColor));
    ui.cbtnTracksUseSplitting->setChecked(v.UseSplitting);
    ui.edTracksSplitSeconds->setValue(v.SplitSeconds);
    // The distance goes into the fields and not yet into the spin box. UpdateSplitDistanceUnit
    // further down converts it to the chosen unit and shows it, so it has to come after the unit's
    // radio button is set.
    FSplitDistance = v.SplitDistance;
    FSplitInFeet = v.SplitDistanceInFeet;
    // Misc
    FillThemes(v.Theme);
    (v.LengthUnit == 1 ? ui.rbtnLengthUnitImperial : ui.rbtnLengthUnitMetric)->setChecked(true);
    (v.CoordFormat == 1 ? ui.rbtnCoordinateFormatHexagesimal : ui.rbtnCoordinateFormatDecimal)->setChecked(true);
    (v.SexagesimalSeconds ? ui.rbtnSexagesimalWithSeconds : ui.rbtnSexagesimalWithoutSeconds)->setChecked(true);
    QRadioButton *const elevation[] = {ui.rbtnElevationServiceSRTM, ui.rbtnElevationServiceGTOPO30,
                                       ui.rbtnElevationServiceSRTM_GTOPO30};
    // The result is used as an index without a check, so ElevationChoiceOf has to return 0, 1 or
    // 2.
    elevation[ElevationChoiceOf(v.ElevationService)]->setChecked(true);
    ui.cbtnAutoCheckForUpdate->setChecked(v.AutoCheckForUpdate);
    ui.cbtnUseCurrentDirectoryForExport->setChecked(v.UseCurrentDirForExport);
    ui.cbtnPreviewUseTransition->setChecked(v.PreviewUseTransition);
    ui.cbtnAddShellExt->setChecked(v.ShellExtension);
    ui.edGpsBabelPath->setText(v.GpsBabelPath);
    // Shows greyed which program an empty field stands for, while the text itself stays empty and
    // is stored so.
    ui.edGpsBabelPath->setPlaceholderText(FindProgramOnPath(QStringLiteral("gpsbabel")));
    UpdateSplitDistanceUnit();
    // Shortcuts/Toolbar
    LoadToolbarGroups();
    // Internet
    ui.edProxyPassword->setText(v.ProxyPassword);
    // Sets the check box as well as the server and the port, since what these two show depends on
    // the source.
    ShowProxySource(v.ProxyFromSystem);
    ui.edTimeout->setValue(v.TimeoutSeconds);
    (v.GeoNamesUseCommercial ? ui.rbtnGeonamesUseCommercial : ui.rbtnGeonamesUseFree)->setChecked(true);
    ui.edGeonamesUrl->setText(v.GeoNamesPublicUrl);
    ui.edGeonamesCommercialUser->setText(v.GeoNamesCommercialUser);
    ui.edGeonamesCommercialPassword->setText(v.GeoNamesCommercialPassword);
    ui.edGeonamesCommercialUrl->setText(v.GeoNamesCommercialUrl);
    // ExifTool
    ui.cbtnUseAdditionalExifToolCommandsBefore->setChecked(v.UseCommandsBefore);
    ui.edAdditionalExifToolCommandsBefore->setPlainText(v.CommandsBefore);
    ui.cbtnUseAdditionalExifToolCommandsAfter->setChecked(v.UseCommandsAfter);
    ui.edAdditionalExifToolCommandsAfter->setPlainText(v.CommandsAfter);
    // Communities
    const auto community = [](const TCommunityPageValues &values, QCheckBox *useLast, QComboBox *privacy,
                              std::initializer_list<QRadioButton *> albums, QCheckBox *scaleDown) {
        useLast->setChecked(values.PrivacyUseLast);
        privacy->setCurrentIndex(values.Privacy);
        albums.begin()[std::clamp(values.Album, 0, 2)]->setChecked(true);
        scaleDown->setChecked(values.ScaleDown);
    };
    community(v.Wuro, ui.cbtnWuroInitialPrivacyUseLast, ui.coWuroInitialPrivacy,
              {ui.rbtnWuroInitialAlbumNone, ui.rbtnWuroInitialAlbumFolder, ui.rbtnWuroInitialAlbumRecent},
              ui.cbtnWuroScaleDown);
    community(v.Mavelo, ui.cbtnMaveloInitialPrivacyUseLast, ui.coMaveloInitialPrivacy,
              {ui.rbtnMaveloInitialAlbumNone, ui.rbtnMaveloInitialAlbumFolder, ui.rbtnMaveloInitialAlbumRecent},
              ui.cbtnMaveloScaleDown);
}

// Reads the controls into a fresh set of values and changes nothing, so UpdateControlStates can
// call it at any time and accept once at the end. The save options per file format and the proxy's
// server and port are not among them; the model keeps those itself.
TSettingsValues TfrmSettings::GetValues() const
{
    const Ui::TfrmSettings &ui = *FUi;
    TSettingsValues v;
    // Startup
    v.InitialDir = ui.edFilesInitialDir->text();
    v.UseLastSortingOnStartup = ui.cbtnUseLastSortingOnStartup->isChecked();
    // The reverse of the array in FillControls: 2 for the template, 1 for the last filter, 0 for
    // none, also if no button is checked.
    v.StartupFilter = ui.rbtnStartupFilterTemplate->isChecked() ? 2 : ui.rbtnStartupLastFilter->isChecked() ? 1 : 0;
    v.StartupFilterTemplate = ui.coStartupFilterTemplate->currentText();
    v.InitialMapPositionUseLast = ui.cbtnInitialMapPositionUseLast->isChecked();
    v.HomeFavorite = ui.coInitialMapPositionFavorite->currentText();
    // Data
    v.AutoAddLocationInfo = ui.cbtnFilesAutoAddLocationInfo->isChecked();
    v.AutoAddLocationInfoAskForOverwrite = ui.cbtnFilesAutoAddLocationInfoAskForOverwrite->isChecked();
    v.AutoAddLocationInfoShowSelection = ui.cbtnFilesAutoAddLocationInfoShowSelection->isChecked();
    v.AutoAddAltitude = ui.cbtnFilesAutoAddAltitude->isChecked();
    v.AutoAddAltitudeAskForOverwrite = ui.cbtnFilesAutoAddAltitudeAskForOverwrite->isChecked();
    v.AutoAddTimezone = ui.cbtnFilesAutoAddTimezone->isChecked();
    v.LocationKeywords = {ui.cbtnAutoAddCountryIsoToKeywords->isChecked(), ui.cbtnAutoAddCountryToKeywords->isChecked(),
                          ui.cbtnAutoAddStateToKeywords->isChecked(), ui.cbtnAutoAddCityToKeywords->isChecked(),
                          ui.cbtnAutoAddSublocationToKeywords->isChecked()};
    v.FlickrKeywords = ui.cbtnAutoInsertFlickrKeywords->isChecked();
    v.CreatedDateFromTakenDate = ui.cbtnSetCreatedDateByTakenDateByDefault->isChecked();
    v.AutoFieldsAfterReading = ui.cbtnSetAutoFieldsAfterFileRead->isChecked();
    // The entry's data is the zone's ID, while its text is a caption; the blank first entry gives
    // an empty ID, meaning no zone.
    v.DefaultTimeZoneID = ui.coDefaultTimezoneID->currentData().toString();
    v.TimeZoneConsiderDst = ui.cbtnTimezoneConsiderDst->isChecked();
    v.TimeZoneSaveToExif = ui.cbtnTimeZoneSaveToExif->isChecked();
    v.CopyTakenDateToAllExifDates = ui.cbtnCopyTakenDateToAllExifDates->isChecked();
    v.SaveGpsDestCoordinates = ui.cbtnSaveGPSDestCoordinates->isChecked();
    v.UseCurrentLanguageForCountries = ui.cbtnUseCurrentLanguageForCountries->isChecked();
    // Map
    v.MapFile = ui.edMapFile->text();
    v.AutoShowFilesOnMap = ui.cbtnAutoShowFilesOnMap->isChecked();
    v.LoadDirTracks = ui.cbtnLoadDirTracks->isChecked();
    v.MaxLoadDirTracksCount = ui.edTracksMaxAutoLoadDirTracksCount->value();
    v.AutoZoomDirTracks = ui.cbtnTracksAutoZoomDirTracks->isChecked();
    v.TrackWidth = ui.edTrackWidth->value();
    v.TracksOpacity = ui.edTracksOpacity->value();
    v.TracksDefaultColor = BgrFromColor(ui.btnTracksDefaultColor->GetSelectedColor());
    v.TracksCurrDirDefaultColor = BgrFromColor(ui.btnTracksCurrDirDefaultColor->GetSelectedColor());
    v.UseSplitting = ui.cbtnTracksUseSplitting->isChecked();
    v.SplitSeconds = ui.edTracksSplitSeconds->value();
    // Taken from the field and not from the spin box, which rounds to its number of decimals. A
    // distance the user has not touched so keeps its full precision.
    v.SplitDistance = FSplitDistance;
    v.SplitDistanceInFeet = FSplitInFeet;
    // Misc
    v.Theme = ChosenSkin();
    v.SexagesimalSeconds = ui.rbtnSexagesimalWithSeconds->isChecked();
    v.CoordFormat = ui.rbtnCoordinateFormatHexagesimal->isChecked() ? 1 : 0;
    v.AutoCheckForUpdate = ui.cbtnAutoCheckForUpdate->isChecked();
    v.UseCurrentDirForExport = ui.cbtnUseCurrentDirectoryForExport->isChecked();
    // The same numbers as the places in the array of FillControls; with neither of the first two
    // checked it is 2, the combined service.
    v.ElevationService = ui.rbtnElevationServiceSRTM->isChecked()      ? 0
                         : ui.rbtnElevationServiceGTOPO30->isChecked() ? 1
                                                                       : 2;
    v.PreviewUseTransition = ui.cbtnPreviewUseTransition->isChecked();
    v.ShellExtension = ui.cbtnAddShellExt->isChecked();
    v.GpsBabelPath = ui.edGpsBabelPath->text();
    v.LengthUnit = ui.rbtnLengthUnitImperial->isChecked() ? 1 : 0;
    // Internet
    v.ProxyFromSystem = ui.cbtnProxyFromInternetExplorer->isChecked();
    v.ProxyPassword = ui.edProxyPassword->text();
    v.TimeoutSeconds = ui.edTimeout->value();
    v.GeoNamesUseCommercial = ui.rbtnGeonamesUseCommercial->isChecked();
    v.GeoNamesPublicUrl = ui.edGeonamesUrl->text();
    v.GeoNamesCommercialUser = ui.edGeonamesCommercialUser->text();
    v.GeoNamesCommercialPassword = ui.edGeonamesCommercialPassword->text();
    v.GeoNamesCommercialUrl = ui.edGeonamesCommercialUrl->text();
    // ExifTool
    v.UseCommandsBefore = ui.cbtnUseAdditionalExifToolCommandsBefore->isChecked();
    // The settings keep the lines of the commands with CR LF.
    v.CommandsBefore = ui.edAdditionalExifToolCommandsBefore->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    v.UseCommandsAfter = ui.cbtnUseAdditionalExifToolCommandsAfter->isChecked();
    v.CommandsAfter = ui.edAdditionalExifToolCommandsAfter->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Communities
    const auto community = [](const QCheckBox *useLast, const QComboBox *privacy, const QRadioButton *folder,
                              const QRadioButton *recent, const QCheckBox *scaleDown) {
        TCommunityPageValues values;
        values.PrivacyUseLast = useLast->isChecked();
        values.Privacy = privacy->currentIndex();
        // No button for "none" is needed here: whatever is neither recent nor folder counts as 0.
        values.Album = recent->isChecked() ? 2 : folder->isChecked() ? 1 : 0;
        values.ScaleDown = scaleDown->isChecked();
        return values;
    };
    v.Wuro = community(ui.cbtnWuroInitialPrivacyUseLast, ui.coWuroInitialPrivacy, ui.rbtnWuroInitialAlbumFolder,
                       ui.rbtnWuroInitialAlbumRecent, ui.cbtnWuroScaleDown);
    v.Mavelo = community(ui.cbtnMaveloInitialPrivacyUseLast, ui.coMaveloInitialPrivacy, ui.rbtnMaveloInitialAlbumFolder,
                         ui.rbtnMaveloInitialAlbumRecent, ui.cbtnMaveloScaleDown);
    return v;
}

// Asks the host first, because it knows which skin is really in use after Apply; the name
// remembered by ChooseTheme serves when the host cannot tell.
QString TfrmSettings::ChosenSkin() const
{
    return FHost.Skins.Current ? FHost.Skins.Current() : FChosenSkin;
}

// Lists the file formats of the model and shows the options of the first one.
void TfrmSettings::FillFileOptions()
{
    QListWidget *list = FUi->lbFileOptions;
    // Clearing and selecting would run lbFileOptionsClick on a list that is half built; with the
    // signals blocked, the boxes are loaded once, by the call at the end.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const TFileFormatOptions &options : FModel->FileOptions)
        list->addItem(options.GetDescription());
    if (list->count() > 0) {
        list->setCurrentRow(0);
        list->item(0)->setSelected(true);
    }
    ApplyFileOptionsToBoxes();
}

// Fills the list of time zones and selects the stored one. Every entry carries its ID as data,
// which is what GetValues reads back.
void TfrmSettings::FillTimeZones(const QString &zoneId)
{
    QComboBox *list = FUi->coDefaultTimezoneID;
    list->clear();
    // The blank entry at index 0 stands for no zone, and is also what is chosen when the stored ID
    // is not found.
    list->addItem(QString(), QString());
    if (FHost.TimeZones) {
        // The list is local and gone after this block; the box keeps its own caption and ID of
        // each zone.
        TTimeZoneList zones;
        FillTimeZoneList(*FHost.TimeZones, zones, true, platform::Now());
        for (const TTimeZoneListEntry &zone : zones)
            list->addItem(zone.Caption, zone.Item->Id);
    } else if (!zoneId.isEmpty()) {
        // Without the database the stored zone stays as it is.
        list->addItem(zoneId, zoneId);
    }
    // The search starts at 1 because the blank entry is the fallback. Case is ignored, so
    // "europe/berlin" selects "Europe/Berlin".
    int selected = 0;
    for (int i = 1; i < list->count(); ++i)
        if (list->itemData(i).toString().compare(zoneId, Qt::CaseInsensitive) == 0) {
            selected = i;
            break;
        }
    list->setCurrentIndex(selected);
}

// Lists the skins by name, with a blank first entry for the default skin.
void TfrmSettings::FillThemes(const QString &activeSkin)
{
    QComboBox *list = FUi->coTheme;
    list->clear();
    if (GEdition == 2)
        return;
    QStringList names;
    // The default skin is left out because the blank entry stands for it; other names are taken
    // once even if the host lists them twice.
    for (const QString &name : FHost.Skins.Names)
        if (name.compare(QLatin1String(DefaultSkinName), Qt::CaseInsensitive) != 0 && !names.contains(name))
            names << name;
    names << QString();
    // The blank name sorts to the front and so gets index 0. The names "Night" and "Aqua" give the
    // list "", "Aqua", "Night".
    names.sort(Qt::CaseInsensitive);
    list->addItems(names);
    const int index = activeSkin.isEmpty() ? -1 : list->findText(activeSkin, Qt::MatchFixedString);
    // A skin that is empty, unknown or the default is not found and gives -1, which becomes 0, the
    // blank entry.
    list->setCurrentIndex(std::max(index, 0));
}

// Applies the choice at once, while the dialog is still open; done puts the former skin back
// unless the dialog ends with OK. The blank entry is turned back into the default skin's name
// here.
void TfrmSettings::ChooseTheme(const QString &name)
{
    FChosenSkin = name.isEmpty() ? QString::fromLatin1(DefaultSkinName) : name;
    if (FHost.Skins.Apply)
        FHost.Skins.Apply(FChosenSkin);
}

// Enables each control that depends on another, by the rules of SettingsStates and
// SaveOptionEnables, and refreshes the colours and captions that depend on the values. It reads
// all controls anew, so it can be called after any change, in any order.
void TfrmSettings::UpdateControlStates()
{
    Ui::TfrmSettings &ui = *FUi;
    TSettingsValues values = GetValues();
    const TSettingsStates s = SettingsStates(values);
    ui.lblInitialMapPositionFavorite->setEnabled(s.HomeFavorite);
    ui.coInitialMapPositionFavorite->setEnabled(s.HomeFavorite);
    ui.coStartupFilterTemplate->setEnabled(s.FilterTemplate);
    ui.cbtnFilesAutoAddLocationInfoAskForOverwrite->setEnabled(s.LocationInfoOptions);
    ui.cbtnFilesAutoAddLocationInfoShowSelection->setEnabled(s.LocationInfoOptions);
    ui.cbtnFilesAutoAddAltitudeAskForOverwrite->setEnabled(s.AltitudeAskForOverwrite);
    ui.cbtnSetAutoFieldsAfterFileRead->setEnabled(s.AutoFieldsAfterReading);
    // Disabling is not enough, as GetValues reads a box's check whether it is enabled or not. The
    // box is not connected to this method, so clearing it does not call it again.
    if (!s.AutoFieldsAfterReading)
        ui.cbtnSetAutoFieldsAfterFileRead->setChecked(false);
    for (QWidget *control : std::initializer_list<QWidget *>{ui.lblTracksMaxAutoLoadDirTracksCount,
                                                             ui.edTracksMaxAutoLoadDirTracksCount,
                                                             ui.cbtnTracksAutoZoomDirTracks})
        control->setEnabled(s.DirTracksOptions);
    for (QWidget *control : std::initializer_list<QWidget *>{ui.lblTracksSplitSeconds, ui.edTracksSplitSeconds,
                                                             ui.lblTracksSplitMeters, ui.edTracksSplitMeters})
        control->setEnabled(s.SplitOptions);
    for (QWidget *control : std::initializer_list<QWidget *>{ui.lblProxyServer, ui.edProxyServer, ui.lblProxyPort,
                                                             ui.edProxyPort, ui.lblProxyPassword, ui.edProxyPassword})
        control->setEnabled(s.ProxyEdits);
    ui.edGeonamesUrl->setEnabled(s.GeoNamesPublicUrl);
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui.lblGeonamesCommercialUser, ui.edGeonamesCommercialUser, ui.lblGeonamesCommercialPassword,
             ui.edGeonamesCommercialPassword, ui.lblGeonamesCommercialUrl, ui.edGeonamesCommercialUrl,
             ui.btnGeoNamesCommercialTest})
        control->setEnabled(s.GeoNamesCommercial);
    ui.edAdditionalExifToolCommandsBefore->setEnabled(s.CommandsBefore);
    ui.edAdditionalExifToolCommandsAfter->setEnabled(s.CommandsAfter);
    ui.lblWuroInitialPrivacy->setEnabled(s.WuroPrivacy);
    ui.coWuroInitialPrivacy->setEnabled(s.WuroPrivacy);
    ui.lblMaveloInitialPrivacy->setEnabled(s.MaveloPrivacy);
    ui.coMaveloInitialPrivacy->setEnabled(s.MaveloPrivacy);

    // Read from the box itself, since the save options are not part of the values. The box has
    // three states because the selected file formats may differ in this option.
    const TSaveOptionEnables enables = SaveOptionEnables(ToTriState(ui.cbtnUseSidecarFile->checkState()));
    ui.cbtnUpdateExistingDataWhenSidecar->setEnabled(enables.UpdateExistingData);
    ui.cbtnAlwaysUpdateExifWhenSidecar->setEnabled(enables.AlwaysUpdateExif);
    ui.cbtnUpdateXMPWhenExistsOnly->setEnabled(enables.UpdateXmpWhenExists);

    UpdateCoordinateCaptions();
    UpdatePathColors();
    UpdateShortcutStates();
    UpdateToolbarStates();
}

void TfrmSettings::UpdateHelpContext()
{
    SetHelpContext(SettingsPageHelpContext(FUi->pc->currentIndex()));
}

// Brings the split distance into the chosen length unit and updates the two captions.
// FSplitDistance and FSplitInFeet belong together: the number means nothing without the unit it is
// in.
void TfrmSettings::UpdateSplitDistanceUnit()
{
    Ui::TfrmSettings &ui = *FUi;
    const bool feet = ui.rbtnLengthUnitImperial->isChecked();
    ui.lblTracksSplitSeconds->setText(Colon(GetUiText(884)));
    ui.lblTracksSplitMeters->setText(Colon(GetUiText(885) + (feet ? QLatin1String(" [ft]") : QLatin1String(" [m]"))));
    // Converts from the unit the distance is held in to the chosen one. The flag has to be updated
    // after this line; set before it, the old unit would be lost and the number kept with a wrong
    // meaning.
    FSplitDistance = ConvertSplitDistance(FSplitDistance, FSplitInFeet, feet);
    FSplitInFeet = feet;
    // The box rounds what it is given and would report that as input. Were 328.08 shown as 328,
    // the field would take over 328, and each switch between the units could move the distance a
    // little further.
    const QSignalBlocker blocker(ui.edTracksSplitMeters);
    ui.edTracksSplitMeters->setValue(FSplitDistance);
}

// Shows the coordinate formats as examples in the language in use, with or without seconds as
// chosen. The language from the settings comes first, the translation's current one if that is
// empty.
void TfrmSettings::UpdateCoordinateCaptions()
{
    const QString language = FSettings.EffectiveLanguage.isEmpty() ? QString::fromLatin1(GetCurrentLanguage())
                                                                   : FSettings.EffectiveLanguage;
    const TCoordinateCaptions captions =
        CoordinateFormatCaptions(language, FUi->rbtnSexagesimalWithSeconds->isChecked());
    FUi->rbtnCoordinateFormatHexagesimal->setText(captions.Sexagesimal);
    FUi->rbtnCoordinateFormatDecimal->setText(captions.Decimal);
}

// Marks in red a start folder that is no folder and a GPSBabel path that is no file. The colour is
// a hint for the user; GetValues passes the text on either way.
void TfrmSettings::UpdatePathColors()
{
    const QString folder = FUi->edFilesInitialDir->text();
    SetTextColor(FUi->edFilesInitialDir, QFileInfo(folder).isDir());
    // Empty runs the GPSBabel on the PATH, which the box shows greyed.
    const QString gpsBabel = FUi->edGpsBabelPath->text().trimmed();
    SetTextColor(FUi->edGpsBabelPath,
                 QFileInfo(gpsBabel.isEmpty() ? FindProgramOnPath(QStringLiteral("gpsbabel")) : gpsBabel).isFile());
}

// --- Internet ----------------------------------------------------------------------------

void TfrmSettings::ShowProxySource(bool fromSystem)
{
    // The box is connected through clicked, which setChecked does not emit, so this method is not
    // called again when it is used from FillControls.
    FUi->cbtnProxyFromInternetExplorer->setChecked(fromSystem);
    // The field shows the system's server or the user's own as the model has kept it. Because the
    // own one is kept when the field is left, it is back when the box is cleared again.
    FUi->edProxyServer->setText(FModel->ShownProxyServer(fromSystem));
    FUi->edProxyPort->setText(FModel->ShownProxyPort(fromSystem));
    // While the controls are being filled, other pages may not have their values yet; the
    // constructor updates the states once at the end.
    if (!FUpdating)
        UpdateControlStates();
}

// Asks GeoNames about the account with the user name as typed, so it can be tried before OK. The
// query runs through GetGeoNamesAccountInfo, which the constructor has set.
void TfrmSettings::btnGeoNamesCommercialTestClick()
{
    TGeoNamesSettings::TAccountInfo info;
    bool success = false;
    const QString user = FUi->edGeonamesCommercialUser->text().trimmed();
    {
        // The wait cursor lasts until the end of this block, so it is gone before the message
        // opens.
        const TWaitCursor wait;
        success = GetGeoNamesAccountInfo(user.toUtf8(), info);
    }
    const TAccountInfoMessage message = AccountInfoMessage(success, user, info);
    ShowMessageDialog(this, message.Text, message.Error ? mtError : mtInformation, mbOK);
}

// --- Browsing -------------------------------------------------------------------------------

void TfrmSettings::BrowseInitialDir()
{
    // The chooser starts in the typed folder or, if none is typed, in the host's current one. A
    // folder that does not exist is cleared, which leaves the start to the file dialog.
    QString start = FUi->edFilesInitialDir->text();
    if (start.isEmpty())
        start = FHost.CurrentFolder;
    if (!QFileInfo(start).isDir())
        start.clear();
    const QString folder = QFileDialog::getExistingDirectory(this, GetUiText(10), start);
    // A cancelled chooser returns an empty name and the field keeps its text. Setting a new one
    // also refreshes the colour through textChanged.
    if (!folder.isEmpty())
        FUi->edFilesInitialDir->setText(QDir::toNativeSeparators(folder));
}

// Lets the user choose the GPSBabel program; the filter shows just files named gpsbabel. After a
// cancel the field keeps its text.
void TfrmSettings::BrowseGpsBabel()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("GPSBabel"), FUi->edGpsBabelPath->text(),
                                                      QStringLiteral("GPSBabel (gpsbabel)"));
    if (!file.isEmpty())
        FUi->edGpsBabelPath->setText(file);
}

// --- Closing ----------------------------------------------------------------------------------

void TfrmSettings::accept()
{
    // An edit that is still open has to be finished before Apply reads the model; the same holds
    // for the option boxes, whose loss of focus may not have come yet.
    CloseCameraEditor();
    FlushSaveOptionBoxes();
    // Server and port are not part of GetValues, and editingFinished may not have come for a field
    // that still has the focus. With the system's proxy shown, the fields are not the user's own
    // and are left out.
    if (!FUi->cbtnProxyFromInternetExplorer->isChecked()) {
        FModel->KeepProxyServer(FUi->edProxyServer->text());
        FModel->KeepProxyPort(FUi->edProxyPort->text());
    }
    const TSettingsValues values = GetValues();
    TSettingsApplyHooks hooks;
    hooks.ActionList = FHost.ActionList;
    hooks.RegisterShellExtension = FHost.RegisterShellExtension;
    const QStringList failures = FModel->Apply(values, hooks);
    // Set even if Apply reports failures, so done does not take the skin and the toolbar back and
    // the caller learns of the changes.
    FApplied = true;
    // The registration reports nothing itself: its outcome is the registry.
    FShellExtensionRegistered = FHost.IsShellExtensionRegistered();
    // Compares what the user wanted with what is registered now, so a failure is reported in
    // either direction, adding or removing.
    if (FShellExtensionRegistered != values.ShellExtension)
        ShowMessageDialog(this,
                          values.ShellExtension
                              ? GetText("Lodestamp could not be added to the file manager's context menu.")
                              : GetText("Lodestamp could not be removed from the file manager's context menu."),
                          mtWarning, mbOK);
    // Each failure gets a message of its own; the dialog closes with OK afterwards all the same.
    for (const QString &failure : failures)
        ShowMessageDialog(this, GetText("The settings could not be saved:") + QLatin1String("\r\n") + failure, mtError,
                          mbOK);
    done(mrOk);
}

// Every way of closing ends here, so this is where the live changes of skin and toolbar are taken
// back.
void TfrmSettings::done(int result)
{
    // The undo runs at the first call alone; a second one must not apply the old skin and toolbar
    // again.
    if (!FClosed) {
        FClosed = true;
        // An OK result without accept counts as a cancel: a runner may end the dialog with mrOk
        // while nothing has been applied.
        if (result != mrOk || !FApplied) {
            CloseCameraEditor();
            if (FHost.Skins.Apply)
                FHost.Skins.Apply(FSkinAtOpen);
            // Changes on the toolbar page reach the real toolbar while the dialog is open, so the
            // state kept by the model has to be applied and not just dropped.
            FHost.ApplyToolbar(FModel->ToolbarBackup);
        }
    }
    TfrmLodestampCustomForm::done(result);
}

// Starts the first-run message when the dialog is shown for the first time.
void TfrmSettings::showEvent(QShowEvent *event)
{
    TfrmLodestampCustomForm::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Together with FShownOnce this keeps the message to one per dialog.
    if (!event->spontaneous() && FSettings.ShowOptionsInitially && !FShownOnce) {
        FShownOnce = true;
        Timer1->start();
    }
}

// Tells OnExitFileFormatOption which save option box has lost the focus. The event is passed on
// and not consumed, so the box still handles it itself.
bool TfrmSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        for (int option = 0; option < SaveOptionCount; ++option)
            if (watched == SaveOptionBox(option))
                OnExitFileFormatOption(option);
    return TfrmLodestampCustomForm::eventFilter(watched, event);
}
