// SPDX-License-Identifier: GPL-3.0-or-later
// The library's entry: the start-up and close of its values at load and
// unload, and the four exports a host looks up.
#include "shellext/ZqKontextMenuShellExt.h"

#include <QFile>

#include <dlfcn.h>
#include <exception>

namespace {

QString thisLibraryFileName()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&thisLibraryFileName), &info) == 0 || !info.dli_fname)
        return {};
    return QFile::decodeName(info.dli_fname);
}

// Constructed at load, after the values it fills (function-local statics
// made during the constructor), so it is destroyed at unload before them.
struct TLibraryLifetime {
    TLibraryLifetime() { InitializeShellExtension(thisLibraryFileName()); }
    ~TLibraryLifetime() { FinalizeShellExtension(); }
};
const TLibraryLifetime GLibraryLifetime;

HRESULT updateRegistry(bool doRegister)
{
    try {
        ShellExtensionFactory().UpdateRegistry(doRegister);
        return S_OK;
    } catch (const std::exception &) {
        return E_FAIL;
    }
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(const CLSID &clsid, const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_ZqKontextMenuShellExt))
        return CLASS_E_CLASSNOTAVAILABLE;
    return ShellExtensionFactory().QueryInterface(iid, object);
}

HRESULT DllCanUnloadNow()
{
    return ShellExtensionCanUnloadNow();
}

HRESULT DllRegisterServer()
{
    return updateRegistry(true);
}

HRESULT DllUnregisterServer()
{
    return updateRegistry(false);
}

} // extern "C"
