// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands around the settings, through the real start-up and
// the real services: the update check once a day, its failure told only
// when asked for, the ExifTool update offered at the start, backup and
// restore.
#include "ShellServicesFixture.h"
#include "common/TestSupport.h"

#include "FakeHttpServer.h"
#include "FakeProductSite.h"
#include "TestSettings.h"

#include "dialogs/ufrmBackupSettings.h"
#include "dialogs/ufrmExifToolUpdate.h"
#include "dialogs/ufrmSettings.h"
#include "dialogs/ufrmUpdateInfo.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "imagedata/ExifTool.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"
#include "settings/SettingsBackup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Dialogs of the window, answered by a script; file dialogs pick a file.
struct TWindowDialogs {
    explicit TWindowDialogs(std::function<int(QDialog &)> answer)
    {
        TfrmLodestampMain::DialogRunner = [this, answer = std::move(answer)](QDialog &dialog) {
            Shown << dialog.metaObject()->className();
            return answer(dialog);
        };
    }
    ~TWindowDialogs() { TfrmLodestampMain::DialogRunner = nullptr; }
    QStringList Shown;
};

int PickFile(QDialog &dialog, const QString &file)
{
    auto &files = dynamic_cast<QFileDialog &>(dialog);
    files.selectFile(file);
    return QDialog::Accepted;
}

class ProgramCommands : public ShellServices {
protected:
    // Starts the program at a moment of the fake clock and waits for the
    // checks after the start.
    std::unique_ptr<TfrmLodestampMain> Start(TDateTime now, QList<QByteArray> arguments = {})
    {
        Services = services(std::move(arguments));
        Services->Clock = [now] { return now; };
        auto window = std::make_unique<TfrmLodestampMain>(Services);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Starting && !Services->StartupCheckRunning(); }, 30000));
        return window;
    }
    void WriteConfig(const QByteArray &misc)
    {
        testsupport::writeFile(configFile(), "[Files]\r\nShowOptionsInitially=0\r\n[Internet]\r\nProxyFromIE=0\r\n"
                                             "ProductSite=" + Site.Base() + "\r\n[Misc]\r\n" + misc);
    }

    testsupport::FakeProductSite Site;
    std::shared_ptr<TProgramServices> Services;
    const TDateTime Day = testsupport::EncodeDateTime(2024, 5, 10, 0, 0, 0, 0);
};

// A web site on 127.0.0.1 that takes every connection and never answers.
class TSilentSite {
public:
    TSilentSite()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(FSocket, 8) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no silent site");
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd waiting{FSocket, POLLIN, 0};
                if (::poll(&waiting, 1, 50) > 0)
                    if (const int connection = ::accept(FSocket, nullptr, nullptr); connection >= 0) {
                        std::lock_guard lock(FLock);
                        FConnections.push_back(connection);
                    }
            }
        });
    }
    ~TSilentSite()
    {
        FStop = true;
        FThread.join();
        for (const int connection : FConnections)
            ::close(connection);
        ::close(FSocket);
    }
    [[nodiscard]] QByteArray Base() const { return "http://127.0.0.1:" + QByteArray::number(FPort) + "/"; }
    [[nodiscard]] int Connections() const
    {
        std::lock_guard lock(FLock);
        return int(FConnections.size());
    }

private:
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::vector<int> FConnections;
    std::thread FThread;
};

} // namespace

// Two starts on one day check once; the next day checks again, even a few
// minutes after the last check. Without a newer version nothing is shown.
// A check that failed counts for its day as well: a site that is down is
// not asked at every start, and the start says nothing about it.
TEST_F(ProgramCommands, TheAutomaticCheckRunsOncePerCalendarDay)
{
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the site answers" : "the site fails");
        Site.ClearRequests();
        Site.On("version", answers ? "0.0.1" : "gone", answers ? 200 : 404);
        Site.On("version_release_date", "15.03.2009");
        Site.On("languages/versions", "");
        WriteConfig("AutocheckForUpdate=1\r\nAutocheckForExifToolUpdate=0\r\n");
        TWindowDialogs dialogs([](QDialog &) { return int(mrOk); });
        TMessageDialogScript messages;
        const struct {
            TDateTime Now;
            int Checks;
        } starts[] = {{Day + 23.9 / 24, 1}, {Day + 23.95 / 24, 1}, {Day + 1 + 0.1 / 24, 2}};
        for (const auto &start : starts) {
            std::unique_ptr<TfrmLodestampMain> window = Start(start.Now);
            EXPECT_EQ(Site.CountOf("version"), start.Checks);
            window.reset();
        }
        EXPECT_TRUE(dialogs.Shown.isEmpty());
        EXPECT_TRUE(messages.Requests().empty());
        // The day of the last check is in the settings.
        EXPECT_TRUE(config().contains("LastAutocheckForUpdate=")) << config().constData();
    }
}

// The checks after the start wait for the product's site and for the
// ExifTool release feed off the window's thread: while the site holds the
// request, the window's events go on; a window closed meanwhile goes at once.
TEST_F(ProgramCommands, ASiteThatNeverAnswersDoesNotHoldTheWindow)
{
    for (const bool feed : {false, true}) {
        SCOPED_TRACE(feed ? "the ExifTool release feed" : "the product's site");
        TSilentSite silent;
        testsupport::writeFile(configFile(), "[Files]\r\nShowOptionsInitially=0\r\n[Internet]\r\nProxyFromIE=0\r\n"
                                             "Timeout=60000\r\nProductSite=" + (feed ? Site.Base() : silent.Base())
                                             + "\r\n[Misc]\r\nAutocheckForUpdate=" + (feed ? "0" : "1")
                                             + "\r\nAutocheckForExifToolUpdate=" + (feed ? "1" : "0") + "\r\n");
        TWindowDialogs dialogs([](QDialog &) { return int(mrOk); });
        TMessageDialogScript messages;
        Services = services();
        Services->Clock = [this] { return Day + 0.5; };
        auto window = std::make_unique<TfrmLodestampMain>(Services);
        ASSERT_NE(Services->ExifTool(), nullptr);
        Services->ExifTool()->FeedUrl = silent.Base() + "rss.xml";
        Services->ExifTool()->FeedTimeout = 60000;
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() > 0; }, 30000));
        // The request is under way; a timer started now fires all the same.
        bool fired = false;
        QTimer::singleShot(10, [&] { fired = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 30000));
        EXPECT_FALSE(window->Starting);
        EXPECT_TRUE(Services->StartupCheckRunning());
        // Closed while the request hangs (with a minute's time-out): the
        // window and what it started are gone within two seconds.
        QElapsedTimer closing;
        closing.start();
        window.reset();
        EXPECT_TRUE(dialogs.Shown.isEmpty());
        EXPECT_TRUE(messages.Requests().empty());
        Services.reset();
        EXPECT_LT(closing.elapsed(), 2000) << "closing waited for the site";
    }
}

// Help > Check for Update waits for the site off the window's thread: the
// window's events go on while the site holds the request, a second click
// asks nothing more, and a window closed meanwhile goes at once. A site
// that answers gets its update information shown afterwards.
TEST_F(ProgramCommands, TheMenusUpdateCheckDoesNotHoldTheWindow)
{
    TSilentSite silent;
    testsupport::writeFile(configFile(), "[Files]\r\nShowOptionsInitially=0\r\n[Internet]\r\nProxyFromIE=0\r\n"
                                         "Timeout=60000\r\nProductSite=" + silent.Base()
                                         + "\r\n[Misc]\r\nAutocheckForUpdate=0\r\nAutocheckForExifToolUpdate=0\r\n");
    TWindowDialogs dialogs([](QDialog &) { return int(mrOk); });
    TMessageDialogScript messages;
    std::unique_ptr<TfrmLodestampMain> window = Start(Day);
    window->Action("acCheckForUpdate")->trigger();
    EXPECT_TRUE(Services->MenuCheckRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() > 0; }, 30000));
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 30000));
    window->Action("acCheckForUpdate")->trigger();
    EXPECT_TRUE(Services->MenuCheckRunning());
    EXPECT_EQ(silent.Connections(), 1);
    window.reset();
    Services.reset();
    EXPECT_TRUE(dialogs.Shown.isEmpty());
    EXPECT_TRUE(messages.Requests().empty());

    Site.On("version", "99.0.0");
    Site.On("version_release_date", "15.03.2030");
    WriteConfig("AutocheckForUpdate=0\r\nAutocheckForExifToolUpdate=0\r\n");
    window = Start(Day);
    window->Action("acCheckForUpdate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.Shown.isEmpty(); }, 30000));
    EXPECT_EQ(dialogs.Shown, QStringList{"TfrmUpdateInfo"});
    EXPECT_EQ(Site.CountOf("version"), 1);
    EXPECT_TRUE(messages.Requests().empty());
}

// A newer version shows the update information at the start; a failed
// check is told only when asked for from the menu.
TEST_F(ProgramCommands, UpdateInformationAndTheFailureOnlyFromTheMenu)
{
    Site.On("version", "99.0.0");
    Site.On("version_release_date", "15.03.2030");
    WriteConfig("AutocheckForUpdate=1\r\nAutocheckForExifToolUpdate=0\r\n");
    TWindowDialogs dialogs([](QDialog &) { return int(mrOk); });
    TMessageDialogScript messages{mrOk};
    std::unique_ptr<TfrmLodestampMain> window = Start(Day);
    EXPECT_EQ(dialogs.Shown, QStringList{"TfrmUpdateInfo"});
    window.reset();

    // The site is gone: the start says nothing, the menu says UI text 189.
    Site.On("version", "gone", 404);
    window = Start(Day + 1);
    EXPECT_EQ(Site.CountOf("version"), 2);
    EXPECT_TRUE(messages.Requests().empty());
    window->Action("acCheckForUpdate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Services->MenuCheckRunning(); }, 30000));
    EXPECT_EQ(Site.CountOf("version"), 3);
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], GetUiText(189));
    EXPECT_EQ(messages.Requests()[0].Type, mtError);
    EXPECT_EQ(dialogs.Shown, QStringList{"TfrmUpdateInfo"});
}

// The newest ExifTool is offered after the start unless the user chose to
// ignore that version.
TEST_F(ProgramCommands, TheExifToolUpdateIsOfferedUnlessIgnored)
{
    testsupport::FakeHttpServer feed;
    feed.On("rss.xml", "<rss><channel><title>ExifTool Updates</title><item><title>Version 99.01</title>"
                       "<description>notes</description><pubDate>Sat, 10 Apr 2010 02:24:00 GMT</pubDate>"
                       "<enclosure url=\"https://127.0.0.1/Image-ExifTool-99.01.tar.gz\" length=\"1\"/></item>"
                       "</channel></rss>");
    for (const auto &[ignored, offered] : {std::pair{"", true}, {"99.01", false}}) {
        WriteConfig(QByteArray("AutocheckForUpdate=0\r\nAutocheckForExifToolUpdate=1\r\n[ExifTool]\r\nIgnoreUpdateVersion=")
                    + ignored + "\r\n");
        TWindowDialogs dialogs([](QDialog &) { return int(mrCancel); });
        Services = services();
        Services->Clock = [this] { return Day; };
        TfrmLodestampMain window(Services);
        ASSERT_NE(Services->ExifTool(), nullptr);
        Services->ExifTool()->FeedUrl = feed.Base() + "rss.xml";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting && !Services->StartupCheckRunning(); }, 30000));
        EXPECT_EQ(dialogs.Shown.contains("TfrmExifToolUpdate"), offered) << ignored;
    }
}

// At the first start the options open; their OK applies the skin and the
// track splitting at once and saves the settings. A later Cancel puts the
// skin chosen meanwhile back and leaves the settings file as it was.
TEST_F(ProgramCommands, TheOptionsRoundTripFromTheWindow)
{
    testsupport::writeFile(configFile(), "[Files]\r\nShowOptionsInitially=1\r\n[Misc]\r\nAutocheckForUpdate=0\r\n"
                                         "AutocheckForExifToolUpdate=0\r\nTheme=Human\r\n");
    TMessageDialogScript messages;
    const auto chooseTheme = [](QDialog &dialog, const QString &name) {
        auto *theme = dialog.findChild<QComboBox *>("coTheme");
        theme->setCurrentIndex(theme->findText(name));
        emit theme->activated(theme->currentIndex());
    };
    std::unique_ptr<TfrmLodestampMain> window;
    {
        TWindowDialogs dialogs([&](QDialog &dialog) {
            chooseTheme(dialog, "Office 2007 Blue");
            dialog.findChild<QCheckBox *>("cbtnTracksUseSplitting")->setChecked(true);
            dialog.findChild<QSpinBox *>("edTracksSplitSeconds")->setValue(600);
            dynamic_cast<TfrmSettings &>(dialog).btnOk->click();
            return dialog.result();
        });
        window = Start(Day);
        EXPECT_EQ(dialogs.Shown, QStringList{"TfrmSettings"});
    }
    EXPECT_EQ(window->SkinName, "Office 2007 Blue");
    EXPECT_EQ(window->TracksPane->Tracks().SplitSeconds, 600);
    const QByteArray saved = config();
    EXPECT_TRUE(saved.contains("ShowOptionsInitially=0")) << saved.constData();
    EXPECT_TRUE(saved.contains("Theme=Office 2007 Blue"));
    EXPECT_TRUE(saved.contains("SplitSeconds=600"));

    {
        TWindowDialogs dialogs([&](QDialog &dialog) {
            chooseTheme(dialog, "Eos");
            EXPECT_EQ(window->SkinName, "Eos");
            return int(mrCancel);
        });
        window->Action("acSettings")->trigger();
        EXPECT_EQ(dialogs.Shown, QStringList{"TfrmSettings"});
    }
    EXPECT_EQ(window->SkinName, "Office 2007 Blue");
    EXPECT_EQ(config(), saved);
    window->SetSkin("Default");
}

// A time zone saved into the Exif data, set by an older version, is switched
// off once at the start, with a word why.
TEST_F(ProgramCommands, TheTimeZoneInExifIsSwitchedOffOnceWithAWord)
{
    testsupport::writeFile(configFile(), QByteArray(SafeConfig) + "[Data]\r\nTimeZoneSaveToExif=1\r\n");
    TMessageDialogScript messages{mrOk};
    Start(Day).reset();
    EXPECT_EQ(messages.Texts(), QStringList{platform::DelphiFormat(GetUiText2(57), {GetUiText(1038)})});
    EXPECT_TRUE(config().contains("TimeZoneSaveToExif=0")) << config().constData();
    Start(Day).reset();
    EXPECT_EQ(messages.Requests().size(), 1u);
}

// A backup made with "/CONFIG=" naming a settings file in another folder
// takes its members from that folder.
TEST_F(ProgramCommands, ABackupTakesItsMembersFromTheFolderOfTheSettingsFile)
{
    const QString own = path("elsewhere/my.ini");
    testsupport::writeFile(own, "[Files]\r\nShowOptionsInitially=0\r\n[Misc]\r\nAutocheckForUpdate=0\r\n"
                                "AutocheckForExifToolUpdate=0\r\n");
    {
        TLocationFavorites favorites;
        favorites.AddPosition("Elsewhere", 46, 7);
        favorites.SaveToFile(path("elsewhere/favorites.xml"));
    }
    const QString zip = path("backup/lodestamp_settings.zip");
    QDir().mkpath(path("backup"));
    std::unique_ptr<TfrmLodestampMain> window = Start(Day, {"/CONFIG=" + own.toUtf8()});
    {
        TWindowDialogs dialogs([&](QDialog &dialog) { return PickFile(dialog, zip); });
        window->Action("acBackupSettings")->trigger();
        EXPECT_EQ(dialogs.Shown, QStringList{"QFileDialog"});
    }
    const std::unique_ptr<TExtractedBackup> backup = ExtractBackup(zip);
    EXPECT_TRUE(backup->Has("config.ini"));
    EXPECT_TRUE(testsupport::readFile(backup->Folder() + "favorites.xml").contains("Elsewhere"));
    EXPECT_TRUE(testsupport::readFile(backup->Folder() + "config.ini").contains("AutocheckForExifToolUpdate=0"));
    EXPECT_EQ(Services->Settings()->BackupPath, path("backup"));
}

// A restore of the favourites alone adds them to the present ones, shows
// them in the map pane's box and leaves no unpacked folder behind.
TEST_F(ProgramCommands, RestoringFavoritesMergesThemAndLeavesNoFolder)
{
    const QString zip = path("backup.zip");
    {
        testsupport::TestSettings other;
        other.Settings->LoadFromIni();
        other.Settings->LocationFavorites->AddPosition("Rome", 41.9, 12.5);
        other.Settings->BackupToFile(zip);
    }
    {
        TLocationFavorites favorites;
        favorites.AddPosition("Home", 47, 8);
        favorites.SaveToFile(dataFolder() + "favorites.xml");
    }
    std::unique_ptr<TfrmLodestampMain> window = Start(Day);
    ASSERT_EQ(window->MapPane->coMapFavorites->count(), 1);
    QString folder;
    for (const int answer : {int(mrCancel), int(mrOk)}) {
        TWindowDialogs dialogs([&](QDialog &dialog) {
            if (auto *choice = dynamic_cast<TfrmBackupSettings *>(&dialog)) {
                folder = choice->Folder();
                EXPECT_TRUE(QFileInfo(folder).isDir());
                choice->cbtnRestoreConfiguration->setChecked(false);
                choice->cbtnRestoreLocationFavorites->setChecked(true);
                return answer;
            }
            return PickFile(dialog, zip);
        });
        window->Action("acRestoreSettings")->trigger();
        EXPECT_EQ(dialogs.Shown, (QStringList{"QFileDialog", "TfrmBackupSettings"}));
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder)) << answer;
        EXPECT_EQ(window->MapPane->coMapFavorites->count(), answer == mrOk ? 2 : 1);
    }
    EXPECT_GE(Services->Settings()->LocationFavorites->IndexOfName("Home"), 0);
    EXPECT_GE(Services->Settings()->LocationFavorites->IndexOfName("Rome"), 0);
}

// The hidden screenshot command: the window at the configured size, saved
// into the temporary folder, the caption kept.
TEST_F(ProgramCommands, TheHiddenScreenshotCommand)
{
    testsupport::writeFile(configFile(), "[Files]\r\nShowOptionsInitially=0\r\n[Misc]\r\nAutocheckForUpdate=0\r\n"
                                         "AutocheckForExifToolUpdate=0\r\nLanguage=en\r\n"
                                         "[Debug]\r\nScreenshotSize.X=640\r\nScreenshotSize.Y=480\r\n");
    std::unique_ptr<TfrmLodestampMain> window = Start(Day);
    window->show();
    window->setWindowTitle("Lodestamp - /photos");
    const QString file = QDir(GetTempFolder()).filePath("frmLodestampMain_en.bmp");
    QFile::remove(file);
    TMessageDialogScript messages{mrOk};
    window->Action("acResizeToScreenshot")->trigger();
    EXPECT_EQ(window->size(), QSize(640, 480));
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_EQ(messages.Texts(), QStringList{"Screenshot wurde erstellt:\r\n" + file});
    EXPECT_EQ(window->windowTitle(), "Lodestamp - /photos");
    QFile::remove(file);
}
