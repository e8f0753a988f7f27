// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setting of the dialog tests: settings in a temporary tree pointing both
// services at the fake on 127.0.0.1, the real reader and ExifTool, pictures
// read into records, the pages the dialogs would open, and every message box
// answered by a script.
#include "community/ImageCommunitySettings.h"
#include "community/ui/CommunityPages.h"
#include "community/ui/ufrmUploadCommunity.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageDataLogItems.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include "TestSettings.h"
#include "community/CommunityFakes.h"
#include "community/UploadFixtures.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace uploadtest {

inline constexpr int Patience = 60000; // ms; only a hang ever waits this long

struct UploadDialogFixture : ::testing::Test {
    testsupport::TestSettings Fixture;
    communitytest::FakeCommunityServer Server;
    communitytest::HttpClients Clients;
    QTemporaryDir Dir;
    TImageDataLogItems Log;
    std::vector<std::unique_ptr<TimageData>> Records;
    QList<TimageData *> Images;
    QList<QUrl> Opened;
    TCommunityPageOpener PreviousOpener;

    UploadDialogFixture()
    {
        UseRealExifToolAndReader();
        Fixture.Settings->ProxyFromIE = false;
        PreviousOpener = SetCommunityPageOpener([this](const QUrl &url) { Opened << url; });
        for (const char *section : {WuroSection, MaveloSection}) {
            Store(section, "ApiUrl", QString::fromLatin1(Server.Base()));
            Store(section, "WebUrl", QStringLiteral("https://%1.example/").arg(QString::fromLatin1(section).toLower()));
        }
    }
    ~UploadDialogFixture() override { SetCommunityPageOpener(PreviousOpener); }

    void Store(const char *section, const char *key, const QString &value)
    {
        platform::IniFile ini(Fixture.Settings->ConfigFileName, platform::IniFile::Mode::WriteThrough);
        ini.WriteString(QLatin1String(section), QLatin1String(key), value);
    }
    QString Picture(const QString &name, int width = 64, int height = 48, const QList<QByteArray> &tags = {})
    {
        return MakePicture(Dir.filePath(name), width, height, tags);
    }
    void Add(const QString &path)
    {
        Records.push_back(ReadRecord(path));
        Images << Records.back().get();
    }
    // The account of the tests, uploading.
    static void Ready(TfrmUploadCommunity &dialog)
    {
        dialog.edUsername->setText(QStringLiteral("me"));
        dialog.edPassword->setText(QStringLiteral("secret"));
        dialog.rbtnUploadImages->setChecked(true);
    }
    // Runs the dialog as the user does: Execute once it shows, and its end.
    // A run that ends and leaves the dialog open (a failed upload) fails the
    // test at once with what the service was sent, instead of leaving the
    // dialog waiting for a user.
    int ExecuteModal(TfrmUploadCommunity &dialog)
    {
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            dialog.btnOkClick();
            const bool ended = QTest::qWaitFor([&] { return !dialog.Client().Busy(); }, Patience);
            if (ended && QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000))
                return;
            std::string sent;
            for (const communitytest::TRequest &request : Server.Requests())
                sent += " " + request.Key + (request.BodyRead ? "" : " (body without its closing boundary)");
            ADD_FAILURE() << (ended ? "the run ended and left the dialog open;" : "the run never ended;")
                          << " requests:" << sent;
            dialog.reject();
        });
        return dialog.exec();
    }
    // Presses Execute and waits until the run it started has ended.
    static void Execute(TfrmUploadCommunity &dialog)
    {
        dialog.btnOkClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Client().Busy(); }, Patience));
    }
};

} // namespace uploadtest
