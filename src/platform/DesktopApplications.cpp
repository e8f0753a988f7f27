// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

namespace platform {
namespace {

// Answers whether some installed application claims a MIME type, by reading the desktop's
// association files and desktop entries as text. The public function at the end gathers the type's
// names into one set, then tries the configuration folders and after them the data folders, where
// each "applications" folder is walked recursively. The line tests share one reader, which feeds
// them trimmed lines in file order, so each can remember the group it is in. The first match ends
// the search.
QStringList SearchPath(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // Empty parts are dropped because QDir takes an empty path as the current directory: "/a::/b"
    // gives "/a" and "/b".
    return (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString HomeFolder(const char *variable, const char *underHome)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QDir::home().filePath(QLatin1String(underHome)) : value;
}

// The types a "key=a;b;" line lists.
QStringList ListedTypes(const QString &line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // The usual closing semicolon adds no type: "MimeType=image/png;image/gif;" gives two,
    // "image/png=" gives none.
    return equals < 0 ? QStringList() : line.mid(equals + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Whether the test holds for a line (trimmed) of the file; false when it cannot be read.
template <typename TTest>
bool AnyLine(const QString &file, TTest &&test)
{
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!text.atEnd())
        if (test(QString::fromUtf8(text.readLine()).trimmed()))
            return true;
    return false;
}

bool EntryLists(const QString &file, const QSet<QString> &types)
{
    bool inEntry = false;
    return AnyLine(file, [&](const QString &line) {
        // A header line switches the state for the lines after it, so a MimeType key in another
        // group, such as a desktop action, does not count.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("MimeType=")))
            for (const QString &type : ListedTypes(line))
                if (types.contains(type))
                    return true;
        return false;
    });
}

// A mimeapps.list or mimeinfo.cache: the type is a key of an association group.
bool AssociationLists(const QString &file, const QSet<QString> &types)
{
    bool associating = false;
    return AnyLine(file, [&](const QString &line) {
        if (line.startsWith(QLatin1Char('['))) {
            associating = line == QLatin1String("[Default Applications]") || line == QLatin1String("[Added Associations]")
                          || line == QLatin1String("[MIME Cache]");
            return false;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A key with nothing after its "=" names no application, so it is no match.
        return associating && equals > 0 && types.contains(line.left(equals).trimmed()) && !ListedTypes(line).isEmpty();
    });
}

// The association files come first, since a hit there spares opening every entry. Linked
// subfolders are not entered, which keeps a link to a parent folder from making the recursion
// endless.
bool FolderEntriesList(const QString &folder, const QSet<QString> &types)
{
    const QDir dir(folder);
    if (AssociationLists(dir.filePath(QStringLiteral("mimeinfo.cache")), types)
        || AssociationLists(dir.filePath(QStringLiteral("mimeapps.list")), types))
        return true;
    const QStringList entries = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
    for (const QString &entry : entries)
        if (EntryLists(dir.filePath(entry), types))
            return true;
    // Desktop entries may sit in subfolders (vendor prefixes).
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (FolderEntriesList(dir.filePath(sub), types))
            return true;
    return false;
}

} // namespace

bool desktopOpensMimeType(const QString &mimeType)
{
    // The name as given stays in the set, so a type that Qt's database does not know is still
    // searched for.
    QSet<QString> types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        // The lookup also accepts an alias, and then this name differs from the one asked for.
        types.insert(type.name());
        for (const QString &alias : type.aliases())
            types.insert(alias);
    }
    QStringList configFolders{HomeFolder("XDG_CONFIG_HOME", ".config")};
    configFolders << SearchPath("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString &folder : configFolders)
        if (AssociationLists(QDir(folder).filePath(QStringLiteral("mimeapps.list")), types))
            return true;
    QStringList dataFolders{HomeFolder("XDG_DATA_HOME", ".local/share")};
    dataFolders << SearchPath("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &folder : dataFolders)
        if (FolderEntriesList(QDir(folder).filePath(QStringLiteral("applications")), types))
            return true;
    return false;
}

} // namespace platform
