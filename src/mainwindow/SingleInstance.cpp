// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/SingleInstance.h"

#include "foundation/Translation.h"
#include "foundation/VuskLogger.h"
#include "platform/IniFile.h"
#include "settings/DataFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SingleInstance {

// UTF-8 never contains the byte 0xFF, so a separator cannot be mistaken for part of a word. The
// words "a" and "b" become the bytes 61 FF 62 00. An empty list still yields the zero byte, so the
// text is never empty and ReadMessage can refuse a length of zero.
QByteArray BuildForwardedText(const QStringList &words)
{
    QByteArray text;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Placed before each word but the first, so an empty word keeps its position: "a", "" and
        // "b" give a, FF, FF, b.
        if (i > 0)
            text += char(0xFF);
        text += words[i].toUtf8();
    }
    text += '\0';
    return text;
}

QByteArray BuildMessage(const QStringList &words)
{
    const QByteArray text = BuildForwardedText(words);
    QByteArray message(4, '\0');
    // For the words "a" and "b" the prefix is 00 00 00 04 and the whole message has 8 bytes; the
    // prefix does not count itself.
    qToBigEndian<quint32>(quint32(text.size()), message.data());
    return message + text;
}

// Keeps no state between calls: ReadFrom passes the whole buffer again whenever more has arrived.
// Too few bytes is no error and leaves the default state, Incomplete.
TReadResult ReadMessage(const QByteArray &received)
{
    TReadResult result;
    if (received.size() < 4)
        return result;
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    // Judged from the prefix alone, so a bad length is refused without waiting for a body.
    if (length == 0 || length > MaxMessageLength) {
        result.State = TReadState::Refused;
        result.Reason = QStringLiteral("announced length %1 outside 1..%2").arg(length).arg(MaxMessageLength);
        return result;
    }
    // With the prefix 00 00 00 04, 6 received bytes are Incomplete, 8 can be read, and 9 are
    // refused below, since a connection carries a single message.
    if (quint64(received.size()) < 4 + quint64(length))
        return result;
    if (quint64(received.size()) > 4 + quint64(length)) {
        result.State = TReadState::Refused;
        result.Reason = QStringLiteral("bytes beyond the announced length");
        return result;
    }
    QByteArray text = received.mid(4, length);
    // The announced length counts the terminating zero, so it has to be cut off here: 61 FF 62 00
    // leaves 61 FF 62.
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    result.State = TReadState::Complete;
    result.Text = text;
    return result;
}

// SO_PEERCRED is filled in by the kernel, so the answer does not depend on anything the sender
// writes. An invalid descriptor, a failed call or an answer of unexpected size gives nullopt,
// which PeerAllowed turns into a refusal.
std::optional<uid_t> PeerUid(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (socketDescriptor < 0 ||
        getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// An unknown user counts as a stranger. Root gets no exception: uid 0 passes only when this
// process runs as uid 0 too.
bool PeerAllowed(std::optional<uid_t> peer, uid_t own)
{
    return peer.has_value() && *peer == own;
}

} // namespace SingleInstance

using namespace SingleInstance;

namespace {

void logDrop(const QString &text)
{
    const QString line = QStringLiteral("Single instance: message dropped: ") + text;
    // The text goes in as an argument, not as the format, so a percent sign in a path is printed
    // as it stands.
    qWarning("%s", qPrintable(line));
    LogWriteLine(lcError, line);
}

} // namespace

// One accepted sender: its descriptor, what it sent so far and its time-out.
class TSingleInstanceServer::TConnection : public QObject {
public:
    // Takes over the descriptor, which the destructor closes. The server is the parent, so
    // connections still open go with it.
    TConnection(int descriptor, QObject *parent) : QObject(parent), Descriptor(descriptor) {}
    ~TConnection() override { ::close(Descriptor); }

    const int Descriptor;
    QByteArray Received;
    // This and Timeout stay null until Accept has checked the sender's user; Finish therefore
    // tests both.
    QSocketNotifier *Readable = nullptr;
    QTimer *Timeout = nullptr;
};

namespace {

// A Unix-domain socket address for path; nullopt when the path does not fit.
std::optional<sockaddr_un> SocketAddress(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison leaves one byte for the terminating zero, which the zeroed structure
    // supplies. On Linux sun_path has 108 bytes, so a path of 107 bytes fits and one of 108 does
    // not.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// Must be called directly after the failed call, before another system call can overwrite errno.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TSingleInstanceServer::TSingleInstanceServer(QObject *parent) : QObject(parent) {}

TSingleInstanceServer::~TSingleInstanceServer()
{
    Close();
}

void TSingleInstanceServer::Close()
{
    // The notifier goes before the descriptor it watches is closed, so it never watches a closed
    // or reused number.
    delete FNotifier;
    FNotifier = nullptr;
    // The socket file is removed only if this object was listening. A server whose Listen failed
    // leaves the file of that name alone, and a second Close does nothing.
    if (FListening >= 0) {
        ::close(FListening);
        FListening = -1;
        ::unlink(QFile::encodeName(FPath).constData());
    }
}

bool TSingleInstanceServer::Listen(const QString &folder)
{
    Close();
    const QString path = QDir(folder).filePath(QLatin1String(SocketFileName));
    // Made under a name of its own, opened to this user alone, then moved over
    // whatever socket file a previous run left.
    const QByteArray finalName = QFile::encodeName(path);
    // The process number keeps the temporary name apart from that of another process. It also uses
    // up path length: process 1234 adds 5 bytes, so the limit is reached earlier than with the
    // final name.
    const QByteArray madeName = finalName + '.' + QByteArray::number(qint64(getpid()));
    const auto address = SocketAddress(madeName);
    if (!address || !SocketAddress(finalName)) {
        logDrop(QStringLiteral("cannot listen on %1: the path is too long").arg(path));
        return false;
    }
    // Accept loops until no connection is waiting and would block the event loop on a blocking
    // socket. SOCK_CLOEXEC keeps the socket out of programs this process starts.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        logDrop(QStringLiteral("cannot listen on %1: %2").arg(path, ErrnoText()));
        return false;
    }
    ::unlink(madeName.constData());
    // The order matters: the file gets its permissions before listen lets anyone connect, and its
    // final name last. A sender that finds the new socket under the final name thus finds it
    // already listening.
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0 ||
        ::chmod(madeName.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor, 16) != 0 ||
        ::rename(madeName.constData(), finalName.constData()) != 0) {
        // Fetched before the clean-up, since close and unlink may change errno.
        const QString reason = ErrnoText();
        ::close(descriptor);
        ::unlink(madeName.constData());
        logDrop(QStringLiteral("cannot listen on %1: %2").arg(path, reason));
        return false;
    }
    // The members are set only after every step has succeeded, so a failed Listen leaves the
    // object in the state Close gave it.
    FListening = descriptor;
    FPath = path;
    FNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSingleInstanceServer::Accept);
    return true;
}

void TSingleInstanceServer::Accept()
{
    for (;;) {
        const int descriptor = ::accept4(FListening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            // These errors concern one attempt only; other senders may still be waiting in the
            // queue. Any other error, including the EAGAIN of an empty queue, ends the round.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto *connection = new TConnection(descriptor, this);
        // Checked before a notifier or timer exists, so nothing a stranger sends is read.
        if (!PeerAllowed(PeerUidOf(descriptor), getuid())) {
            Drop(connection, QStringLiteral("sender belongs to another user"));
            continue;
        }
        connection->Timeout = new QTimer(connection);
        connection->Timeout->setSingleShot(true);
        connect(connection->Timeout, &QTimer::timeout, this,
                [this, connection] { Drop(connection, QStringLiteral("message not complete in time")); });
        // Runs from the accept and is not restarted by arriving bytes, so a sender that trickles
        // its message is dropped as well.
        connection->Timeout->start(ReadTimeoutMs);
        connection->Readable = new QSocketNotifier(descriptor, QSocketNotifier::Read, connection);
        connect(connection->Readable, &QSocketNotifier::activated, this, [this, connection] { ReadFrom(connection); });
        // The message may have arrived already, so reading starts without waiting for the
        // notifier. The connection may be finished after this call.
        ReadFrom(connection);
    }
}

void TSingleInstanceServer::ReadFrom(TConnection *connection)
{
    QByteArray &received = connection->Received;
    for (;;) {
        // Never take more than the longest message could hold.
        const qsizetype room = 4 + qsizetype(MaxMessageLength) + 1 - received.size();
        // The limit is one byte above the longest message, 4 + 1048576 + 1 = 1048581 bytes. That
        // extra byte lets ReadMessage see that too much was sent, so a full buffer is refused and
        // never stays Incomplete.
        if (room <= 0)
            break;
        char buffer[16384];
        const ssize_t got = ::recv(connection->Descriptor, buffer, size_t(std::min<qsizetype>(room, sizeof buffer)), 0);
        if (got > 0) {
            received.append(buffer, qsizetype(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Everything sent so far is read. The message may well be complete, because the sender
        // keeps its side open while it waits for the answer.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The sender closed (or failed): what it sent is all there is.
        if (ReadMessage(received).State == TReadState::Incomplete) {
            // A sender that goes away in the middle of its message, or without sending anything,
            // is finished without a log line.
            Finish(connection);
            return;
        }
        break;
    }
    const TReadResult result = ReadMessage(received);
    if (result.State == TReadState::Refused) {
        Drop(connection, result.Reason);
        return;
    }
    // The notifier calls again when more bytes arrive, until the time-out ends the wait.
    if (result.State == TReadState::Incomplete)
        return;
    // Answer first, so the sender is never held by what the text starts.
    ::send(connection->Descriptor, &Acknowledgement, 1, MSG_NOSIGNAL);
    ::shutdown(connection->Descriptor, SHUT_RDWR);
    // Comes before OnMessage, so that neither the notifier nor the timer can return to this
    // connection if the handler runs an event loop. The text is held in the local result and does
    // not need the connection.
    Finish(connection);
    if (OnMessage)
        OnMessage(result.Text);
}

// The sender gets no acknowledgement; Forward then sees the connection end and returns false.
void TSingleInstanceServer::Drop(TConnection *connection, const QString &reason)
{
    logDrop(reason);
    Finish(connection);
}

void TSingleInstanceServer::Finish(TConnection *connection)
{
    // Nothing more is heard from it, nor does its time-out fire.
    if (connection->Readable)
        connection->Readable->setEnabled(false);
    if (connection->Timeout)
        connection->Timeout->stop();
    // Deletion is deferred because this can run inside a signal of the connection's own notifier
    // or timer. The descriptor stays open until the destructor runs.
    connection->deleteLater();
}

namespace {

// Waits until descriptor is ready for events or the deadline passes.
bool WaitFor(int descriptor, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const qint64 left = deadline.remainingTime();
        // The wait is cut to 60 seconds a round to fit poll's int, and the loop goes on until the
        // deadline itself has passed. A negative value would make poll wait without limit, so it
        // is raised to 0.
        const int ready = ::poll(&entry, 1, int(std::min<qint64>(left < 0 ? 0 : left, 60000)));
        // An error or hang-up on the socket also counts as ready; the caller's next send or recv
        // then reports it.
        if (ready > 0)
            return true;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || deadline.hasExpired())
            return false;
    }
}

// Sends the words to the socket at path and waits for the acknowledgement.
bool Forward(const QString &path, const QStringList &words, int timeoutMs)
{
    const auto address = SocketAddress(QFile::encodeName(path));
    if (!address)
        return false;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    const auto closer = qScopeGuard([descriptor] { ::close(descriptor); });
    // One deadline covers connecting, sending and waiting for the answer, so the phases share the
    // time-out.
    const QDeadlineTimer deadline(timeoutMs);
    // A full backlog is waited out; a file without a listener is an answer.
    while (::connect(descriptor, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0) {
        if (errno == EINTR)
            continue;
        // EAGAIN means the backlog is full and is tried again every 10 milliseconds. Any other
        // error, such as a refused connection, ends the attempt at once.
        if (errno != EAGAIN || deadline.hasExpired())
            return false;
        ::usleep(10000);
    }
    const QByteArray message = BuildMessage(words);
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t wrote =
            ::send(descriptor, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0) {
            // The socket may take only part of a long message; the next round continues behind the
            // bytes already taken.
            sent += wrote;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!WaitFor(descriptor, POLLOUT, deadline))
            return false;
    }
    for (;;) {
        char answer = 0;
        const ssize_t got = ::recv(descriptor, &answer, 1, 0);
        if (got == 1)
            return answer == Acknowledgement;
        // The receiver closed without answering, so the words do not count as handed over.
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!WaitFor(descriptor, POLLIN, deadline))
            return false;
    }
}

} // namespace

namespace {

// The lock of the first instance in folder; empty when another process holds it.
std::unique_ptr<QLockFile> TryInstanceLock(const QString &folder)
{
    auto candidate = std::make_unique<QLockFile>(QDir(folder).filePath(QLatin1String(LockFileName)));
    // The default stale time would let a second process take the lock of a
    // long-running first one; a lock is stale only when its process is gone.
    candidate->setStaleLockTime(0);
    // Does not wait. Any failure gives null, also when the lock file cannot be created, and
    // CheckSingleInstance then tries to forward.
    return candidate->tryLock(0) ? std::move(candidate) : nullptr;
}

} // namespace

// The thread starts while the object is being constructed and writes FFolder and FLock. FThread
// has to stay the last member declared, so that both exist before the thread runs.
TInstanceLockAhead::TInstanceLockAhead(std::function<platform::Result<QString>()> folder)
    : FThread([this, folder = std::move(folder)] {
          FFolder = folder();
          if (FFolder->ok())
              FLock = TryInstanceLock(FFolder->value());
      })
{
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined even
// if nobody asked for its result.
TInstanceLockAhead::~TInstanceLockAhead()
{
    Wait();
}

void TInstanceLockAhead::Wait()
{
    // False after the first join, so Folder, TakeLock and the destructor can each call Wait. The
    // join also makes what the thread wrote visible here.
    if (FThread.joinable())
        FThread.join();
}

const platform::Result<QString> &TInstanceLockAhead::Folder()
{
    Wait();
    return *FFolder;
}

std::unique_ptr<QLockFile> TInstanceLockAhead::TakeLock()
{
    Wait();
    // Moves the lock out, so a second call returns an empty pointer.
    return std::move(FLock);
}

TSingleInstanceResult CheckSingleInstance(const QString &folder, const QStringList &words,
                                          std::unique_ptr<QLockFile> &lock, int timeoutMs)
{
    // A lock taken ahead must be recognised here: trying the same file again would fail against
    // this process's own lock and send the words to a socket nobody serves yet.
    if (lock && lock->isLocked())
        return TSingleInstanceResult::FirstInstance;
    if (auto taken = TryInstanceLock(folder)) {
        lock = std::move(taken);
        return TSingleInstanceResult::FirstInstance;
    }
    // Another process has the lock. It may not be listening yet or may be ending, in which case
    // forwarding fails and the caller gets WindowNotFound.
    return Forward(QDir(folder).filePath(QLatin1String(SocketFileName)), words, timeoutMs)
               ? TSingleInstanceResult::Forwarded
               : TSingleInstanceResult::WindowNotFound;
}

QString WindowNotFoundText(const QString &folder, const QByteArray &language)
{
    QLockFile lock(QDir(folder).filePath(QLatin1String(LockFileName)));
    qint64 pid = 0;
    QString host, application;
    QString text = QStringLiteral("Fenster nicht gefunden");
    // Only reads the lock file and does not try to take the lock. If the file has gone in the
    // meantime or names no process, the second text is used, which gives no number. In the first
    // text, arg replaces both places marked %1 with the same process number.
    if (lock.getLockInfo(&pid, &host, &application) && pid > 0)
        text += QStringLiteral("\n\n") +
                GetTextIn(language, "Lodestamp is already running (process %1), but its window does not answer: it "
                                    "may be starting or ending. Wait a moment and start Lodestamp again; if this "
                                    "message comes again, end that process (for example with the command "
                                    "\"kill %1\").")
                    .arg(pid);
    else
        text += QStringLiteral("\n\n") +
                GetTextIn(language, "Lodestamp is already starting or ending. Wait a moment, then start Lodestamp again.");
    return text;
}

QByteArray ForwardingLanguage(const TDataFolderRoots &roots)
{
    const QString dataFolder = ChooseDataFolder(roots).Folder;
    BindTextDomain(QString::fromUtf16(TextDomainDefault), dataFolder + QLatin1String("locale/"));
    // A missing file (or anything but a regular file) reads as empty.
    const QString language = platform::IniFile(dataFolder + QLatin1String("config.ini"))
                                 .ReadString(QStringLiteral("Misc"), QStringLiteral("Language"), QString());
    // A configured language is brought to lower case, so "DE" becomes "de".
    return language.isEmpty() ? GetSystemLanguage() : language.toLower().toLatin1();
}
