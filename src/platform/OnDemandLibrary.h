// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A shared library that is loaded when it is first needed rather than with
// the program: a library the start never calls, with the libraries it
// brings, costs the start the resolving of all their symbols. It stays
// loaded for the rest of the run.

#include <QByteArray>
#include <QByteArrayList>

#include <dlfcn.h>

namespace platform {

class OnDemandLibrary {
public:
    // Loads the library by its file name (as "libcurl.so.4"), privately: its
    // symbols serve only the lookups below.
    explicit OnDemandLibrary(const char *fileName) : FFileName(fileName)
    {
        if (Absent().contains(FFileName)) {
            FError = FFileName + ": cannot open shared object file: No such file or directory";
            return;
        }
        FHandle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) {
            const char *error = dlerror();
            FError = error ? QByteArray(error) : FFileName + " cannot be loaded";
        }
    }
    OnDemandLibrary(const OnDemandLibrary &) = delete;
    OnDemandLibrary &operator=(const OnDemandLibrary &) = delete;

    // Sets Function to the library's function of that name; false, with the
    // error set, when the library is not loaded or lacks it.
    template <typename F>
    bool Resolve(const char *name, F &function)
    {
        function = FHandle ? reinterpret_cast<F>(dlsym(FHandle, name)) : nullptr;
        if (!function && FError.isEmpty())
            FError = FFileName + " lacks " + name;
        return function != nullptr;
    }

    // Empty while the library and every function resolved so far are there.
    [[nodiscard]] const QByteArray &Error() const { return FError; }

    // A table of the library's functions, filled by Resolve(library, table)
    // (true when each was there). Without the library or one of them, every
    // function is null and the table's Error says why.
    template <typename Table, typename ResolveAll>
    [[nodiscard]] static Table LoadTable(const char *fileName, ResolveAll resolve)
    {
        Table table;
        OnDemandLibrary library(fileName);
        if (!resolve(library, table)) {
            table = Table();
            table.Error = library.Error();
        }
        return table;
    }

    // Makes every later load of that file fail as if it were not installed,
    // which shows what the program does on a system without it. Only for a
    // process of its own: a library loaded before stays loaded.
    static void PretendAbsent(const char *fileName) { Absent().append(fileName); }

private:
    static QByteArrayList &Absent()
    {
        static QByteArrayList absent;
        return absent;
    }

    QByteArray FFileName;
    void *FHandle = nullptr;
    QByteArray FError;
};

} // namespace platform
