// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <cerrno>
#include <algorithm>
#include <mutex>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

constexpr qsizetype MinRoom = 64 * 1024;
constexpr qsizetype MaxRead = 1024 * 1024;
constexpr qsizetype MapAhead = 4 * 1024 * 1024;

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

// One output being collected.
struct Sink {
    QByteArray &bytes;
    qsizetype mapped = 0; // bytes.data() up to here is known to be mapped
};

// Grows the buffer geometrically and maps the next stretch at once. Reading
// into memory that is not mapped yet would take a page fault per page while
// the kernel holds the pipe's lock, stalling the child's writes; one populate
// call is far cheaper. Only a few megabytes ahead are mapped, so the unused
// end of the last doubling costs nothing.
void ensureRoom(Sink &sink)
{
    QByteArray &target = sink.bytes;
    if (target.capacity() - target.size() < MinRoom)
        target.reserve(std::max(target.size() + MinRoom, 2 * target.capacity()));
    if (sink.mapped >= target.size() + MaxRead || sink.mapped >= target.capacity())
        return;
    const qsizetype from = std::max(sink.mapped, target.size());
    const qsizetype to = std::min(target.capacity(), from + MapAhead);
    const auto page = static_cast<quintptr>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<quintptr>(target.data() + from) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<quintptr>(target.data() + to) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    if (end > begin)
        (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
    sink.mapped = to;
}

// Appends what is available on fd; false at the end of the output or on error.
bool readSome(int fd, Sink &sink)
{
    ensureRoom(sink);
    QByteArray &target = sink.bytes;
    const qsizetype size = target.size();
    const qsizetype room = std::min(target.capacity() - size, MaxRead);
    target.resize(size + room);
    ssize_t n;
    do {
        n = ::read(fd, target.data() + size, static_cast<size_t>(room));
    } while (n < 0 && errno == EINTR);
    target.resize(size + (n > 0 ? n : 0));
    return n > 0;
}

} // namespace

ProcessResult runProcess(const QByteArray &program, const QList<QByteArray> &arguments,
                         const QByteArray &workingDir, const QList<QByteArray> &envAdditions)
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

    // Error output drains on a thread of its own while this one takes
    // standard output, so neither pipe can fill while the other is read.
    std::thread errorReader([&] {
        Sink sink{result.errorOutput};
        while (readSome(err.read.get(), sink)) {
        }
    });
    Sink sink{result.standardOutput};
    while (readSome(out.read.get(), sink)) {
    }
    errorReader.join();
    // Give back the room of the last doubling (cheap: large blocks shrink in place).
    result.standardOutput.squeeze();
    result.errorOutput.squeeze();
    out.read.reset();
    err.read.reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
