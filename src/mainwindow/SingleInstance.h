// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One Lodestamp per user: the first process holds the lock file
// "StartOnlyOnce.lock" in the user's private temporary folder for its whole
// run and listens on a local socket beside it. A second start hands its
// command-line words to that socket and ends.
//
// On the wire a message is a 4-byte big-endian length followed by that many
// bytes: the words as UTF-8, separated by the byte 0xFF, and a terminating
// zero byte (which the length counts). The receiver answers one byte once it
// has taken the words.

#include "platform/Result.h"

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sys/types.h>

class QSocketNotifier;
struct TDataFolderRoots;

namespace SingleInstance {

inline constexpr char LockFileName[] = "StartOnlyOnce.lock";
inline constexpr char SocketFileName[] = "StartOnlyOnce.socket";
// The text the running window is asked to act on is a short command line;
// anything larger is not ours.
inline constexpr quint32 MaxMessageLength = 1024 * 1024;
inline constexpr char Acknowledgement = '\x06';

// The forwarded text: the words joined by 0xFF, with the terminating zero.
[[nodiscard]] QByteArray BuildForwardedText(const QStringList &words);
// The bytes sent: the length prefix and the forwarded text.
[[nodiscard]] QByteArray BuildMessage(const QStringList &words);

enum class TReadState { Incomplete, Complete, Refused };

struct TReadResult {
    TReadState State = TReadState::Incomplete;
    QByteArray Text;  // Complete: the words joined by 0xFF, without the zero byte
    QString Reason;   // Refused: for the log
};

// Reads a message from the bytes received so far. The text ends at the first
// zero byte inside the announced length, or at that length when none is there.
[[nodiscard]] TReadResult ReadMessage(const QByteArray &received);

// The peer's user as the kernel reports it; nullopt when it cannot be told.
[[nodiscard]] std::optional<uid_t> PeerUid(qintptr socketDescriptor);
// Only this user's own processes may talk to the running window.
[[nodiscard]] bool PeerAllowed(std::optional<uid_t> peer, uid_t own);

} // namespace SingleInstance

// The running instance's side: accepts forwarded command lines from processes
// of the same user and hands each text (words joined by 0xFF) to OnMessage.
// Everything else is dropped with a log line. A plain Unix-domain socket
// watched by the event loop, so that the start needs no network library.
class TSingleInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstanceServer(QObject *parent = nullptr);
    ~TSingleInstanceServer() override;

    // Listens on the socket in folder, replacing a stale socket file (the
    // caller holds the lock, so no other instance uses it).
    bool Listen(const QString &folder);

    std::function<void(const QByteArray &text)> OnMessage;
    // How a connection's user is found; replaceable for tests.
    std::function<std::optional<uid_t>(qintptr)> PeerUidOf = &SingleInstance::PeerUid;
    // A sender that does not finish its message within this time is dropped.
    int ReadTimeoutMs = 5000;

private:
    class TConnection;

    void Close();
    void Accept();
    void ReadFrom(TConnection *connection);
    void Drop(TConnection *connection, const QString &reason);
    void Finish(TConnection *connection);

    int FListening = -1;
    QString FPath;
    QSocketNotifier *FNotifier = nullptr;
};

enum class TSingleInstanceResult {
    FirstInstance, // this process goes on and holds the lock
    Forwarded,     // the running instance took the words: end with 0
    WindowNotFound // the lock is held, but nobody answered: end with 0
};

// The check before any window, log or configuration exists. For the first
// instance the lock is handed back in lock and must be kept for the run.
[[nodiscard]] TSingleInstanceResult CheckSingleInstance(const QString &folder, const QStringList &words,
                                                        std::unique_ptr<QLockFile> &lock, int timeoutMs = 10000);

// The check's lock taken ahead, on a thread of its own, while the process
// makes its application object: writing the lock file waits for the disk.
// Folder and TakeLock wait for the thread; the lock is empty when another
// process holds it, and CheckSingleInstance given a held lock answers
// FirstInstance at once.
class TInstanceLockAhead {
public:
    explicit TInstanceLockAhead(std::function<platform::Result<QString>()> folder);
    ~TInstanceLockAhead();
    TInstanceLockAhead(const TInstanceLockAhead &) = delete;
    TInstanceLockAhead &operator=(const TInstanceLockAhead &) = delete;

    // The user's private temporary folder, or why there is none.
    [[nodiscard]] const platform::Result<QString> &Folder();
    [[nodiscard]] std::unique_ptr<QLockFile> TakeLock();

private:
    void Wait();

    std::optional<platform::Result<QString>> FFolder;
    std::unique_ptr<QLockFile> FLock;
    std::thread FThread;
};

// What a second start says when the lock is held but nobody answers: the
// short line of old, then, in the given language (the data folder's
// catalogues bound), which process holds the lock and what the user can do.
[[nodiscard]] QString WindowNotFoundText(const QString &folder, const QByteArray &language);

// The language of a start that only forwards: [Misc] Language of the data
// folder's "config.ini", else the system's. The data folder's catalogues are
// bound for it; nothing is created or written.
[[nodiscard]] QByteArray ForwardingLanguage(const TDataFolderRoots &roots);
