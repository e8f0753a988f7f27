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
#include <sys/prctl.h>
#include <sys/resource.h>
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
    // Gives up ownership without closing.
    void release() { m_fd = -1; }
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

// No child may inherit another call's write end, which would hold that call's
// output open until the stranger ends. The pipes are close-on-exec and every
// child closes its other descriptors; on top of that, starts are serialised
// from creating the pipes to closing our copies of the child's ends.
std::mutex &spawnMutex()
{
    static std::mutex lock;
    return lock;
}

// How long one wait may take: the time left, in slices short enough that a
// cancel is seen within a tenth of a second.
int pollSlice(const ProcessLimits &limits, int msLeft)
{
    return limits.cancel ? std::min(msLeft, 100) : msLeft;
}

bool cancelRequested(const ProcessLimits &limits)
{
    return limits.cancel && limits.cancel->load();
}

qint64 deadlineMs(const ProcessLimits &limits)
{
    return limits.timeoutMs > 0 ? limits.timeoutMs : processTimeout();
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
    std::unique_lock<std::mutex> spawning(spawnMutex());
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
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs(limits));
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
    // Set by a reader once its output passed its limit; the watch below ends
    // the child then when the limits ask for it.
    std::atomic<bool> limitPassed{false};
    const auto reader = [&](int fd, QByteArray *bytes, qsizetype limit, bool *cut) {
        return std::thread([&doneLock, &doneChanged, &readersDone, &limitPassed, abortFd, fd, bytes, limit, cut] {
            {
                OutputCollector collector(*bytes, limit, abortFd);
                while (collector.readSome(fd)) {
                    if (collector.cut() && !limitPassed.load())
                        limitPassed.store(true);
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
        // A cancel flag or an output that may end the run is looked at
        // several times a second.
        const bool watching = limits.cancel || limits.endWhenCut;
        pollfd exited{pidFd, POLLIN, 0};
        for (;;) {
            const int left = msLeft();
            const int polled = ::poll(&exited, 1, watching ? std::min(left, 100) : left);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled != 0)
                break;
            if (cancelRequested(limits)) {
                result.cancelled = true;
                break;
            }
            if (limits.endWhenCut && limitPassed.load()) {
                result.endedAtLimit = true;
                break;
            }
            if (left == 0) {
                result.timedOut = true;
                break;
            }
        }
        ::close(pidFd);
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
        // A run ended by us waits no longer for outputs that something
        // outside the group may hold open.
        const bool endedByUs = result.cancelled || result.endedAtLimit;
        const Clock::time_point readersDeadline =
            endedByUs ? std::min(deadline, Clock::now() + std::chrono::milliseconds(500)) : deadline;
        std::unique_lock<std::mutex> lock(doneLock);
        if (!doneChanged.wait_until(lock, readersDeadline, [&] { return readersDone.load() == 2; }) && !endedByUs)
            result.timedOut = true; // something outside the group holds the outputs
    }
    abort.write.reset();
    outputReader.join();
    errorReader.join();
    out.read.reset();
    err.read.reset();
    // A cut output is no answer when the limits say so, whether or not the
    // child was still running when the cut was seen.
    if (limits.endWhenCut && (result.standardOutputCut || result.errorOutputCut))
        result.endedAtLimit = true;

    if (WIFSIGNALED(status)) {
        result.crashed = true;
        result.exitCode = 128u + static_cast<quint32>(WTERMSIG(status));
    } else {
        result.exitCode = static_cast<quint32>(WEXITSTATUS(status));
    }
    return result;
}

namespace {

// A pipe whose ends lie above the standard three descriptors, so that the
// child's dup2 of its ends onto 0, 1 and 2 can never overwrite another of them.
bool openPipe(Pipe &pipe)
{
    if (!pipe.open())
        return false;
    for (FileDescriptor *end : {&pipe.read, &pipe.write})
        if (end->get() <= STDERR_FILENO)
            end->reset(::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return pipe.read.get() >= 0 && pipe.write.get() >= 0;
}

// The file a program name without "/" stands for, as execvp would find it.
QByteArray findProgram(const QByteArray &program)
{
    if (program.contains('/'))
        return program;
    const QByteArray path = qgetenv("PATH");
    for (const QByteArray &folder : (path.isEmpty() ? QByteArray("/usr/local/bin:/usr/bin:/bin") : path).split(':')) {
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + program;
        if (::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs in the forked child: only calls that are safe between fork and exec.
[[noreturn]] void execChild(const char *path, char *const *argv, char *const *envp, const char *workingDir,
                            pid_t parent, int input, int output, int errorOutput, int report)
{
    // The child dies with the thread that started it, even when we crash.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    ::setpgid(0, 0);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0
        || ::dup2(errorOutput, STDERR_FILENO) < 0 || (workingDir && ::chdir(workingDir) != 0))
        error = errno;
    if (error == 0) {
        // Everything else closes at the exec; the report pipe tells the parent
        // by its end that the exec happened.
        if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            rlimit limit {};
            const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                 ? int(std::min<rlim_t>(limit.rlim_cur, 65536))
                                 : 65536;
            for (int fd = STDERR_FILENO + 1; fd < last; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::execve(path, argv, envp);
        error = errno;
    }
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Writes without raising SIGPIPE when the reader is gone (the write then
// fails with EPIPE).
ssize_t writeQuietly(int fd, const char *data, size_t size)
{
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec now {};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

// One output of a request: what comes before its marker line, up to a limit
// (the rest is dropped, the marker still looked for), the text after the
// marker up to the line end, and what follows that line. A marker line holds
// nothing but digits and closing braces after the marker; any other line
// that holds the marker is output.
class MarkedOutput {
public:
    MarkedOutput(QByteArray &kept, QByteArray carried, const QByteArray &marker, qsizetype limit)
        : m_kept(kept), m_pending(std::move(carried)), m_marker(marker), m_limit(limit)
    {
        scan();
    }

    void add(const char *data, qsizetype size)
    {
        if (m_done) {
            m_after.append(data, size);
            return;
        }
        m_pending.append(data, size);
        scan();
    }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] bool cut() const { return m_cut; }
    [[nodiscard]] const QByteArray &markerText() const { return m_markerText; }
    // What follows the marker line, or everything held back when none came.
    [[nodiscard]] QByteArray takeRest()
    {
        if (!m_done) {
            keep(m_pending);
            m_pending.clear();
        }
        return std::move(m_after);
    }

private:
    static bool isMarkerText(QByteArrayView text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '}'; });
    }

    void scan()
    {
        while (!m_done) {
            const qsizetype at = m_pending.indexOf(m_marker);
            if (at < 0) {
                // Hold back what could be the start of a marker.
                const qsizetype safe = m_pending.size() - (m_marker.size() - 1);
                if (safe > 0) {
                    keep(QByteArrayView(m_pending).first(safe));
                    m_pending.remove(0, safe);
                }
                return;
            }
            keep(QByteArrayView(m_pending).first(at));
            m_pending.remove(0, at);
            const qsizetype end = m_pending.indexOf('\n', m_marker.size());
            QByteArrayView text = QByteArrayView(m_pending).sliced(m_marker.size());
            if (end >= 0)
                text = text.first(end - m_marker.size());
            if (text.endsWith('\r'))
                text.chop(1);
            if (!isMarkerText(text)) {
                // Output that happens to hold the marker.
                keep(QByteArrayView(m_pending).first(m_marker.size()));
                m_pending.remove(0, m_marker.size());
                continue;
            }
            if (end < 0)
                return; // the rest of the line is on its way
            m_markerText = text.toByteArray();
            m_after = m_pending.mid(end + 1);
            m_pending.clear();
            m_done = true;
        }
    }

    void keep(QByteArrayView bytes)
    {
        const qsizetype room = std::max<qsizetype>(0, m_limit - m_kept.size());
        m_kept.append(bytes.first(std::min(room, bytes.size())));
        m_cut = m_cut || bytes.size() > room;
    }

    QByteArray &m_kept;
    QByteArray m_pending;
    const QByteArray m_marker;
    const qsizetype m_limit;
    QByteArray m_markerText, m_after;
    bool m_done = false, m_cut = false;
};

} // namespace

ResidentProcess::~ResidentProcess()
{
    kill();
}

bool ResidentProcess::start(const QByteArray &program, const QList<QByteArray> &arguments,
                            const QByteArray &workingDir, const QList<QByteArray> &envAdditions, QString &error)
{
    kill();
    QByteArray path = findProgram(program);
    if (path.isEmpty()) {
        error = QString::fromLocal8Bit(std::strerror(ENOENT));
        return false;
    }
    QList<QByteArray> argv{program};
    argv.append(arguments);
    QList<QByteArray> env = buildEnvironment(envAdditions);
    std::vector<char *> argvPointers = pointers(argv);
    std::vector<char *> envPointers = pointers(env);

    std::unique_lock<std::mutex> spawning(spawnMutex());
    Pipe input, output, errorOutput, report;
    if (!openPipe(input) || !openPipe(output) || !openPipe(errorOutput) || !openPipe(report)) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(path.constData(), argvPointers.data(), envPointers.data(),
                  workingDir.isEmpty() ? nullptr : workingDir.constData(), parent, input.read.get(),
                  output.write.get(), errorOutput.write.get(), report.write.get());
    const int forkError = errno;
    input.read.reset();
    output.write.reset();
    errorOutput.write.reset();
    report.write.reset();
    spawning.unlock();
    if (pid < 0) {
        error = QString::fromLocal8Bit(std::strerror(forkError));
        return false;
    }
    ::setpgid(pid, pid); // the child does it too; whichever comes first
    int childError = 0;
    ssize_t n = 0;
    while ((n = ::read(report.read.get(), &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    if (n == ssize_t(sizeof childError)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = QString::fromLocal8Bit(std::strerror(childError));
        return false;
    }
    for (const int fd : {input.write.get(), output.read.get(), errorOutput.read.get()})
        (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    m_input = input.write.get();
    m_output = output.read.get();
    m_errorOutput = errorOutput.read.get();
    input.write.release();
    output.read.release();
    errorOutput.read.release();
    m_outputRest.clear();
    m_errorRest.clear();
    return true;
}

bool ResidentProcess::isRunning()
{
    if (m_pid < 0)
        return false;
    siginfo_t info {};
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
        return true;
    kill();
    return false;
}

ResidentProcess::Answer ResidentProcess::request(const QByteArray &input, const QByteArray &outputMarker,
                                                 const QByteArray &errorMarker, const ProcessLimits &limits)
{
    Answer answer;
    if (m_pid < 0) {
        answer.error = QStringLiteral("not running");
        return answer;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs(limits));
    const auto msLeft = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return int(std::clamp<qint64>(left, 0, INT_MAX));
    };
    MarkedOutput output(answer.standardOutput, std::exchange(m_outputRest, {}), outputMarker,
                        limits.standardOutputLimit);
    MarkedOutput errorOutput(answer.errorOutput, std::exchange(m_errorRest, {}), errorMarker,
                             limits.errorOutputLimit);
    qsizetype written = 0;
    bool inputBroken = false, outputEnded = false, errorEnded = false, exited = false;
    char buffer[64 * 1024];
    const auto readInto = [&](int fd, MarkedOutput &into, bool &ended) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            into.add(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            ended = true;
    };
    while (!(output.done() && errorOutput.done()) && !(outputEnded && errorEnded)) {
        pollfd ready[4];
        int count = 0;
        const bool writing = !inputBroken && written < input.size();
        if (writing)
            ready[count++] = {m_input, POLLOUT, 0};
        const int outputAt = outputEnded ? -1 : count;
        if (!outputEnded)
            ready[count++] = {m_output, POLLIN, 0};
        const int errorAt = errorEnded ? -1 : count;
        if (!errorEnded)
            ready[count++] = {m_errorOutput, POLLIN, 0};
        const int exitAt = exited || m_pidFd < 0 ? -1 : count;
        if (exitAt >= 0)
            ready[count++] = {m_pidFd, POLLIN, 0};
        const int polled = ::poll(ready, nfds_t(count), pollSlice(limits, msLeft()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0 && cancelRequested(limits)) {
            answer.cancelled = true;
            break;
        }
        if (polled == 0 && msLeft() > 0)
            continue;
        if (polled <= 0) {
            answer.timedOut = polled == 0;
            break;
        }
        if (writing && ready[0].revents != 0) {
            const ssize_t n = writeQuietly(m_input, input.constData() + written, size_t(input.size() - written));
            if (n > 0)
                written += n;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                inputBroken = true;
        }
        if (outputAt >= 0 && ready[outputAt].revents != 0)
            readInto(m_output, output, outputEnded);
        if (errorAt >= 0 && ready[errorAt].revents != 0)
            readInto(m_errorOutput, errorOutput, errorEnded);
        // A child that floods its output is not waited for to the deadline.
        if (limits.endWhenCut && (output.cut() || errorOutput.cut()))
            break;
        if (cancelRequested(limits)) {
            answer.cancelled = true;
            break;
        }
        if (exitAt >= 0 && ready[exitAt].revents != 0) {
            // What it started must not hold the outputs open.
            exited = true;
            ::kill(-pid_t(m_pid), SIGKILL);
        }
    }
    answer.started = written > 0 || !inputBroken;
    answer.answered = output.done() && errorOutput.done();
    m_outputRest = output.takeRest();
    m_errorRest = errorOutput.takeRest();
    answer.standardOutputCut = output.cut();
    answer.errorOutputCut = errorOutput.cut();
    if (answer.answered) {
        answer.outputMarkerText = output.markerText();
        answer.errorMarkerText = errorOutput.markerText();
        return answer;
    }
    // Ended, or hung past the deadline: the child goes with its whole group.
    int status = 0;
    ::kill(-pid_t(m_pid), SIGKILL);
    reap(&status);
    if (WIFSIGNALED(status)) {
        answer.crashed = true;
        answer.exitCode = 128u + quint32(WTERMSIG(status));
    } else {
        answer.exitCode = quint32(WEXITSTATUS(status));
    }
    return answer;
}

void ResidentProcess::finish(const QByteArray &closingInput, qint64 graceMs)
{
    if (m_pid < 0)
        return;
    (void)writeQuietly(m_input, closingInput.constData(), size_t(closingInput.size()));
    ::close(m_input);
    m_input = -1;
    if (m_pidFd >= 0) {
        pollfd exited{m_pidFd, POLLIN, 0};
        while (::poll(&exited, 1, int(std::clamp<qint64>(graceMs, 0, INT_MAX))) < 0 && errno == EINTR) {
        }
    }
    kill();
}

void ResidentProcess::kill()
{
    if (m_pid < 0)
        return;
    ::kill(-pid_t(m_pid), SIGKILL);
    reap(nullptr);
}

void ResidentProcess::reap(int *status)
{
    // Still unreaped, so the group id cannot have been taken by another.
    while (::waitpid(pid_t(m_pid), status, 0) < 0 && errno == EINTR) {
    }
    for (int *fd : {&m_pidFd, &m_input, &m_output, &m_errorOutput}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_pid = -1;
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
