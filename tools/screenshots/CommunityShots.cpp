// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommunityShots.h"

#include "community/ImageCommunity.h"
#include "community/ImageCommunitySettings.h"
#include "community/ImageCommunitySync.h"
#include "community/ui/CommunityWidgets.h"
#include "community/ui/ufrmImageUploadSelectAlbum.h"
#include "community/ui/ufrmUploadMavelo.h"
#include "community/ui/ufrmUploadReplace.h"
#include "community/ui/ufrmUploadWuro.h"
#include "foundation/HttpClient.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "settings/Settings.h"

#include "TestSettings.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Builds the upload, replace and album dialogs with fixed sample content, so that they can be
// pictured without a network. The upload forms and the sample service get CannedHttp() as their
// client factory, whose clients choose a reply by a part of the URL. Samples() creates one
// settings object, one picture and one image record on first use, and the forms share them from
// then on. Objects handed to a form by reference or pointer are function-local statics, because
// the form is still in use after the function that made it has returned.
QImage SamplePicture(int width, int height, const QColor &sky)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(0x3c, 0x6e, 0x2f));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({{0, height}, {width / 3, height / 2}, {width / 2, height * 3 / 4},
                                  {width * 3 / 4, height * 2 / 5}, {width, height}}));
    return image;
}

QByteArray Jpeg(const QImage &image)
{
    // The buffer writes straight into bytes, so no file is needed; it has to be open before save()
    // can use it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Answers the few requests the dialogs make while they open.
class TCannedHttpClient : public THttpClient {
public:
    // The first match wins. A URL that matches no branch throws like a lost connection, so a
    // dialog that starts to ask for something new needs a branch of its own here.
    void Send(const THttpRequest &request, QIODevice &reply) override
    {
        const QByteArray &url = request.Url;
        const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (url.contains("get_api_sig"))
            reply.write("SIG");
        else if (url.contains("get_categories"))
            reply.write(declaration + "<category_list status=\"ok\">"
                                      "<category><id>1</id><caption>Architecture</caption></category>"
                                      "<category><id>2</id><caption>Landscape</caption></category>"
                                      "<category><id>3</id><caption>Mountains</caption></category>"
                                      "<category><id>4</id><caption>Nature</caption></category>"
                                      "<category><id>5</id><caption>Travel</caption></category>"
                                      "<category><id>6</id><caption>Water</caption></category></category_list>");
        else if (url.contains("get_albums"))
            reply.write(declaration + "<album_list status=\"ok\"><albums><album><id>5</id><name>Alps 2026</name>"
                                      "<description>Hiking from Kufstein to Bolzano</description><public>1</public>"
                                      "<photos_count>42</photos_count></album></albums></album_list>");
        else if (url.contains("/photos/"))
            reply.write(Jpeg(SamplePicture(240, 160, QColor(0x5a, 0x8f, 0xd0))));
        else
            throw EHttpConnectionError("No canned reply.");
    }
};

// The factory makes a new client each time it is called. The clients hold no state, so a reply
// depends on the URL alone and not on earlier requests.
THttpClientFactory CannedHttp()
{
    return [] { return std::unique_ptr<THttpClient>(std::make_unique<TCannedHttpClient>()); };
}

// Images holds the address of the member Image, so the object must stay where it was built;
// Samples() therefore gives out a reference to a static.
struct TSamples {
    testsupport::TestSettings Settings;
    QTemporaryDir Dir;
    QString Folder;
    QString Picture;
    TimageData Image;
    QList<TimageData *> Images{&Image};

    TSamples()
    {
        Folder = Dir.filePath(QStringLiteral("Alps 2026"));
        QDir().mkpath(Folder);
        Picture = Folder + QStringLiteral("/IMG_0815.jpg");
        SamplePicture(640, 426, QColor(0x2f, 0x6d, 0xb5)).save(Picture, "JPEG", 90);
        // Refresh() below fills the record through this function. It accepts any record, so it is
        // reset straight afterwards; left in place, it would give images read later the same
        // headline and position.
        SetImageDataReadFunction([](TimageData &record) {
            record.AddSourceValue(fiHeadline, srcXmp, QStringLiteral("Sunrise above the lake"));
            record.AddSourceValue(fiCaption, srcXmp, QStringLiteral("The first light on the Kaisergebirge."));
            record.AddSourceValue(fiKeywords, srcXmp, QStringLiteral("Alps\r\nlake\r\nsunrise\r\nTyrol"));
            record.SetSourcePosition(srcExif, 0, 47.58393, 12.17271);
            record.InitGpsAndDateValues();
            return true;
        });
        Image.SetFileName(Picture);
        Image.Refresh(false);
        SetImageDataReadFunction(nullptr);
        // Both services get the same login, saved to the configuration file of the settings object
        // that the forms receive, before any form exists.
        for (const char *section : {WuroSection, MaveloSection}) {
            TImageCommunitySettings stored(Settings.Settings->ConfigFileName, QLatin1String(section));
            stored.Username = QStringLiteral("anna.berger");
            stored.Password = QStringLiteral("secret");
            stored.RememberLogin = true;
            stored.DefaultAlbum = 1;
            stored.SyncType = 0;
            stored.Privacy = 1;
            stored.Save();
        }
    }
};

TSamples &Samples()
{
    static TSamples samples;
    return samples;
}

// Reaches the run's protected state to picture a run under way.
class TRunningUploadWuro : public TfrmUploadWuro {
public:
    using TfrmUploadWuro::TfrmUploadWuro;
    // Puts the form into the middle of a run without starting one: image index 1 of 3, 14 of 30 on
    // the overall bar and 40 of 100 on the file bar. Each maximum is set before its position, so
    // that the position lies within the range.
    void ShowRun()
    {
        FRunCount = 3;
        PrepareProgress();
        SetRunningLayout();
        FIndex = 1;
        FCurrentName = QStringLiteral("IMG_0815.jpg");
        pbAllFiles->setMaximum(30);
        pbAllFiles->SetPosition(14);
        pbFile->setMaximum(100);
        pbFile->SetPosition(40);
        imgPreviewX->LoadFile(Samples().Picture);
    }
};

// A service that finds one remote photo for any image, differing in most fields.
class TSampleCommunity : public TImageCommunity {
public:
    TSampleCommunity() : TImageCommunity(nullptr, nullptr, CannedHttp())
    {
        // Compared with the local sample, "alps" and "Lake" match its keywords only when case is
        // ignored, "snow" is missing there, and 1600 by 1066 is larger than the local 640 by 426.
        // The replace dialog thus has differences to show.
        Remote = std::make_unique<TImageCommunityImage>(false, "4711", QStringLiteral("alps, Lake, snow"),
                                                        QStringLiteral("Nature"));
        Remote->UserName = "anna.berger";
        Remote->Name = "0123456789abcdef";
        Remote->Path = "https://shots.invalid/photos/";
        Remote->Ext = "jpg";
        Remote->Width = 1600;
        Remote->Height = 1066;
        Remote->Caption = QStringLiteral("Lake at dawn");
        Remote->Latitude = 47.5801;
        Remote->Longitude = 12.1702;
        Remote->Privacy = ipPublic;
    }
    // Shutdown() is called here and not left to the base destructor, because by then virtual calls
    // no longer reach the overrides of this class.
    ~TSampleCommunity() override { Shutdown(); }
    // Both lookups give the same photo whatever they are asked for. Remote keeps the ownership, so
    // a caller must not delete the result.
    TImageCommunityImage *GetPhotosByIds(const QList<QByteArray> &) override { return Remote.get(); }
    TImageCommunityImage *GetPhotoByName(const QByteArray &) override { return Remote.get(); }
    bool IsPhotoInAlbum(const QByteArray &, const QByteArray &) override { return false; }
    bool Login() override { return true; }
    void CreateOrUpdateAlbum(const QString &, const QString &, QByteArray &, int) override {}

    std::unique_ptr<TImageCommunityImage> Remote;
};

} // namespace

std::unique_ptr<QWidget> uploadWuroForm(QWidget *main)
{
    TSamples &samples = Samples();
    return std::make_unique<TfrmUploadWuro>(main, nullptr, *samples.Settings.Settings, samples.Images, CannedHttp());
}

std::unique_ptr<QWidget> uploadWuroRunningForm(QWidget *main)
{
    TSamples &samples = Samples();
    auto form =
        std::make_unique<TRunningUploadWuro>(main, nullptr, *samples.Settings.Settings, samples.Images, CannedHttp());
    // Done before the form is returned, so that it is first shown in its running layout.
    form->ShowRun();
    return form;
}

std::unique_ptr<QWidget> uploadMaveloForm(QWidget *main)
{
    TSamples &samples = Samples();
    auto form =
        std::make_unique<TfrmUploadMavelo>(main, nullptr, *samples.Settings.Settings, samples.Images, CannedHttp());
    // Rows count from 0, so in the order of the canned reply these are Landscape and Travel.
    // item() returns null for a row that does not exist, so the constructor must already have
    // filled the list with at least five categories.
    for (const int row : {1, 4})
        form->lbCategory->item(row)->setCheckState(Qt::Checked);
    return form;
}

std::unique_ptr<QWidget> uploadReplaceForm(QWidget *main)
{
    TSamples &samples = Samples();
    // data is built on community and options, so it is declared after them. All three are created
    // once, while Prepare() runs on every call.
    static TSampleCommunity community;
    static TImageCommunitySyncOptions options;
    // Each field is set to ask first; the image and the keywords then get an action of their own
    // as well.
    for (int field = 0; field < SyncFieldCount; ++field)
        options.Items(field)->Ask = true;
    options.Items(sfImage)->Action = caReplaceOnServerOnDifferentResolution;
    options.Items(sfKeywords)->Action = caMergeBoth;
    static TImageCommunitySyncData data(community, false, options, QStringLiteral("Landscape,Travel"), ipFriends);
    data.Prepare(samples.Image, samples.Picture);
    return std::make_unique<TfrmUploadReplace>(main, 3, *samples.Settings.Settings, data, community);
}

std::unique_ptr<QWidget> selectAlbumForm(QWidget *main)
{
    // The dialog receives bare pointers to these entries, hence the static array. The last one has
    // no description and a count of -1, so the list also shows a sparse entry.
    static const TImageCommunityAlbum albums[] = {
        {"5", QStringLiteral("Alps 2026"), QStringLiteral("Hiking from Kufstein to Bolzano"), 42, ipPublic},
        {"7", QStringLiteral("Family"), QStringLiteral("Birthdays and holidays"), 118, ipFamily},
        {"9", QStringLiteral("Lisbon"), QString(), -1, ipPrivate}};
    auto form = std::make_unique<TfrmImageUploadSelectAlbum>(main, QList<const TImageCommunityAlbum *>{
                                                                       &albums[0], &albums[1], &albums[2]});
    form->SelectAlbumByName(QStringLiteral("Family"));
    return form;
}
