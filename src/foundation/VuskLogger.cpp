// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/VuskLogger.h"

#include "platform/CodePage.h"

#include <QTime>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Formats diagnostic lines and sends them to a file and a replaceable output function. The free
// functions forward to GLogger when it is set, the QString overloads convert to ANSI bytes, and
// the QByteArray overloads take FLock and call writeLocked. Wants reads only atomics, so a call
// for a switched-off category costs no lock and no text conversion. Enter and Leave must come in
// pairs, because they move the category's indent level even when no line is written.
TVuskLogger *GLogger = nullptr;

TVuskLogger::TVuskLogger(const QByteArray &fileName) : FFileName(fileName)
{
    SetAllEnabled(false);
    FDebugOutput = [](const QByteArray &line) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    };
    // O_APPEND puts each write at the current end, which also makes writing resume at offset 0
    // after a truncation. O_CLOEXEC keeps programs started by this process from inheriting the
    // descriptor.
    if (!fileName.isEmpty())
        FFileHandle = ::open(fileName.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

TVuskLogger::~TVuskLogger()
{
    if (FFileHandle >= 0)
        ::close(FFileHandle);
}

void TVuskLogger::SetEnabled(unsigned category, int target, bool enabled)
{
    // Both indexes are checked because they address fixed arrays; a call out of range changes
    // nothing.
    if (category < CategoryCount && (target == 0 || target == 1))
        FEnabled[category][target].store(enabled);
}

void TVuskLogger::SetCategoryEnabled(unsigned category, bool enabled)
{
    SetEnabled(category, 0, enabled);
    SetEnabled(category, 1, enabled);
}

void TVuskLogger::SetAllEnabled(bool enabled)
{
    for (unsigned c = 0; c < CategoryCount; ++c)
        SetCategoryEnabled(c, enabled);
}

void TVuskLogger::SetDebugOutput(std::function<void(const QByteArray &)> output)
{
    // The lock keeps the function from being replaced while writeLocked is calling it.
    std::lock_guard lock(FLock);
    FDebugOutput = std::move(output);
}

QByteArray TVuskLogger::CategoryName(unsigned category)
{
    // Indexed by the category number, so the order must follow TLogCategory.
    static const char *const names[CategoryCount] = {"ERROR",     "DATAREAD",  "DATASAVE", "DATAFUNC",
                                                     "COMMUNITY", "TRACKREAD", "DATACHGD", "CONSOLE"};
    return category < CategoryCount ? QByteArray(names[category]) : QByteArray("UNKNOW");
}

int TVuskLogger::IndentLevel(unsigned category) const
{
    // Under the lock the read cannot fall between a line and the indent step that belongs to it.
    std::lock_guard lock(FLock);
    return category < CategoryCount ? FIndent[category].load() : 0;
}

bool TVuskLogger::Wants(unsigned category) const
{
    return category < CategoryCount && FActive.load() && (FEnabled[category][0].load() || FEnabled[category][1].load());
}

// Works without FLock, since it is also called when no line is written; raising is one atomic add,
// lowering a compare-and-swap loop.
void TVuskLogger::MoveIndent(unsigned category, int step)
{
    if (category >= CategoryCount)
        return;
    std::atomic<int> &level = FIndent[category];
    if (step > 0) {
        level.fetch_add(step);
        return;
    }
    // Never below 0, as Leave.
    int current = level.load();
    // A failed exchange reloads current, so the clamp is worked out again from the new level. From
    // 1, step -1 stores 0; at 0 the loop ends without storing.
    while (current > 0 && !level.compare_exchange_weak(current, std::max(current + step, 0))) {
    }
}

QByteArray TVuskLogger::formatLine(unsigned category, const QByteArray &text) const
{
    const int level = category < CategoryCount ? FIndent[category].load() : 0;
    QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
    line += " [" + CategoryName(category) + "] ";
    // Two spaces per level: at level 3 the text starts six columns further right.
    line += QByteArray(2 * level, ' ');
    line += text;
    line += "\r\n";
    return line;
}

// The caller must hold FLock. FActive and the switches are read again here because they may have
// changed since Wants looked at them.
void TVuskLogger::writeLocked(unsigned category, const QByteArray &text, const std::exception *e)
{
    if (!FActive.load())
        return;
    for (int target = 0; target < 2; ++target) {
        if (category >= CategoryCount || !FEnabled[category][target].load())
            continue;
        QByteArray lines = formatLine(category, text);
        // The exception's message becomes a second line with its own time stamp and the same
        // indent, joined to the first so that both go out together.
        if (e)
            lines += formatLine(category, platform::toAnsi(QString::fromUtf8(e->what())));
        if (target == 0) {
            if (FFileHandle < 0)
                continue;
            struct stat st {};
            // The size is rounded down to whole 128-byte blocks before comparing. The limit is
            // itself a multiple of 128, so 1000000127 bytes still pass and 1000000128 empty the
            // file.
            if (::fstat(FFileHandle, &st) == 0 && (st.st_size / 128) * 128 > MaxFileSize) {
                if (::ftruncate(FFileHandle, 0) != 0)
                    continue;
            }
            const char *p = lines.constData();
            qsizetype left = lines.size();
            // write may take only part of the buffer, so the rest is offered again from where it
            // stopped.
            while (left > 0) {
                const ssize_t n = ::write(FFileHandle, p, static_cast<size_t>(left));
                if (n <= 0)
                    break; // the line is lost; logging never fails its caller
                p += n;
                left -= n;
            }
        } else if (FDebugOutput) {
            // Runs with FLock held, and the mutex is not recursive: an output function that logs
            // through this logger would deadlock.
            FDebugOutput(lines);
        }
    }
}

void TVuskLogger::WriteLine(unsigned category, const QByteArray &text, const std::exception *e)
{
    if (!Wants(category))
        return;
    std::lock_guard lock(FLock);
    writeLocked(category, text, e);
}

void TVuskLogger::WriteLine(unsigned category, const QString &text, const std::exception *e)
{
    if (Wants(category))
        WriteLine(category, platform::toAnsi(text), e);
}

// The line is written before the level rises, so it stands at the outer indent. From level 0,
// Enter prints unindented, a WriteLine after it gets two spaces, and the matching Leave also
// prints with two before the level returns to 0.
void TVuskLogger::Enter(unsigned category, const QByteArray &text)
{
    if (!Wants(category)) {
        MoveIndent(category, 1);
        return;
    }
    std::lock_guard lock(FLock);
    writeLocked(category, text, nullptr);
    MoveIndent(category, 1);
}

void TVuskLogger::Enter(unsigned category, const QString &text)
{
    // Only a wanted line pays for the conversion; the level moves in either case, so a later Leave
    // still matches.
    if (Wants(category))
        Enter(category, platform::toAnsi(text));
    else
        MoveIndent(category, 1);
}

void TVuskLogger::Leave(unsigned category, const QByteArray &text)
{
    // The level drops even without a line; otherwise switching a category off between Enter and
    // Leave would leave later lines indented too far.
    if (!Wants(category)) {
        MoveIndent(category, -1);
        return;
    }
    std::lock_guard lock(FLock);
    writeLocked(category, text, nullptr);
    MoveIndent(category, -1);
}

void TVuskLogger::Leave(unsigned category, const QString &text)
{
    if (Wants(category))
        Leave(category, platform::toAnsi(text));
    else
        MoveIndent(category, -1);
}

void LogWriteLine(unsigned category, const QString &text, const std::exception *e)
{
    if (GLogger)
        GLogger->WriteLine(category, text, e);
}

void LogEnter(unsigned category, const QString &text)
{
    if (GLogger)
        GLogger->Enter(category, text);
}

void LogLeave(unsigned category, const QString &text)
{
    if (GLogger)
        GLogger->Leave(category, text);
}

bool LogWanted(unsigned category)
{
    return GLogger && GLogger->Wants(category);
}

// Calls text() only in the branches that write, so an unwanted step costs just the indent move.
void LogStep(unsigned category, int step, const std::function<QString()> &text)
{
    if (!GLogger)
        return;
    if (!GLogger->Wants(category))
        GLogger->MoveIndent(category, step);
    else if (step > 0)
        GLogger->Enter(category, text());
    else
        GLogger->Leave(category, text());
}
