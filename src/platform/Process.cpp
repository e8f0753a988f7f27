// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "platform/Memory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

constexpr qsizetype MinRoom = 64 * 1024;
constexpr qsizetype MaxRead = 1024 * 1024;
constexpr qsizetype MapStep = 2 * 1024 * 1024;     // pages mapped at once
constexpr qsizetype HelperFrom = 1024 * 1024;      // output size that earns the helper
constexpr qsizetype HelperAhead = 8 * 1024 * 1024; // how far the helper maps ahead
constexpr std::chrono::microseconds SpinTime{50};  // spin on the empty pipe of a large output
constexpr qint64 DefaultTimeoutMs = 10 * 60 * 1000;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    FileDescriptor read, write;
    bool open()
    {
        int fds[2];
        // O_CLOEXEC: no other child started meanwhile by another thread gets
        // a copy of our write end and delays our end of output.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

QList<QByteArray> buildEnvironment(const QList<QByteArray> &additions)
{
    QList<QByteArray> env;
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        const QByteArray name = entry.left(eq < 0 ? entry.size() : eq + 1);
        bool replaced = false;
        for (const QByteArray &a : additions)
            replaced = replaced || a.startsWith(name.endsWith('=') ? name : name + '=');
        if (!replaced)
            env.append(entry);
    }
    env.append(additions);
    return env;
}

std::vector<char *> pointers(QList<QByteArray> &strings)
{
    std::vector<char *> result;
    result.reserve(static_cast<size_t>(strings.size()) + 1);
    for (QByteArray &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Collects one output. Reading into memory that is not mapped yet takes a
// page fault (and the zeroing of a fresh page) for every 4 KB while the kernel
// holds the pipe's lock, which stalls the child's writes. So the buffer grows
// geometrically and its pages are mapped ahead of the reads in large
// stretches: for the first megabyte on the reading thread, for a large
// output on a helper thread of its own, so that zeroing fresh pages runs
// beside the copying out of the pipe instead of between the reads. A large
// output also spins briefly on an empty pipe before it sleeps.
class OutputCollector {
public:
    OutputCollector(QByteArray &bytes, qsizetype limit, int abortFd) : m_bytes(bytes), m_limit(limit), m_abortFd(abortFd) {}
    ~OutputCollector()
    {
        if (m_helper.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_helper.join();
        }
        // Give back the room of the last doubling (cheap: large blocks shrink in place).
        m_bytes.squeeze();
    }
    OutputCollector(const OutputCollector &) = delete;
    OutputCollector &operator=(const OutputCollector &) = delete;

    // Appends what is available on fd; false at the end of the output or on error.
    bool readSome(int fd)
    {
        if (m_bytes.size() >= m_limit) {
            // Past the limit the output is drained and dropped, so the child
            // can finish.
            char scratch[64 * 1024];
            const ssize_t n = readAvailable(fd, scratch, sizeof scratch, false, m_abortFd);
            m_cut = m_cut || n > 0;
            return n > 0;
        }
        ensureRoom();
        const qsizetype size = m_bytes.size();
        const qsizetype room = std::min({m_bytes.capacity() - size, MaxRead, m_limit - size});
        m_bytes.resize(size + room);
        const ssize_t n =
            readAvailable(fd, m_bytes.data() + size, static_cast<size_t>(room), m_helper.joinable(), m_abortFd);
        m_bytes.resize(size + (n > 0 ? n : 0));
        if (n > 0 && m_helper.joinable()) {
            // The helper sleeps until less than half its distance is left;
            // waking it after every read would cost more than it saves.
            m_read.store(m_bytes.size());
            if (m_helperSleeping.load() && m_read.load() + HelperAhead / 2 > m_mapped.load()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_changed.notify_all();
            }
        }
        return n > 0;
    }
    [[nodiscard]] bool cut() const { return m_cut; }

private:
    // Reads from the non-blocking fd, waiting until something is there;
    // -1 when the abort descriptor signals (its write end was closed).
    static ssize_t readAvailable(int fd, char *to, size_t room, bool spin, int abortFd)
    {
        while (true) {
            const ssize_t n = ::read(fd, to, room);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitReadable(fd, spin, abortFd))
                return -1;
        }
    }

    // Waits until fd has something to read (or its end); false on error.
    // While a large output streams, an empty pipe is only a short gap: a
    // short spin catches the next write without going to sleep, and a child
    // that writes to a pipe with nobody asleep on it need not wake anybody.
    // The spin asks without a time-out, which neither takes the pipe's lock
    // (a read would, in the way of the writer) nor registers a sleeper.
    static bool waitReadable(int fd, bool spin, int abortFd)
    {
        using Clock = std::chrono::steady_clock;
        pollfd ready[2] = {{fd, POLLIN, 0}, {abortFd, POLLIN, 0}};
        int polled = 0;
        if (spin) {
            const Clock::time_point spinEnd = Clock::now() + SpinTime;
            do {
                polled = ::poll(ready, 1, 0);
            } while (polled == 0 && Clock::now() < spinEnd);
        }
        while (polled <= 0) {
            polled = ::poll(ready, 2, -1);
            if (polled < 0 && errno != EINTR)
                return false;
        }
        return ready[1].revents == 0;
    }

    void ensureRoom()
    {
        if (m_bytes.capacity() - m_bytes.size() < MinRoom) {
            // The helper maps through the buffer's address: the buffer must
            // not move while it does.
            std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
            if (m_helper.joinable()) {
                lock.lock();
                m_changed.wait(lock, [this] { return !m_helperMapping; });
            }
            m_bytes.reserve(std::max(m_bytes.size() + MinRoom, 2 * m_bytes.capacity()));
            m_base = m_bytes.data();
            m_capacity = m_bytes.capacity();
            if (m_capacity >= HelperFrom)
                adviseHugePages(m_base, size_t(m_capacity)); // filled from end to end
            if (lock.owns_lock()) {
                lock.unlock();
                m_changed.notify_all();
            }
        }
        if (m_helper.joinable())
            return;
        if (m_bytes.size() >= HelperFrom) {
            m_read.store(m_bytes.size());
            m_helper = std::thread([this] { mapAheadOnHelper(); });
            return;
        }
        if (m_mapped.load() < m_bytes.size() + MaxRead && m_mapped.load() < m_capacity) {
            const qsizetype from = std::max(m_mapped.load(), m_bytes.size());
            const qsizetype to = std::min(m_capacity, from + MapStep);
            populateForWriting(m_base + from, size_t(to - from));
            m_mapped.store(to);
        }
    }

    void mapAheadOnHelper()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            const auto farEnough = [this] { return m_mapped.load() >= std::min(m_capacity, m_read.load() + HelperAhead); };
            if (farEnough()) {
                m_helperSleeping.store(true);
                m_changed.wait(lock, [this] {
                    return m_stop || m_mapped.load() < std::min(m_capacity, m_read.load() + HelperAhead / 2);
                });
                m_helperSleeping.store(false);
            }
            if (m_stop)
                return;
            if (farEnough())
                continue;
            const qsizetype from = std::max(m_mapped.load(), m_read.load());
            const qsizetype to = std::min(m_capacity, from + MapStep);
            char *const base = m_base;
            m_helperMapping = true;
            lock.unlock();
            populateForWriting(base + from, size_t(to - from));
            lock.lock();
            m_helperMapping = false;
            m_mapped.store(to);
            m_changed.notify_all();
        }
    }

    QByteArray &m_bytes;
    const qsizetype m_limit;
    const int m_abortFd;
    bool m_cut = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under m_mutex once the helper runs:
    char *m_base = nullptr;
    qsizetype m_capacity = 0;
    bool m_helperMapping = false; // the helper is mapping through m_base
    bool m_stop = false;
    // Read without the lock:
    std::atomic<qsizetype> m_mapped{0}; // the buffer is known to be mapped up to here
    std::atomic<qsizetype> m_read{0};   // the reads have filled it up to here
    std::atomic<bool> m_helperSleeping{false};
    std::thread m_helper;
};

std::atomic<qint64> &timeoutSetting()
{
    static std::atomic<qint64> timeout{0};
    return timeout;
}

} // namespace

void setProcessTimeout(qint64 milliseconds)
{
    timeoutSetting().store(std::max<qint64>(milliseconds, 0));
}

qint64 processTimeout()
{
    const qint64 setting = timeoutSetting().load();
    return setting > 0 ? setting : DefaultTimeoutMs;
}

ProcessResult runProcess(const QByteArray &program, const QList<QByteArray> &arguments,
                         const QByteArray &workingDir, const QList<QByteArray> &envAdditions,
                         const ProcessLimits &limits)
{
    ProcessResult result;
    // No child may inherit another call's write end, which would hold that
    // call's output open until the stranger ends. The pipes are close-on-exec
    // and the child closes every other descriptor; on top of that, starts are
    // serialised from creating the pipes to closing our write ends.
    static std::mutex spawnLock;
    std::unique_lock<std::mutex> spawning(spawnLock);
    Pipe out, err;
    FileDescriptor devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!out.open() || !err.open() || devNull.get() < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    // A larger pipe lets a chatty child run ahead of us; refused sizes are fine.
    (void)::fcntl(out.write.get(), F_SETPIPE_SZ, 1 << 20);
    // Our ends only: the child's ends stay blocking.
    for (const int fd : {out.read.get(), err.read.get()})
        (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    QList<QByteArray> argv;
    argv.reserve(arguments.size() + 1);
    argv.append(program);
    argv.append(arguments);
    QList<QByteArray> env = buildEnvironment(envAdditions);
    std::vector<char *> argvPointers = pointers(argv);
    std::vector<char *> envPointers = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devNull.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    if (!workingDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigfillset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    // A group of its own: a time-out kills the child with everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int spawnError = program.contains('/')
        ? ::posix_spawn(&pid, program.constData(), &actions, &attributes, argvPointers.data(), envPointers.data())
        : ::posix_spawnp(&pid, program.constData(), &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copies of the write ends must go, or the reads below never see the end.
    out.write.reset();
    err.write.reset();
    devNull.reset();
    spawning.unlock();
    if (spawnError != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(spawnError));
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const qint64 timeoutMs = limits.timeoutMs > 0 ? limits.timeoutMs : processTimeout();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto msLeft = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return int(std::clamp<qint64>(left, 0, INT_MAX));
    };

    // Each output drains on a thread of its own, so neither pipe can fill
    // while the other is read; this thread watches the child and the clock.
    // Closing the abort pipe's write end stops both readers.
    Pipe abort;
    if (!abort.open()) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        result.started = false;
        return result;
    }
    std::mutex doneLock;
    std::condition_variable doneChanged;
    // Atomic as well as guarded: ThreadSanitizer once took the predicate's read
    // for unordered with a reader's count under the same lock; atomics it
    // always orders.
    std::atomic<int> readersDone{0};
    const int abortFd = abort.read.get();
    const auto reader = [&](int fd, QByteArray *bytes, qsizetype limit, bool *cut) {
        return std::thread([&doneLock, &doneChanged, &readersDone, abortFd, fd, bytes, limit, cut] {
            {
                OutputCollector collector(*bytes, limit, abortFd);
                while (collector.readSome(fd)) {
                }
                *cut = collector.cut();
            }
            std::lock_guard<std::mutex> lock(doneLock);
            readersDone.fetch_add(1);
            doneChanged.notify_all();
        });
    };
    std::thread outputReader = reader(out.read.get(), &result.standardOutput, limits.standardOutputLimit,
                                      &result.standardOutputCut);
    std::thread errorReader = reader(err.read.get(), &result.errorOutput, limits.errorOutputLimit,
                                     &result.errorOutputCut);

    int status = 0;
    bool reaped = false;
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd exited{pidFd, POLLIN, 0};
        int polled = 0;
        do {
            polled = ::poll(&exited, 1, msLeft());
        } while (polled < 0 && errno == EINTR);
        ::close(pidFd);
        if (polled == 0)
            result.timedOut = true;
    } else {
        // No process descriptor (an old kernel): wait without the clock.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
    // The child has ended or timed out but is not reaped, so its group id
    // cannot be taken by another process yet: kill what is left of the group
    // (a helper of the child that holds the pipes open, or all of it).
    ::kill(-pid, SIGKILL);
    if (!reaped) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    {
        std::unique_lock<std::mutex> lock(doneLock);
        if (!doneChanged.wait_until(lock, deadline, [&] { return readersDone.load() == 2; }))
            result.timedOut = true; // something outside the group holds the outputs
    }
    abort.write.reset();
    outputReader.join();
    errorReader.join();
    out.read.reset();
    err.read.reset();

    if (WIFSIGNALED(status)) {
        result.crashed = true;
        result.exitCode = 128u + static_cast<quint32>(WTERMSIG(status));
    } else {
        result.exitCode = static_cast<quint32>(WEXITSTATUS(status));
    }
    return result;
}

QList<QByteArray> splitWindowsCommandLine(const QByteArray &commandLine)
{
    QList<QByteArray> result;
    const qsizetype n = commandLine.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        QByteArray arg;
        bool quoted = false;
        while (i < n) {
            const char c = commandLine[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                qsizetype slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg.append('"');
                        ++i;
                    }
                    // an even count leaves the quote to the next round
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg.append('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.append(c);
            ++i;
        }
        result.append(arg);
    }
    return result;
}

QByteArray quoteWindowsArgument(const QByteArray &argument)
{
    if (!argument.isEmpty() && !argument.contains(' ') && !argument.contains('\t') && !argument.contains('"'))
        return argument;
    QByteArray quoted("\"");
    qsizetype slashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"')
            quoted.append(slashes * 2 + 1, '\\');
        else
            quoted.append(slashes, '\\');
        slashes = 0;
        quoted.append(c);
    }
    quoted.append(slashes * 2, '\\');
    quoted.append('"');
    return quoted;
}

} // namespace platform
