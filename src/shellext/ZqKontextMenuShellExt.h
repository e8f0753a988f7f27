// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file-manager context-menu handler of the library LodestampShellExt:
// a submenu "Lodestamp" with four commands on the selected folders and
// files, each starting the program with a command line that names the
// selection. Library-wide values are set once at load; each handler object
// keeps its own selection.

#include "shellext/ComLayer.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

inline constexpr CLSID CLSID_ZqKontextMenuShellExt = {
    0x7506374C, 0xA693, 0x427B, {0x8D, 0xDD, 0x99, 0xDA, 0xFB, 0x79, 0x43, 0x3D}};
inline constexpr char ShellExtensionDescription[] = "LodestampShellExt";
inline constexpr char ShellExtensionMenuCaption[] = "Lodestamp";
inline constexpr char ShellExtensionHelpText[] = "Lodestamp Hint";
// Files beside the library.
inline constexpr char MainProgramFileName[] = "lodestamp";
inline constexpr char MenuBitmapFileName[] = "LodestampShellExt.png";
inline constexpr char LauncherFileName[] = "lodestamp-shellext";
// The pattern of the list files of "/PARAMS=" in the private temporary folder.
inline constexpr char ParamsListFilePattern[] = "LodestampParams-*.txt";

// Command offsets: browse, show on map, edit, rename, and the submenu item.
inline constexpr UINT ShellExtensionCommandCount = 4;
inline constexpr UINT ShellExtensionSubmenuOffset = 4;

// The library-wide values, from load to unload.
struct TShellExtensionValues {
    QString LibraryFileName;
    QString ProgramPath;  // the library's folder + "lodestamp"
    QString DataFolder;   // the program's data folder, with "/"
    QString Captions[ShellExtensionCommandCount]; // translated, with "..."
    QString NoItemsSelected; // translated message texts
    QString ProgramNotFound;
    QString Colon;
    QString MenuBitmapFile;
    QImage MenuBitmap; // null when the file beside the library is missing
};

// At load: the program path, the data folder by the program's own rule, the
// captions in the language of its "config.ini" ([Misc] Language; empty: the
// system's), the menu bitmap. Traces its steps on standard error.
void InitializeShellExtension(const QString &libraryFileName);
// At unload: forgets the values.
void FinalizeShellExtension();

// One of the 13 image extensions, compared without regard to case.
[[nodiscard]] bool IsShellExtensionImageFile(const QString &path);

// The program's command line for a command on a selection.
struct TMainProgramCall {
    QByteArray Parameters;       // the command-line text, paths quoted
    QList<QByteArray> Arguments; // the same words as the program receives them
};
// Writes the list file of "/PARAMS=" and returns its path; raises
// std::runtime_error when it cannot.
using TListFileWriter = std::function<QString(const QStringList &files)>;
// Sorts the selection into existing files and folders and builds the command
// line; none when the selection holds neither.
[[nodiscard]] std::optional<TMainProgramCall> BuildMainProgramCall(UINT command, const QStringList &selection,
                                                                   const TListFileWriter &writeListFile);
// A new list file in the private temporary folder (created exclusively,
// mode 0600): one full path a line, UTF-8, CR LF. Names holding a line break
// are left out. List files of earlier starts older than a day are removed.
[[nodiscard]] QString WriteParamsListFile(const QStringList &files);

class TZqKontextMenuShellExt final : public IShellExtInit, public IContextMenu {
public:
    TZqKontextMenuShellExt();

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Initialize(const void *pidlFolder, IDataObject *dataObject, const void *hkeyProgId) override;
    HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT flags) override;
    HRESULT InvokeCommand(const CMINVOKECOMMANDINFO *info) override;
    HRESULT GetCommandString(std::uintptr_t idCmd, UINT type, UINT *reserved, char *name, UINT cchMax) override;

    // Builds the command line and starts the program; messages go to the host.
    static void StartMainProgram(UINT command, const QStringList &selection, IShellHost *host);

    [[nodiscard]] const QStringList &Selection() const { return FSelection; }
    [[nodiscard]] int FolderCount() const { return FFolderCount; }
    [[nodiscard]] int ImageCount() const { return FImageCount; }

private:
    ~TZqKontextMenuShellExt();

    std::atomic<ULONG> FRefCount{1};
    QStringList FSelection;
    int FFolderCount = 0;
    int FImageCount = 0;
};

class TZqKontextMenuShellExtFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID &iid, void **object) override;
    // The factory lives as long as the library.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *outer, const IID &iid, void **object) override;
    HRESULT LockServer(bool lock) override;

    // Writes (true) or removes (false) the registration; raises
    // std::runtime_error when a key or file cannot be written.
    void UpdateRegistry(bool doRegister);
};

[[nodiscard]] TZqKontextMenuShellExtFactory &ShellExtensionFactory();
// S_OK when no handler object and no lock is left, else S_FALSE.
[[nodiscard]] HRESULT ShellExtensionCanUnloadNow();
