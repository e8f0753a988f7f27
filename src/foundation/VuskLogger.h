// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>

// Categories of the program log; the printed names appear in every line.
enum TLogCategory : unsigned {
    lcError = 0,
    lcDataRead = 1,
    lcDataSave = 2,
    lcDataFunc = 3,
    lcCommunity = 4,
    lcTrackRead = 5,
    lcDataChgd = 6,
    lcConsole = 7,
};

// The program's diagnostic log: a text file (target 0) and a diagnostic
// channel (target 1, standard error unless replaced). Nothing is written until
// Active is set; each category and target is switched on its own. One lock
// serialises all writers, so lines never interleave and an indent level
// changes together with its line. Writing never fails the caller.
class TVuskLogger {
public:
    static constexpr int CategoryCount = 8;
    static constexpr qint64 MaxFileSize = 1000000000;

    // Opens (appends to) the file; an empty name or a failed open leaves the
    // file target silent. A symbolic link at the name is never followed, and
    // a new file is readable by its owner only.
    explicit TVuskLogger(const QByteArray &fileName);
    ~TVuskLogger();
    TVuskLogger(const TVuskLogger &) = delete;
    TVuskLogger &operator=(const TVuskLogger &) = delete;

    void SetEnabled(unsigned category, int target, bool enabled);
    void SetCategoryEnabled(unsigned category, bool enabled);
    void SetAllEnabled(bool enabled);
    void SetActive(bool active) { FActive.store(active); }
    [[nodiscard]] bool Active() const { return FActive.load(); }
    // Whether a line of the category is written now (active, and switched on
    // for a target): a caller need make no text when it is not.
    [[nodiscard]] bool Wants(unsigned category) const;

    void WriteLine(unsigned category, const QByteArray &text, const std::exception *e = nullptr);
    void WriteLine(unsigned category, const QString &text, const std::exception *e = nullptr);
    void Enter(unsigned category, const QByteArray &text);
    void Enter(unsigned category, const QString &text);
    void Leave(unsigned category, const QByteArray &text);
    void Leave(unsigned category, const QString &text);
    // What Enter (step 1) or Leave (step -1) does to the indent level when
    // no line is written.
    void MoveIndent(unsigned category, int step);

    [[nodiscard]] bool IsFileOpen() const { return FFileHandle >= 0; }
    [[nodiscard]] int IndentLevel(unsigned category) const;
    [[nodiscard]] static QByteArray CategoryName(unsigned category);

    // Replaces the diagnostic channel (target 1); an empty function silences it.
    void SetDebugOutput(std::function<void(const QByteArray &line)> output);

private:
    void writeLocked(unsigned category, const QByteArray &text, const std::exception *e);
    [[nodiscard]] QByteArray formatLine(unsigned category, const QByteArray &text) const;

    std::atomic<bool> FActive{false};
    QByteArray FFileName;
    int FFileHandle = -1;
    std::array<std::array<std::atomic<bool>, 2>, CategoryCount> FEnabled{};
    // Changed under the lock together with a line; alone when no line is
    // written, as most are (a read logs dozens of steps per image). On a
    // cache line of their own: the workers' steps move them all the time,
    // and every call reads the switches above.
    alignas(64) std::array<std::atomic<int>, CategoryCount> FIndent{};
    alignas(64) std::function<void(const QByteArray &)> FDebugOutput;
    mutable std::mutex FLock;
};

// The one logger of the run; null until the main window creates it.
extern TVuskLogger *GLogger;

// Shorthands that do nothing while there is no logger.
void LogWriteLine(unsigned category, const QString &text, const std::exception *e = nullptr);
void LogEnter(unsigned category, const QString &text);
void LogLeave(unsigned category, const QString &text);
// Whether there is a logger and it writes lines of the category now.
[[nodiscard]] bool LogWanted(unsigned category);

// The same with a text made only when the line is written (the indent level
// moves either way): for texts that cost a formatting.
template <typename TText>
    requires std::is_invocable_r_v<QString, TText>
void LogWriteLine(unsigned category, TText &&text)
{
    if (LogWanted(category))
        LogWriteLine(category, QString(text()));
}
// Enter (step 1) or Leave (step -1) with a text made on demand.
void LogStep(unsigned category, int step, const std::function<QString()> &text);
template <typename TText>
    requires std::is_invocable_r_v<QString, TText>
void LogEnter(unsigned category, TText &&text)
{
    LogStep(category, 1, text);
}
template <typename TText>
    requires std::is_invocable_r_v<QString, TText>
void LogLeave(unsigned category, TText &&text)
{
    LogStep(category, -1, text);
}
