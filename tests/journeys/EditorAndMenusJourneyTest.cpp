// SPDX-License-Identifier: GPL-3.0-or-later
// What a photographer meets in the window: the data editor opened and closed
// without an edit, a path typed into the address box, folders opened from the
// list, and the commands of the menus that must show an effect.
#include "JourneySupport.h"

#include "dialogs/ufrmEditLocation.h"
#include "dialogs/ufrmIptcCodepageInfo.h"
#include "dialogs/ufrmSyncFiles.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/EditCommands.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <cmath>

using journeys::Journey;

namespace {

// The entries of a menu as it shows them when it opens, by text.
std::map<QString, QAction *> OpenMenu(QMenu *menu)
{
    emit menu->aboutToShow();
    std::map<QString, QAction *> entries;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            entries[action->text().remove(u'&')] = action;
    return entries;
}

} // namespace

// The editor opened on a photo and closed with OK changes nothing; an edit of
// another field is saved without rounding the altitude the editor showed.
TEST_F(Journey, TheEditorClosedWithoutAnEditChangesNothing)
{
    Photo("a.jpg");
    Tags("a.jpg", {"-GPSAltitude=660.68", "-GPSAltitudeRef=0", "-GPSLatitude=46.951234567", "-GPSLatitudeRef=N",
                   "-GPSLongitude=7.447654321", "-GPSLongitudeRef=E"});
    WriteConfig();
    Start();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
    ASSERT_TRUE(Files->ReadAllFilesData());
    Window->UpdateActionStates();
    QString city;
    int opened = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return 1;
        ++opened;
        if (!city.isEmpty())
            editor->edCity->setCurrentText(city);
        editor->accept();
        return editor->result();
    };
    TEditCommands &edits = *Window->Edits;
    ASSERT_EQ(edits.ChangedCount(), 0);
    Window->Action("acFilesEditLocation")->trigger();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(edits.ChangedCount(), 0);
    for (TimageData *image : Files->SelectedData())
        for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id)
            EXPECT_FALSE(image->GetItemChanged(id)) << GetFieldKey(id).toStdString() << " "
                                                    << image->GetItemValue(id).AsText().toStdString() << " / "
                                                    << image->GetItemOriginalValue(id).AsText().toStdString();

    city = QStringLiteral("Bern");
    Window->Action("acFilesEditLocation")->trigger();
    ASSERT_EQ(edits.ChangedCount(), 1);
    ASSERT_TRUE(edits.SaveChanges(false));
    const auto saved = ReadBack(Photos(), {"GPSAltitude", "GPSLatitude", "GPSLongitude", "City"});
    EXPECT_EQ(saved.at("a.jpg").value("City").toString(), "Bern");
    EXPECT_DOUBLE_EQ(saved.at("a.jpg").value("GPSAltitude").toDouble(), 660.68);
    EXPECT_NEAR(saved.at("a.jpg").value("GPSLatitude").toDouble(), 46.951234567, 1e-9);
    EXPECT_NEAR(saved.at("a.jpg").value("GPSLongitude").toDouble(), 7.447654321, 1e-9);
}

// A path typed into the address box arrives whole, at any typing speed, and
// Enter lists it.
TEST_F(Journey, TheAddressBoxTakesWhatIsTyped)
{
    QDir().mkpath(QDir(Photos()).filePath("work/menu8"));
    QDir().mkpath(QDir(Photos()).filePath("work/menu9"));
    Photo("work/menu8/a.jpg");
    WriteConfig();
    Start();
    QLineEdit *address = Files->coDirectories->lineEdit();
    for (int delay : {0, 20, 60, 120}) {
        SCOPED_TRACE(delay);
        ASSERT_TRUE(Files->BrowseTo(Photos()));
        const QString path = QDir(Photos()).filePath("work/menu8");
        address->setFocus();
        address->selectAll();
        QTest::keyClicks(address, path, Qt::NoModifier, delay);
        EXPECT_EQ(address->text(), path);
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        QTest::keyClick(address, Qt::Key_Return);
        ASSERT_TRUE(rebuilt.wait(10000));
        EXPECT_EQ(Files->GetCurrentFolder(), path + '/');
    }
}

// Set GPS Date from Taken Date on a geotagged photo without a time zone asks
// for the zone and gives the photo its GPS date in UTC.
TEST_F(Journey, GpsDateFromTakenDateAsksTheZoneAndSetsTheDate)
{
    Photo("a.jpg", "2010:05:01 12:00:00");
    Tags("a.jpg", {"-GPSLatitude=46.95", "-GPSLatitudeRef=N", "-GPSLongitude=7.45", "-GPSLongitudeRef=E",
                   "-GPSDateStamp=", "-GPSTimeStamp="});
    WriteConfig();
    Start();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
    ASSERT_TRUE(Files->ReadAllFilesData());
    int asked = 0;
    Window->Edits->TimeZoneSelection = [&](const std::vector<TimageData *> &) {
        ++asked;
        return TTimeZoneAnswer{1, [](double) { return 2.0 / 24; }};
    };
    Window->UpdateActionStates();
    Window->Action("acFilesTakenDateToGpsDate")->trigger();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(Window->Edits->ChangedCount(), 1);
    TimageData *image = Files->SelectedData().at(0);
    const TVariant taken = image->GetItemValue(fiTakenDate);
    EXPECT_NEAR(image->GetItemValue(fiGpsDate).AsDouble(), taken.AsDouble() - 2.0 / 24, 1e-6);
}

// IPTC Character Coding > UTF-8 makes UTF-8 the code page in use: the menu
// checks it afterwards.
TEST_F(Journey, IptcCodingUtf8IsTakenAndChecked)
{
    Photo("a.jpg");
    WriteConfig();
    Start();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
    ASSERT_TRUE(Files->ReadAllFilesData());
    int infos = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        infos += qobject_cast<TfrmIptcCodepageInfo *>(&dialog) != nullptr;
        return 1;
    };
    QMenu *coding = Window->Menu(QStringLiteral("subImagesIptcCoding"));
    ASSERT_NE(coding, nullptr);
    auto entries = OpenMenu(coding);
    ASSERT_TRUE(entries.count("UTF-8"));
    entries["UTF-8"]->trigger();
    EXPECT_EQ(infos, 1);
    EXPECT_EQ(Window->Edits->IptcCodePage, 65001);
    entries = OpenMenu(coding);
    ASSERT_TRUE(entries.count("UTF-8"));
    EXPECT_TRUE(entries["UTF-8"]->isChecked());
}

// File > Favorites > Add puts the listed folder into the favourites: the menu
// lists it, checked, also after a restart.
TEST_F(Journey, FavoritesAddListsTheFolder)
{
    QDir().mkpath(QDir(Photos()).filePath("trip"));
    Photo("trip/a.jpg");
    WriteConfig();
    Start();
    const QString trip = QDir(Photos()).filePath("trip");
    ASSERT_TRUE(Files->BrowseTo(trip));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QMenu *favorites = Window->Menu(QStringLiteral("subFilesfavorites"));
        ASSERT_NE(favorites, nullptr);
        if (run == 0) {
            QAction *add = Window->Action(QStringLiteral("acFilesfavoriteAdd"));
            OpenMenu(favorites);
            ASSERT_TRUE(favorites->actions().contains(add));
            ASSERT_TRUE(add->isEnabled());
            add->trigger();
        }
        auto entries = OpenMenu(favorites);
        ASSERT_TRUE(entries.count(trip)) << "the favourites list the folder";
        EXPECT_TRUE(entries[trip]->isChecked());
        EXPECT_FALSE(Window->Action(QStringLiteral("acFilesfavoriteAdd"))->isEnabled());
        if (run == 0) {
            Stop();
            Start();
            ASSERT_TRUE(Files->BrowseTo(trip));
        }
    }
}

// Synchronize with Image Files opens on the photos' folder, unfolded, when no
// stored folder exists.
TEST_F(Journey, SynchronizeWithImagesOpensOnThePhotosFolder)
{
    Photo("a.jpg");
    WriteConfig();
    Start();
    Files->SelectFilesByPath({QDir(Photos()).filePath("a.jpg")});
    ASSERT_TRUE(Files->ReadAllFilesData());
    Window->UpdateActionStates();
    int shown = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *sync = qobject_cast<TfrmSyncFiles1 *>(&dialog);
        if (!sync)
            return 1;
        ++shown;
        EXPECT_EQ(sync->SelectedFolder(), Photos());
        const QModelIndex current = sync->tvDirectories->currentIndex();
        for (QModelIndex parent = current.parent(); parent.isValid(); parent = parent.parent())
            EXPECT_TRUE(sync->tvDirectories->isExpanded(parent));
        return 2;
    };
    Window->Action("acSynchronizeFiles")->trigger();
    EXPECT_EQ(shown, 1);
}
