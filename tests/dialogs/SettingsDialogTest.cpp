// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsWidgets.h"
#include "dialogs/ufrmSettings.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/VirtualKeys.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GeoNames.h"
#include "geodata/OlsonTZData.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataTestSupport.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"
#include "ui_ufrmSettings.h"

#include "TestSettings.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Ends the edit the cameras tree commits after Enter and drops the editor.
void FinishCameraEdit()
{
    // The tree may have put the commit of the edit into the event queue, so the queue is run
    // first; the rows and the model are checked after that.
    QCoreApplication::processEvents();
    // processEvents does not by itself deliver DeferredDelete events outside a running event loop,
    // so they are sent explicitly; a null receiver means for all objects. Without this the closed
    // spin box could still be a child of the tree, and the next findChild<TCropFactorSpinBox *>
    // might return it instead of the new editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A toolbar of named buttons between separators; the layout reads as
// "A|B C|D" with "-" before a hidden button.
class FakeToolbar : public TToolbar {
public:
    // A new button starts visible, because visibility is kept as absence from FHidden. FOwner is
    // the parent and deletes it, so the returned pointer stays valid as long as the toolbar
    // exists, whatever happens to Items.
    QObject *Button(const QString &name)
    {
        auto *item = new QObject(&FOwner);
        item->setObjectName(name);
        Items << item;
        return item;
    }
    void Separator()
    {
        auto *item = new QObject(&FOwner);
        // Being a separator is a matter of membership in this set, not of the object's type;
        // IsSeparator and IsButton both answer from it.
        FSeparators.insert(item);
        Items << item;
    }
    // Walks Items in order and puts a space just between two neighbouring buttons, not at the
    // start or after a bar. For A, separator, B, hidden C it gives "A|B -C". Tests compare this
    // one string instead of checking order, grouping and visibility separately.
    [[nodiscard]] QString Layout() const
    {
        QString text;
        for (QObject *item : Items) {
            if (IsSeparator(item))
                text += QLatin1Char('|');
            else
                text += (text.isEmpty() || text.endsWith(QLatin1Char('|')) ? QString() : QStringLiteral(" ")) +
                        (FHidden.count(item) ? QStringLiteral("-") : QString()) + item->objectName();
        }
        // One leading separator is cut off, so a toolbar rebuilt with a separator before its first
        // group reads the same as one without: "|A|B" becomes "A|B". A trailing or doubled
        // separator stays visible in the text.
        return text.startsWith(QLatin1Char('|')) ? text.mid(1) : text;
    }

    [[nodiscard]] QList<QObject *> GetItems() const override { return Items; }
    [[nodiscard]] bool IsSeparator(QObject *item) const override { return FSeparators.count(item) > 0; }
    [[nodiscard]] bool IsButton(QObject *item) const override { return !IsSeparator(item); }
    [[nodiscard]] bool IsSubmenu(QObject *) const override { return false; }
    [[nodiscard]] QAction *BoundAction(QObject *) const override { return nullptr; }
    [[nodiscard]] bool IsItemVisible(QObject *item) const override { return FHidden.count(item) == 0; }
    void SetItemVisible(QObject *item, bool visible) override
    {
        if (visible)
            FHidden.erase(item);
        else
            FHidden.insert(item);
    }
    [[nodiscard]] QString ItemCaption(QObject *item) const override { return item->objectName(); }
    [[nodiscard]] QIcon ItemIcon(QObject *) const override { return {}; }
    void RemoveSeparators() override
    {
        // Separators leave the list but live on under FOwner and stay in FSeparators. Because they
        // are not freed, a later object cannot get the address of an old separator and be mistaken
        // for one.
        Items.removeIf([this](QObject *item) { return IsSeparator(item); });
    }
    void InsertSeparator(int position) override
    {
        // Each call makes a fresh object; separators removed earlier are not reused. The position
        // has to lie between 0 and the length of Items.
        auto *item = new QObject(&FOwner);
        FSeparators.insert(item);
        Items.insert(position, item);
    }
    void MoveItem(QObject *item, int position) override
    {
        // The item is taken out before it is put back, so the position counts in the shortened
        // list. Moving A in [A, B, C] to 3 leaves [B, C], the position is cut to 2, and the result
        // is [B, C, A]. Without the limit the insert would go past the end.
        Items.removeOne(item);
        Items.insert(std::min<qsizetype>(position, Items.size()), item);
    }

    QList<QObject *> Items;

private:
    QObject FOwner;
    std::set<QObject *> FSeparators;
    // Visibility is held per item and apart from Items, so an item keeps its state while it is
    // moved about.
    std::set<QObject *> FHidden;
};

const quint16 CtrlO = ShortCutFromKeySequence(QKeySequence(Qt::CTRL | Qt::Key_O));
const quint16 CtrlS = ShortCutFromKeySequence(QKeySequence(Qt::CTRL | Qt::Key_S));

class SettingsDialog : public ::testing::Test {
protected:
    // Builds the state each test starts from: a crop factor table with two entries, a toolbar
    // reading "A|B C|D", a File and a Help menu, and settings whose file lies in the temporary
    // directory. The order matters, because TSettings is handed the actions and the toolbar and
    // has to find them filled.
    void SetUp() override
    {
        // These three are global to the process, and the dialog or the tests write to them. They
        // are copied by value here and put back in TearDown, so one test cannot influence the
        // next.
        FSavedGeoNames = *GetGeoNamesSettings();
        FSavedCrops.Assign(GCropFactors());
        FSavedEdition = GEdition;
        // Assigning an empty table drops whatever entries the process had, which makes the row
        // counts in the camera tests exact. The false marks both entries as not the user's own; a
        // true there makes the dialog open in its custom view.
        GCropFactors().Assign(TVuskCameraCropFactors());
        GCropFactors().SetFactor("Canon EOS 5D", false, 1.0);
        GCropFactors().SetFactor("Nikon D70", false, 1.5);

        Toolbar.Button("A");
        Toolbar.Separator();
        Toolbar.Button("B");
        Toolbar.Button("C");
        Toolbar.Separator();
        Toolbar.Button("D");
        Open = Action("acOpen", "&Open...", CtrlO);
        Save = Action("acSave", "&Save", CtrlS);
        About = Action("acAbout", "&About", 0);
        QMenu *file = MenuBar.addMenu(QStringLiteral("&File"));
        file->addAction(Open);
        file->addAction(Save);
        MenuBar.addMenu(QStringLiteral("&Help"))->addAction(About);

        // Built after the actions have their shortcuts, since these are what the settings take as
        // defaults: a test that sets F5 on Open later gets Ctrl+O back from a reset.
        Settings = std::make_unique<TSettings>(ActionList, Toolbar, testsupport::TestEnvironment(Dir));
        // The first group, the one holding A, gets a name so that a test can recognise it in the
        // list after a reset.
        Settings->ToolbarGroups->GetGroup(0)->Name = QStringLiteral("View");
    }
    void TearDown() override
    {
        // The settings go first, so nothing done while they are destroyed can alter the globals
        // restored below.
        Settings.reset();
        *GetGeoNamesSettings() = FSavedGeoNames;
        GCropFactors().Assign(FSavedCrops);
        GEdition = FSavedEdition;
    }

    // Makes an action owned by ActionList. The shortcut comes as the packed 16-bit value and is
    // converted back to a key sequence for Qt.
    QAction *Action(const char *name, const char *caption, quint16 shortCut)
    {
        auto *action = new QAction(QString::fromUtf8(caption), &ActionList);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(KeySequenceFromShortCut(shortCut));
        return action;
    }

    TSettingsDialogHost Host()
    {
        TSettingsDialogHost host;
        host.ActionList = &ActionList;
        host.MenuBar = &MenuBar;
        host.Skins.Names = {"Default", "Human", "Office XP", "Eos"};
        host.Skins.Current = [this] { return Skin; };
        host.Skins.Apply = [this](const QString &name) {
            Skin = name;
            SkinLog << name;
        };
        host.ApplyToolbar = [this](TToolbarGroups &groups) {
            ++ToolbarApplied;
            groups.ApplyToToolbar();
        };
        host.IsShellExtensionRegistered = [this] { return Registered; };
        host.RegisterShellExtension = [this](bool on) {
            Registrations << on;
            // A failing registration is simulated here: with RegistrationWorks false the request
            // is still logged in Registrations, but the state queried afterwards stays false.
            // Asking to unregister gives false in either case.
            Registered = on && RegistrationWorks;
        };
        return host;
    }

    // Reads the file from disk on each call. Changes held in the settings object show up here
    // after SaveToIni, not before.
    [[nodiscard]] QByteArray Config() const { return readFile(Settings->ConfigFileName); }

    QTemporaryDir Dir;
    QObject ActionList;
    FakeToolbar Toolbar;
    QMenuBar MenuBar;
    QAction *Open = nullptr;
    QAction *Save = nullptr;
    QAction *About = nullptr;
    // Declared after the action list, toolbar and menu bar, so it would be destroyed before them
    // even without the reset in TearDown.
    std::unique_ptr<TSettings> Settings;
    QString Skin = QStringLiteral("Human");
    // Names of the skins applied, in order; an empty list proves that no skin was applied at all,
    // which Skin alone could not show.
    QStringList SkinLog;
    int ToolbarApplied = 0;
    bool Registered = true;
    bool RegistrationWorks = true;
    QList<bool> Registrations;

private:
    TGeoNamesSettings FSavedGeoNames;
    TVuskCameraCropFactors FSavedCrops;
    quint8 FSavedEdition = 0;
};

// Sets a value different from the one the dialog was opened with; OK must
// write the dialog's value back over it.
template <typename T> void Scramble(T &field, const T &other) { field = other; }
// Inverting guarantees a difference from the opening value without the test having to know that
// value.
void Flip(bool &field) { field = !field; }

} // namespace

// Checks that the dialog holds its own copy of each setting. The settings are saved, the dialog is
// opened, the values behind it are changed, and OK has to bring the first state back. A field the
// dialog forgets to write stays scrambled and shows up as a difference in the saved file.
TEST_F(SettingsDialog, OkUnchangedWritesEveryFieldAndCallsTheRegistration)
{
    // The doubled backslash puts a backslash and the letter n into the file, not a line break.
    // Loading turns this into a real line break, which the last check expects as "-a\r\n-b".
    writeFile(Settings->ConfigFileName,
              "[Misc]\nLengthUnit=1\nCoordFormat=0\nDisplaySexagesimalSeconds=0\nAutocheckForUpdate=0\nTheme=Human\n"
              "[Files]\nInitialDir=/photos\nUseLastSortingOnStartup=0\nStartupFilter=0\nAutoAddLocationInfo=1\n"
              "AutoAddLocationInfoAskForOverwrite=0\nAutoAddAltitude=1\nAutoAddTimezone=1\n"
              "AutoShowOnMapAfterDirChange=1\nLoadDirTracks=1\n"
              "[Map]\nFile=file:///maps/page.html\nMapShowLastPositionOnStartup=0\nTrackWidth=7\n"
              "[Tracks]\nMaxLoadDirTracksCount=4\nAutoZoomDirTracks=1\nDefaultColor=65280\nUseSplitting=1\n"
              "SplitSeconds=600\nSplitMeters=1234.5\nOpacity=80\n"
              "[Data]\nElevationService=1\nAutoAddCity2Keywords=1\nAutoAddFlickrKeywords=1\n"
              "SetAutoFieldsAfterReading=1\nDefaultTimeZoneID=Europe/Berlin\nTimeZoneConsiderDst=0\n"
              "[Preview]\nUseTransition=0\n[ExportGoogleEarth]\nUseCurrentDir=0\n"
              "[ExifTool]\nAdditionalCommandsBefore=-a\\n-b\nUseAdditionalCommandsBefore=1\n"
              "[GpsBabel]\nPath=/usr/bin/gpsbabel\n"
              "[Internet]\nProxyFromIE=0\nProxyServer=proxy.lan\nProxyPort=3128\nTimeout=9000\n"
              "[GeoNames]\nPublicUrl=http://geo.lan/\nUseCommercial=1\nCommercialUser=anna\n");
    Settings->LoadFromIni();
    // Set on the object and not in the text above, because the file does not hold the password as
    // typed.
    Settings->ProxyPassword = QStringLiteral("s3cret");
    Settings->LocationFavorites->AddPosition(QStringLiteral("Home"), 48.1, 11.5);
    Settings->LocationFavorites->HomeName = QStringLiteral("Home");
    Settings->GetFileFormatOptions(3)->SetOption(0, true);
    // The comparison with WuroSection inside the loop compares pointers, not text. It holds
    // because the list contains the very same pointers. The two sections get different privacy
    // values, 2 and 3, so that mixing them up would be noticed.
    for (const char *section : {WuroSection, MaveloSection}) {
        TImageCommunitySettings community(Settings->ConfigFileName, QLatin1String(section));
        community.DefaultPrivacy = section == WuroSection ? 2 : 3;
        community.DefaultAlbum = 1;
        community.Save();
    }
    // The file written by hand is replaced by what the program itself writes. Only against such a
    // baseline can the later comparison be made byte for byte.
    Settings->SaveToIni();
    const QByteArray before = Config();

    // The form has to be created between taking the baseline and scrambling, since it must pick up
    // the good values. No control is touched afterwards.
    TfrmSettings form(nullptr, *Settings, Host());
    TSettings &s = *Settings;
    Scramble(s.MapFile, QStringLiteral("other"));
    Flip(s.MapShowLastPositionOnStartup);
    Scramble(s.LocationFavorites->HomeName, QStringLiteral("elsewhere"));
    Scramble(s.LengthUnit, 0);
    Scramble(s.CoordFormat, 1);
    Flip(s.DisplaySexagesimalSeconds);
    Flip(s.AutocheckForUpdate);
    Scramble(s.DefaultTimeZoneID, QStringLiteral("Asia/Tokyo"));
    for (bool *field : {&s.TimeZoneConsiderDst, &s.TimeZoneSaveToExif, &s.CopyTakenDateToAllExifDates, &s.SaveLookAtPos,
                        &s.AutoAddLocationInfo, &s.AutoAddLocationInfoAskForOverwrite,
                        &s.AutoAddLocationInfoShowSelection, &s.AutoAddAltitude, &s.AutoAddAltitudeAskForOverwrite,
                        &s.AutoAddTimezone, &s.AutoShowOnMapAfterDirChange, &s.LoadDirTracks, &s.AutoZoomDirTracks,
                        &s.UseSplitting, &s.ExportGoogleEarthUseCurrentDir, &s.UseAdditionalCommandsBefore,
                        &s.UseAdditionalCommandsAfter, &s.UseCurrentLanguageForCountries, &s.PreviewUseTransition,
                        &s.AutoAddFlickrKeywords, &s.AutoAddCountryCode2Keywords, &s.AutoAddCountry2Keywords,
                        &s.AutoAddState2Keywords, &s.AutoAddCity2Keywords, &s.AutoAddSublocation2Keywords,
                        &s.AutoSetCreateddateFromTakenDate, &s.SetAutoFieldsAfterReading, &s.ProxyFromIE,
                        &s.UseLastSortingOnStartup})
        Flip(*field);
    Scramble(s.InitialDir, QStringLiteral("/elsewhere"));
    // Adding one makes each number differ from its opening value, whatever that was.
    for (int *field : {&s.MaxLoadDirTracksCount, &s.TrackWidth, &s.TracksDefaultColor, &s.TracksCurrDirDefaultColor,
                       &s.SplitSeconds, &s.ElevationService, &s.ProxyPort, &s.InternetTimeout, &s.StartupFilter})
        *field += 1;
    s.SetTrackOpacity(30);
    Scramble(s.SplitMeters, 1.0);
    Scramble(s.Theme, QStringLiteral("Eos"));
    Scramble(s.AdditionalCommandsBefore, QStringLiteral("-x"));
    Scramble(s.AdditionalCommandsAfter, QStringLiteral("-y"));
    Scramble(s.ProxyServer, QStringLiteral("other.lan"));
    Scramble(s.ProxyPassword, QStringLiteral("wrong"));
    Scramble(s.GpsBabelPath, QStringLiteral("/elsewhere/gpsbabel"));
    Scramble(s.StartupFilterTemplate, QStringLiteral("gone"));
    // Option 0 is inverted in every option set, so a set the dialog fails to write back is caught
    // whichever it is.
    for (int i = 0; i < s.GetFileFormatOptionsCount(); ++i)
        s.GetFileFormatOptions(i)->SetOption(0, !s.GetFileFormatOptions(i)->GetOption(0));
    TGeoNamesSettings &geo = *s.GeoNamesSettings;
    Flip(geo.UseCommercial);
    geo.SetPublicUrl("http://other/");
    geo.SetCommercialUrl("http://other/");
    geo.CommercialUser = "bob";
    geo.CommercialPassword = "x";
    {
        // The community values are kept in the file itself, so they are altered there: the Wuro
        // privacy from 2 to 0 and the Mavelo album from 1 to 0. The block ends the life of this
        // file object before OK writes to the same file.
        platform::IniFile ini(s.ConfigFileName, platform::IniFile::Mode::WriteThrough);
        ini.WriteInteger(QStringLiteral("wuro"), QStringLiteral("DefaultPrivacy"), 0);
        ini.WriteInteger(QStringLiteral("Mavelo"), QStringLiteral("DefaultAlbum"), 0);
    }

    form.btnOk->click();
    EXPECT_EQ(form.result(), mrOk);
    // The registration is called once on OK even though its box was not touched; the value is true
    // because the host reported the extension as registered when the dialog opened.
    EXPECT_EQ(Registrations, QList<bool>{true});
    EXPECT_TRUE(form.ShellExtensionRegistered());
    EXPECT_FALSE(form.CropFactorsChanged());
    // The theme in the settings was scrambled, but the dialog's own choice did not change, so no
    // skin may be applied.
    EXPECT_TRUE(SkinLog.isEmpty());
    s.SaveToIni();
    // A single comparison covers all the fields scrambled above. It needs the SaveToIni before it,
    // as most of them are in memory until then.
    EXPECT_EQ(Config(), before);
    // The password is never in the file as typed.
    EXPECT_FALSE(Config().contains("s3cret"));
    EXPECT_EQ(s.ProxyPassword, "s3cret");
    EXPECT_EQ(s.AdditionalCommandsBefore, "-a\r\n-b");
}

TEST_F(SettingsDialog, CancelAfterThemeAndToolbarChangesRestoresBoth)
{
    Settings->SaveToIni();
    const QByteArray before = Config();
    const QString layout = Toolbar.Layout();
    ASSERT_EQ(layout, "A|B C|D");
    {
        TfrmSettings form(nullptr, *Settings, Host());
        Ui::TfrmSettings &ui = *form.FUi;
        EXPECT_EQ(ui.coTheme->currentText(), "Human");
        // The host lists "Default" among the skins, but the dialog must leave it out of the
        // choice.
        EXPECT_EQ(ui.coTheme->findText("Default"), -1);
        ui.coTheme->setCurrentIndex(ui.coTheme->findText("Eos"));
        // setCurrentIndex does not emit activated; Qt sends that signal for a choice made by the
        // user. The test therefore emits it, and the skin has to change at once, before OK.
        emit ui.coTheme->activated(ui.coTheme->currentIndex());
        EXPECT_EQ(Skin, "Eos");

        ui.lbToolbarGroups->setCurrentRow(0);
        ui.btnToolbarGroupDown->click();
        ui.lbToolbarGroupItems->item(0)->setCheckState(Qt::Unchecked);
        // Group A moves from row 0 to row 1 and stays selected, so unchecking the first item hides
        // A and not B. The layout goes from "A|B C|D" through "B C|A|D" to "B C|-A|D".
        EXPECT_EQ(Toolbar.Layout(), "B C|-A|D");
        EXPECT_TRUE(ui.btnToolbarResetToDefault->isEnabled());

        form.btnCancel->click();
        EXPECT_EQ(form.result(), mrCancel);
    }
    // Checked after the block, when the form is closed and destroyed, so a change made during its
    // destruction would be seen too.
    EXPECT_EQ(Skin, "Human");
    EXPECT_EQ(Toolbar.Layout(), layout);
    EXPECT_EQ(Registrations, QList<bool>{});
    // Two checks that differ: this one shows that Cancel wrote nothing to the file, and the one
    // after SaveToIni shows that no changed value was left in the settings object.
    EXPECT_EQ(Config(), before);
    Settings->SaveToIni();
    EXPECT_EQ(Config(), before);
}

TEST_F(SettingsDialog, ToolbarListsRearrangeTheToolbarLive)
{
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    EXPECT_FALSE(ui.btnToolbarResetToDefault->isEnabled());
    // Row 1 is the group with B and C. Both are visible, so there is nothing left for the
    // check-all button to do and it is disabled.
    ui.lbToolbarGroups->setCurrentRow(1);
    ASSERT_EQ(ui.lbToolbarGroupItems->count(), 2);
    EXPECT_FALSE(ui.btnToolbarControlsCheckAll->isEnabled());
    ui.lbToolbarGroupItems->setCurrentRow(1);
    // C is the last item of its group, and an item cannot be moved beyond its group with this
    // button.
    EXPECT_FALSE(ui.btnToolbarControlDown->isEnabled());
    ui.btnToolbarControlUp->click();
    EXPECT_EQ(Toolbar.Layout(), "A|C B|D");
    ui.btnToolbarControlsCheckNone->click();
    EXPECT_EQ(Toolbar.Layout(), "A|-C -B|D");
    EXPECT_TRUE(ui.btnToolbarControlsCheckAll->isEnabled());
    EXPECT_FALSE(ui.btnToolbarControlsCheckNone->isEnabled());
    ui.btnToolbarGroupUp->click();
    EXPECT_EQ(Toolbar.Layout(), "-C -B|A|D");
    const int applied = ToolbarApplied;
    // Three clicks changed the toolbar: item up, check none and group up. Each has to reach the
    // toolbar at once; further calls are allowed, hence a lower limit and not an exact count.
    EXPECT_GE(applied, 3);

    ui.btnToolbarResetToDefault->click();
    // One reset undoes the order of the groups, the order inside a group and the hidden state
    // together, from "-C -B|A|D" back to "A|B C|D".
    EXPECT_EQ(Toolbar.Layout(), "A|B C|D");
    EXPECT_FALSE(ui.btnToolbarResetToDefault->isEnabled());
    EXPECT_EQ(ui.lbToolbarGroups->item(0)->text(), "View");

    // OK keeps the arrangement the lists show.
    ui.btnToolbarGroupDown->click();
    // The reset left row 0 selected, so the button moves A down and the layout becomes "B C|A|D".
    // OK must not fall back to the arrangement from before the dialog.
    form.btnOk->click();
    EXPECT_EQ(Toolbar.Layout(), "B C|A|D");
}

TEST_F(SettingsDialog, CamerasOfTheSelectionOpenWithUserFlagsAndTakeTypedFactors)
{
    auto canon = imagedatatest::MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiCameraMake, srcExif, QStringLiteral("Canon"));
        r.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("EOS 7D"));
    });
    auto nikon = imagedatatest::MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiCameraMake, srcExif, QStringLiteral("Nikon"));
        r.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("D70"));
    });
    auto unread = std::make_unique<TimageData>();
    TSettingsDialogHost host = Host();
    // The list holds a record without camera data and one camera twice. The record without data
    // adds no key; the repeated camera stays in CameraKeys but gets a single row, so three keys
    // give two rows.
    host.Images = {canon.get(), nikon.get(), unread.get(), canon.get()};
    TfrmSettings form(nullptr, *Settings, host);
    Ui::TfrmSettings &ui = *form.FUi;

    EXPECT_EQ(form.CameraViewMode(), cvmSelection);
    EXPECT_TRUE(form.acCamerasShowSelecteds->isChecked());
    EXPECT_EQ(form.Model().CameraKeys, (QList<QByteArray>{"Canon EOS 7D", "Nikon D70", "Canon EOS 7D"}));
    ASSERT_EQ(ui.vtCameras->topLevelItemCount(), 2);
    QTreeWidgetItem *added = ui.vtCameras->topLevelItem(0);
    EXPECT_EQ(added->text(0), "Canon EOS 7D");
    EXPECT_EQ(added->text(1), "");
    // The EOS 7D is missing from the table, so it is added as an entry of the user's, bold and
    // with an empty factor. The D70 is already in the table and stays in normal type.
    EXPECT_TRUE(added->font(0).bold());
    EXPECT_FALSE(ui.vtCameras->topLevelItem(1)->font(0).bold());

    // "1,6" typed into the editor is 1.6, whatever the locale.
    ui.pc->setCurrentIndex(spCameras);
    form.EditCameraRow(added);
    // The editor exists only while a row is being edited, so it is looked up among the tree's
    // children and must be looked up again for the next row.
    auto *editor = ui.vtCameras->findChild<TCropFactorSpinBox *>();
    ASSERT_NE(editor, nullptr);
    editor->findChild<QLineEdit *>()->setText(QStringLiteral("1,6"));
    QTest::keyClick(editor, Qt::Key_Return);
    FinishCameraEdit();
    TVuskCameraCropFactorData entry;
    ASSERT_TRUE(form.Model().CropFactors.FindFactor("Canon EOS 7D", entry));
    EXPECT_DOUBLE_EQ(entry.Factor, 1.6);
    // The column shows three decimals. Only the end is compared because the decimal sign depends
    // on the locale: "1.600" or "1,600".
    EXPECT_TRUE(ui.vtCameras->topLevelItem(0)->text(1).endsWith("600"));

    // A word keeps the factor.
    form.EditCameraRow(ui.vtCameras->topLevelItem(1));
    editor = ui.vtCameras->findChild<TCropFactorSpinBox *>();
    ASSERT_NE(editor, nullptr);
    editor->findChild<QLineEdit *>()->setText(QStringLiteral("wide"));
    QTest::keyClick(editor, Qt::Key_Return);
    FinishCameraEdit();
    ASSERT_TRUE(form.Model().CropFactors.FindFactor("Nikon D70", entry));
    EXPECT_DOUBLE_EQ(entry.Factor, 1.5);

    // Reset takes a changed factor back to the table's.
    form.Model().CropFactors.SetEditedFactor("Nikon D70", 1.7);
    ui.vtCameras->setCurrentItem(ui.vtCameras->topLevelItem(1));
    form.acCamerasResetToDefaultExecute();
    ASSERT_TRUE(form.Model().CropFactors.FindFactor("Nikon D70", entry));
    EXPECT_DOUBLE_EQ(entry.Factor, 1.5);
    FinishCameraEdit();

    form.SetCameraViewMode(cvmAll);
    // The two entries from SetUp and the added EOS 7D make three.
    EXPECT_EQ(ui.vtCameras->topLevelItemCount(), 3);
    // The filter applies once typing pauses.
    ui.tbCameras->findChild<QLineEdit *>(QStringLiteral("edCamerasFilter"))->setText(QStringLiteral("eos"));
    // "eos" matches the 5D and the 7D regardless of case and leaves out the D70. The wait ends as
    // soon as the count is right; 10000 ms is just the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.vtCameras->topLevelItemCount() == 2; }, 10000));

    form.btnOk->click();
    EXPECT_TRUE(form.CropFactorsChanged());
    ASSERT_TRUE(GCropFactors().FindFactor("Canon EOS 7D", entry));
    EXPECT_TRUE(entry.User);
    EXPECT_DOUBLE_EQ(entry.Factor, 1.6);
    ASSERT_TRUE(GCropFactors().FindFactor("Nikon D70", entry));
    // The D70 was edited and reset, so OK must not store it as the user's own entry, while the
    // typed factor of the EOS 7D is stored as one.
    EXPECT_FALSE(entry.User);
}

TEST_F(SettingsDialog, CamerasWithoutSelectionOrOwnFactorsShowAll)
{
    TfrmSettings form(nullptr, *Settings, Host());
    EXPECT_EQ(form.CameraViewMode(), cvmAll);
    EXPECT_EQ(form.FUi->vtCameras->topLevelItemCount(), 2);
    // With no images given, the first view depends on the table: the moment it holds an entry of
    // the user's, the next dialog opens in the custom view and lists that entry alone.
    GCropFactors().SetFactor("Pentax K10D", true, 1.53);
    TfrmSettings custom(nullptr, *Settings, Host());
    EXPECT_EQ(custom.CameraViewMode(), cvmCustom);
    EXPECT_EQ(custom.FUi->vtCameras->topLevelItemCount(), 1);
}

TEST_F(SettingsDialog, SaveOptionQuestionsComeOnlyFromTheUsersClicks)
{
    for (int group : {0, 3}) {
        TFileFormatOptions &options = *Settings->GetFileFormatOptions(group);
        options.SetOption(0, true);
        options.SetOption(1, true);
        // Options 0 and 1 are on in both sets, while option 2 is on in set 0 and off in set 3.
        // With both sets selected, the box for option 2 therefore has no common state to show.
        options.SetOption(2, group == 0);
    }
    // The answers are used up in order by the three questions below. The script also records each
    // request, so a question at the wrong time changes the count.
    TMessageDialogScript script({mrNo, mrNo, mrYes});
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    // The row is chosen by the extension of the file name; CR2 belongs to row 3.
    form.SelectFileFormat(QStringLiteral("/photos/IMG_0001.CR2"));
    ASSERT_EQ(ui.lbFileOptions->selectedItems().size(), 1);
    EXPECT_EQ(ui.lbFileOptions->currentRow(), 3);
    ui.lbFileOptions->item(0)->setSelected(true);
    ui.btnFileOptionsSelectAll->click();
    ui.lbFileOptions->clearSelection();
    ui.lbFileOptions->item(0)->setSelected(true);
    ui.lbFileOptions->item(3)->setSelected(true);
    // Changing the selection sets the check boxes from code, and none of that may raise a
    // question.
    EXPECT_TRUE(script.Requests().empty());

    // Option 2 differs between JPEG and Canon: grey, and left grey it
    // changes neither.
    EXPECT_EQ(ui.cbtnAlwaysUpdateExifWhenSidecar->checkState(), Qt::PartiallyChecked);
    // The click unchecks the box, the question is answered No, and the box returns to checked.
    ui.cbtnUpdateExistingDataWhenSidecar->click();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(script.Texts()[0], GetUiText(743));
    EXPECT_EQ(ui.cbtnUpdateExistingDataWhenSidecar->checkState(), Qt::Checked);

    ui.cbtnAlwaysUpdateExifWhenSidecar->click(); // grey -> checked
    ui.cbtnAlwaysUpdateExifWhenSidecar->click(); // checked -> unchecked: asks, No
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[1], GetUiText(744));
    // After No the box is grey again and not checked: it falls back to the state the selected sets
    // give it, not to the one before the click.
    EXPECT_EQ(ui.cbtnAlwaysUpdateExifWhenSidecar->checkState(), Qt::PartiallyChecked);
    ui.cbtnAlwaysUpdateExifWhenSidecar->click(); // grey -> checked
    ui.cbtnUpdateExistingDataWhenSidecar->click();
    ASSERT_EQ(script.Texts().size(), 3);
    // The same box as in the first question, now with a different text, because the other box is
    // checked this time and was grey then. The answer is Yes, so the box stays unchecked.
    EXPECT_EQ(script.Texts()[2], GetUiText(742));
    EXPECT_EQ(ui.cbtnUpdateExistingDataWhenSidecar->checkState(), Qt::Unchecked);

    // Leaving the boxes: the checked and unchecked states reach both sets.
    form.OnExitFileFormatOption(1);
    form.OnExitFileFormatOption(2);
    for (int group : {0, 3}) {
        EXPECT_FALSE(form.Model().FileOptions[size_t(group)].GetOption(1)) << group;
        EXPECT_TRUE(form.Model().FileOptions[size_t(group)].GetOption(2)) << group;
    }
    // Reset to Defaults gives the selected sets their defaults.
    ui.btnFileOptionsSetDefaults->click();
    for (int group : {0, 3}) {
        // The expected defaults are worked out on a copy for each set, so the settings stay as
        // they are for the check before OK, and sets with differing defaults are compared
        // correctly.
        TFileFormatOptions defaults = TFileFormatOptions::CreateCopy(*Settings->GetFileFormatOptions(group));
        defaults.SetDefaults();
        EXPECT_EQ(form.Model().FileOptions[size_t(group)].GetOptionSet(), defaults.GetOptionSet()) << group;
    }
    // JPEG files keep their data inside, Canon's RAW files beside them.
    EXPECT_EQ(ui.cbtnUseSidecarFile->checkState(), Qt::PartiallyChecked);
    // From grey a click would lead to checked, and the next step needs a checked box to uncheck.
    // Setting the state from code gets there without a click.
    ui.cbtnUseSidecarFile->setCheckState(Qt::Checked);
    // Unchecking the sidecar box disables its two options.
    ui.cbtnUseSidecarFile->click();
    EXPECT_FALSE(ui.cbtnUpdateExistingDataWhenSidecar->isEnabled());
    EXPECT_TRUE(ui.cbtnUpdateXMPWhenExistsOnly->isEnabled());
    EXPECT_EQ(script.Unscripted(), 0);

    // The settings change only with OK.
    EXPECT_TRUE(Settings->GetFileFormatOptions(0)->GetOption(1));
    form.btnOk->click();
    // After the reset to defaults the two sets differed in this option; both being off shows that
    // the unchecked box reached each of them.
    EXPECT_FALSE(Settings->GetFileFormatOptions(0)->GetOption(0));
    EXPECT_FALSE(Settings->GetFileFormatOptions(3)->GetOption(0));
    EXPECT_EQ(script.Requests().size(), 3u);
}

TEST_F(SettingsDialog, StoredChoicesAndConversions)
{
    TOlsonTZData zones;
    zones.AddZone(QStringLiteral("Europe/Berlin"), QStringLiteral("1:00"), QStringLiteral("-"), QString());
    zones.AddZone(QStringLiteral("Asia/Tokyo"), QStringLiteral("9:00"), QStringLiteral("-"), QString());
    // These stored values are odd on purpose: a service number the dialog has no button for, a
    // zone name in the wrong case, and a privacy number outside the list. The dialog must map each
    // to a valid choice, and OK must store the corrected value: 5 becomes 2, and "europe/BERLIN"
    // becomes "Europe/Berlin".
    Settings->ElevationService = 5;
    Settings->DefaultTimeZoneID = QStringLiteral("europe/BERLIN");
    Settings->SplitMeters = 2000;
    writeFile(Settings->ConfigFileName, "[wuro]\nDefaultPrivacy=7\n[Mavelo]\nDefaultPrivacy=2\nDefaultPrivacyUseLast=0\n");
    TSettingsDialogHost host = Host();
    host.TimeZones = &zones;
    TfrmSettings form(nullptr, *Settings, host);
    Ui::TfrmSettings &ui = *form.FUi;

    EXPECT_TRUE(ui.rbtnElevationServiceSRTM_GTOPO30->isChecked());
    // The two zones and one further entry. The stored name is matched without regard to case, and
    // the entry's data holds the spelling of the zone table.
    EXPECT_EQ(ui.coDefaultTimezoneID->count(), 3);
    EXPECT_EQ(ui.coDefaultTimezoneID->currentData().toString(), "Europe/Berlin");
    // Wuro has 7 stored and Mavelo 2, yet both lists show the same entry, and OK writes 3 for
    // both.
    EXPECT_EQ(ui.coWuroInitialPrivacy->currentText(), GetUiText2(10));
    EXPECT_EQ(ui.coMaveloInitialPrivacy->currentText(), GetUiText2(10));
    // Decided: the Mavelo page's box governs its list as the Wuro one does.
    EXPECT_TRUE(ui.coMaveloInitialPrivacy->isEnabled());
    // The file has no DefaultPrivacyUseLast for Wuro, and a missing value counts as checked, which
    // disables the list. Mavelo has 0 stored, so its list is enabled.
    EXPECT_FALSE(ui.coWuroInitialPrivacy->isEnabled());
    ui.cbtnMaveloInitialPrivacyUseLast->click();
    EXPECT_FALSE(ui.coMaveloInitialPrivacy->isEnabled());

    // The split distance follows the unit both ways without drifting.
    EXPECT_EQ(ui.lblTracksSplitMeters->text(), GetUiText(885) + " [m]:");
    ui.rbtnLengthUnitImperial->click();
    // 2000 m divided by 0.3048 is 6561.6798 ft, shown as 6561.68. Converting the rounded figure
    // back would give 2000.000064 m, so the exact comparison after switching to metric fails if
    // the metres are derived from the displayed value.
    EXPECT_NEAR(ui.edTracksSplitMeters->value(), 6561.68, 0.005);
    EXPECT_EQ(ui.lblTracksSplitMeters->text(), GetUiText(885) + " [ft]:");
    ui.rbtnLengthUnitMetric->click();
    EXPECT_DOUBLE_EQ(ui.edTracksSplitMeters->value(), 2000);
    // The dialog is left in feet on purpose, so OK has to store metres while the field shows feet.
    ui.rbtnLengthUnitImperial->click();

    // The last location keyword unchecked takes the auto fields with it.
    ui.cbtnAutoAddCityToKeywords->click();
    ui.cbtnSetAutoFieldsAfterFileRead->click();
    EXPECT_TRUE(ui.cbtnSetAutoFieldsAfterFileRead->isChecked());
    ui.cbtnAutoAddCityToKeywords->click();
    EXPECT_FALSE(ui.cbtnSetAutoFieldsAfterFileRead->isEnabled());
    EXPECT_FALSE(ui.cbtnSetAutoFieldsAfterFileRead->isChecked());

    // Turning daylight saving off asks first; No keeps it on.
    {
        TMessageDialogScript script({mrNo, mrYes});
        ui.cbtnTimezoneConsiderDst->click();
        EXPECT_TRUE(ui.cbtnTimezoneConsiderDst->isChecked());
        ui.cbtnTimezoneConsiderDst->click();
        EXPECT_FALSE(ui.cbtnTimezoneConsiderDst->isChecked());
        EXPECT_EQ(script.Texts(), (QStringList{GetUiText(1013), GetUiText(1013)}));
    }

    // The field is in seconds and the setting in milliseconds, so 7 is stored as 7000.
    ui.edTimeout->setValue(7);
    form.btnOk->click();
    EXPECT_EQ(Settings->ElevationService, 2);
    EXPECT_EQ(Settings->DefaultTimeZoneID, "Europe/Berlin");
    EXPECT_EQ(Settings->InternetTimeout, 7000);
    EXPECT_EQ(Settings->LengthUnit, 1);
    EXPECT_DOUBLE_EQ(Settings->SplitMeters, 2000);
    // Read straight after OK, without SaveToIni: the dialog itself writes the community values to
    // the file. The fallback of -1 tells a missing key from a stored one.
    const platform::IniFile ini(Settings->ConfigFileName);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("wuro"), QStringLiteral("DefaultPrivacy"), -1), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Mavelo"), QStringLiteral("DefaultPrivacy"), -1), 3);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Mavelo"), QStringLiteral("DefaultPrivacyUseLast"), false));
}

TEST_F(SettingsDialog, ShortcutConflictAnsweredYesShowsRemoved)
{
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    ASSERT_EQ(ui.tvMainMenu->topLevelItemCount(), 2);
    QTreeWidgetItem *file = ui.tvMainMenu->topLevelItem(0);
    ASSERT_EQ(file->childCount(), 2);
    QTreeWidgetItem *open = file->child(0);
    QTreeWidgetItem *save = file->child(1);
    // The caption appears without the ampersand that marks the keyboard access letter in
    // "&Open...".
    EXPECT_EQ(open->text(0), "Open...");
    EXPECT_TRUE(ui.lblMenuHotkeyExistingCommandLabel->isHidden());

    // Typed letters find a command by any part of its caption.
    ui.tvMainMenu->keyboardSearch(QStringLiteral("ave"));
    ASSERT_EQ(ui.tvMainMenu->currentItem(), save);
    EXPECT_EQ(ui.lblMainMenuStatus->text(), "File | Save ");
    EXPECT_FALSE(ui.btnMenuHotkeyAssign->isEnabled());
    // Ctrl+O belongs to Open, so the dialog names that command as the present holder but still
    // allows the assignment; the conflict is settled by the question that follows.
    ui.edMenuHotkey->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(ui.lblMenuHotkeyExistingCommand->text(), "File | Open...");
    EXPECT_TRUE(ui.btnMenuHotkeyAssign->isEnabled());

    {
        TMessageDialogScript script({mrNo});
        ui.btnMenuHotkeyAssign->click();
        EXPECT_EQ(script.Requests().size(), 1u);
        // After No, Open keeps its shortcut. The native text is compared because the names of the
        // keys vary by platform.
        EXPECT_EQ(open->text(1), QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText));
    }
    {
        TMessageDialogScript script({mrYes});
        ui.btnMenuHotkeyAssign->click();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_TRUE(script.Texts()[0].contains("File | Open..."));
    }
    EXPECT_EQ(open->text(1), "removed");
    EXPECT_EQ(save->text(1), QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText));
    // Bold marks a shortcut that differs from the default: Save started with Ctrl+S.
    EXPECT_TRUE(save->font(1).bold());
    EXPECT_TRUE(ui.btnMenuShortcutsDefault->isEnabled());
    EXPECT_TRUE(ui.btnMenuHotkeyToDefault->isEnabled());
    // The actions keep theirs until OK.
    EXPECT_EQ(Open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    form.btnOk->click();
    // OK carries out both halves of the exchange. Open ends up with no shortcut at all, so the two
    // actions never share Ctrl+O once the dialog is closed.
    EXPECT_TRUE(Open->shortcut().isEmpty());
    EXPECT_EQ(Save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(SettingsDialog, ResetAllShortcutsAsksWithTheCount)
{
    // Set after the settings were built, so F5 counts as the user's shortcut and Ctrl+O remains
    // the default. That makes exactly one self-defined shortcut for the question to mention.
    Open->setShortcut(QKeySequence(Qt::Key_F5));
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    EXPECT_TRUE(ui.btnMenuShortcutsDefault->isEnabled());
    TMessageDialogScript script({mrYes});
    ui.btnMenuShortcutsDefault->click();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith("You already have 1 self-defined shortcuts."));
    EXPECT_FALSE(ui.btnMenuShortcutsDefault->isEnabled());
    form.btnOk->click();
    EXPECT_EQ(Open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(SettingsDialog, ProxyEditsPasswordsAndTheAccountTest)
{
    Settings->SystemProxyServer = QStringLiteral("system.lan");
    Settings->SystemProxyPort = 8080;
    Settings->ProxyServer = QStringLiteral("mine.lan");
    Settings->ProxyPort = 3128;
    // With this on, the fields show the system's proxy and are locked, while the user's own server
    // and port have to be kept beside them.
    Settings->ProxyFromIE = true;
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    EXPECT_EQ(ui.edProxyPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui.edGeonamesCommercialPassword->echoMode(), QLineEdit::Password);
    // Beside each password field: how it is kept.
    for (const QLabel *note : {ui.lblProxyPasswordStorage, ui.lblGeonamesCommercialPasswordStorage}) {
        EXPECT_TRUE(note->isVisibleTo(ui.tabNetwork));
        EXPECT_TRUE(note->text().contains("obfuscated") && note->text().contains("not encrypted"))
            << note->text().toStdString();
    }
    EXPECT_EQ(ui.edProxyServer->text(), "system.lan");
    EXPECT_EQ(ui.edProxyPort->text(), "8080");
    EXPECT_FALSE(ui.edProxyServer->isEnabled());

    ui.cbtnProxyFromInternetExplorer->click();
    EXPECT_EQ(ui.edProxyServer->text(), "mine.lan");
    EXPECT_TRUE(ui.edProxyServer->isEnabled());
    ui.edProxyServer->setText(QStringLiteral("  typed.lan "));
    // setText does not emit editingFinished, which Qt sends when the user leaves the field or
    // presses Enter, so the test emits it to have the entry taken over.
    emit ui.edProxyServer->editingFinished();
    ui.edProxyPort->setText(QStringLiteral("port"));
    emit ui.edProxyPort->editingFinished();
    ui.cbtnProxyFromInternetExplorer->click();
    EXPECT_EQ(ui.edProxyServer->text(), "system.lan");
    // Text that arrives while the system's proxy is shown must not replace the user's own entry.
    // Switching back has to bring "typed.lan", trimmed from the earlier input, and 0 for the port
    // that was not a number.
    ui.edProxyServer->setText(QStringLiteral("while.system"));
    emit ui.edProxyServer->editingFinished();
    ui.cbtnProxyFromInternetExplorer->click();
    EXPECT_EQ(ui.edProxyServer->text(), "typed.lan");
    EXPECT_EQ(ui.edProxyPort->text(), "0");

    ui.rbtnGeonamesUseCommercial->click();
    ui.edGeonamesCommercialUser->setText(QStringLiteral(" anna "));
    QByteArray asked;
    // The account query is a replaceable member, so the test answers it without a network and
    // records the user name, which must arrive trimmed.
    form.GetGeoNamesAccountInfo = [&asked](const QByteArray &user, TGeoNamesSettings::TAccountInfo &info) {
        asked = user;
        info.CreditsTotal = 5;
        return true;
    };
    {
        TMessageDialogScript script({mrOk});
        ui.btnGeoNamesCommercialTest->click();
        EXPECT_EQ(asked, "anna");
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].Type, mtInformation);
        EXPECT_TRUE(script.Texts()[0].contains("Credits total: 5"));
    }
    // No editingFinished is sent for these fields, so OK has to read them itself. It trims the
    // token and adds the slash missing at the end of the address.
    ui.edProxyPassword->setText(QStringLiteral("pw"));
    ui.edGeonamesCommercialPassword->setText(QStringLiteral(" token "));
    ui.edGeonamesUrl->setText(QStringLiteral("http://free.lan"));
    form.btnOk->click();
    EXPECT_FALSE(Settings->ProxyFromIE);
    EXPECT_EQ(Settings->ProxyServer, "typed.lan");
    EXPECT_EQ(Settings->ProxyPort, 0);
    EXPECT_EQ(Settings->ProxyPassword, "pw");
    const TGeoNamesSettings &geo = *Settings->GeoNamesSettings;
    EXPECT_TRUE(geo.UseCommercial);
    EXPECT_EQ(geo.CommercialUser, "anna");
    EXPECT_EQ(geo.CommercialPassword, "token");
    EXPECT_EQ(geo.PublicUrl, "http://free.lan/");
    // The address and account have changed, so what was found out about the former server no
    // longer counts.
    EXPECT_FALSE(geo.ServerProbed);

    Settings->SaveToIni();
    const QByteArray config = Config();
    // The equals sign narrows the search to a value: the two letters alone might turn up elsewhere
    // in the file.
    EXPECT_FALSE(config.contains("=pw")) << config.toStdString();
    EXPECT_FALSE(config.contains("token"));
}

TEST_F(SettingsDialog, FailedRegistrationIsReported)
{
    // The extension is neither registered nor can it be. Checking the box just notes the wish; OK
    // makes the attempt, asks the host for the resulting state and warns when it is still false.
    Registered = false;
    RegistrationWorks = false;
    TfrmSettings form(nullptr, *Settings, Host());
    EXPECT_FALSE(form.FUi->cbtnAddShellExt->isChecked());
    form.FUi->cbtnAddShellExt->click();
    TMessageDialogScript script({mrOk});
    form.btnOk->click();
    EXPECT_EQ(Registrations, QList<bool>{true});
    EXPECT_FALSE(form.ShellExtensionRegistered());
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Type, mtWarning);
}

TEST_F(SettingsDialog, ShowSettingsDialogKeepsThePageAndReportsWhatChanged)
{
    Settings->SettingsPageIdx = spNetwork;
    TSettingsDialogHost host = Host();
    Settings->ShowOptionsInitially = true;
    int opened = -1;
    // The runner takes the place of the modal loop, so the test can work the dialog without
    // blocking. The cast holds because ShowSettingsDialog passes its own TfrmSettings.
    host.Runner = [&opened](QDialog &dialog) {
        auto &form = static_cast<TfrmSettings &>(dialog);
        opened = form.FUi->pc->currentIndex();
        form.FUi->pc->setCurrentIndex(spMap);
        form.FUi->coTheme->setCurrentIndex(form.FUi->coTheme->findText("Eos"));
        emit form.FUi->coTheme->activated(form.FUi->coTheme->currentIndex());
        return int(mrCancel); // returns without closing the form
    };
    TSettingsDialogResult result = ShowSettingsDialog(nullptr, *Settings, host);
    EXPECT_EQ(opened, spNetwork);
    EXPECT_EQ(result.ModalResult, mrCancel);
    // The page last open is remembered even after Cancel, whereas the theme tried out is taken
    // back. ShowOptionsInitially also stays set until a dialog is left with OK.
    EXPECT_EQ(Settings->SettingsPageIdx, spMap);
    EXPECT_EQ(Skin, "Human");
    EXPECT_TRUE(Settings->ShowOptionsInitially);

    // This takes precedence over the remembered page: spMap is stored at this point, but the
    // dialog opens on spMenu, which is then remembered in turn.
    host.ToolbarPage = true;
    host.Runner = [&opened](QDialog &dialog) {
        auto &form = static_cast<TfrmSettings &>(dialog);
        opened = form.FUi->pc->currentIndex();
        form.FUi->edMapFile->setText(QStringLiteral("file:///other.html"));
        form.btnOk->click();
        return form.result();
    };
    result = ShowSettingsDialog(nullptr, *Settings, host);
    EXPECT_EQ(opened, spMenu);
    EXPECT_EQ(result.ModalResult, mrOk);
    EXPECT_TRUE(result.MapPageChanged);
    EXPECT_FALSE(result.CropFactorsChanged);
    EXPECT_TRUE(result.ShellExtensionRegistered);
    EXPECT_EQ(Settings->SettingsPageIdx, spMenu);
    EXPECT_FALSE(Settings->ShowOptionsInitially);
}

TEST_F(SettingsDialog, PagesCaptionsAndTheMaveloEdition)
{
    {
        TfrmSettings form(nullptr, *Settings, Host());
        Ui::TfrmSettings &ui = *form.FUi;
        EXPECT_EQ(form.windowTitle(), GetUiText(112));
        EXPECT_EQ(ui.pc->count(), SettingsPageCount);
        EXPECT_EQ(ui.pc->tabText(spCameras), GetUiText2(435));
        EXPECT_TRUE(ui.pc->isTabVisible(spWuro));
        EXPECT_FALSE(ui.pc->isTabVisible(spMavelo));
        EXPECT_EQ(ui.lblFilesInitialDir->text(), GetUiText2(217) + ":");
        EXPECT_FALSE(form.btnOk->isDefault());
        ui.pc->setCurrentIndex(spExifTool);
        EXPECT_EQ(form.HelpContext(), 4060);
        EXPECT_FALSE(ui.edAdditionalExifToolCommandsBefore->isEnabled());
        ui.cbtnUseAdditionalExifToolCommandsBefore->click();
        EXPECT_TRUE(ui.edAdditionalExifToolCommandsBefore->isEnabled());
    }
    {
        // At the first start the hint on the save options follows the
        // dialog's appearance, once.
        Settings->ShowOptionsInitially = true;
        TMessageDialogScript script({mrOk});
        TfrmSettings form(nullptr, *Settings, Host());
        form.show();
        // The hint appears some time after show returns, so the test waits for it instead of
        // checking at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !script.Requests().empty(); }, 10000));
        EXPECT_EQ(script.Texts(), QStringList{GetUiText(827)});
        form.hide();
        form.show();
        // Gives a second hint that might be queued the chance to appear; without it the count
        // could be right merely because the check came too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(script.Requests().size(), 1u);
        form.reject();
    }
    // The edition is read when the form is built, so it is changed between two forms. It swaps
    // which community page is visible and hides the theme choice. TearDown restores it.
    GEdition = 2;
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    EXPECT_FALSE(ui.pc->isTabVisible(spWuro));
    EXPECT_TRUE(ui.pc->isTabVisible(spMavelo));
    EXPECT_TRUE(ui.coTheme->isHidden());
    ui.pc->setCurrentIndex(spMavelo);
    EXPECT_EQ(form.HelpContext(), 4000);
}

TEST_F(SettingsDialog, EachCommunitysUseLastBoxGovernsItsOwnPrivacyChoice)
{
    TfrmSettings form(nullptr, *Settings, Host());
    Ui::TfrmSettings &ui = *form.FUi;
    // Groups the controls of one community so that both pages go through the same steps; the
    // service name labels a failure through SCOPED_TRACE.
    struct Page {
        const char *Service;
        QCheckBox *UseLast;
        QWidget *Label;
        QWidget *Privacy;
    };
    const Page pages[] = {
        {"Wuro", ui.cbtnWuroInitialPrivacyUseLast, ui.lblWuroInitialPrivacy, ui.coWuroInitialPrivacy},
        {"Mavelo", ui.cbtnMaveloInitialPrivacyUseLast, ui.lblMaveloInitialPrivacy, ui.coMaveloInitialPrivacy},
    };
    // Each box starts checked (the stored default): both choices are off.
    for (const Page &page : pages) {
        SCOPED_TRACE(page.Service);
        ASSERT_TRUE(page.UseLast->isChecked());
        EXPECT_FALSE(page.Label->isEnabled());
        EXPECT_FALSE(page.Privacy->isEnabled());
    }
    for (const Page &page : pages) {
        SCOPED_TRACE(page.Service);
        // Comparing addresses works because page is a reference into the array and not a copy.
        const Page &other = &page == &pages[0] ? pages[1] : pages[0];
        page.UseLast->click();
        EXPECT_TRUE(page.Label->isEnabled());
        EXPECT_TRUE(page.Privacy->isEnabled());
        // The other page's list has to stay disabled while this box is unchecked. The second click
        // on the box then restores the starting state, so the next pass also begins with both
        // boxes checked.
        EXPECT_FALSE(other.Privacy->isEnabled());
        page.UseLast->click();
        EXPECT_FALSE(page.Label->isEnabled());
        EXPECT_FALSE(page.Privacy->isEnabled());
    }
    // Unchecked on the second page only: its choice opens enabled next time.
    pages[1].UseLast->click();
    form.btnOk->click();
    // A new form is needed here, since it has to take the states from what OK stored and not from
    // the controls of the first one.
    TfrmSettings again(nullptr, *Settings, Host());
    EXPECT_FALSE(again.FUi->coWuroInitialPrivacy->isEnabled());
    EXPECT_TRUE(again.FUi->coMaveloInitialPrivacy->isEnabled());
    EXPECT_TRUE(again.FUi->lblMaveloInitialPrivacy->isEnabled());
}
