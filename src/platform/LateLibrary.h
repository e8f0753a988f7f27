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

} // namespace platform
