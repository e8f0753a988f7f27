// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/ZqKontextMenuShellExt.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/FileRoutines.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "platform/IniFile.h"
#include "settings/DataFolder.h"
#include "settings/StartupOptions.h"
#include "shellext/ShellExtRegistration.h"
#include "platform/InstallLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <new>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>

// Provides the context menu handler, its class factory and the steps that start the main program
// from it. InitializeShellExtension must run first: it fills one shared set of values with paths,
// captions and messages that the menu, the start and the registration all read. The host then gets
// a handler from the factory, passes it the selection through Initialize, lets QueryContextMenu
// add the submenu and reports the chosen item to InvokeCommand. From there BuildMainProgramCall
// turns the selection into arguments and spawnProgram starts the program. Counts of live objects
// and locks decide whether the library may be unloaded.
extern char **environ;

namespace {

// Entry i is the caption of command i, so the order must match the command numbers tested in
// BuildMainProgramCall.
constexpr quint16 CaptionTextIds[ShellExtensionCommandCount] = {1030, 1031, 1032, 1140};
constexpr quint16 NoItemsSelectedTextId = 1033;
constexpr quint16 ProgramNotFoundTextId = 1034;
constexpr quint16 ColonTextId = 909;

// Written without the dot; the comparison ignores case.
constexpr const char *ImageExtensions[] = {"jpg", "jpe", "jpeg", "tif", "tiff", "dng", "cr2",
                                           "crw", "mrw", "nef", "orf", "pef", "raf"};

// Both counters belong to the whole library, and it may be unloaded only while both are zero. They
// are atomic so that objects may come and go on different threads.
std::atomic<int> GObjectCount{0};
std::atomic<int> GLockCount{0};

// Built on first use. Callers hold a reference and not a copy, so they see it change when the
// extension is initialized again or finalized.
TShellExtensionValues &values()
{
    static TShellExtensionValues v;
    return v;
}

void trace(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The host is optional; without one the text goes to the error output and is not lost.
void showMessage(IShellHost *host, const QString &text)
{
    if (host)
        host->ShowMessage(text);
    else
        trace(text);
}

// A path on the command line: in double quotes, a double quote inside doubled.
QByteArray quoted(const QByteArray &path)
{
    // For example a"b becomes "a""b". This form is for the command-line text only; the program
    // receives the bare bytes, since no shell takes quotes off again.
    QByteArray text = path;
    text.replace('"', "\"\"");
    return '"' + text + '"';
}

// Starts the program with the words, without a shell, in a session of its
// own so that it outlives the host; a failure is only traced.
void spawnProgram(const QString &program, const QList<QByteArray> &arguments)
{
    // The words own the bytes that argv points into, so the list must stay alive and unchanged
    // until posix_spawn has returned.
    QList<QByteArray> words{QFile::encodeName(program)};
    words += arguments;
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    // The argument array must end in a null pointer.
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits blocked and ignored signals from its parent. The empty mask and the default
    // actions keep the host's settings from reaching the program, which might otherwise not react
    // to a request to end.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // The error number is the return value and errno is not used, so strerror gets it directly.
    // The program is started by its path, without a search through PATH.
    const int error = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        trace(QStringLiteral("LodestampShellExt - cannot start %1: %2")
                  .arg(program, QString::fromLocal8Bit(std::strerror(error))));
}

bool HasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
}

void removeStaleListFiles(const QString &folder)
{
    // QDir takes an empty path for the current folder, so going on would delete matching files
    // there.
    if (folder.isEmpty())
        return;
    // List files are left for the started program to read, so only those older than a day are
    // cleared. Both times are compared in UTC.
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    const QFileInfoList old = QDir(folder).entryInfoList({QString::fromLatin1(ParamsListFilePattern)}, QDir::Files);
    for (const QFileInfo &file : old)
        if (file.lastModified().toUTC() < dayAgo)
            QFile::remove(file.filePath());
}

} // namespace

void InitializeShellExtension(const QString &libraryFileName)
{
    TShellExtensionValues &v = values();
    // Starts from empty values, so nothing of an earlier call survives in a field.
    v = TShellExtensionValues();
    v.LibraryFileName = QFileInfo(libraryFileName).absoluteFilePath();
    const QString libraryFolder = AddTrailingSlashW(QFileInfo(v.LibraryFileName).absolutePath());
    v.MenuBitmapFile = libraryFolder + QLatin1String(MenuBitmapFileName);
    v.MenuBitmap = QImage(v.MenuBitmapFile);

    const QString programName = QLatin1String(MainProgramFileName);
    // The folder and the name are joined directly, so the folder has to come with its trailing
    // slash.
    v.ProgramPath = platform::programFolderOfModule(libraryFolder, programName) + programName;
    TDataFolderRoots roots;
    roots.ProgramFolder = libraryFolder;
    roots.DocumentsFolder = AddTrailingSlashW(QFile::decodeName(GetSpecialFolderPath(CSIDL_PERSONAL)));
    roots.AppDataFolder = AddTrailingSlashW(QFile::decodeName(GetSpecialFolderPath(CSIDL_APPDATA)));
    v.DataFolder = ChooseDataFolder(roots).Folder;

    // Needs the data folder chosen above, and must come before the texts are fetched below.
    BindTextDomain(QStringLiteral("Default"), v.DataFolder + QLatin1String("locale/"));

    QString language;
    const QString configFile = v.DataFolder + QLatin1String("config.ini");
    if (QFileInfo(configFile).isFile())
        language = platform::IniFile(configFile).ReadString(QStringLiteral("Misc"), QStringLiteral("Language"), QString());
    // Without a config file, or with no language set in it, the system's language decides.
    const QByteArray code = language.isEmpty() ? GetSystemLanguage() : language.toLower().toLatin1();

    for (UINT i = 0; i < ShellExtensionCommandCount; ++i)
        v.Captions[i] = GetUiText(CaptionTextIds[i], code) + QLatin1String("...");
    // The messages are translated now as well: the domain is unbound below.
    v.NoItemsSelected = GetUiText(NoItemsSelectedTextId, code);
    v.ProgramNotFound = GetUiText(ProgramNotFoundTextId, code);
    v.Colon = GetUiText(ColonTextId, code);

    BindTextDomain(QStringLiteral("Default"), QString());
}

// Drops the paths, texts and bitmap. A handler used after this has an empty program path and
// cannot start the program.
void FinalizeShellExtension()
{
    values() = TShellExtensionValues();
}

// Judges by the name alone and does not look at the file. Cutting off the folder first keeps a dot
// in it from counting: "/a.b/photo" has no extension, while "/a/IMG.JPG" is an image.
bool IsShellExtensionImageFile(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1);
    for (const char *image : ImageExtensions)
        if (extension.compare(QLatin1String(image), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Works out the arguments without starting anything; writing the list file is left to the function
// passed in, whose exceptions go through to the caller. Returns nothing for an empty selection, an
// unknown command, or one whose entries no longer exist. Command 2 on a.jpg and b.jpg in /p gives
// the arguments /p/a.jpg, /p/b.jpg and /EDIT.
std::optional<TMainProgramCall> BuildMainProgramCall(UINT command, const QStringList &selection,
                                                     const TListFileWriter &writeListFile)
{
    if (selection.isEmpty() || command >= ShellExtensionCommandCount)
        return std::nullopt;
    TMainProgramCall call;
    // Each word once as the command-line text shows it, once as the program receives it.
    const auto add = [&call](const QByteArray &text, const QByteArray &word) {
        if (!call.Parameters.isEmpty())
            call.Parameters += ' ';
        call.Parameters += text;
        call.Arguments.append(word);
    };
    const auto addPath = [&add](const QString &path) {
        const QByteArray bytes = QFile::encodeName(path);
        add(quoted(bytes), bytes);
    };

    // Browsing opens one folder, so only the first entry counts: a file stands for the folder it
    // lies in, and anything else is passed on as it is, without a check that it exists.
    if (command == 0) {
        const QString &first = selection.first();
        const QString folder = IsExistingFile(first) ? AddTrailingSlashW(FolderOfPath(first)) : first;
        addPath(folder);
        return call;
    }

    QStringList files;
    QStringList folders;
    // Sorts by what is on disk now; an entry that has vanished since the selection was read drops
    // out of both lists.
    for (const QString &entry : selection) {
        if (IsExistingFile(entry))
            files.append(entry);
        else if (QFileInfo(entry).isDir())
            folders.append(entry);
    }
    if (files.isEmpty() && folders.isEmpty())
        return std::nullopt;

    // With no files, the first folder is opened with everything in it selected, and further
    // folders are ignored. As soon as one file is selected, the folders are left out.
    if (files.isEmpty()) {
        addPath(folders.first());
        add("/SELECTALL", "/SELECTALL");
    } else {
        // Up to three files of one folder go as words; more, or files of
        // several folders (a search view), go through a list file.
        const QString firstFolder = FolderOfPath(files.first());
        // The count is tested first, so four files go through a list even when they share a
        // folder. The loop stops at the first file from elsewhere.
        bool oneFolder = files.size() <= 3;
        for (qsizetype i = 1; oneFolder && i < files.size(); ++i)
            oneFolder = FolderOfPath(files[i]) == firstFolder;
        // Every name goes whole, from the root: a name that starts with "-"
        // must never read as an option of the program or its toolkit.
        if (oneFolder) {
            for (const QString &file : std::as_const(files))
                addPath(file);
        } else {
            // The list holds a name a line; a name with a line break in it
            // follows the list as a word of its own.
            QStringList listed;
            QStringList apart;
            for (const QString &file : std::as_const(files))
                (HasLineBreak(file) ? apart : listed).append(file);
            // When every name has a line break there is nothing to list, and no list file is made.
            // With five files of which one has a line break, the words are /PARAMS= with a list of
            // four, then the fifth path.
            if (!listed.isEmpty()) {
                const QByteArray list = QFile::encodeName(writeListFile(listed));
                add("/PARAMS=" + quoted(list), "/PARAMS=" + list);
            }
            for (const QString &file : std::as_const(apart))
                addPath(file);
        }
    }
    // The switch follows the files. Command 1 adds none, being what the program does with plain
    // file names.
    if (command == 2)
        add("/EDIT", "/EDIT");
    else if (command == 3)
        add("/RENAME", "/RENAME");
    return call;
}

// Writes one path a line, each ending in CR LF, and returns the name of the new file. The file is
// not deleted after use; a later call clears it once it is old enough.
QString WriteParamsListFile(const QStringList &files)
{
    removeStaleListFiles(GetTempFolder());
    const QString name = CreateUniqueTempFile(QString::fromLatin1(ParamsListFilePattern));
    QByteArray text;
    for (const QString &file : files) {
        // A line break inside a name would split it into further words.
        if (HasLineBreak(file))
            throw std::invalid_argument(
                QStringLiteral("A name with a line break cannot stand in a list: %1").arg(file).toStdString());
        text += QFile::encodeName(file) + "\r\n";
    }
    QFile list(name);
    // Writing goes through a buffer, so a full disk may show only at the flush. Testing all three
    // steps keeps the program from being given a cut-off list.
    if (!list.open(QIODevice::WriteOnly) || list.write(text) != text.size() || !list.flush()) {
        // The text is fetched before the file is closed and removed, since those calls may replace
        // it.
        const QString error = list.errorString();
        list.close();
        QFile::remove(name);
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(name, error).toStdString());
    }
    return name;
}

TZqKontextMenuShellExt::TZqKontextMenuShellExt()
{
    ++GObjectCount;
}

TZqKontextMenuShellExt::~TZqKontextMenuShellExt()
{
    --GObjectCount;
}

HRESULT TZqKontextMenuShellExt::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    // Each interface is a base class with a pointer of its own, so the cast decides which one the
    // caller gets. IUnknown is answered through IShellExtInit each time, because COM compares that
    // pointer to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IShellExtInit)
        *object = static_cast<IShellExtInit *>(this);
    else if (iid == IID_IContextMenu)
        *object = static_cast<IContextMenu *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The pointer handed out carries a reference, which the caller gives back with Release.
    AddRef();
    return S_OK;
}

ULONG TZqKontextMenuShellExt::AddRef()
{
    return ++FRefCount;
}

ULONG TZqKontextMenuShellExt::Release()
{
    // The new count is kept in a local, because no member may be read once the object has deleted
    // itself.
    const ULONG count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

// Reads the selected names into FSelection and counts folders and images for the menu. A file that
// is no image is replaced by its folder, added once. For a.jpg, n.txt and m.txt in one folder, the
// selection is a.jpg and that folder, with both counts at 1.
HRESULT TZqKontextMenuShellExt::Initialize(const void *, IDataObject *dataObject, const void *)
{
    // Cleared before the first possible return, so a failed call leaves an empty selection and not
    // the previous one.
    FSelection.clear();
    FFolderCount = 0;
    FImageCount = 0;
    if (!dataObject)
        return E_INVALIDARG;
    const FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    if (const HRESULT result = dataObject->GetData(format, medium); FAILED(result))
        return result;
    // The index 0xFFFFFFFF asks for the number of names instead of one name.
    const UINT count = DragQueryFile(medium.hGlobal, 0xFFFFFFFFu, nullptr);
    for (UINT i = 0; i < count; ++i) {
        QString name;
        (void)DragQueryFile(medium.hGlobal, i, &name);
        if (QFileInfo(name).isDir()) {
            FSelection.append(name);
            ++FFolderCount;
        } else if (IsShellExtensionImageFile(name)) {
            FSelection.append(name);
            ++FImageCount;
        } else {
            const QString folder = FolderOfPath(name);
            if (QFileInfo(folder).isDir() && !FSelection.contains(folder)) {
                FSelection.append(folder);
                ++FFolderCount;
            }
        }
    }
    // The medium belongs to this method once GetData has succeeded, so it is released on the way
    // out; the failed case above has none to release.
    ReleaseStgMedium(medium);
    return S_OK;
}

HRESULT TZqKontextMenuShellExt::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                                 UINT flags)
{
    const HRESULT nothingAdded = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0);
    // The low four bits hold the kind of menu. One that is neither the normal menu, nor for the
    // explorer view, nor for verbs only gets no entries, and this counts as success.
    if ((flags & 0x000F) != CMF_NORMAL && !(flags & CMF_EXPLORE) && !(flags & CMF_VERBSONLY))
        return nothingAdded;
    if (!menu)
        return E_INVALIDARG;
    // The ids granted must hold all five.
    if (idCmdLast < idCmdFirst || idCmdLast - idCmdFirst < ShellExtensionSubmenuOffset)
        return nothingAdded;
    const TShellExtensionValues &v = values();
    auto popup = std::make_shared<TMenu>();
    for (UINT i = 0; i < ShellExtensionCommandCount; ++i) {
        // Browsing needs a folder or an image, the other commands at least one image. With only
        // folders selected, the first item is active and the other three are grey.
        const bool enabled = i == 0 ? FFolderCount > 0 || FImageCount > 0 : FImageCount > 0;
        popup->Append(MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), idCmdFirst + i, v.Captions[i]);
    }
    TMenuItem submenu;
    submenu.Caption = QString::fromLatin1(ShellExtensionMenuCaption);
    // The submenu has an id of its own after those of the commands; InvokeCommand recognises it by
    // the same offset.
    submenu.Id = idCmdFirst + ShellExtensionSubmenuOffset;
    submenu.Submenu = std::move(popup);
    // A position past the end is brought back to the end. The same position serves for the bitmap,
    // so that has to be set after the insertion.
    const UINT position = std::min<UINT>(indexMenu, UINT(menu->Items.size()));
    menu->Insert(position, std::move(submenu));
    if (!v.MenuBitmap.isNull())
        menu->SetItemBitmaps(position, v.MenuBitmap);
    // The code part of the result is the highest offset used plus one, which tells the host where
    // the ids of the next handler may begin.
    return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, ShellExtensionSubmenuOffset + 1);
}

HRESULT TZqKontextMenuShellExt::InvokeCommand(const CMINVOKECOMMANDINFO *info)
{
    if (!info)
        return E_INVALIDARG;
    // The verb is either a small number stored in the pointer or the address of a string. Only
    // numbers are accepted, and the check must come before the conversion below.
    if (!IS_INTRESOURCE(info->lpVerb))
        return E_FAIL;
    const auto offset = UINT(reinterpret_cast<std::uintptr_t>(info->lpVerb));
    if (offset < ShellExtensionCommandCount) {
        // Problems with the start are shown to the user as a message, and the host gets success
        // either way.
        StartMainProgram(offset, FSelection, info->host);
        return S_OK;
    }
    // The submenu's own id is accepted and does nothing, since it only opens the list.
    return offset == ShellExtensionSubmenuOffset ? S_OK : E_INVALIDARG;
}

HRESULT TZqKontextMenuShellExt::GetCommandString(std::uintptr_t idCmd, UINT type, UINT *, char *name, UINT cchMax)
{
    // Only the first command has a help text. Requests for it of another type succeed without
    // writing to the buffer.
    if (idCmd != 0)
        return E_INVALIDARG;
    if (type != GCS_HELPTEXTA)
        return S_OK;
    // No room for even the terminating zero.
    if (!name || cchMax == 0)
        return E_UNEXPECTED;
    // Cuts the text to fit and leaves room for the terminating zero: a buffer of 10 takes at most
    // 9 characters.
    const size_t length = std::min<size_t>(std::strlen(ShellExtensionHelpText), cchMax - 1);
    std::memcpy(name, ShellExtensionHelpText, length);
    name[length] = '\0';
    return S_OK;
}

void TZqKontextMenuShellExt::StartMainProgram(UINT command, const QStringList &selection, IShellHost *host)
{
    const TShellExtensionValues &v = values();
    if (selection.isEmpty()) {
        showMessage(host, v.NoItemsSelected);
        return;
    }
    // Checked before the arguments are built, so that no list file is written for a program that
    // is not there.
    if (!QFileInfo(v.ProgramPath).isFile()) {
        showMessage(host, v.ProgramNotFound + v.Colon + QLatin1Char('\n') + v.ProgramPath);
        return;
    }
    std::optional<TMainProgramCall> call;
    try {
        // Writing the list may throw. The exception is turned into a message here, so it does not
        // reach the host through the interface call.
        call = BuildMainProgramCall(command, selection, WriteParamsListFile);
    } catch (const std::exception &e) {
        showMessage(host, QString::fromLocal8Bit(e.what()));
        return;
    }
    // Reached when the selected entries have all disappeared since the menu was opened.
    if (!call) {
        showMessage(host, v.NoItemsSelected);
        return;
    }
    spawnProgram(v.ProgramPath, call->Arguments);
}

HRESULT TZqKontextMenuShellExtFactory::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    // No reference is counted here: ShellExtensionFactory keeps the one factory as a static
    // object.
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TZqKontextMenuShellExtFactory::CreateInstance(IUnknown *outer, const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The handler cannot be made part of another object, so an outer object is refused.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto *handler = new (std::nothrow) TZqKontextMenuShellExt;
    if (!handler)
        return E_OUTOFMEMORY;
    // QueryInterface takes a reference for the caller, and Release then gives up the factory's
    // own. If the interface is unknown, no reference is left and the handler deletes itself.
    const HRESULT result = handler->QueryInterface(iid, object);
    handler->Release();
    return result;
}

// Calls must come in pairs; a count other than zero, in either direction, keeps the library
// loaded.
HRESULT TZqKontextMenuShellExtFactory::LockServer(bool lock)
{
    if (lock)
        ++GLockCount;
    else
        --GLockCount;
    return S_OK;
}

// Registering takes the paths and captions from the shared values, so InitializeShellExtension
// must have run before. Removing does not use them.
void TZqKontextMenuShellExtFactory::UpdateRegistry(bool doRegister)
{
    if (!doRegister) {
        UnregisterShellExtensionEntries();
        return;
    }
    const TShellExtensionValues &v = values();
    TShellExtensionEntries entries;
    entries.LibraryFileName = v.LibraryFileName;
    // The launcher is expected in the library's own folder, and the entries store its full path,
    // so moving the library calls for a new registration.
    const QString folder = AddTrailingSlashW(QFileInfo(v.LibraryFileName).absolutePath());
    entries.LauncherPath = folder + QLatin1String(LauncherFileName);
    entries.IconPath = v.MenuBitmapFile;
    for (UINT i = 0; i < ShellExtensionCommandCount; ++i)
        entries.Captions[i] = v.Captions[i];
    RegisterShellExtensionEntries(entries);
}

TZqKontextMenuShellExtFactory &ShellExtensionFactory()
{
    static TZqKontextMenuShellExtFactory factory;
    return factory;
}

// Live handlers and locks are counted separately, and either alone is enough to answer S_FALSE.
HRESULT ShellExtensionCanUnloadNow()
{
    return GObjectCount.load() == 0 && GLockCount.load() == 0 ? S_OK : S_FALSE;
}
