// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <mutex>

namespace platform {

// A shared library the program opens on its first use rather than at its
// start, where each library (and every one it pulls in) costs the window
// time before it is shown. Open() is safe from any thread; the library stays
// loaded until the process ends.
class TLateLibrary {
public:
    // soname: the name with the ABI number ("libcurl.so.4").
    explicit TLateLibrary(const char *soname) : FSoname(soname) {}
    TLateLibrary(const TLateLibrary &) = delete;
    TLateLibrary &operator=(const TLateLibrary &) = delete;

    // True once the library is open; else Error() says why it is not.
    bool Open();
    [[nodiscard]] const QString &Error() const { return FError; }
    [[nodiscard]] const char *Soname() const { return FSoname; }

    // The function of that name in the opened library; false (and the
    // pointer null) when it has none.
    template <typename TFunction>
    bool Resolve(TFunction *&function, const char *name)
    {
        function = reinterpret_cast<TFunction *>(Symbol(name));
        return function != nullptr;
    }

private:
    void *Symbol(const char *name);

    const char *FSoname;
    std::once_flag FOnce;
    void *FHandle = nullptr;
    QString FError;
};

// The functions a program takes from a late library, in a table of pointers
// filled on the first Get() from any thread.
template <typename TTable>
class TLateFunctions {
public:
    // fill resolves the table's functions in the library and says whether
    // every one was there (LODESTAMP_LATE_RESOLVE does one of them).
    using TFill = bool (*)(TLateLibrary &library, TTable &functions);
    TLateFunctions(const char *soname, TFill fill) : FLibrary(soname), FFill(fill) {}

    // The table; nullptr when the library or one of its functions is missing.
    const TTable *Get()
    {
        std::call_once(FOnce, [this] { FComplete = FFill(FLibrary, FTable); });
        return FComplete ? &FTable : nullptr;
    }
    // Why Get() gives no table.
    [[nodiscard]] QString Error() const
    {
        return FLibrary.Error().isEmpty()
                   ? QStringLiteral("%1 lacks a function the program needs.").arg(QString::fromLatin1(FLibrary.Soname()))
                   : FLibrary.Error();
    }

private:
    TLateLibrary FLibrary;
    TFill FFill;
    std::once_flag FOnce;
    TTable FTable{};
    bool FComplete = false;
};

} // namespace platform

// In a table of TLateFunctions: the pointer to the function of that name.
#define LODESTAMP_LATE_DECLARE(name) decltype(&::name) name = nullptr;
// In a fill function of TLateFunctions: the table's member of that name.
#define LODESTAMP_LATE_RESOLVE(name) complete = library.Resolve(functions.name, #name) && complete;
// A static TLateFunctions of that name for the functions FUNCTIONS(F) lists.
#define LODESTAMP_LATE_FUNCTIONS(variable, TTable, soname, FUNCTIONS)                                                 \
    static platform::TLateFunctions<TTable> variable(soname, [](platform::TLateLibrary &library, TTable &functions) { \
        bool complete = true;                                                                                         \
        FUNCTIONS(LODESTAMP_LATE_RESOLVE)                                                                             \
        return complete;                                                                                              \
    })
