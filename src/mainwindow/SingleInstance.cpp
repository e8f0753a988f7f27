// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/SingleInstance.h"

#include "foundation/Translation.h"
#include "foundation/VuskLogger.h"
#include "platform/IniFile.h"
#include "settings/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace SingleInstance {

QByteArray BuildForwardedText(const QStringList &words)
{
    QByteArray text;
    for (qsizetype i = 0; i < words.size(); ++i) {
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
    qToBigEndian<quint32>(quint32(text.size()), message.data());
    return message + text;
}

TReadResult ReadMessage(const QByteArray &received)
{
    TReadResult result;
    if (received.size() < 4)
        return result;
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    if (length == 0 || length > MaxMessageLength) {
        result.State = TReadState::Refused;
        result.Reason = QStringLiteral("announced length %1 outside 1..%2").arg(length).arg(MaxMessageLength);
        return result;
    }
    if (quint64(received.size()) < 4 + quint64(length))
        return result;
    if (quint64(received.size()) > 4 + quint64(length)) {
        result.State = TReadState::Refused;
        result.Reason = QStringLiteral("bytes beyond the announced length");
        return result;
    }
    QByteArray text = received.mid(4, length);
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    result.State = TReadState::Complete;
    result.Text = text;
    return result;
}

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
    qWarning("%s", qPrintable(line));
    LogWriteLine(lcError, line);
}

} // namespace

TSingleInstanceServer::TSingleInstanceServer(QObject *parent) : QObject(parent) {}

TSingleInstanceServer::~TSingleInstanceServer()
{
    if (FServer)
        FServer->close();
}

bool TSingleInstanceServer::Listen(const QString &folder)
{
    const QString path = QDir(folder).filePath(QLatin1String(SocketFileName));
    delete FServer;
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!FServer->listen(path)) {
        logDrop(QStringLiteral("cannot listen on %1: %2").arg(path, FServer->errorString()));
        return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstanceServer::Accept);
    return true;
}

void TSingleInstanceServer::Accept()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { FReceived.remove(socket); });
        if (!PeerAllowed(PeerUidOf(socket->socketDescriptor()), getuid())) {
            Drop(socket, QStringLiteral("sender belongs to another user"));
            continue;
        }
        FReceived.insert(socket, {});
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] {
            if (FReceived.contains(socket))
                Drop(socket, QStringLiteral("message not complete in time"));
        });
        timer->start(ReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        ReadFrom(socket);
    }
}

void TSingleInstanceServer::ReadFrom(QLocalSocket *socket)
{
    auto it = FReceived.find(socket);
    if (it == FReceived.end())
        return;
    // Never take more than the longest message could hold.
    const qint64 room = 4 + qint64(MaxMessageLength) + 1 - it->size();
    it->append(socket->read(room));
    const TReadResult result = ReadMessage(*it);
    if (result.State == TReadState::Refused) {
        Drop(socket, result.Reason);
        return;
    }
    if (result.State == TReadState::Incomplete)
        return;
    FReceived.erase(it);
    // Answer first, so the sender is never held by what the text starts.
    socket->write(QByteArray(1, Acknowledgement));
    socket->flush();
    socket->disconnectFromServer();
    if (OnMessage)
        OnMessage(result.Text);
}

void TSingleInstanceServer::Drop(QLocalSocket *socket, const QString &reason)
{
    logDrop(reason);
    FReceived.remove(socket);
    socket->abort();
    socket->deleteLater();
}

TSingleInstanceResult CheckSingleInstance(const QString &folder, const QStringList &words,
                                          std::unique_ptr<QLockFile> &lock, int timeoutMs)
{
    auto candidate = std::make_unique<QLockFile>(QDir(folder).filePath(QLatin1String(LockFileName)));
    // The default stale time would let a second process take the lock of a
    // long-running first one; a lock is stale only when its process is gone.
    candidate->setStaleLockTime(0);
    if (candidate->tryLock(0)) {
        lock = std::move(candidate);
        return TSingleInstanceResult::FirstInstance;
    }
    QLocalSocket socket;
    socket.connectToServer(QDir(folder).filePath(QLatin1String(SocketFileName)));
    if (!socket.waitForConnected(timeoutMs))
        return TSingleInstanceResult::WindowNotFound;
    socket.write(BuildMessage(words));
    if (!socket.waitForBytesWritten(timeoutMs))
        return TSingleInstanceResult::WindowNotFound;
    QByteArray answer;
    while (answer.isEmpty() && socket.waitForReadyRead(timeoutMs))
        answer += socket.read(1);
    return answer == QByteArray(1, Acknowledgement) ? TSingleInstanceResult::Forwarded
                                                    : TSingleInstanceResult::WindowNotFound;
}

QString WindowNotFoundText(const QString &folder, const QByteArray &language)
{
    QLockFile lock(QDir(folder).filePath(QLatin1String(LockFileName)));
    qint64 pid = 0;
    QString host, application;
    QString text = QStringLiteral("Fenster nicht gefunden");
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
    return language.isEmpty() ? GetSystemLanguage() : language.toLower().toLatin1();
}
