// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-user registration of the context menu: the class and handler keys
// in the registry stand-in (HKEY_CLASSES_ROOT being the user's
// "Software\Classes"), and the entries the Linux file managers read from the
// user's data folder ($XDG_DATA_HOME): a Dolphin service menu, Nautilus
// scripts and Nemo actions, each calling the launcher by its absolute path.

#include <QString>
#include <QStringList>

struct TShellExtensionEntries {
    QString LibraryFileName;
    QString LauncherPath;
    QString IconPath;
    QString Captions[4]; // the commands' captions in the program's language
};

// The files the entries are written to, relative to the data folder.
inline constexpr char DolphinServiceMenuFile[] = "kio/servicemenus/lodestamp.desktop";
inline constexpr char DolphinImageServiceMenuFile[] = "kio/servicemenus/lodestamp-images.desktop";
inline constexpr char NautilusScriptsFolder[] = "nautilus/scripts/Lodestamp";
inline constexpr char NemoActionsFolder[] = "nemo/actions";

// The MIME types of the 13 image extensions.
[[nodiscard]] QStringList ShellExtensionImageMimeTypes();

// Writes the keys and the files, replacing those of an earlier registration;
// raises std::runtime_error (platform::IniFileError for the registry) when
// one cannot be written.
void RegisterShellExtensionEntries(const TShellExtensionEntries &entries);
// Removes this library's keys and files only: a parent key or folder that
// still holds another program's entries is kept. Failures are ignored.
void UnregisterShellExtensionEntries();
