// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CrashReport.h"

#include "platform/CodePage.h"
#include "platform/Version.h"

#include <QDateTime>
#include <QFile>
#include <QTime>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char *SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
    }
}

// What the handler writes without allocating: fixed buffers filled on the
// UI thread, switched by an atomic index so that a crash while one is being
// written reads the other.
struct TReportTexts {
    std::array<char, 512> Title{};
    std::array<char, 4096> LogFile{};
};
TReportTexts GTexts[2];
std::atomic<int> GCurrent{0};
// Local time = UTC + this, captured when the texts are set (the handler
// cannot ask the time-zone database).
std::atomic<long> GUtcOffsetSeconds{0};
std::array<char, 64 * 1024> GAltStack;

void CopyInto(std::array<char, 512> &to, const QByteArray &from)
{
    const size_t n = std::min(size_t(from.size()), to.size() - 1);
    std::memcpy(to.data(), from.constData(), n);
    to[n] = 0;
}

void WriteAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void WriteText(int fd, const char *text)
{
    WriteAll(fd, text, std::strlen(text));
}

// "hh:nn:ss.zzz" without the C library's time formatting.
void FormatTime(char out[13], qint64 msecs)
{
    const qint64 ms = ((msecs % 86400000) + 86400000) % 86400000;
    const int parts[] = {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60)};
    char *p = out;
    for (int i = 0; i < 3; ++i) {
        *p++ = char('0' + parts[i] / 10);
        *p++ = char('0' + parts[i] % 10);
        *p++ = i < 2 ? ':' : '.';
    }
    const int z = int(ms % 1000);
    *p++ = char('0' + z / 100);
    *p++ = char('0' + z / 10 % 10);
    *p++ = char('0' + z % 10);
    *p = 0;
}

void WriteReport(int fd, const char *title, int signal, qint64 msecs, void *const *frames, int frameCount)
{
    char time[13];
    FormatTime(time, msecs);
    const auto line = [&](const char *a, const char *b = "") {
        WriteText(fd, time);
        WriteText(fd, " [ERROR] ");
        WriteText(fd, a);
        WriteText(fd, b);
        WriteText(fd, "\n");
    };
    line(title);
    line("Signal: ", SignalName(signal));
    line("Program: Lodestamp ", LODESTAMP_VERSION);
    line("Backtrace:");
    backtrace_symbols_fd(frames, frameCount, fd);
}

void OnFatalSignal(int signal)
{
    void *frames[64];
    const int frameCount = backtrace(frames, 64);
    const TReportTexts &texts = GTexts[GCurrent.load()];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 msecs = (qint64(now.tv_sec) + GUtcOffsetSeconds.load()) * 1000 + now.tv_nsec / 1000000;
    const char *title = texts.Title[0] ? texts.Title.data() : "An error occurred in the application.";
    if (texts.LogFile[0]) {
        const int fd = ::open(texts.LogFile.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            WriteReport(fd, title, signal, msecs, frames, frameCount);
            ::close(fd);
        }
    }
    WriteReport(STDERR_FILENO, title, signal, msecs, frames, frameCount);
    // End as the signal would have ended the program.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SetTexts(const QString &title, const QString &logFile)
{
    const int next = 1 - GCurrent.load();
    TReportTexts &texts = GTexts[next];
    if (!title.isNull())
        CopyInto(texts.Title, platform::toAnsi(title));
    else
        texts.Title = GTexts[GCurrent.load()].Title;
    if (!logFile.isNull()) {
        const QByteArray path = QFile::encodeName(logFile);
        const size_t n = std::min(size_t(path.size()), texts.LogFile.size() - 1);
        std::memcpy(texts.LogFile.data(), path.constData(), n);
        texts.LogFile[n] = 0;
    } else {
        texts.LogFile = GTexts[GCurrent.load()].LogFile;
    }
    GUtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    GCurrent = next;
}

} // namespace

void InstallCrashHandler(const QString &logFile)
{
    SetTexts(QString(), logFile);
    // The first backtrace loads what it needs; in the handler nothing may be loaded.
    void *frames[4];
    backtrace(frames, 4);
    // A stack of its own, so that a stack overflow can still be reported.
    stack_t stack{};
    stack.ss_sp = GAltStack.data();
    stack.ss_size = GAltStack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    for (int signal : FatalSignals)
        sigaction(signal, &action, nullptr);
}

void SetCrashReportTitle(const QString &title)
{
    SetTexts(title, QString());
}
