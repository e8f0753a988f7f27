// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunity.h"

#include "community/MsMultiPartFormDataStream.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings2.h"
#include "foundation/VuskLogger.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Md5.h"
#include "settings/Settings.h"
#include "platform/XmlDepth.h"

#include <QEventLoop>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

// --- Texts and lists -----------------------------------------------------------

QString PrivacyText(int privacy)
{
    switch (privacy) {
    case ipPublic:
        return GetUiText2(11);
    case ipFriends:
        return GetUiText2(12);
    case ipFamily:
        return GetUiText2(13);
    default:
        return GetUiText2(14);
    }
}

// Two lines "a" and "b" give "a\r\nb\r\n". NormalizeLines relies on this for the break after its
// last line.
QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString NormalizeLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString unified = text;
    // The CR LF pairs go first, so that a pair does not become two line breaks when the single CRs
    // are replaced. "a\r\nb\rc" becomes "a\nb\nc".
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    // A text that ends with a line break has no empty line after it.
    if (lines.last().isEmpty())
        lines.removeLast();
    // Just one empty piece was dropped, so blank lines at the end keep their count: "a\n\n" gives
    // "a\r\n\r\n".
    return JoinLines(lines);
}

QStringList SplitCommaList(const QString &text)
{
    QStringList list;
    for (const QString &piece : text.split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            list << trimmed;
    }
    return list;
}

QString LinesToCommaList(const QString &lines)
{
    QString list = lines;
    // Pairs before single LFs, or a CR would stay in front of each comma. An empty line in the
    // middle leaves two commas together ("a\n\nb" gives "a,,b"), which SplitCommaList reads as two
    // pieces.
    list.replace(QStringLiteral("\r\n"), QStringLiteral(",")).replace(u'\n', u',');
    while (list.endsWith(u','))
        list.chop(1);
    return list;
}

void SortCaseInsensitive(QStringList &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// Works on bytes, not characters: a letter of two UTF-8 bytes such as C3 A4 becomes "%C3%A4".
QByteArray EncodeQueryValue(const QByteArray &value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(value.size());
    for (const char byte : value) {
        // A plain char may be signed. Without the cast a byte above 7F could be negative, and the
        // shift below would give a negative index into the digits.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            result += byte;
        } else {
            result += '%';
            // The high half of the byte comes first: a blank is 0x20, so the digits are hex[2] and
            // hex[0], "%20".
            result += hex[c >> 4];
            result += hex[c & 0xF];
        }
    }
    return result;
}

// --- Replies -------------------------------------------------------------------

namespace {

// The encoding named by the XML declaration at the start, lower-cased; empty
// when there is none.
QByteArray DeclaredEncoding(const QByteArray &reply)
{
    // A reply that starts with a byte order mark, or is written in UTF-16, does not begin with
    // these bytes. It counts as having no declared encoding, and the parser detects it.
    if (!reply.startsWith("<?xml"))
        return {};
    const qsizetype end = reply.indexOf("?>");
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]{1,40})[\"']"));
    // Latin-1 turns every byte into one character, so the match works before the real encoding is
    // known. A name with other characters than those listed, or longer than 40, counts as none.
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(reply.left(end)));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

// For these names the parser gets the reply unconverted. ASCII belongs here because ASCII text is
// already valid UTF-8.
bool IsUnicodeOrAscii(const QByteArray &name)
{
    return name.startsWith("utf") || name.startsWith("ucs") || name == "us-ascii" || name == "ascii";
}

QByteArray ConvertToUtf8(const QByteArray &bytes, const QByteArray &encoding)
{
    iconv_t converter = iconv_open("UTF-8", encoding.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw EImageCommunityReplyError("The reply's encoding \"" + encoding.toStdString() + "\" is unknown.");
    // Four bytes of room for each input byte, plus 16. Should that not be enough, iconv returns -1
    // and the reply is refused by the same error as invalid bytes, so the result is not silently
    // cut short.
    QByteArray result(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *out = result.data();
    size_t outLeft = size_t(result.size());
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Closed before the result is looked at, so the converter is also released when the error
    // below is raised.
    iconv_close(converter);
    if (converted == size_t(-1))
        throw EImageCommunityReplyError("The reply holds bytes that are no \"" + encoding.toStdString() + "\" text.");
    // outLeft is the room that was not used. Ten input bytes give 56 bytes of room; if 44 are
    // left, 12 were written and are kept.
    result.truncate(result.size() - qsizetype(outLeft));
    return result;
}

} // namespace

void LoadReplyDocument(pugi::xml_document &document, const QByteArray &reply)
{
    // Declared outside the branch because bytes may point at it until load_buffer has run.
    QByteArray converted;
    const QByteArray *bytes = &reply;
    pugi::xml_encoding encoding = pugi::encoding_auto;
    const QByteArray declared = DeclaredEncoding(reply);
    if (!declared.isEmpty() && !IsUnicodeOrAscii(declared)) {
        converted = ConvertToUtf8(reply, declared);
        bytes = &converted;
        // The converted bytes still carry the old encoding name in their declaration, so the
        // parser is told UTF-8 instead of being left to detect it.
        encoding = pugi::encoding_utf8;
    }
    const pugi::xml_parse_result result = document.load_buffer(bytes->constData(), size_t(bytes->size()),
                                                               pugi::parse_default | pugi::parse_declaration, encoding);
    if (!result)
        throw EImageCommunityReplyError(std::string("The reply is no XML document: ") + result.description()
                                        + " at offset " + std::to_string(result.offset) + '.');
    // The check needs the parsed tree, so it follows the load. It comes before any caller walks
    // the nodes, and a document nested too deeply ends in the same error type as one that does not
    // parse.
    if (const platform::Status shallow = platform::checkXmlDepth(document); !shallow)
        throw EImageCommunityReplyError(shallow.error().toStdString());
}

QString ChildText(const pugi::xml_node &node, const char *name)
{
    // A missing child is a null node in pugixml, and its text reads as "", so no test for it is
    // needed.
    return QString::fromUtf8(node.child(name).text().get());
}

int ChildNumber(const pugi::xml_node &node, const char *name)
{
    const QString text = ChildText(node, name);
    // The empty text is handled first because ReplyInteger would give -1 for it as well, and a
    // missing element could not be told from a malformed one.
    return text.isEmpty() ? 0 : ReplyInteger(text, -1);
}

QByteArray PhotoId(const pugi::xml_node &node)
{
    const QByteArray id = ChildText(node, "photo_id").toUtf8();
    // A "photo_id" element that is present but empty counts as missing, and "id" is used.
    return id.isEmpty() ? ChildText(node, "id").toUtf8() : id;
}

int ReplyInteger(const QString &text, int defaultValue)
{
    // Blanks may lead, as before any number the services write.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    const QString digits = text.mid(i);
    bool ok = false;
    // Hexadecimal is read too: "$1F" and "0x1F" both give 31. Other texts must start with a digit
    // or a sign.
    int value = 0;
    if (digits.startsWith(u'$'))
        value = digits.mid(1).toInt(&ok, 16);
    else if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = digits.mid(2).toInt(&ok, 16);
    else if (!digits.isEmpty() && (digits[0].isDigit() || digits[0] == u'-' || digits[0] == u'+'))
        value = digits.toInt(&ok, 10);
    // A number too large for an int also clears ok: "3000000000" gives the default value, not a
    // wrapped one.
    return ok ? value : defaultValue;
}

double ReplyCoordinate(QString text, bool commaToo)
{
    if (commaToo)
        text.replace(u',', u'.');
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : NoCoordinate;
}

void ReplyPosition(const QString &text, double &latitude, double &longitude)
{
    QString rest = text, first;
    CutNextTokenW(rest, u' ', first);
    // Commas are not taken as decimal points here: "48.1 11.5" gives 48.1 and 11.5, while a part
    // such as "48,1" becomes NoCoordinate.
    latitude = ReplyCoordinate(first, false);
    longitude = ReplyCoordinate(rest, false);
}

TDateTime ReplySubmittedDate(const QString &text)
{
    // The parts of 1899-12-30 00:00:00 stand in for parts that are no number.
    const int year = ReplyInteger(text.mid(0, 4), 1899);
    // The characters between the parts are not checked. In "2024-05-17 08:30:00" the month is read
    // at position 5, the day at 8 and the hour at 11. Past the end of a short text mid() gives an
    // empty string, so a date without a time gets 00:00:00.
    const int month = ReplyInteger(text.mid(5, 2), 12);
    const int day = ReplyInteger(text.mid(8, 2), 30);
    const int hour = ReplyInteger(text.mid(11, 2), 0);
    const int minute = ReplyInteger(text.mid(14, 2), 0);
    const int second = ReplyInteger(text.mid(17, 2), 0);
    TDateTime result = 0;
    return platform::TryEncodeDateTime(year, month, day, hour, minute, second, 0, result) ? result : 0;
}

// --- Records -------------------------------------------------------------------

TImageCommunityImage::TImageCommunityImage(bool secondService, QByteArray id, const QString &keywords,
                                           const QString &categories)
    : SecondService(secondService), ID(std::move(id)), Keywords(SplitCommaList(keywords)),
      Categories(SplitCommaList(categories))
{
    SortCaseInsensitive(Keywords);
    SortCaseInsensitive(Categories);
}

QByteArray TImageCommunityImage::GetUrl(int size) const
{
    // The two services build the address differently. With Path "p/", Name "n" and Ext "jpg", size
    // 1 gives "p/m_n" for the second service and "p/n_L.jpg" for the first. A size outside 0 to 4
    // gets no prefix in the one and "_SQ" in the other.
    if (SecondService) {
        static const char *const prefixes[] = {"", "m_", "p_", "s_", "t_"};
        return Path + (size >= 0 && size < 5 ? prefixes[size] : "") + Name;
    }
    static const char *const suffixes[] = {"", "_L", "_M", "_S", "_T"};
    return Path + Name + (size >= 0 && size < 5 ? suffixes[size] : "_SQ") + '.' + Ext;
}

// --- Worker and stopper ----------------------------------------------------------

TImageCommunityWorker::TImageCommunityWorker(TImageCommunity &client) : FClient(client) {}

TImageCommunityWorker::~TImageCommunityWorker()
{
    // The client frees a worker only once it has ended.
    wait();
}

void TImageCommunityWorker::Terminate() { FTerminated.store(true); }

void TImageCommunityWorker::Synchronize(const std::function<void()> &step) { FClient.Synchronize(step); }


void TImageCommunityWorker::run()
{
    try {
        Execute();
    } catch (const ECancelException &) {
        // A stop asked for during an upload ends the run quietly.
    } catch (...) {
        // The exception is kept alive by this pointer, so it can be handed to the client's thread
        // after the catch block's own thread has started to wait.
        const std::exception_ptr error = std::current_exception();
        // Synchronize raises again here whatever an OnError handler throws. The outer catch logs
        // it, so it does not leave the thread's run function.
        try {
            Synchronize([this, error] {
                if (Events.OnError) {
                    Events.OnError(error);
                    return;
                }
                // No exception may cross the event loop: without a handler
                // the failure goes into the log.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    LogWriteLine(lcError, QStringLiteral("Upload run failed"), &e);
                } catch (...) {
                    LogWriteLine(lcError, QStringLiteral("Upload run failed"));
                }
            });
        } catch (...) {
            LogWriteLine(lcError, QStringLiteral("The error of an upload run could not be reported"));
        }
    }
    // The last thing the run does: nothing of this object is touched on this
    // thread once the client may free it.
    FClient.Post([client = &FClient, worker = this] { client->WorkerTerminated(worker); });
}

TTerminateThread::TTerminateThread(TImageCommunity &client, TImageCommunityWorker &target,
                                   std::function<void(TTerminateThread &)> onTerminate)
    : FClient(client), FTarget(target), FOnTerminate(std::move(onTerminate))
{
    // Started in the body, once all members are set, because run() reads them straight away on the
    // new thread.
    start();
}

// A QThread must not be destroyed while its thread still runs.
TTerminateThread::~TTerminateThread() { wait(); }

void TTerminateThread::run()
{
    FTarget.Terminate();
    // The worker posts its own end as its last step, before this wait returns. The steps are
    // served in order, so WorkerTerminated has cleared FWorkerRunning by the time this stopper's
    // handler asks FreeWorker to free the worker.
    FTarget.wait();
    // The step holds its own copy of the handler. StopperEnded frees the stopper, and FOnTerminate
    // with it, while the handler is still running.
    FClient.Post([stopper = this, onTerminate = FOnTerminate] { onTerminate(*stopper); });
}

// --- The client ------------------------------------------------------------------

TImageCommunity::TImageCommunity(TSettings *settings, TImageDataLogItems *logItems, THttpClientFactory httpFactory)
    : FSettings(settings), FLogItems(logItems),
      FHttpFactory(httpFactory ? std::move(httpFactory) : THttpClientFactory([] { return CreateHttpClient(); })),
      FHttp(FHttpFactory()), FClientId("Lodestamp_" + GetProgramVersionText({}, false))
{
    // Queued, so the steps run from the event loop of the thread that owns FHandOff, even when the
    // signal is sent from that same thread.
    QObject::connect(&FHandOff, &TImageCommunityHandOff::Posted, &FHandOff, [this] { ServeHandOffs(); },
                     Qt::QueuedConnection);
    if (FSettings) {
        FSettings->PrepareHttp(*FHttp);
        // A setting of 0 or less leaves the time-out the client already has.
        if (FSettings->InternetTimeout > 0)
            FHttp->SetReadTimeout(FSettings->InternetTimeout);
    }
}

TImageCommunity::~TImageCommunity() { Shutdown(); }

void TImageCommunity::Shutdown()
{
    // The owner is going away: the end of the run is not reported to it.
    Events.OnFinished = nullptr;
    StopWorker(false);
}

void TImageCommunity::SetUserName(const QByteArray &userName)
{
    FUserName = userName;
    // Zero stands for no signature: IsSignatureValid then returns false for any permitted age.
    // SetPassword, SetApiUrl and RecreateHttp use the same mark.
    FSignatureTime = 0;
}

void TImageCommunity::SetPassword(const QByteArray &password)
{
    FPassword = password;
    FSignatureTime = 0;
}

void TImageCommunity::SetApiUrl(const QByteArray &url)
{
    FApiUrl = url;
    FSignatureTime = 0;
}

QByteArray TImageCommunity::HttpGet(THttpClient &http, const QByteArray &url)
{
    try {
        return http.Get(url, true); // the sign-in goes with every call
    } catch (const EHttpConnectionError &) {
        // This replaces FHttp, also when the call ran on a worker's own client. If http refers to
        // *FHttp, the object is gone afterwards, so neither this method nor its caller may use
        // that reference again; Http() has to be asked anew.
        RecreateHttp();
        throw;
    }
}

QByteArray TImageCommunity::HttpPost(THttpClient &http, const QByteArray &url, TMsMultiPartFormDataStream &body)
{
    try {
        return http.Post(url, body, body.ContentType(), true);
    } catch (const EHttpConnectionError &) {
        RecreateHttp();
        throw;
    }
}

void TImageCommunity::HttpGetToStream(const QByteArray &url, QIODevice &stream)
{
    ::HttpGetToStream(*FHttp, url, stream);
}

std::unique_ptr<THttpClient> TImageCommunity::CreateWorkerHttp() const
{
    std::unique_ptr<THttpClient> http = FHttpFactory();
    http->SetProxy(FHttp->GetProxyServer(), FHttp->GetProxyPort(), FHttp->GetProxyUser(), FHttp->GetProxyPassword());
    http->SetReadTimeout(FHttp->GetReadTimeout());
    return http;
}

void TImageCommunity::RecreateHttp()
{
    // The new client is complete before the assignment frees the old one, from which
    // CreateWorkerHttp reads the proxy and the time-out.
    FHttp = CreateWorkerHttp();
    FSignatureTime = 0;
}

QByteArray TImageCommunity::ProxyServer() const { return FHttp ? FHttp->GetProxyServer() : QByteArray(); }

int TImageCommunity::ProxyPort() const { return FHttp ? FHttp->GetProxyPort() : 0; }

QByteArray TImageCommunity::ProxyPassword() const { return FHttp ? FHttp->GetProxyPassword() : QByteArray(); }

void TImageCommunity::ClearError()
{
    FLastErrorCode = 0;
    FLastErrorMessage.clear();
    FLastErrorValue.clear();
    FFailedFileName.clear();
}

void TImageCommunity::SetError(int code, const QString &message, const QString &value)
{
    FLastErrorCode = code;
    FLastErrorMessage = message;
    FLastErrorValue = value;
}

bool TImageCommunity::IsReplyOk(const pugi::xml_node &root)
{
    // A missing attribute reads as "", so a root without a status counts as a refusal.
    if (std::string_view(root.attribute("status").value()) == "ok")
        return true;
    const pugi::xml_node error = root.child("info").child("error");
    // A refusal without an "error" element leaves the error fields as they were.
    if (error)
        SetError(ReplyInteger(QString::fromUtf8(error.attribute("code").value()), 0),
                 QString::fromUtf8(error.attribute("message").value()), ChildText(error, "value"));
    return false;
}

// Appends to FAlbums without clearing it. privacyOf turns the service's number into one of the ip
// levels, and must cope with 0 for a missing child and -1 for text that is no number.
void TImageCommunity::ReadAlbums(const pugi::xml_node &albums, const char *privacyChild, int (*privacyOf)(int))
{
    for (const pugi::xml_node album : albums.children()) {
        if (album.type() != pugi::node_element)
            continue;
        const QByteArray id = ChildText(album, "id").toUtf8();
        const QString name = ChildText(album, "name");
        if (!id.isEmpty() && !name.isEmpty())
            FAlbums.push_back(std::make_unique<TImageCommunityAlbum>(id, name, ChildText(album, "description"),
                                                                     ChildNumber(album, "photos_count"),
                                                                     privacyOf(ChildNumber(album, privacyChild))));
    }
}

TImageCommunityAlbum *TImageCommunity::AlbumAt(int index) const
{
    return index >= 0 && index < AlbumCount() ? FAlbums[size_t(index)].get() : nullptr;
}

TImageCommunityAlbum *TImageCommunity::FindAlbumByName(const QString &name) const
{
    for (const auto &album : FAlbums)
        if (album->Name == name)
            return album.get();
    return nullptr;
}

TImageCommunityImage *TImageCommunity::ImageAt(int index) const
{
    return index >= 0 && index < ImageCount() ? FImages[size_t(index)].get() : nullptr;
}

TImageCommunityCategory *TImageCommunity::CategoryAt(int index) const
{
    return index >= 0 && index < CategoryCount() ? FCategories[size_t(index)].get() : nullptr;
}

void TImageCommunity::SortAlbums()
{
    // Only the owning pointers move, so an album pointer obtained earlier stays valid, while an
    // index for AlbumAt may now mean another album.
    std::stable_sort(FAlbums.begin(), FAlbums.end(), [](const auto &a, const auto &b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
}

void TImageCommunity::SortCategories()
{
    std::stable_sort(FCategories.begin(), FCategories.end(), [](const auto &a, const auto &b) {
        return a->Caption.compare(b->Caption, Qt::CaseInsensitive) < 0;
    });
}

bool TImageCommunity::IsSignatureValid(int maxAgeSeconds) const
{
    if (FSignatureTime == 0)
        return false;
    // Whole seconds, as the age is counted; milliseconds first so that 45 s
    // never reads as 44.999.
    const auto milliseconds = std::llround(std::abs(Clock() - FSignatureTime) * platform::MSecsPerDay);
    // The division drops the part of a second: an age of 45.9 s is 45900 ms, counts as 45 and is
    // still valid for a limit of 45. Because of the absolute value, a clock that was set back also
    // ages the signature.
    return milliseconds / 1000 <= maxAgeSeconds;
}

void TImageCommunity::SetSignature(const QByteArray &signature)
{
    const auto md5Hex = [](const QByteArray &text) {
        // The hex text of the password's digest is hashed again below, so its letter case changes
        // the token. Both passes therefore use lower case.
        return Md5DigestToHex(Md5OfAnsiString(text)).toLatin1().toLower();
    };
    FSignature = signature;
    FToken = md5Hex(md5Hex(FPassword) + signature);
    FSignatureTime = Clock();
}

QByteArray TImageCommunity::SignInQuery(const char *userKey, const char *signatureKey) const
{
    // The parentheses make '=' join the byte array first. Without them, userKey + '=' would be
    // pointer arithmetic on the key name.
    return userKey + ('=' + EncodeQueryValue(FUserName)) + '&' + signatureKey + '=' + EncodeQueryValue(FSignature)
           + "&auth_token=" + EncodeQueryValue(FToken);
}

TImageCommunityImage *TImageCommunity::FirstPhotoOfUser() const
{
    if (FImages.empty())
        return nullptr;
    // Looks at the front of the list alone; a matching photo further back is not found. The
    // pointer stays owned by FImages.
    TImageCommunityImage *photo = FImages.front().get();
    return QString::fromUtf8(photo->UserName).compare(QString::fromUtf8(FUserName), Qt::CaseInsensitive) == 0
               ? photo
               : nullptr;
}

void TImageCommunity::ClearZeroPosition(TImageCommunityImage &photo)
{
    // Both must be near zero: a place on the equator at longitude 9.45 keeps its position.
    if (std::abs(photo.Latitude) < 1e-6 && std::abs(photo.Longitude) < 1e-6) {
        ClearCoordinate(photo.Latitude);
        ClearCoordinate(photo.Longitude);
    }
}

void TImageCommunity::GetStoredImageIds(TimageData &, QList<QByteArray> &ids) { ids.clear(); }

QString TImageCommunity::DescribeRefusal(const QByteArray &reply)
{
    pugi::xml_document document;
    try {
        LoadReplyDocument(document, reply);
    } catch (const EImageCommunityReplyError &e) {
        return QString::fromUtf8(e.what());
    }
    pugi::xml_node root = document.first_child();
    // The XML declaration is kept as a node and can come before the root, as can a comment, so
    // nodes that are no elements are skipped.
    while (root && root.type() != pugi::node_element)
        root = root.next_sibling();
    if (!root)
        return QStringLiteral("The reply holds no element.");
    if (std::string_view(root.attribute("status").value()) == "ok")
        return {};
    const pugi::xml_node error = root.child("info").child("error");
    return QStringLiteral("\"%1\" refused, error %2: %3")
        .arg(QString::fromUtf8(root.name()), QString::fromUtf8(error.attribute("code").value()),
             QString::fromUtf8(error.attribute("message").value()));
}

// --- Worker life cycle ---------------------------------------------------------------

void TImageCommunity::Synchronize(const std::function<void()> &step)
{
    // On the client's own thread the step runs directly. Queued, it would wait for an event loop
    // that this very call is holding up.
    if (QThread::currentThread() == FHandOff.thread()) {
        step();
        return;
    }
    // Shared by the queue and the waiting thread, so the step outlives its removal from the queue
    // until the waiting thread has read Done and Error.
    auto handOff = std::make_shared<THandOffStep>();
    handOff->Step = step;
    handOff->Blocking = true;
    {
        std::lock_guard lock(FHandOffLock);
        FHandOffs.push_back(handOff);
    }
    emit FHandOff.Posted();
    std::unique_lock lock(FHandOffLock);
    // Done is tested under the lock, so a step that finished before the wait began is not missed.
    // The test also sorts out wake-ups meant for another waiting thread.
    FHandOffDone.wait(lock, [&] { return handOff->Done; });
    if (handOff->Error)
        std::rethrow_exception(handOff->Error);
}

void TImageCommunity::Post(std::function<void()> step)
{
    auto handOff = std::make_shared<THandOffStep>();
    handOff->Step = std::move(step);
    {
        std::lock_guard lock(FHandOffLock);
        FHandOffs.push_back(std::move(handOff));
    }
    emit FHandOff.Posted();
}

void TImageCommunity::ServeHandOffs()
{
    // One signal serves every step queued so far; the signals of the later steps then find the
    // queue empty and return. A step must not free the client, since the loop goes on using its
    // members.
    for (;;) {
        std::shared_ptr<THandOffStep> handOff;
        {
            std::lock_guard lock(FHandOffLock);
            if (FHandOffs.empty())
                return;
            // Taken off the queue before it runs. A step may open an event loop of its own, which
            // can enter this method again and must not find the same step. The lock is already
            // released by then, so the step can post others.
            handOff = std::move(FHandOffs.front());
            FHandOffs.pop_front();
        }
        // A step's exception goes back to the thread that waits for it,
        // never into the event loop.
        try {
            handOff->Step();
        } catch (...) {
            if (!handOff->Blocking)
                LogWriteLine(lcError, QStringLiteral("A step of an upload run failed"));
            handOff->Error = std::current_exception();
        }
        if (handOff->Blocking) {
            std::lock_guard lock(FHandOffLock);
            // Set after Error and under the lock, so the waiting thread sees the step's outcome
            // complete.
            handOff->Done = true;
            FHandOffDone.notify_all();
        }
    }
}

int TImageCommunity::UploadAndSync(const TImageCommunityRun &run)
{
    if (!WorkerFactory)
        throw std::logic_error("The client has no upload worker.");
    FCancelled = false;
    // The worker of the run before stays after its end and is freed here; one still running is
    // stopped and waited for. Error fields and RunFailed are reset afterwards, so nothing that run
    // left behind reaches the new one.
    StopWorker(false);
    ClearError();
    FRunFailed = false;
    std::unique_ptr<TImageCommunityWorker> worker = WorkerFactory(*this, run);
    if (!worker)
        throw std::logic_error("The client's upload worker could not be made.");
    // A copy: changes to the client's events during the run do not reach the worker. OnFinished is
    // the exception, as WorkerTerminated calls it from the client's own set, which is why Shutdown
    // can silence it.
    worker->Events = Events;
    FWorker = std::move(worker);
    FWorkerRunning = true;
    FBusy = true;
    FWorker->start();
    return 0;
}

void TImageCommunity::Cancel()
{
    if (FCancelled)
        return;
    // Must come before FCancelled is set, because StopWorker(true) does nothing once that flag is
    // true.
    StopWorker(true);
    FCancelled = true;
}

void TImageCommunity::StopWorker(bool asynchronous)
{
    if (asynchronous) {
        // A worker already told to stop needs no second stopper.
        if (FCancelled || !FWorker || FWorker->IsTerminated())
            return;
        FStoppers.push_back(std::make_unique<TTerminateThread>(
            *this, *FWorker, [this](TTerminateThread &stopper) { StopperEnded(stopper); }));
        return;
    }
    if (!FWorker)
        return;
    // The worker may be waiting in Synchronize for this thread. Blocking here would leave both
    // waiting, so the stop below runs an event loop that keeps serving the worker's steps.
    TImageCommunityWorker *worker = FWorker.get();
    if (!worker->IsTerminated())
        worker->Terminate();
    // Its end must have been handed over, and no stopper may still wait on
    // it, before it can go.
    WaitUntil([&] {
        const bool stopperWaiting = std::any_of(FStoppers.begin(), FStoppers.end(),
                                                [&](const auto &s) { return s->Target() == worker; });
        return FWorker.get() != worker || (!FWorkerRunning && !stopperWaiting);
    });
    // A stopper's handler may have freed the worker during the wait, so the old pointer is
    // compared but not followed.
    if (FWorker.get() == worker)
        FWorker.reset();
}

void TImageCommunity::StopperEnded(TTerminateThread &stopper)
{
    // First, because it reads the target from the stopper, which the erase below destroys.
    FreeWorker(stopper.Target());
    // The stopper has handed this over as the last thing it did: freeing it
    // waits at most for its thread to finish leaving.
    std::erase_if(FStoppers, [&](const auto &s) { return s.get() == &stopper; });
    Wake();
}

void TImageCommunity::WorkerTerminated(TImageCommunityWorker *worker)
{
    if (worker != FWorker.get())
        return;
    FWorkerRunning = false;
    // The counts add up over all runs of this client, while the album id is that of the latest
    // run.
    FUploadedCount += worker->UploadedCount;
    FReplacedCount += worker->ReplacedCount;
    FUpdatedLocallyCount += worker->UpdatedLocallyCount;
    FUpdatedOnServerCount += worker->UpdatedOnServerCount;
    FIgnoredCount += worker->IgnoredCount;
    FLastAlbumId = worker->AlbumId;
    FCancelled = false;
    FBusy = false;
    Wake();
    // Comes last, so the handler finds Busy() false and the totals complete.
    if (Events.OnFinished)
        Events.OnFinished(this);
}

void TImageCommunity::FreeWorker(TImageCommunityWorker *worker)
{
    // A newer worker is never touched; the sync stop waits for this stopper
    // before it frees the worker, so the address cannot have been reused.
    if (FWorker && FWorker.get() == worker && !FWorkerRunning)
        FWorker.reset();
}

void TImageCommunity::WaitUntil(const std::function<bool()> &done)
{
    // The condition is tested again after each wake-up, as a wake-up may concern another change.
    // None is missed between the test and exec(), because the steps that call Wake run on this
    // same thread, from its event loop.
    while (!done()) {
        QEventLoop loop;
        FWaitLoops.push_back(&loop);
        loop.exec();
        // The loop lives on the stack, so its pointer has to leave the list before the next pass.
        std::erase(FWaitLoops, &loop);
    }
}

void TImageCommunity::Wake()
{
    // Waits can be nested, so every loop is ended and each WaitUntil decides for itself whether to
    // go on waiting.
    for (QEventLoop *loop : FWaitLoops)
        loop->quit();
}
