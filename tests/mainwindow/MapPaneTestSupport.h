// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The map pane in a real window over a fake map page, a settings object in a
// temporary tree and a file list of records made in memory.

#include "geodata/FakeMapPage.h"
#include "imagedata/ImageDataTestSupport.h"

#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageDataFields.h"

#include "geodata/GoogleMap.h"
#include <QAction>
#include <QDockWidget>
#include "mainwindow/MapPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "foundation/ui/MessageDialog.h"
#include "settings/Settings.h"

#include "TestSettings.h"
#include "TestSupport.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mappanetest {

struct FakeItem {
    std::unique_ptr<TimageData> Image;
    int MarkerId = 0;
    bool Visible = true;
    bool Selected = false;
};

class FakeFiles : public TMapFiles {
public:
    int Count() override { return int(Items.size()); }
    TMapFileItem Item(int index) override
    {
        const FakeItem &f = Items.at(size_t(index));
        return {f.MarkerId, f.Image.get(), f.Visible, f.Selected,
                f.Image ? f.Image->GetFileName().section(u'/', -1) : QString()};
    }
    int FocusedIndex() override { return Focused; }
    void FocusItemAt(int index) override { Focused = index; }
    void ClearSelection() override
    {
        for (FakeItem &f : Items)
            f.Selected = false;
    }
    void SetSelected(int index, bool selected) override { Items.at(size_t(index)).Selected = selected; }
    bool ReadSelectedFilesData(std::vector<int> &selected) override
    {
        for (int i = 0; i < Count(); ++i)
            if (Items[size_t(i)].Selected)
                selected.push_back(i);
        return ReadOk;
    }
    void ReadAllFilesData() override {}
    void AfterBatchEdit() override { ++BatchEdits; }

    // A read record at the position (1000: none), or an unread one queued on Queue.
    FakeItem &Add(double latitude, double longitude, bool read = true,
                  const std::function<void(TimageData &)> &fill = {})
    {
        FakeItem item;
        item.MarkerId = NextId++;
        const QString name = QStringLiteral("/photos/IMG_%1.jpg").arg(item.MarkerId);
        if (read) {
            item.Image = imagedatatest::MakeReadRecord([&](TimageData &record) {
                record.SetFileName(name);
                if (latitude < 999)
                    record.SetSourcePosition(srcExif, 0, latitude, longitude);
                if (fill)
                    fill(record);
            });
            item.Image->InitGpsAndDateValues();
        } else {
            item.Image = std::make_unique<TimageData>(nullptr, &Queue);
        }
        Items.push_back(std::move(item));
        return Items.back();
    }

    // Before the items: an unread record leaves the queue when it goes.
    imagedatatest::TRecordingQueue Queue;
    std::vector<FakeItem> Items;
    int Focused = -1;
    int NextId = 101;
    bool ReadOk = true;
    int BatchEdits = 0;
};

// Loads the fake page and lets it report the status with the position marker at (lat, lng).
inline void LoadFakePage(TGoogleMap &map, maptest::FakeMapPage &page, const char *status, double latitude,
                         double longitude)
{
    map.LoadMap(QStringLiteral("map/lodestamp_map.html"));
    page.Set(QStringLiteral("version"), QStringLiteral("4"));
    page.Set(QStringLiteral("status"), QLatin1String(status));
    page.Complete();
    page.Set(QStringLiteral("drag_mrk_lat"), QString::number(latitude, 'f', 8));
    page.Set(QStringLiteral("drag_mrk_lng"), QString::number(longitude, 'f', 8));
    map.PollPage();
}

class MapPaneFixture : public ::testing::Test {
protected:
    MapPaneFixture()
    {
        testsupport::writeFile(Dir.filePath(QStringLiteral("map/lodestamp_map.html")), "<html></html>");
        Window = std::make_unique<TfrmLodestampMain>(std::make_shared<TShellServices>());
        Window->Busy.PostAction = [this](QObject *action) { Posted << action->objectName(); };
        Pane = Window->MapPane;
        Pane->Settings = Settings;
        Pane->Files = &Files;
        Pane->History = &History;
        Pane->IsMapPaneShown = [] { return true; };
        Map.SetProgramFolder(Dir.path());
        Map.SetErrorPageFolder(Dir.path());
        Pane->SetMap(&Map);
        Window->Pane(QStringLiteral("aqdockMap"))->show();
    }
    ~MapPaneFixture() override { Pane->SetMap(nullptr); }

    // Runs a command whose enabled state the file pane's counts decide: the
    // images of this fixture are not in the file pane.
    void Run(const char *action)
    {
        QAction *command = Window->EnsureAction(QLatin1String(action), QString());
        command->setEnabled(true);
        command->trigger();
    }

    // Loads the page and lets it report the status with the position marker at (lat, lng).
    void LoadPage(const char *status = "ok", double latitude = 1000, double longitude = 1000)
    {
        LoadFakePage(Map, Page, status, latitude, longitude);
    }
    // The statements sent to the page whose function has this name.
    QStringList CallsOf(const QString &function) const
    {
        QStringList calls;
        for (const QString &call : Page.Calls)
            if (call.startsWith(function + u'('))
                calls << call;
        return calls;
    }

    QTemporaryDir Dir;
    testsupport::TestSettings Store;
    TSettings *Settings = Store.Settings.get();
    maptest::FakeMapPage Page;
    TGoogleMap Map{Page, 1000, 1000, 13, 0, QStringLiteral("")};
    std::unique_ptr<TfrmLodestampMain> Window;
    TMapPane *Pane = nullptr;
    TChangesHistory History;
    FakeFiles Files;
    QStringList Posted;
    // No box may wait for a person; each is recorded and answered Cancel.
    TMessageDialogScript Boxes;
};

} // namespace mappanetest
