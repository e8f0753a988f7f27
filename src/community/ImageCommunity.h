// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the clients of the two photo-community services share: the account
// and address, the HTTP client with its replacement after a connection
// failure, the last refusal of the service, the album, photo and category
// records, the events of an upload run and the life cycle of its worker.
//
// A client belongs to the thread that created it (the UI thread). During a
// run its worker thread also uses it: the request operations, Http, the
// lists, PostedImage, CreatedAlbumId, RunFailed, FailedFileName and the
// error fields. The owner reads those only inside an event or after
// OnFinished, and uses no request operation while Busy().
#include "foundation/HttpClient.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class TimageData;
class TImageDataLogItems;
class TSettings;
class TImageCommunity;
class TImageCommunitySyncData;
class TImageCommunitySyncOptions;
class TMsMultiPartFormDataStream;
class QEventLoop;

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

// Privacy levels of both services: 0 public, 1 friends, 2 family, 3 private.
enum : int { ipPublic = 0, ipFriends = 1, ipFamily = 2, ipPrivate = 3 };

// "Public", "Friends", "Family", any other level "Private" (translated).
[[nodiscard]] QString PrivacyText(int privacy);
// The text with every line, the last included, ended by CR LF; an empty text
// stays empty.
[[nodiscard]] QString NormalizeLines(const QString &text);
// Lines ended by CR LF each (empty for no lines).
[[nodiscard]] QString JoinLines(const QStringList &lines);
// A comma list cut at every ",", pieces trimmed, empty ones dropped.
[[nodiscard]] QStringList SplitCommaList(const QString &text);
// Lines as one comma list: every CR LF, then every LF, becomes ",", and
// trailing commas go.
[[nodiscard]] QString LinesToCommaList(const QString &lines);
// Sorted without regard to letter case, equal ones in their order.
void SortCaseInsensitive(QStringList &list);

// A value for a query: letters, digits and "-._~" as they are, every other
// byte as "%XX", so that ids, names and signatures from replies or from an
// image's keys can never add, end or change keys of the request.
[[nodiscard]] QByteArray EncodeQueryValue(const QByteArray &value);

// A reply that is no well-formed XML document, in its declared encoding.
class EImageCommunityReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads a reply into the document: the bytes in the encoding the XML
// declaration (or a byte order mark) names, UTF-8 without one. The
// declaration is kept as a node. Raises EImageCommunityReplyError for bytes
// that do not parse or an encoding that is unknown.
void LoadReplyDocument(pugi::xml_document &document, const QByteArray &reply);
// The text of the child element, empty when there is none or it holds no text.
[[nodiscard]] QString ChildText(const pugi::xml_node &node, const char *name);
// The child element's text as a number: 0 when it is missing or holds no
// text, -1 for text that is no number.
[[nodiscard]] int ChildNumber(const pugi::xml_node &node, const char *name);
// The id of a photo element: the text of "photo_id", else of "id".
[[nodiscard]] QByteArray PhotoId(const pugi::xml_node &node);
// Reads of numbers in reply texts: the default for anything but a whole
// (optionally signed) decimal number that fits an int.
[[nodiscard]] int ReplyInteger(const QString &text, int defaultValue);
// A decimal number with "." (and with comma, "," as well); NoCoordinate for
// anything else.
[[nodiscard]] double ReplyCoordinate(QString text, bool commaToo);
// A position text "latitude longitude": the parts before and after the first
// blank, each read by ReplyCoordinate without comma.
void ReplyPosition(const QString &text, double &latitude, double &longitude);
// "YYYY-MM-DD HH:NN:SS" by character positions; a part that is no number is
// that part of the zero date (1899-12-30 00:00:00). A date or time that does
// not exist (month 13) gives 0, no date.
[[nodiscard]] TDateTime ReplySubmittedDate(const QString &text);

class TImageCommunityAlbum {
public:
    TImageCommunityAlbum(QByteArray id, QString name, QString description, int photoCount, int privacy)
        : Id(std::move(id)), Name(std::move(name)), Description(std::move(description)), PhotoCount(photoCount),
          Privacy(privacy)
    {
    }
    QByteArray Id;
    QString Name;
    QString Description;
    int PhotoCount = 0;
    int Privacy = ipPrivate;
};

class TImageCommunityCategory {
public:
    TImageCommunityCategory(QByteArray id, QString caption) : Id(std::move(id)), Caption(std::move(caption)) {}
    QByteArray Id;
    QString Caption;
};

// One photo of a service.
class TImageCommunityImage {
public:
    TImageCommunityImage() = default;
    // Keywords and categories each as a comma list (SplitCommaList), sorted
    // without regard to letter case.
    TImageCommunityImage(bool secondService, QByteArray id, const QString &keywords, const QString &categories);

    // The address of the photo's file in size 0 (original) to 5 (square).
    [[nodiscard]] QByteArray GetUrl(int size) const;

    bool SecondService = false;
    QByteArray ID;
    QByteArray Name;
    QByteArray UserName;
    int Privacy = ipPrivate;
    QString Caption;
    QString Description;
    QStringList Keywords;
    QStringList Categories;
    QByteArray Ext;
    QByteArray Path;
    int Width = 0;
    int Height = 0;
    TDateTime Submitted = 0;
    double Latitude = 1000;
    double Longitude = 1000;
};

// The events of a run; each is called on the client's thread, and only when set.
struct TImageCommunityEvents {
    std::function<void(TImageCommunity *client, const QString &fileName, int index)> OnImageStart;
    std::function<void(TImageCommunity *client, const QString &fileName, int unused)> OnImageConverted;
    std::function<void(TImageCommunity *client, const QString &fileName, qint64 total)> OnWorkBegin;
    std::function<void(TImageCommunity *client)> OnImageDone;
    std::function<void(TImageCommunity *client, qint64 position)> OnWork;
    std::function<void(TImageCommunity *client, TImageCommunitySyncData &data, bool &cancel, bool &skip,
                       int imagesLeft)>
        OnConflict;
    std::function<void(TImageCommunity *client)> OnFinished;
    std::function<void(TimageData *image)> OnImageDataChanged;
    std::function<void(std::exception_ptr error)> OnError;
};

// What UploadAndSync hands a new worker. The images are the owner's list:
// the worker removes each record from its front when done with it; the owner
// does not touch the list during the run.
struct TImageCommunityRun {
    QString AlbumName;
    QString AlbumDescription;
    QString CategoriesText;
    QList<TimageData *> *Images = nullptr;
    int Privacy = ipPrivate;
    const TImageCommunitySyncOptions *SyncOptions = nullptr;
    int MaxSize = 0;
    bool DataOnly = false;
};

// One upload run on its own thread. The client creates it through its
// factory, starts it and frees it; it is not freed when it ends. Execute
// reports through Synchronize, which runs a step on the client's thread and
// waits for it.
class TImageCommunityWorker : public QThread {
public:
    explicit TImageCommunityWorker(TImageCommunity &client);
    ~TImageCommunityWorker() override;

    // Asks the run to stop; safe from any thread, the run ends at its next check.
    virtual void Terminate();
    [[nodiscard]] bool IsTerminated() const { return FTerminated.load(); }

    // Copied from the client when the run starts.
    TImageCommunityEvents Events;

    // The run's totals and album id; the client reads them once the run ended.
    int UploadedCount = 0;
    int ReplacedCount = 0;
    int UpdatedLocallyCount = 0;
    int UpdatedOnServerCount = 0;
    int IgnoredCount = 0;
    QByteArray AlbumId;

protected:
    // The run. An exception that leaves it goes to OnError.
    virtual void Execute() = 0;
    // Runs the step on the client's thread and returns when it has run.
    void Synchronize(const std::function<void()> &step);

    TImageCommunity &FClient;

private:
    void run() final;

    std::atomic<bool> FTerminated{false};
};

// Makes the worker of a run (the upload workers of the services).
using TImageCommunityWorkerFactory =
    std::function<std::unique_ptr<TImageCommunityWorker>(TImageCommunity &client, const TImageCommunityRun &run)>;
// Makes the HTTP clients of a community client.
using THttpClientFactory = std::function<std::unique_ptr<THttpClient>()>;

// A short-lived thread that stops a worker without blocking the client's
// thread: it tells the worker to terminate, waits until it has ended, and
// then hands its handler to the client's thread. It starts at once; the
// client frees it once the handler has run.
class TTerminateThread : public QThread {
public:
    TTerminateThread(TImageCommunity &client, TImageCommunityWorker &target,
                     std::function<void(TTerminateThread &)> onTerminate);
    ~TTerminateThread() override;
    [[nodiscard]] TImageCommunityWorker *Target() const { return &FTarget; }

protected:
    void run() override;

private:
    TImageCommunity &FClient;
    TImageCommunityWorker &FTarget;
    std::function<void(TTerminateThread &)> FOnTerminate;
};

// Lives on the client's thread; its signal, sent from any thread, makes that
// thread serve the steps handed over to it.
class TImageCommunityHandOff : public QObject {
    Q_OBJECT
signals:
    void Posted();
};

class TImageCommunity {
public:
    // The HTTP client comes from the factory (CreateHttpClient without one)
    // and is prepared by the settings (their proxy and time-out) when given.
    TImageCommunity(TSettings *settings, TImageDataLogItems *logItems, THttpClientFactory httpFactory = {});
    virtual ~TImageCommunity();
    TImageCommunity(const TImageCommunity &) = delete;
    TImageCommunity &operator=(const TImageCommunity &) = delete;

    // --- Account and address; each change discards the signature ------------
    void SetUserName(const QByteArray &userName);
    void SetPassword(const QByteArray &password);
    // The base address of the service's interface, ending in "/".
    void SetApiUrl(const QByteArray &url);
    [[nodiscard]] const QByteArray &GetUserName() const { return FUserName; }
    [[nodiscard]] const QByteArray &GetApiUrl() const { return FApiUrl; }
    [[nodiscard]] const QByteArray &GetClientId() const { return FClientId; }

    // --- Requests -------------------------------------------------------------
    // The body of the reply; after a connection failure Http is replaced
    // (RecreateHttp) and the error raised again. The http is Http or a
    // worker's own client.
    QByteArray HttpGet(THttpClient &http, const QByteArray &url);
    QByteArray HttpPost(THttpClient &http, const QByteArray &url, TMsMultiPartFormDataStream &body);
    void HttpGetToStream(const QByteArray &url, QIODevice &stream);
    // A new Http with the proxy and time-out of the one before; the
    // signature is fetched anew.
    void RecreateHttp();
    [[nodiscard]] THttpClient &Http() { return *FHttp; }
    // A new HTTP client with Http's proxy and time-out, for a worker.
    [[nodiscard]] std::unique_ptr<THttpClient> CreateWorkerHttp() const;
    [[nodiscard]] QByteArray ProxyServer() const;
    [[nodiscard]] int ProxyPort() const;
    [[nodiscard]] QByteArray ProxyPassword() const;

    // --- The service's refusal of the last request -----------------------------
    void ClearError();
    [[nodiscard]] int LastErrorCode() const { return FLastErrorCode; }
    [[nodiscard]] const QString &LastErrorMessage() const { return FLastErrorMessage; }
    [[nodiscard]] const QString &LastErrorValue() const { return FLastErrorValue; }
    [[nodiscard]] const QString &FailedFileName() const { return FFailedFileName; }
    void SetFailedFileName(const QString &fileName) { FFailedFileName = fileName; }

    // --- Records ----------------------------------------------------------------
    [[nodiscard]] int AlbumCount() const { return int(FAlbums.size()); }
    [[nodiscard]] TImageCommunityAlbum *AlbumAt(int index) const;
    // The first album whose name equals the name exactly, letter case included.
    [[nodiscard]] TImageCommunityAlbum *FindAlbumByName(const QString &name) const;
    [[nodiscard]] int ImageCount() const { return int(FImages.size()); }
    [[nodiscard]] TImageCommunityImage *ImageAt(int index) const;
    [[nodiscard]] int CategoryCount() const { return int(FCategories.size()); }
    [[nodiscard]] TImageCommunityCategory *CategoryAt(int index) const;
    // The photo of the last upload reply (freed before each image by the worker).
    [[nodiscard]] TImageCommunityImage *PostedImage() const { return FPostedImage.get(); }
    void FreePostedImage() { FPostedImage.reset(); }
    [[nodiscard]] const QByteArray &CreatedAlbumId() const { return FCreatedAlbumId; }

    // --- Service operations --------------------------------------------------------
    // The sign-in part of a request's query.
    virtual QByteArray GetAuthQuery() { return {}; }
    // The first photo of the signed-in user found by one of the ids (owned
    // by the client's image list), or none.
    virtual TImageCommunityImage *GetPhotosByIds(const QList<QByteArray> &ids) = 0;
    virtual TImageCommunityImage *GetPhotoByName(const QByteArray &name) = 0;
    // Asks the running worker to stop, without waiting for it.
    virtual void Cancel();
    virtual bool IsPhotoInAlbum(const QByteArray &photoId, const QByteArray &albumId) = 0;
    // Signs in and loads the albums; false when the service refused.
    virtual bool Login() = 0;
    // Finds the named album and updates it, or creates it; albumId is empty
    // on failure.
    virtual void CreateOrUpdateAlbum(const QString &name, const QString &description, QByteArray &albumId,
                                     int privacy) = 0;
    virtual bool LoadCategories() { return true; }
    // Starts a run with a worker from WorkerFactory (which must be set).
    virtual int UploadAndSync(const TImageCommunityRun &run);
    // The ids of this service stored in the image for the signed-in user.
    virtual void GetStoredImageIds(TimageData &image, QList<QByteArray> &ids);
    // Empty for a reply whose root says "ok"; otherwise what went wrong, for
    // the log. Touches no state of a client.
    [[nodiscard]] static QString DescribeRefusal(const QByteArray &reply);

    // --- Run state --------------------------------------------------------------
    [[nodiscard]] bool Busy() const { return FBusy; }
    [[nodiscard]] bool Cancelled() const { return FCancelled; }
    [[nodiscard]] bool RunFailed() const { return FRunFailed; }
    void SetRunFailed() { FRunFailed = true; }
    [[nodiscard]] int UploadedCount() const { return FUploadedCount; }
    [[nodiscard]] int ReplacedCount() const { return FReplacedCount; }
    [[nodiscard]] int UpdatedLocallyCount() const { return FUpdatedLocallyCount; }
    [[nodiscard]] int UpdatedOnServerCount() const { return FUpdatedOnServerCount; }
    [[nodiscard]] int IgnoredCount() const { return FIgnoredCount; }
    [[nodiscard]] const QByteArray &LastAlbumId() const { return FLastAlbumId; }
    [[nodiscard]] TImageDataLogItems *LogItems() const { return FLogItems; }
    [[nodiscard]] TSettings *Settings() const { return FSettings; }

    // The events of the runs; UploadAndSync copies them into the worker.
    TImageCommunityEvents Events;
    // Pushes (true) or pops (false) the wait cursor; a run calls it on this
    // client's thread, around the whole run and around each conflict.
    std::function<void(bool wait)> WaitCursor;
    // The workers of this client's runs.
    TImageCommunityWorkerFactory WorkerFactory;
    // The clock of the sign-in signature's age.
    std::function<TDateTime()> Clock = [] { return platform::Now(); };

    // Runs the step on this client's thread and waits for it (the workers'
    // hand-over of events); an exception of the step is raised here.
    void Synchronize(const std::function<void()> &step);
    // Hands the step to this client's thread without waiting for it.
    void Post(std::function<void()> step);

protected:
    // Stops the worker: asynchronously through a TTerminateThread, or
    // synchronously, waiting in a local event loop until it has ended, and
    // freeing it. Never synchronously from inside a step the worker waits on.
    void StopWorker(bool asynchronous);
    // Stops the worker and waits for it, without reporting its end. Every
    // derived class calls it in its destructor, while the request operations
    // the worker may be in still exist.
    void Shutdown();
    // The end of the worker's run, handed over by the worker itself.
    void WorkerTerminated(TImageCommunityWorker *worker);
    void FreeWorker(TImageCommunityWorker *worker);

    void SetError(int code, const QString &message, const QString &value);
    // True for a root whose "status" is "ok"; otherwise the error of the
    // refusal: "info", in it "error" with the attributes "code" and
    // "message" and the child "value".
    bool IsReplyOk(const pugi::xml_node &root);
    // Each child element of the node is an album with "id", "name",
    // "description", "photos_count" and a privacy child; albums without id
    // or name are left out.
    void ReadAlbums(const pugi::xml_node &albums, const char *privacyChild, int (*privacyOf)(int));
    void SortAlbums();
    void SortCategories();
    [[nodiscard]] bool IsSignatureValid(int maxAgeSeconds) const;
    // Keeps the signature with its token, md5hex(md5hex(password) +
    // signature), and the time.
    void SetSignature(const QByteArray &signature);
    // The sign-in part of a query from the kept signature and token, under
    // the service's key names.
    [[nodiscard]] QByteArray SignInQuery(const char *userKey, const char *signatureKey) const;
    // The first photo of the last query when it is the signed-in user's.
    [[nodiscard]] TImageCommunityImage *FirstPhotoOfUser() const;
    // Both coordinates within 1e-6 of 0 are no position.
    static void ClearZeroPosition(TImageCommunityImage &photo);

    QByteArray FUserName;
    QByteArray FPassword;
    QByteArray FApiUrl;
    std::vector<std::unique_ptr<TImageCommunityAlbum>> FAlbums;
    std::vector<std::unique_ptr<TImageCommunityImage>> FImages;
    std::vector<std::unique_ptr<TImageCommunityCategory>> FCategories;
    std::unique_ptr<TImageCommunityImage> FPostedImage;
    QByteArray FCreatedAlbumId;
    QByteArray FSignature;
    QByteArray FToken;
    TDateTime FSignatureTime = 0;

private:
    friend class TImageCommunityWorker;

    struct THandOffStep {
        std::function<void()> Step;
        bool Blocking = false;
        bool Done = false;
        std::exception_ptr Error;
    };

    // Waits in a local event loop until done is true; every change of the
    // run's state wakes it.
    void WaitUntil(const std::function<bool()> &done);
    void Wake();
    void ServeHandOffs();
    void StopperEnded(TTerminateThread &stopper);

    TSettings *FSettings;
    TImageDataLogItems *FLogItems;
    THttpClientFactory FHttpFactory;
    std::unique_ptr<THttpClient> FHttp;
    QByteArray FClientId;

    int FLastErrorCode = 0;
    QString FLastErrorMessage;
    QString FLastErrorValue;
    QString FFailedFileName;

    bool FBusy = false;
    bool FCancelled = false;
    std::atomic<bool> FRunFailed{false};
    int FUploadedCount = 0;
    int FReplacedCount = 0;
    int FUpdatedLocallyCount = 0;
    int FUpdatedOnServerCount = 0;
    int FIgnoredCount = 0;
    QByteArray FLastAlbumId;

    // Steps handed to this client's thread. The lock orders everything a
    // thread wrote before handing a step over with the step, and the step's
    // effects with the waiting thread's next reads.
    TImageCommunityHandOff FHandOff;
    std::mutex FHandOffLock;
    std::condition_variable FHandOffDone;
    std::deque<std::shared_ptr<THandOffStep>> FHandOffs;

    std::unique_ptr<TImageCommunityWorker> FWorker;
    bool FWorkerRunning = false;
    // Stoppers whose handler has not run yet, and those that are done.
    std::vector<std::unique_ptr<TTerminateThread>> FStoppers;
    std::vector<QEventLoop *> FWaitLoops;
};
