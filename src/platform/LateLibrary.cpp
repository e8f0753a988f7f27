// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LateLibrary.h"

#include <dlfcn.h>

namespace platform {

// Loads the library once, whichever thread asks first, and looks symbols up in it; a failed dlopen
// is not tried again, and its dlerror text stays in FError.
bool TLateLibrary::Open()
{
    std::call_once(FOnce, [this] {
        FHandle = dlopen(FSoname, RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) {
            const char *reason = dlerror();
            FError = QStringLiteral("%1 cannot be loaded: %2")
                         .arg(QString::fromLatin1(FSoname), reason ? QString::fromLocal8Bit(reason) : QString());
        }
    });
    return FHandle != nullptr;
}

void *TLateLibrary::Symbol(const char *name)
{
    return Open() ? dlsym(FHandle, name) : nullptr;
}

} // namespace platform
