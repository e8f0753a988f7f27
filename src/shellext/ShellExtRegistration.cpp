// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/ShellExtRegistration.h"

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SafeFile.h"
#include "shellext/ZqKontextMenuShellExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Registers and unregisters the context menu in two places: keys in the registry file, and entry
// files for Dolphin, Nautilus and Nemo under the user's data folder. RegisterShellExtensionEntries
// writes the keys first and then the files, and each text is built by a function that applies the
// quoting its reader needs. UnregisterShellExtensionEntries undoes this using the same key and
// path helpers, so both directions must agree on names. The command number 0 to 3 ties everything
// together: it indexes CommandNames and the captions, and it is what the launcher receives after
// --command.
constexpr char Classes[] = "Software\\Classes\\";
constexpr char HandlerName[] = "LodestampShellExt";
constexpr char ApprovedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
// The shell's handler keys for every folder and every file type, parents first.
constexpr const char *HandlerRoots[] = {"Folder", "*"};
// The position is the command number handed to the launcher, so the order must stay in step with
// the captions. The words also become action ids and Nemo file names; renaming one would leave the
// Nemo file of an earlier registration behind.
constexpr const char *CommandNames[] = {"browse", "map", "edit", "rename"};
// The second line of each Nautilus script: how unregistering knows its own.
constexpr char ScriptMarker[] = "# Lodestamp context menu entry, written and removed by its registration.";

// Ends in a slash, so callers append relative paths directly.
QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/');
}

QString classKey()
{
    return QLatin1String(Classes) + QStringLiteral("CLSID\\") + GUIDToString(CLSID_ZqKontextMenuShellExt);
}

// Builds the key down to the given depth, 0 to 3. For "Folder", depth 2 gives
// Software\Classes\Folder\shellex\ContextMenuHandlers, and depth 3 adds the handler's own name. A
// larger depth would read past Parts.
QString handlerKey(const char *root, int depth)
{
    static constexpr const char *Parts[] = {"shellex", "ContextMenuHandlers", HandlerName};
    QString key = QLatin1String(Classes) + QLatin1String(root);
    for (int i = 0; i < depth; ++i)
        key += QLatin1Char('\\') + QLatin1String(Parts[i]);
    return key;
}

// Deletes a key unless keys below it remain (another program's handlers).
void deleteKeyWithoutSubkeys(platform::IniFile &registry, const QString &key)
{
    // The trailing backslash limits the match to real subkeys: without it a sibling such as
    // "shellexOther" would count as lying below "shellex" and keep that key alive.
    const QString below = key + QLatin1Char('\\');
    for (const QString &section : registry.sections())
        if (section.startsWith(below, Qt::CaseInsensitive))
            return;
    registry.EraseSection(key);
}

void writeRegistry(const TShellExtensionEntries &entries)
{
    const QString fileName = platform::RegistryFileName();
    // The folder has to exist before the registry file in it can be written, which matters on a
    // first registration.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    platform::IniFile registry(fileName, platform::IniFile::Mode::WriteThrough);
    const QString def = QLatin1String(platform::RegistryDefaultValue);
    const QString clsid = GUIDToString(CLSID_ZqKontextMenuShellExt);
    registry.Batch([&](platform::IniFile &r) {
        r.WriteString(classKey(), def, QLatin1String(HandlerName));
        r.WriteString(classKey() + QStringLiteral("\\InprocServer32"), def, entries.LibraryFileName);
        r.WriteString(classKey() + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                      QStringLiteral("Apartment"));
        for (const char *root : HandlerRoots) {
            // The two parent levels get an empty default value so that each exists as a section of
            // its own. Only the third level carries the class id that leads to the library.
            r.WriteString(handlerKey(root, 1), def, QString());
            r.WriteString(handlerKey(root, 2), def, QString());
            r.WriteString(handlerKey(root, 3), def, clsid);
        }
        // Here the class id is the name of the value and not part of the key, since the Approved
        // key is one list shared by all handlers.
        r.WriteString(QLatin1String(ApprovedKey), clsid, QLatin1String(HandlerName));
    });
}

void removeFromRegistry()
{
    const QString fileName = platform::RegistryFileName();
    // Without a registry file there is nothing to remove, and returning here keeps unregistration
    // from opening one for writing.
    if (!QFileInfo(fileName).isFile())
        return;
    platform::IniFile registry(fileName, platform::IniFile::Mode::WriteThrough);
    registry.Batch([](platform::IniFile &r) {
        // Goes from the deepest key upwards, because a key is deleted only once nothing lies below
        // it. If another handler is registered under ContextMenuHandlers, depth 3 goes and depths
        // 2 and 1 stay. The root key itself is not touched.
        for (const char *root : HandlerRoots)
            for (int depth = 3; depth >= 1; --depth)
                deleteKeyWithoutSubkeys(r, handlerKey(root, depth));
        // Must come before the class key, which would otherwise still have a subkey and be kept.
        deleteKeyWithoutSubkeys(r, classKey() + QStringLiteral("\\InprocServer32"));
        deleteKeyWithoutSubkeys(r, classKey());
        // The approval is left in place, as the shell's own unregistration does.
    });
}

// A value of a desktop or key file: backslashes and line breaks escaped.
QString keyFileValue(const QString &text)
{
    // Works one character at a time, so a backslash it has added is not escaped again. A raw line
    // break would end the value and let the rest of the text be read as further lines of the file.
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

// A literal percent sign would start a field code of the file manager.
QString withoutFieldCodes(QString text)
{
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The launcher in the quoting of a desktop entry's Exec line: in double
// quotes, with ", `, $ and \ escaped.
QString desktopExecProgram(const QString &path)
{
    // This is the innermost of three layers for an Exec line; withoutFieldCodes and then
    // keyFileValue are applied to the result. The path /opt/a$b becomes "/opt/a\$b" here and
    // "/opt/a\\$b" in the file. The reader undoes the layers in reverse, so their order must not
    // change.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// A word for a POSIX shell (and GLib's parser): in single quotes.
QString shellWord(const QString &word)
{
    QString quoted = word;
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString launcherCall(const QString &program, int command, const char *files)
{
    // The arg call applies to the literal alone, so a percent sign in the program's path is not
    // taken for a placeholder. The program must arrive already quoted. The "--" ends the options,
    // so a file name starting with a dash stays a file name. Command 2 gives: program --command 2
    // -- %F.
    return program + QStringLiteral(" --command %1 -- ").arg(command) + QLatin1String(files);
}

void writeFile(const QString &fileName, const QString &text, bool executable)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // A failed write becomes an exception here, so the callers need not check a result. A folder
    // that could not be created shows up as this failure too.
    if (const platform::Status written = platform::writeFileSafely(fileName, text.toUtf8()); !written)
        throw std::runtime_error(written.error().toStdString());
    if (executable) {
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // Set after the write, on the finished file; read and execute for everyone, write for the
        // owner only.
        if (!QFile::setPermissions(fileName, mode))
            throw std::runtime_error(QStringLiteral("Cannot make %1 executable").arg(fileName).toStdString());
    }
}

// Builds one menu file for the commands firstCommand to lastCommand, both included. The range 1 to
// 3 lists lodestamp-map;lodestamp-edit;lodestamp-rename; under Actions, followed by one group for
// each.
QString dolphinServiceMenu(const TShellExtensionEntries &entries, const QStringList &mimeTypes, int firstCommand,
                           int lastCommand)
{
    const QString icon = keyFileValue(entries.IconPath);
    const QString program = keyFileValue(withoutFieldCodes(desktopExecProgram(entries.LauncherPath)));
    QString actions;
    for (int i = firstCommand; i <= lastCommand; ++i)
        actions += QStringLiteral("lodestamp-") + QLatin1String(CommandNames[i]) + QLatin1Char(';');
    QString text = QStringLiteral("[Desktop Entry]\nType=Service\nName=Lodestamp\nServiceTypes=KonqPopupMenu/Plugin\nMimeType=")
        + mimeTypes.join(QLatin1Char(';')) + QStringLiteral(";\nActions=") + actions
        + QStringLiteral("\nX-KDE-Submenu=Lodestamp\nIcon=") + icon + QLatin1Char('\n');
    // The group names must repeat the ids listed under Actions exactly, since that is how an
    // action is found.
    for (int i = firstCommand; i <= lastCommand; ++i)
        text += QStringLiteral("\n[Desktop Action lodestamp-") + QLatin1String(CommandNames[i])
            + QStringLiteral("]\nName=") + keyFileValue(entries.Captions[i]) + QStringLiteral("\nIcon=") + icon
            + QStringLiteral("\nExec=") + launcherCall(program, i, "%F") + QLatin1Char('\n');
    return text;
}

QString nemoAction(const TShellExtensionEntries &entries, int command)
{
    // The program is quoted as a shell word here, unlike Dolphin's double-quoted form, but the
    // percent and key file layers follow in the same order.
    const QString program = keyFileValue(withoutFieldCodes(shellWord(entries.LauncherPath)));
    QString text = QStringLiteral("[Nemo Action]\nName=")
        + keyFileValue(withoutFieldCodes(QStringLiteral("Lodestamp: ") + entries.Captions[command]))
        + QStringLiteral("\nExec=") + launcherCall(program, command, "%F") + QStringLiteral("\nSelection=notnone\n");
    // Browsing works on whatever is selected, while the other three commands are limited to the
    // image types.
    if (command == 0)
        text += QStringLiteral("Extensions=any;\n");
    else
        text += QStringLiteral("Mimetypes=") + ShellExtensionImageMimeTypes().join(QLatin1Char(';'))
            + QStringLiteral(";\n");
    return text;
}

// Registration and removal both take the path from here. It depends on the command and not on the
// caption, so a change of language overwrites the same file.
QString nemoActionFile(int command)
{
    return dataHome() + QLatin1String(NemoActionsFolder) + QStringLiteral("/lodestamp-")
        + QLatin1String(CommandNames[command]) + QStringLiteral(".nemo_action");
}

// The script's file name is its menu caption; a "/" cannot stand in a name.
QString nautilusScriptName(const QString &caption)
{
    // A caption "Edit/View..." gives the file "Edit-View...". A zero character would cut the name
    // short, and an empty name, "." or ".." would not name a file at all, hence the fallback.
    QString name = caption;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.remove(QLatin1Char('\0'));
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ? QStringLiteral("Lodestamp")
                                                                                       : name;
}

// The marker has to remain the second line, or removeNautilusScripts no longer recognises the
// script. The quoted "$@" hands over each selected name as one word, even with spaces in it, and
// exec lets the launcher take the place of the shell.
QString nautilusScript(const TShellExtensionEntries &entries, int command)
{
    // Nautilus runs a script in the shown folder with the selected names
    // (relative to it) as arguments; the launcher makes them absolute.
    return QStringLiteral("#!/bin/sh\n") + QLatin1String(ScriptMarker) + QStringLiteral("\nexec ")
        + shellWord(entries.LauncherPath) + QStringLiteral(" --command %1 -- \"$@\"\n").arg(command);
}

// Removes the scripts an earlier registration wrote (in whatever language),
// and the folder when nothing else is left in it.
void removeNautilusScripts()
{
    const QString folder = dataHome() + QLatin1String(NautilusScriptsFolder);
    const QDir dir(folder);
    // Hidden files are listed too, because a caption starting with a dot gives a hidden script.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile script(file.filePath());
        if (!script.open(QIODevice::ReadOnly))
            continue;
        // The start of the file is enough to hold the first line and the marker, so a large script
        // of the user's is not read whole.
        const QByteArray head = script.read(512);
        script.close();
        // For a file of a single line, value(1) yields an empty array instead of failing, and the
        // file is kept.
        if (head.split('\n').value(1) == ScriptMarker)
            QFile::remove(file.filePath());
    }
    (void)QDir().rmdir(folder);
}

// The results are ignored, so a file that does not exist counts as removed.
void removeFiles()
{
    QFile::remove(dataHome() + QLatin1String(DolphinServiceMenuFile));
    QFile::remove(dataHome() + QLatin1String(DolphinImageServiceMenuFile));
    for (int i = 0; i < 4; ++i)
        QFile::remove(nemoActionFile(i));
    removeNautilusScripts();
}

} // namespace

// There are fewer types than extensions because jpg, jpe and jpeg share one type, as do tif and
// tiff.
QStringList ShellExtensionImageMimeTypes()
{
    return {QStringLiteral("image/jpeg"),         QStringLiteral("image/tiff"),
            QStringLiteral("image/x-adobe-dng"),  QStringLiteral("image/x-canon-cr2"),
            QStringLiteral("image/x-canon-crw"),  QStringLiteral("image/x-minolta-mrw"),
            QStringLiteral("image/x-nikon-nef"),  QStringLiteral("image/x-olympus-orf"),
            QStringLiteral("image/x-pentax-pef"), QStringLiteral("image/x-fuji-raf")};
}

// The first failure leaves as an exception, and what was written up to then stays in place.
// Calling it again is fine: keys and fixed file names are overwritten, and old scripts are
// cleared.
void RegisterShellExtensionEntries(const TShellExtensionEntries &entries)
{
    writeRegistry(entries);
    const QString home = dataHome();
    // Browsing is offered on every folder and file; the image commands only on images.
    writeFile(home + QLatin1String(DolphinServiceMenuFile),
              dolphinServiceMenu(entries, {QStringLiteral("inode/directory"), QStringLiteral("application/octet-stream")},
                                 0, 0),
              true);
    writeFile(home + QLatin1String(DolphinImageServiceMenuFile),
              dolphinServiceMenu(entries, ShellExtensionImageMimeTypes(), 1, 3), true);
    // Must run before the loop: script names follow the captions, so scripts in an earlier
    // language would not be overwritten, and after the loop it would delete the new ones.
    removeNautilusScripts();
    for (int i = 0; i < 4; ++i) {
        writeFile(home + QLatin1String(NautilusScriptsFolder) + QLatin1Char('/') + nautilusScriptName(entries.Captions[i]),
                  nautilusScript(entries, i), true);
        writeFile(nemoActionFile(i), nemoAction(entries, i), false);
    }
}

void UnregisterShellExtensionEntries()
{
    // The exception is caught here so that trouble with the registry does not keep the files from
    // being removed.
    try {
        removeFromRegistry();
    } catch (const std::exception &) {
        // As the shell's unregistration: a key that cannot be deleted stays.
    }
    removeFiles();
}
