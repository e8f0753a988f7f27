// SPDX-License-Identifier: GPL-3.0-or-later
// The window's application-level commands: the update check, the ExifTool
// update and the settings' backup and restore (carried out by the program's
// services), and the hidden commands for testing and documentation.

#include "foundation/ConsoleRunner.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "geodata/GoogleMap.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>

void TfrmLodestampMain::WireCommands()
{
    // Binds an action to a named step of the program's services. The lambda keeps the bare pointer
    // to the name, so it must be a string that lives as long as the window, as the literals below
    // do.
    const auto step = [this](const char *action, const char *name) {
        connect(Action(QLatin1String(action)), &QAction::triggered, this, [this, name] { FServices->Step(name); });
    };
    step("acSettings", "Options");
    step("acSettingsToolbar", "OptionsToolbar");
    step("acCheckForUpdate", "CheckForUpdate");
    step("acExifTool", "ExifToolUpdate");
    step("acBackupSettings", "BackupSettings");
    step("acRestoreSettings", "RestoreSettings");

    connect(Action(QStringLiteral("acCreateError")), &QAction::triggered, this, [] { CreateTestError(); });
    connect(Action(QStringLiteral("acResizeToScreenshot")), &QAction::triggered, this,
            &TfrmLodestampMain::ResizeToScreenshot);
    connect(Action(QStringLiteral("acTest")), &QAction::triggered, this, [this] {
        TGoogleMap *map = MapPane ? MapPane->Map() : nullptr;
        // The marker test needs a bridge and a visible map pane; otherwise the command does
        // nothing.
        if (!map || !IsMapPaneShown())
            return;
        TimageData *focused = FilePane ? FilePane->FocusedData() : nullptr;
        // A focused image that has been read and has coordinates gets the marker at its own
        // position and direction, under the serial of its row. In any other case the marker goes
        // to 1000, 1000, which lies outside the valid ranges of 90 and 180 degrees.
        if (focused && focused->IsRead() && focused->HasCoordinates(0))
            map->ShowPovMarker(FilePane->Model()->Item(FilePane->FocusedIndex())->Serial(), focused->GetLatitude(0),
                               focused->GetLongitude(0), focused->GetDirection());
        else
            map->ShowPovMarker(0, 1000, 1000, 0);
    });
    // Positions from "geo:lat=" and "geo:lon=" keywords where an image has none.
    connect(Action(QStringLiteral("acFilesPositionFromKeywords")), &QAction::triggered, this, [this] {
        // The edit goes through BatchEdit like other changes to the selected files, and is skipped
        // when there are no edit commands.
        if (Edits)
            Edits->BatchEdit([](TimageData &image) { image.SetPositionFromGeoTagKeywords(); });
    });
}

void TfrmLodestampMain::ResizeToScreenshot()
{
    // The caption is kept so that the picture can show the plain program name and the window gets
    // its own title back afterwards.
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Lodestamp"));
    const int width = GSettings ? GSettings->ScreenshotSizeX : 1040;
    const int height = GSettings ? GSettings->ScreenshotSizeY : 780;
    // The window leaves the maximised or full-screen state first, since a size set in that state
    // would not give the wanted picture. Without settings it becomes 1040 by 780.
    showNormal();
    resize(width, height);
    // Pending layout and paint events are handled now, so the picture shows the window at its new
    // size.
    QApplication::processEvents();
    // The name joins the window's object name and the language: a window called "main" with
    // language "en" gives "main_en.bmp", and without settings "main_.bmp". A second picture in the
    // same language gets the same path.
    const QString file = QDir(GetTempFolder())
                             .filePath(objectName() + QLatin1Char('_') + (GSettings ? GSettings->Language : QString())
                                       + QStringLiteral(".bmp"));
    SaveMainFormScreenshot(file, this);
    setWindowTitle(caption);
    ShowMessageDialog(this, QStringLiteral("Screenshot wurde erstellt:\r\n%1").arg(file), mtCustom, mbOK);
}
