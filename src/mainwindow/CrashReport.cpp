// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/CrashReport.h"

#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "platform/CodePage.h"
#include "platform/Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Writes a crash report from inside a signal handler and handles the finished report later. In
// normal running the settings are gathered in GWords, and Publish copies them into one of two
// fixed buffers; InstallCrashHandler does this first and then hooks the fatal signals and
// std::terminate. On a crash OnFatalSignal reads the current buffer, writes the report, the log
// entry and standard error, starts the report window as a new process and lets the signal end the
// program. ClaimCrashReport and CrashReportBundle work on the report afterwards, in ordinary code.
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

using TPath = std::array<char, 4096>;

// What the handler reads without allocating: fixed buffers filled on the UI
// thread, switched by an atomic index so that a crash while one is being
// written reads the other.
struct TReportTexts {
    std::array<char, 512> Title{};
    TPath LogFile{};
    TPath ReportFile{};     // "<folder>/bugreport.txt"
    TPath ReportTemporary{}; // written first, renamed when complete
    TPath Program{};
    // The report process's words, each ended by a zero, and pointers into them.
    std::array<char, 4 * 4096 + 256> Words{};
    // The pointers lead into Words of the same object, so a filled TReportTexts must not be
    // copied. Publish adds at most nine words, which leaves room for the null pointer that execv
    // needs at the end.
    std::array<char *, 12> Argv{};
};
TReportTexts GTexts[2];
// Index of the buffer the handler reads; Publish writes to the other one, 1 minus this.
std::atomic<int> GCurrent{0};
// The settings that make up the report window's words between calls.
struct TWindowWords {
    QString Folder, LogFile, Program, ConfigFile, LocaleFolder;
    QByteArray Language;
    QString Title;
};
// Holds Qt strings, which allocate, so the handler must keep to the copies in GTexts.
TWindowWords GWords;
// Local time = UTC + this, captured when the texts are set (the handler
// cannot ask the time-zone database).
std::atomic<long> GUtcOffsetSeconds{0};
// Captured at installation: the system's name and the moment of the start.
std::array<char, 256> GSystem{};
timespec GStarted{};
// An exception nobody caught, named by the terminate handler before it aborts.
std::array<char, 256> GExceptionClass{};
std::array<char, 1024> GExceptionMessage{};
std::array<char, 64 * 1024> GAltStack;
// Static rather than local, to spare the handler's small stack these 4 KB.
std::array<char, 4096> GLogTail;

// Cuts a text that is too long to N - 1 bytes and ends it with a zero in each case, so the handler
// can use strlen on the result.
template <size_t N>
void CopyInto(std::array<char, N> &to, const QByteArray &from)
{
    const size_t n = std::min(size_t(from.size()), N - 1);
    std::memcpy(to.data(), from.constData(), n);
    to[n] = 0;
}

void WriteAll(int fd, const char *text, size_t length)
{
    // write() may take just a part, so the rest is offered again. An error ends the loop without a
    // message, which keeps a full disk from holding up the crash.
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

// The decimal digits of a number, without the C library's formatting.
void WriteNumber(int fd, long long value, int width = 0)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Subtracting in unsigned arithmetic also works for the smallest long long, whose positive
    // value does not fit the signed type; -5 becomes 5.
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && n < 22);
    // Zeros fill up to the width before the sign is added, so 5 with width 3 gives "005" and -5
    // gives "-005". The digits are collected backwards and turned round below.
    while (n < width && n < 22)
        digits[n++] = '0';
    if (negative)
        digits[n++] = '-';
    char out[24];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    WriteAll(fd, out, size_t(n));
}

// "hh:nn:ss.zzz" of the local day.
void WriteClock(int fd, long long msecs)
{
    // The second remainder brings times before 1970 into the day: -1 becomes 86399999, written as
    // 23:59:59.999.
    const long long ms = ((msecs % 86400000) + 86400000) % 86400000;
    WriteNumber(fd, ms / 3600000, 2);
    WriteText(fd, ":");
    WriteNumber(fd, ms / 60000 % 60, 2);
    WriteText(fd, ":");
    WriteNumber(fd, ms / 1000 % 60, 2);
    WriteText(fd, ".");
    WriteNumber(fd, ms % 1000, 3);
}

// "yyyy-mm-dd, hh:nn:ss.zzz" (the civil date of the days since 1970).
void WriteDateTime(int fd, long long msecs)
{
    // Division in C++ rounds towards zero, so negative times are shifted first to round down: -1
    // ms belongs to day -1, not to day 0.
    long long days = msecs >= 0 ? msecs / 86400000 : (msecs - 86399999) / 86400000;
    // Counts from 1 March of year 0, so that the leap day is the last day of a counted year. For
    // msecs 0 this gives 719468 days, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp
    // 10; hence day 1, month 1 and the year 369 + 1600 + 1 = 1970, the last 1 because January and
    // February belong to the next civil year.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    WriteNumber(fd, year, 4);
    WriteText(fd, "-");
    WriteNumber(fd, month, 2);
    WriteText(fd, "-");
    WriteNumber(fd, day, 2);
    WriteText(fd, ", ");
    WriteClock(fd, msecs);
}

// "name<blanks>: "; the value follows.
void WriteFieldName(int fd, const char *name)
{
    WriteText(fd, name);
    // Pads to 19 characters so that the colons line up: "date/time" gets 10 blanks.
    for (size_t n = std::strlen(name); n < 19; ++n)
        WriteText(fd, " ");
    WriteText(fd, ": ");
}

void WriteField(int fd, const char *name, const char *value)
{
    WriteFieldName(fd, name);
    WriteText(fd, value);
    WriteText(fd, "\n");
}

// The last lines of the log, from the first whole line of its last 4 KB.
void WriteLogTail(int fd, const char *logFile)
{
    const int log = ::open(logFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (log < 0)
        return;
    struct stat info{};
    if (::fstat(log, &info) == 0) {
        // A log of 10000 bytes is read from 5904 on; one of up to 4096 bytes is read from its
        // start.
        const off_t start = info.st_size > off_t(GLogTail.size()) ? info.st_size - off_t(GLogTail.size()) : 0;
        if (::lseek(log, start, SEEK_SET) == start) {
            size_t got = 0;
            while (got < GLogTail.size()) {
                const ssize_t n = ::read(log, GLogTail.data() + got, GLogTail.size() - got);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            size_t from = 0;
            // Reading from the middle most likely begins inside a line, so everything up to the
            // first line end is dropped. If there is no line end in the buffer, nothing is
            // written.
            if (start > 0)
                while (from < got && GLogTail[from++] != '\n') {
                }
            WriteAll(fd, GLogTail.data() + from, got - from);
        }
    }
    ::close(log);
}

void WriteReportFile(int fd, const TReportTexts &texts, int signal, long long msecs, void *const *frames,
                     int frameCount)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    WriteFieldName(fd, "date/time");
    WriteDateTime(fd, msecs);
    WriteText(fd, "\n");
    WriteField(fd, "computer name", "");
    WriteField(fd, "user name", "");
    WriteField(fd, "registered owner", "");
    WriteField(fd, "operating system", GSystem.data());
    WriteFieldName(fd, "program up time");
    // Both times come from the monotonic clock, so setting the system clock does not distort the
    // difference.
    WriteNumber(fd, now.tv_sec - GStarted.tv_sec);
    WriteText(fd, " seconds\n");
    WriteFieldName(fd, "process id");
    WriteNumber(fd, ::getpid());
    WriteText(fd, "\n");
    WriteField(fd, "executable", "lodestamp");
    WriteField(fd, "version", LODESTAMP_VERSION);
    WriteField(fd, "compiled with", "");
    // OnTerminate fills the class before it aborts, so an uncaught exception is reported under its
    // own name and not as the SIGABRT that follows.
    if (GExceptionClass[0]) {
        WriteField(fd, "exception class", GExceptionClass.data());
        WriteField(fd, "exception message", GExceptionMessage.data());
    } else {
        WriteField(fd, "exception class", "signal");
        WriteField(fd, "exception message", SignalName(signal));
    }
    WriteText(fd, "\nmain thread:\n");
    backtrace_symbols_fd(frames, frameCount, fd);
    if (texts.LogFile[0]) {
        WriteText(fd, "\nlog:\n");
        WriteLogTail(fd, texts.LogFile.data());
    }
}

// The lines for the log and standard error.
void WriteLogEntry(int fd, const TReportTexts &texts, int signal, long long msecs, void *const *frames,
                   int frameCount)
{
    // The title stays empty until SetCrashReportTexts was called; a crash before that gets the
    // English text.
    const char *title = texts.Title[0] ? texts.Title.data() : "An error occurred in the application.";
    const auto line = [&](const char *a, const char *b = "") {
        WriteClock(fd, msecs);
        WriteText(fd, " [ERROR] ");
        WriteText(fd, a);
        WriteText(fd, b);
        WriteText(fd, "\n");
    };
    line(title);
    line("Signal: ", SignalName(signal));
    if (GExceptionClass[0])
        line("Exception: ", GExceptionClass.data());
    line("Program: Lodestamp ", LODESTAMP_VERSION);
    if (texts.ReportFile[0])
        line("Report: ", texts.ReportFile.data());
    line("Backtrace:");
    backtrace_symbols_fd(frames, frameCount, fd);
}

void AppendLogEntry(const TReportTexts &texts, int signal, long long msecs, void *const *frames, int frameCount)
{
    if (!texts.LogFile[0])
        return;
    // O_APPEND puts each write at the current end of the log, even if another descriptor has the
    // file open and writes to it.
    const int fd = ::open(texts.LogFile.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        WriteLogEntry(fd, texts, signal, msecs, frames, frameCount);
        ::close(fd);
    }
}

// The whole report or none: written beside its name, then renamed.
bool WriteReport(const TReportTexts &texts, int signal, long long msecs, void *const *frames, int frameCount)
{
    if (!texts.ReportFile[0])
        return false;
    const int fd =
        ::open(texts.ReportTemporary.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    WriteReportFile(fd, texts, signal, msecs, frames, frameCount);
    // The data is flushed before the rename, so that the final name does not appear ahead of its
    // contents. EINVAL means that this kind of file cannot be synced, which is not counted as a
    // failure.
    const bool written = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return written && ::rename(texts.ReportTemporary.data(), texts.ReportFile.data()) == 0;
}

// The report window in a process of its own: the crashed one cannot draw.
void StartReportWindow(const TReportTexts &texts)
{
    if (!texts.Program[0] || !texts.Argv[0])
        return;
    // _Fork runs no fork handlers, which may take locks the crash holds.
    const pid_t child = _Fork();
    // The crashed process goes on to its end here, and so it does if the fork failed (-1).
    if (child != 0)
        return;
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives execv; without this the new process would start with whatever the
    // crashed thread had blocked.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The program's own files stay with it; standard input and output go on.
    close_range(3, ~0U, 0);
    execv(texts.Program.data(), const_cast<char *const *>(texts.Argv.data()));
    // Reached just when execv failed. _exit leaves without running the exit handlers and
    // destructors copied from the crashed process.
    _exit(127);
}

void OnFatalSignal(int signal)
{
    void *frames[64];
    const int frameCount = backtrace(frames, 64);
    // The index is read once, so the whole report comes from one buffer.
    const TReportTexts &texts = GTexts[GCurrent.load()];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The offset is added to UTC here, so WriteDateTime and WriteClock can do plain arithmetic:
    // 12:00 UTC with an offset of 7200 is written as 14:00.
    const long long msecs = (static_cast<long long>(now.tv_sec) + GUtcOffsetSeconds.load()) * 1000 + now.tv_nsec / 1000000;
    // The report comes before the log entry, so the log tail inside it ends with what happened
    // before the crash and not with the crash's own lines.
    const bool reported = WriteReport(texts, signal, msecs, frames, frameCount);
    AppendLogEntry(texts, signal, msecs, frames, frameCount);
    WriteLogEntry(STDERR_FILENO, texts, signal, msecs, frames, frameCount);
    if (reported)
        StartReportWindow(texts);
    // End as the signal would have ended the program.
    std::signal(signal, SIG_DFL);
    // SA_NODEFER leaves the signal unblocked in the handler, so this takes effect at once, and the
    // parent process sees the real signal as the cause of the end.
    std::raise(signal);
}

// An exception nobody caught: its class and message for the report, then
// the abort that writes it.
[[noreturn]] void OnTerminate()
{
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char *name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        // The readable name is used if demangling worked, the raw type name otherwise. The
        // demangled text was allocated with malloc, hence the free below.
        CopyInto(GExceptionClass, QByteArray(status == 0 && name ? name : type->name()));
        std::free(name);
        try {
            // Throwing it again is the way to reach the object itself. A type not derived from
            // std::exception has no what(), so its message stays empty.
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception &e) {
            CopyInto(GExceptionMessage, QByteArray(e.what()));
        } catch (...) {
        }
    } else {
        CopyInto(GExceptionClass, QByteArrayLiteral("std::terminate"));
    }
    // Raises SIGABRT, and OnFatalSignal then writes the report with the names stored above.
    std::abort();
}

void AddWord(TReportTexts &texts, size_t &used, int &count, const QByteArray &word)
{
    // Keeps one place in Argv free for the closing null pointer and counts the word's ending zero;
    // a word that does not fit is left out.
    if (count + 1 >= int(texts.Argv.size()) || used + size_t(word.size()) + 1 > texts.Words.size())
        return;
    char *start = texts.Words.data() + used;
    std::memcpy(start, word.constData(), size_t(word.size()));
    start[word.size()] = 0;
    used += size_t(word.size()) + 1;
    texts.Argv[size_t(count++)] = start;
    texts.Argv[size_t(count)] = nullptr;
}

// Fills the other buffer from GWords and makes it the current one.
void Publish()
{
    const int next = 1 - GCurrent.load();
    TReportTexts &texts = GTexts[next];
    // Clears what an earlier call left, because an empty first character is how the handler knows
    // that a path is not set.
    texts = TReportTexts();
    CopyInto(texts.Title, platform::toAnsi(GWords.Title));
    CopyInto(texts.LogFile, QFile::encodeName(GWords.LogFile));
    if (!GWords.Folder.isEmpty()) {
        const QString report = QDir(GWords.Folder).filePath(QLatin1String(CrashReportFileName));
        CopyInto(texts.ReportFile, QFile::encodeName(report));
        CopyInto(texts.ReportTemporary, QFile::encodeName(report + QLatin1String(".part")));
    }
    // The window exists to show the report, so without a report file no command line is made and
    // StartReportWindow returns at once.
    if (!GWords.Program.isEmpty() && texts.ReportFile[0]) {
        CopyInto(texts.Program, QFile::encodeName(GWords.Program));
        size_t used = 0;
        int count = 0;
        AddWord(texts, used, count, QFile::encodeName(GWords.Program));
        AddWord(texts, used, count, CrashReportOption);
        // Taken from the buffer and not from GWords, so the window is given exactly the path that
        // the handler renames the report to.
        AddWord(texts, used, count, QByteArray(texts.ReportFile.data()));
        if (!GWords.ConfigFile.isEmpty()) {
            AddWord(texts, used, count, "--attachment");
            AddWord(texts, used, count, QFile::encodeName(GWords.ConfigFile));
        }
        if (!GWords.Language.isEmpty()) {
            AddWord(texts, used, count, "--language");
            AddWord(texts, used, count, GWords.Language);
        }
        if (!GWords.LocaleFolder.isEmpty()) {
            AddWord(texts, used, count, "--locale");
            AddWord(texts, used, count, QFile::encodeName(GWords.LocaleFolder));
        }
    }
    GUtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    // Must stay the last step: from here on the handler reads the new buffer, which has to be
    // complete.
    GCurrent = next;
}

} // namespace

void InstallCrashHandler(const TCrashReportSetup &setup)
{
    GWords.Folder = setup.Folder;
    GWords.LogFile = setup.LogFile;
    GWords.Program = setup.Program;
    // The buffers are filled before any signal is hooked, so the first crash that is caught
    // already finds its paths.
    Publish();
    clock_gettime(CLOCK_MONOTONIC, &GStarted);
    if (utsname system{}; uname(&system) == 0)
        CopyInto(GSystem, QByteArray(system.sysname) + ' ' + system.release + ' ' + system.machine);
    // The first backtrace loads what it needs; in the handler nothing may be loaded.
    void *frames[4];
    backtrace(frames, 4);
    // A stack of its own, so that a stack overflow can still be reported.
    stack_t stack{};
    stack.ss_sp = GAltStack.data();
    stack.ss_size = GAltStack.size();
    // An alternate stack belongs to the calling thread, so this has to run on the thread whose
    // overflow is to be reported.
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK selects the stack set above. SA_RESETHAND restores the default action on entry,
    // so the same signal raised by a fault in the handler ends the program instead of looping;
    // SA_NODEFER keeps that signal from being blocked meanwhile.
    action.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    for (int signal : FatalSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(&OnTerminate);
}

// Looks the title, language and locale folder up anew, so it has to be called again after a switch
// of language for the report window to follow.
void SetCrashReportTexts(const QString &configFile)
{
    GWords.Title = GetUiText(327);
    GWords.ConfigFile = configFile;
    GWords.Language = GetCurrentLanguage();
    GWords.LocaleFolder = GetTextDomainFolder(QStringLiteral("default"));
    Publish();
}

QStringList CrashReportTexts()
{
    QStringList texts;
    for (quint16 id = 327; id <= 336; ++id)
        texts << GetUiText(id);
    // The order is fixed by position: entries 0 to 9 are the ids 327 to 336, entry 10 is id 8, and
    // entries 11 to 23 are 337 to 349.
    texts << GetUiText(8);
    for (quint16 id = 337; id <= 349; ++id)
        texts << GetUiText(id);
    return texts;
}

QString ClaimCrashReport(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    const QDir dir(folder);
    const QString pending = dir.filePath(QLatin1String(CrashReportFileName));
    const QString shown = dir.filePath(QStringLiteral("bugreport-shown.txt"));
    // A missing report, or a folder of that name, means that there is nothing to show.
    if (!QFileInfo(pending).isFile())
        return QString();
    // rename() replaces an older shown report at once; only one start wins.
    return ::rename(QFile::encodeName(pending).constData(), QFile::encodeName(shown).constData()) == 0 ? shown
                                                                                                        : QString();
}

QByteArray WithoutPasswords(const QByteArray &ini)
{
    QList<QByteArray> lines = ini.split('\n');
    for (QByteArray &line : lines) {
        // The key is what stands before the first '='. If it contains "password" in any letter
        // case, the value is cut and a carriage return at the end is kept: "ProxyPassword=abc\r"
        // becomes "ProxyPassword=\r".
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.trimmed().startsWith(';') &&
            line.left(equals).toLower().contains("password"))
            line = line.left(equals + 1) + (line.endsWith('\r') ? "\r" : "");
    }
    return lines.join('\n');
}

QByteArray CrashReportBundle(const QByteArray &report, const QString &attachment)
{
    QByteArray bundle = report;
    // Makes sure that the heading of the attachment starts on a line of its own.
    if (!bundle.endsWith('\n'))
        bundle += '\n';
    if (attachment.isEmpty())
        return bundle;
    QFile file(attachment);
    bundle += "\n----- attachment: " + QFileInfo(attachment).fileName().toUtf8() + " -----\n";
    // A file that cannot be opened leaves its reason in the bundle, so the report itself still
    // goes out.
    if (file.open(QIODevice::ReadOnly))
        bundle += WithoutPasswords(file.readAll());
    else
        bundle += "(not readable: " + file.errorString().toUtf8() + ")\n";
    if (!bundle.endsWith('\n'))
        bundle += '\n';
    bundle += "----- end of attachment -----\n";
    return bundle;
}
