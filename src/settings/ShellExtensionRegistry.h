// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the file-manager context menu is registered for the current user,
// and switching it: the context-menu library beside the program registers
// and unregisters itself through its exports; this side only tests the key
// the library writes into the registry stand-in.

#include "platform/Registry.h"

#include <QString>

// The context-menu handler's class id, shared with the library.
inline constexpr char ShellExtensionClassId[] = "{7506374C-A693-427B-8DDD-99DAFB79433D}";
// The library's file in the program's own folder.
inline constexpr char ShellExtensionLibraryName[] = "LodestampShellExt.so";

// "Software\Classes\CLSID\{...}\InProcServer32": the key whose presence
// means registered (key names compare without regard to case).
[[nodiscard]] QString ShellExtensionTestKey();

// True when the test key exists; the registry is only read.
[[nodiscard]] bool IsShellExtensionRegistered(const QString &registryFileName = platform::RegistryFileName());

// Loads the library from the program folder (empty: the running program's)
// by its absolute path, never through the library search path, and calls
// its registration (true) or unregistration (false). A missing library or
// export and any failure are ignored: the caller asks
// IsShellExtensionRegistered for the outcome.
void RegisterShellExtension(bool doRegister, const QString &programFolder = QString());
