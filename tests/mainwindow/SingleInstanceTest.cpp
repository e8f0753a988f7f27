// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ProgramMain.h"
#include "mainwindow/SingleInstance.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLocalSocket>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace SingleInstance;

namespace {

// Builds the length prefix by hand as four big-endian bytes, so header(5) is 00 00 00 05. The
// expected bytes thus don't depend on BuildMessage, which is itself under test.
QByteArray header(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(length, bytes.data());
    return bytes;
}

// The separator between words. The byte 0xFF never occurs in valid UTF-8, so no character of a
// word can be taken for it.
const QByteArray FF(1, char(0xFF));

} // namespace

// Each case goes the whole way round: words to text, text to message, message back to text. For
// "w1", "w2", "w3" the text is 2+1+2+1+2 bytes plus the zero, so the prefix says 9. An empty list
// still gives the one zero byte and a length of 1, which keeps it apart from the refused length 0.
TEST(SingleInstancePayload, WordsJoinedByFFWithZeroAndLength)
{
    struct Case {
        QStringList Words;
        QByteArray Text;
    };
    const Case cases[] = {
        {{}, QByteArray(1, '\0')},
        {{"w1", "w2", "w3"}, "w1" + FF + "w2" + FF + "w3" + QByteArray(1, '\0')},
        {{QStringLiteral("/Bilder/Bäume")}, QByteArray("/Bilder/B\xC3\xA4ume") + QByteArray(1, '\0')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BuildForwardedText(c.Words), c.Text) << c.Words.join(',').toStdString();
        const QByteArray message = BuildMessage(c.Words);
        EXPECT_EQ(message, header(quint32(c.Text.size())) + c.Text);
        const TReadResult read = ReadMessage(message);
        ASSERT_EQ(read.State, TReadState::Complete);
        // The reader hands back the text without its closing zero byte, hence the comparison with
        // one byte chopped off.
        EXPECT_EQ(read.Text, c.Text.chopped(1));
    }
}

// Incomplete means that more bytes may still finish the message; Refused means that the bytes at
// hand already rule it out. The prefix counts the text bytes: header(5) followed by "ab" has 2 of
// 5 and waits, while header(2) followed by three bytes has one too many and is refused. The text
// ends at its first zero byte, or at the full length if there is none.
TEST(SingleInstancePayload, ReadingRefusesWhatIsNotAMessage)
{
    struct Case {
        const char *Name;
        QByteArray Bytes;
        TReadState State;
        QByteArray Text;
    };
    // Literals with zero bytes inside need their size given, since a QByteArray made from a plain
    // C string stops at the first zero. The two limit cases carry a header only: MaxMessageLength
    // itself is still accepted and waits for its text, one more is refused before any text has
    // come.
    const Case cases[] = {
        {"header cut", QByteArray("\0\0", 2), TReadState::Incomplete, {}},
        {"text cut", header(5) + "ab", TReadState::Incomplete, {}},
        {"no zero byte", header(3) + "abc", TReadState::Complete, "abc"},
        {"zero inside", header(5) + QByteArray("ab\0cd", 5), TReadState::Complete, "ab"},
        {"zero length", header(0), TReadState::Refused, {}},
        {"oversized", header(MaxMessageLength + 1), TReadState::Refused, {}},
        {"largest", header(MaxMessageLength), TReadState::Incomplete, {}},
        {"bytes beyond", header(2) + "a" + QByteArray(1, '\0') + "x", TReadState::Refused, {}},
    };
    for (const Case &c : cases) {
        const TReadResult read = ReadMessage(c.Bytes);
        EXPECT_EQ(read.State, c.State) << c.Name;
        EXPECT_EQ(read.Text, c.Text) << c.Name;
    }
}

// The user ids must be equal: even root (0) is turned away, and so is a peer whose id could not be
// found out. Asking for the peer of an invalid descriptor gives no id, which PeerAllowed then
// refuses.
TEST(SingleInstancePeer, OnlyTheSameUserIsHeard)
{
    EXPECT_TRUE(PeerAllowed(uid_t(1000), 1000));
    EXPECT_FALSE(PeerAllowed(uid_t(1001), 1000));
    EXPECT_FALSE(PeerAllowed(uid_t(0), 1000));
    EXPECT_FALSE(PeerAllowed(std::nullopt, 1000));
    EXPECT_FALSE(PeerUid(-1).has_value());
}

// Runs a real server and its client in one thread. Nothing may block for long on the client's
// side, so Send keeps the event loop turning while it waits for the answer.
class SingleInstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The folder is made private to its user before the server listens in it, and the handler
        // is set before Listen so that no message can arrive without one.
        ASSERT_EQ(chmod(QFile::encodeName(FDir.path()).constData(), 0700), 0);
        FServer.OnMessage = [this](const QByteArray &text) { FTexts << text; };
        ASSERT_TRUE(FServer.Listen(FDir.path()));
    }

    // Sends raw bytes, optionally closing at once, and returns the answer.
    QByteArray Send(const QByteArray &bytes, bool closeAfter = false)
    {
        QLocalSocket socket;
        socket.connectToServer(QDir(FDir.path()).filePath(QLatin1String(SocketFileName)));
        EXPECT_TRUE(socket.waitForConnected(10000));
        socket.write(bytes);
        socket.flush();
        // This path returns without running the event loop itself.
        if (closeAfter) {
            socket.disconnectFromServer();
            return {};
        }
        QByteArray answer;
        const QDeadlineTimer deadline(20000);
        // Ends at the first answer bytes, when the server closes the connection, or after 20
        // seconds. An empty result therefore means that no acknowledgement came.
        while (answer.isEmpty() && socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            answer += socket.readAll();
        }
        // Reads once more, because the answer and the disconnect can arrive in the same turn of
        // the loop.
        return answer + socket.readAll();
    }

    // Declared before the server, so it is destroyed after it: the folder is still there while the
    // server shuts down.
    QTemporaryDir FDir;
    TSingleInstanceServer FServer;
    QList<QByteArray> FTexts;
};

TEST_F(SingleInstanceServerTest, TakesAMessageAndAcknowledges)
{
    EXPECT_EQ(Send(BuildMessage({"/pics", "/EDIT"})), QByteArray(1, Acknowledgement));
    ASSERT_EQ(FTexts.size(), 1);
    // The handler gets the text with its separators still in it; splitting it into words is left
    // to the handler.
    EXPECT_EQ(FTexts[0], "/pics" + FF + "/EDIT");
}

TEST_F(SingleInstanceServerTest, DropsOtherUsersOversizedAndCutMessages)
{
    // Short enough that the connection left open below is dropped long before Send's own 20
    // seconds are over.
    FServer.ReadTimeoutMs = 200;
    // Makes the sender look like another user, so a well-formed message is dropped for its user id
    // alone.
    FServer.PeerUidOf = [](qintptr) { return std::optional<uid_t>(getuid() + 1); };
    EXPECT_TRUE(Send(BuildMessage({"/pics"})).isEmpty());
    // The real lookup is put back, so the refusals that follow come from the messages themselves.
    FServer.PeerUidOf = &PeerUid;
    EXPECT_TRUE(Send(header(MaxMessageLength + 1) + "x").isEmpty());
    // Cut short and left open: the time-out drops it.
    EXPECT_TRUE(Send(header(10) + "abc").isEmpty());
    // Cut short and closed.
    Send(header(10) + "abc", true);
    // The server still serves the next sender.
    EXPECT_EQ(Send(BuildMessage({"ok"})), QByteArray(1, Acknowledgement));
    // Only the last message reached the handler; the dropped ones left no partial text behind.
    EXPECT_EQ(FTexts, QList<QByteArray>{"ok"});
}

TEST(SingleInstanceCheck, FirstHoldsTheLockAndASilentHolderMeansWindowNotFound)
{
    QTemporaryDir dir;
    std::unique_ptr<QLockFile> first;
    ASSERT_EQ(CheckSingleInstance(dir.path(), {}, first), TSingleInstanceResult::FirstInstance);
    ASSERT_TRUE(first && first->isLocked());
    std::unique_ptr<QLockFile> second;
    // Locked, but no server listens.
    EXPECT_EQ(CheckSingleInstance(dir.path(), {"/x"}, second, 2000), TSingleInstanceResult::WindowNotFound);
    // The caller's pointer is filled only for the first instance; here it stays null.
    EXPECT_FALSE(second);
    // Destroying the QLockFile releases the lock, so the next check on the same folder becomes the
    // first instance.
    first.reset();
    EXPECT_EQ(CheckSingleInstance(dir.path(), {}, second), TSingleInstanceResult::FirstInstance);
}

// The lock taken ahead on its thread is the check's: held, the check answers
// FirstInstance at once; beside a holder none is taken and the check finds
// nobody to hand the words to; without a private folder, the reason comes.
TEST(SingleInstanceCheck, ALockTakenAheadIsTheChecks)
{
    QTemporaryDir dir;
    // The folder is passed as a function that returns a path or an error, which lets the last case
    // below fail.
    const auto folder = [&dir] { return platform::Result<QString>(dir.path()); };
    TInstanceLockAhead first(folder);
    EXPECT_EQ(first.Folder().value(), dir.path());
    std::unique_ptr<QLockFile> lock = first.TakeLock();
    ASSERT_TRUE(lock && lock->isLocked());
    // Remembers the address to show that the check keeps the lock it was given instead of taking a
    // new one.
    QLockFile *held = lock.get();
    EXPECT_EQ(CheckSingleInstance(dir.path(), {}, lock), TSingleInstanceResult::FirstInstance);
    EXPECT_EQ(lock.get(), held);
    TInstanceLockAhead second(folder);
    std::unique_ptr<QLockFile> none = second.TakeLock();
    EXPECT_FALSE(none);
    EXPECT_EQ(CheckSingleInstance(dir.path(), {"/x"}, none, 2000), TSingleInstanceResult::WindowNotFound);
    TInstanceLockAhead failed([] { return platform::Result<QString>::failure(QStringLiteral("no folder")); });
    EXPECT_FALSE(failed.TakeLock());
    ASSERT_FALSE(failed.Folder().ok());
    EXPECT_EQ(failed.Folder().error(), QStringLiteral("no folder"));
}

// A second start beside a listening first one: its words, however long,
// arrive whole and it is told they did; the socket is its user's alone.
TEST(SingleInstanceCheck, ASecondStartHandsItsWordsToTheFirst)
{
    QTemporaryDir dir;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    std::unique_ptr<QLockFile> first;
    ASSERT_EQ(CheckSingleInstance(dir.path(), {}, first), TSingleInstanceResult::FirstInstance);
    // Guards texts, which the window's thread fills and the test's thread reads.
    std::mutex mutex;
    QList<QByteArray> texts;
    std::atomic<bool> listening{false};
    QSemaphore ready;
    // The first instance's window, on a thread of its own so that this one may wait.
    std::unique_ptr<QThread> window(QThread::create([&] {
        // Created inside the thread, so its connections are served by that thread's event loop
        // while the test's thread blocks in CheckSingleInstance.
        TSingleInstanceServer server;
        server.OnMessage = [&](const QByteArray &text) {
            const std::lock_guard<std::mutex> hold(mutex);
            texts << text;
        };
        listening = server.Listen(dir.path());
        // Released after listening is stored, so the waiting thread reads the final value. A
        // client that connects before the loop starts waits in the listening socket's queue.
        ready.release();
        QEventLoop loop;
        loop.exec();
    }));
    window->start();
    ready.acquire();
    ASSERT_TRUE(listening);
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(QDir(dir.path()).filePath(QLatin1String(SocketFileName))).constData(), &status),
              0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask leaves the permission bits only: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Too long to count on its arriving in a single read, so the server has to gather it piece by
    // piece.
    const QString longWord = QString(300000, QLatin1Char('p'));
    for (const QStringList &words : {QStringList{"/pics", "/EDIT"}, QStringList{longWord}}) {
        std::unique_ptr<QLockFile> second;
        EXPECT_EQ(CheckSingleInstance(dir.path(), words, second), TSingleInstanceResult::Forwarded);
        EXPECT_FALSE(second);
    }
    // Ends the loop, upon which the lambda returns and destroys the server on its own thread.
    // Waiting for that must come before the check that the socket file is gone.
    window->quit();
    window->wait();
    // Read under the lock: the thread checker does not see the thread's end
    // through QThread::wait's timed condition wait.
    const QList<QByteArray> received = [&] {
        const std::lock_guard<std::mutex> hold(mutex);
        return texts;
    }();
    EXPECT_EQ(received, (QList<QByteArray>{"/pics" + FF + "/EDIT", longWord.toUtf8()}));
    // Gone with its server.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QLatin1String(SocketFileName))));
}

// Only a word naming something that exists relative to the current folder is made absolute: "sub"
// becomes the full path. A switch such as "/EDIT", a missing file and an empty word pass unchanged
// and keep their places.
TEST(SingleInstanceCheck, RelativePathsAreForwardedAbsolute)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkdir(QStringLiteral("sub"));
    const QStringList words = ForwardedWords({"sub", "/EDIT", "missing.jpg", ""});
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked.
    QDir::setCurrent(old);
    EXPECT_EQ(words, (QStringList{QDir(dir.path()).filePath("sub"), "/EDIT", "missing.jpg", ""}));
}

namespace {

// A private runtime folder and an empty home for a second program start.
struct SecondStart : public ::testing::Test {
    // Must stay first: the members below are initialised in the order of declaration and build
    // their paths from it.
    QTemporaryDir Root;
    QString Runtime = Root.filePath("run");
    QString Folder = Runtime + "/lodestamp";
    QString Home = Root.filePath("home");

    void SetUp() override
    {
        if (!QFile::exists(Program()))
            GTEST_SKIP() << "program not built";
        ASSERT_TRUE(QDir().mkpath(Folder));
        // The modes are set after mkpath, whose folders get their permissions from the umask.
        ASSERT_EQ(chmod(QFile::encodeName(Runtime).constData(), 0700), 0);
        ASSERT_EQ(chmod(QFile::encodeName(Folder).constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(Home));
    }
    [[nodiscard]] static QString Program() { return QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp"); }
    // Starts the program on the home with the words.
    void Start(QProcess &second, const QStringList &words) const
    {
        // Starts from the real environment and redirects the folders the program would use. TMPDIR
        // points into the home too, so that stray temporary files show up there, and the offscreen
        // platform needs no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", Runtime);
        env.insert("HOME", Home);
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("XDG_DATA_HOME", Home + "/.local/share");
        env.insert("TMPDIR", Home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(Program(), words);
    }
};

} // namespace

// A second program start hands its folder to the running one and ends at
// once, leaving no window, log or configuration behind.
TEST_F(SecondStart, SecondProgramForwardsAndEnds)
{
    // The test process itself plays the first instance: it holds the lock and listens in the
    // folder that the started program derives from XDG_RUNTIME_DIR.
    std::unique_ptr<QLockFile> lock;
    ASSERT_EQ(CheckSingleInstance(Folder, {}, lock), TSingleInstanceResult::FirstInstance);
    TSingleInstanceServer server;
    QList<QByteArray> texts;
    server.OnMessage = [&](const QByteArray &text) { texts << text; };
    ASSERT_TRUE(server.Listen(Folder));

    QProcess second;
    const QString pictures = Root.filePath("pictures");
    QDir().mkpath(pictures);
    Start(second, {pictures});
    ASSERT_TRUE(second.waitForStarted(30000));
    // qWaitFor keeps processing events, which the server in this thread needs to take the words
    // and acknowledge them. A blocking waitForFinished would leave the second program without an
    // answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(texts, QList<QByteArray>{pictures.toUtf8()});
    // Hidden entries are included because configuration would land in .config or .local.
    QDirIterator left(Home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
    // QDir::System is needed for the socket to be listed, as it is not a regular file.
    const QStringList inFolder = QDir(Folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(inFolder, (QStringList{QLatin1String(LockFileName), QLatin1String(SocketFileName)}));
}

// A second start beside a first one that holds the lock but whose window is
// gone (ending, hung) says in the user's language which process it is and
// what to do, instead of the bare short line.
TEST_F(SecondStart, ASecondStartBesideASilentFirstSaysWhatToDoInTheUsersLanguage)
{
    const QString data = Home + "/.local/share/Lodestamp";
    // Language and catalogue must be in place before the program starts, since it is to read them
    // from its own data folder.
    testsupport::writeFile(data + "/config.ini", "[Misc]\r\nLanguage=de\r\n");
    testsupport::writeCatalogue(
        data + "/locale", "de", "default",
        "msgid \"Lodestamp is already running (process %1), but its window does not answer: it may be starting "
        "or ending. Wait a moment and start Lodestamp again; if this message comes again, end that process (for "
        "example with the command \\\"kill %1\\\").\"\n"
        "msgstr \"Lodestamp läuft schon als Prozess %1, sein Fenster antwortet nicht. Beenden Sie ihn "
        "(etwa mit \\\"kill %1\\\") und starten Sie Lodestamp neu.\"\n\n");
    const QByteArray configBefore = testsupport::readFile(data + "/config.ini");

    // The first one holds the lock and listens nowhere.
    std::unique_ptr<QLockFile> lock;
    ASSERT_EQ(CheckSingleInstance(Folder, {}, lock), TSingleInstanceResult::FirstInstance);

    QProcess second;
    Start(second, {Root.filePath("pictures")});
    ASSERT_TRUE(second.waitForStarted(30000));
    // The text is written to standard error before its message box waits.
    const QByteArray expected = "Beenden Sie ihn (etwa mit \"kill " + QByteArray::number(QCoreApplication::applicationPid());
    QByteArray error;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each read empties the process's buffer and the text may come in pieces, so the
            // pieces are collected before searching.
            error += second.readAllStandardError();
            return error.contains(expected) || second.state() == QProcess::NotRunning;
        },
        60000));
    error += second.readAllStandardError();
    EXPECT_TRUE(error.contains(expected)) << error.toStdString();
    // This phrase is not in the catalogue written above, yet it has to appear beside the longer
    // text.
    EXPECT_TRUE(error.contains("Fenster nicht gefunden")) << error.toStdString();
    // The message box would keep the program waiting, so it is ended from here; only then is the
    // configuration compared.
    second.kill();
    second.waitForFinished(30000);
    EXPECT_EQ(testsupport::readFile(data + "/config.ini"), configBefore);
}
