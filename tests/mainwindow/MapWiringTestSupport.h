// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole window over a folder of image files, its map pane on a fake map
// page: what the panes do to each other once the window has joined them.

#include "MapPaneTestSupport.h"

#include "foundation/ui/MessageDialog.h"
#include "geodata/GoogleMap.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include "TestSettings.h"
#include "TestSupport.h"

#include <QDockWidget>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mapwiringtest {

class MapWiringFixture : public ::testing::Test {
protected:
    MapWiringFixture()
    {
        testsupport::writeFile(PageDir.filePath(QStringLiteral("map/lodestamp_map.html")), "<html></html>");
        Map.SetProgramFolder(PageDir.path());
        Map.SetErrorPageFolder(PageDir.path());
    }
    ~MapWiringFixture() override
    {
        if (Window)
            Window->MapPane->SetMap(nullptr);
        Window.reset();
        SetImageDataReadFunction(nullptr);
    }

    // Shows the window with the map pane on the fake page and lists the folder.
    void Open()
    {
        Window = std::make_unique<TfrmLodestampMain>(std::make_shared<TShellServices>());
        Files = Window->FilePane;
        Pane = Window->MapPane;
        Edits = Window->Edits;
        Pane->Settings = Settings;
        Pane->SetMap(&Map);
        Window->show();
        Window->Pane(QStringLiteral("aqdockMap"))->show();
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(Files->BrowseTo(Dir.path()));
        if (rebuilt.isEmpty())
            ASSERT_TRUE(rebuilt.wait(10000));
    }
    // Loads the page and lets it report "ok" with the position marker at (lat, lng).
    void LoadPage(double latitude = 1000, double longitude = 1000)
    {
        mappanetest::LoadFakePage(Map, Page, "ok", latitude, longitude);
    }
    [[nodiscard]] int Row(const QString &name) const { return Files->Model()->RowOfPath(Dir.filePath(name)); }
    [[nodiscard]] int Serial(const QString &name) const { return Files->Model()->Item(Row(name))->Serial(); }
    [[nodiscard]] TimageData &Record(const QString &name) const
    {
        return *GetExplorerItemImageData(Files->Model()->Item(Row(name)));
    }
    void Select(const QStringList &names)
    {
        Files->Selection()->clearSelection();
        for (const QString &name : names)
            Files->Selection()->select(Files->Model()->index(Row(name), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // What the selection timer does a moment later: the counts, and with
        // them the commands the selection enables.
        Files->UpdateFileCounts();
    }
    // The marker ids (third argument) of the page calls of that function, in order.
    [[nodiscard]] QList<int> MarkerIdsOf(const QString &function) const
    {
        QList<int> ids;
        for (const QString &call : Page.Calls)
            if (call.startsWith(function + u'('))
                ids << call.section(u'(', 1).section(u',', 2, 2).trimmed().toInt();
        return ids;
    }
    // The (latitude, id) pairs of addMarker3 calls for that marker.
    [[nodiscard]] QList<double> MarkerLatitudes(int id) const
    {
        QList<double> latitudes;
        for (const QString &call : Page.Calls)
            if (call.startsWith(QLatin1String("addMarker3(")) &&
                call.section(u'(', 1).section(u',', 2, 2).trimmed().toInt() == id)
                latitudes << call.section(u'(', 1).section(u',', 0, 0).toDouble();
        return latitudes;
    }

    QTemporaryDir Dir;
    QTemporaryDir PageDir;
    testsupport::TestSettings Store;
    TSettings *Settings = Store.Settings.get();
    maptest::FakeMapPage Page;
    TGoogleMap Map{Page, 1000, 1000, 13, 0, QStringLiteral("")};
    std::unique_ptr<TfrmLodestampMain> Window;
    TFilePane *Files = nullptr;
    TMapPane *Pane = nullptr;
    TEditCommands *Edits = nullptr;
    // No box may wait for a person; each is recorded and answered Cancel.
    TMessageDialogScript Boxes;
};

} // namespace mapwiringtest
