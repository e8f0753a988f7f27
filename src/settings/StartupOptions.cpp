// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StartupOptions.h"

#include "foundation/FileRoutines.h"
#include "foundation/StringRoutines.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Turns command-line words into startup options, files and a folder. The arguments are joined into
// one text with WordSeparator, and ParseWords cuts it apart again, setting an option for each word
// it knows and giving the others to AddPath. A parameter file goes through the same ParseWords in
// append mode, adding to the options already read. Only the outermost, non-appending parse clears
// the options first and works out the folder common to the files at its end. CheckCommandLine
// stands apart and looks only at words that begin with "-".
constexpr QLatin1Char Slash('/');

bool IsRoot(const QString &path) { return path == QLatin1String("/"); }

// A quoted name loses its quotes; a doubled quote inside stands for one.
QByteArray Dequoted(const QByteArray &text)
{
    if (text.size() < 2 || !text.startsWith('"'))
        return text;
    QByteArray result;
    for (qsizetype i = 1; i < text.size(); ++i) {
        // A pair of quotes adds one quote and skips the second; a single quote ends the name, and
        // what follows it is dropped. So "a ""b"" c" in quotes gives a "b" c without the outer
        // ones.
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                result += '"';
                ++i;
                continue;
            }
            return result;
        }
        result += text[i];
    }
    return text; // no closing quote: the text as it is
}

// ON gives 1, OFF 2, anything else leaves the option.
void ReadOnOff(const QByteArray &value, quint8 &option)
{
    // The comparison is exact, so lower-case values work only because ParseWords passes
    // upper-cased text.
    const QByteArray v = value.left(20);
    if (v == "ON")
        option = 1;
    else if (v == "OFF")
        option = 2;
}

} // namespace

// The folder part comes from the text alone, without asking the file system: "/p/a.jpg" gives
// "/p", "/a.jpg" gives "/", and "a.jpg" gives an empty string.
QString FolderOfPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(Slash);
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool IsExistingFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

TStartupOptions::TStartupOptions(const QList<QByteArray> &arguments)
{
    QByteArray text;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += WordSeparator;
        text += arguments[i];
    }
    Parse(text);
}

void TStartupOptions::Clear()
{
    // ConfigFile is not reset here, so a new parse without /CONFIG keeps the earlier file.
    // MapNeeded needs no reset, as ParseWords sets it anew each time.
    ShowAllMarkers = 0;
    LoadDirTracks = 0;
    Files.clear();
    Folder.clear();
    Edit = false;
    Rename = false;
    UploadMavelo = false;
    FavoritesFile.clear();
    SelectAll = false;
    ShowPosition = false;
    Zoom = false;
    AutoPlayFolder.clear();
    Collection = false;
}

bool TStartupOptions::HasAutoPlayFolder() const
{
    // The folder is looked up at the time of the call, so media removed since parsing gives false.
    return !AutoPlayFolder.isEmpty() && QFileInfo(AutoPlayFolder).isDir();
}

QString TStartupOptions::GetUsageText()
{
    return QStringLiteral("DIRECTORY or FILE1 FILE2 FILE3...\r\n/SHOWPOSITION\r\n/EDIT\r\n/RENAME\r\n/SELECTALL\r\n"
                          "/ZOOM\r\n/SHOWALLMARKERS=[ON,OFF]\r\n/LOADDIRTRACKS=[ON,OFF]\r\n/CONFIG=[FILE]\r\n"
                          "/FAVORITES=[FILE]");
}

QString TStartupOptions::GetCommandLineHelp(const QString &programName)
{
    return QStringLiteral(
               "Usage: %1 [OPTION]... [FOLDER | FILE...]\n"
               "Geotag photographs and edit their IPTC, XMP and EXIF data.\n"
               "\n"
               "Opens FOLDER, or the folder of the FILEs with those files selected.\n"
               "When the program already runs, the words go to its window.\n"
               "\n"
               "  /SELECTALL             select every file of the folder\n"
               "  /EDIT                  open the editor for the selected files\n"
               "  /RENAME                rename the selected files\n"
               "  /SHOWPOSITION          move the map's marker to the focused file's position\n"
               "  /ZOOM                  zoom the map to the selected files\n"
               "  /SHOWALLMARKERS=ON|OFF show every geotagged file on the map, or none\n"
               "  /LOADDIRTRACKS=ON|OFF  load the track files of the folder, or not\n"
               "  /CONFIG=FILE           read and write the settings in FILE\n"
               "  /FAVORITES=FILE        read and write the location favourites in FILE\n"
               "  /PARAMS=FILE           read further words from FILE, one a line\n"
               "  /COLLECTION            list the FILEs as a collection of their own\n"
               "  /AUTOPLAY              open FOLDER as newly inserted media\n"
               "  /UPLOAD_MAVELO         upload the selected files to Mavelo\n"
               "  -h, --help             show this help and exit\n"
               "      --version          show the version and exit\n")
        .arg(programName);
}

TCommandLineCheck CheckCommandLine(const QList<QByteArray> &arguments, const QList<QByteArray> &knownOptions)
{
    TCommandLineCheck check;
    for (const QByteArray &word : arguments) {
        // A file may well be called "-x" or "--help": only a word that names
        // nothing is an option.
        if (word.size() < 2 || !word.startsWith('-') || QFileInfo::exists(QFile::decodeName(word)))
            continue;
        // Help and version return at once and so win over an unknown option earlier on the line:
        // "-x --help" gives Help.
        if (word == "-h" || word == "--help")
            return {TCommandLineRequest::Help, word};
        if (word == "--version")
            return {TCommandLineRequest::Version, word};
        // Only the first unknown option is kept; the loop goes on in case help or version is still
        // to come.
        if (check.Request == TCommandLineRequest::Run && !knownOptions.contains(word))
            check = {TCommandLineRequest::UnknownOption, word};
    }
    return check;
}

void TStartupOptions::ParseParams(const QByteArray &text, bool append)
{
    // The list holds the parameter files now being read, from the outermost inwards; each outer
    // call starts with an empty one.
    QStringList openParamsFiles;
    ParseWords(text, append, openParamsFiles);
}

void TStartupOptions::ParseWords(const QByteArray &text, bool append, QStringList &openParamsFiles)
{
    if (!append)
        Clear();
    bool autoPlay = false;
    QByteArray rest = text;
    // Separators before the first word would otherwise make an empty one.
    while (rest.startsWith(WordSeparator))
        rest.remove(0, 1);
    while (!rest.isEmpty()) {
        QByteArray word;
        CutNextToken(rest, WordSeparator, true, word);
        if (word.isEmpty())
            continue;
        // The upper-case copy only picks the option. File names are cut from the word itself,
        // since their letter case matters. Absolute paths begin with "/" as well, so a word that
        // matches no option is tried as a path.
        const QByteArray upper = word.toUpper();
        if (upper == "/EDIT")
            Edit = true;
        else if (upper == "/RENAME")
            Rename = true;
        else if (upper == "/UPLOAD_MAVELO")
            UploadMavelo = true;
        else if (upper == "/COLLECTION")
            Collection = true;
        else if (upper == "/AUTOPLAY")
            autoPlay = true;
        else if (upper == "/SELECTALL")
            SelectAll = true;
        else if (upper == "/ZOOM")
            Zoom = true;
        else if (upper == "/SHOWPOSITION")
            ShowPosition = true;
        else if (upper.startsWith("/SHOWALLMARKERS="))
            ReadOnOff(upper.mid(16), ShowAllMarkers);
        else if (upper.startsWith("/LOADDIRTRACKS="))
            ReadOnOff(upper.mid(15), LoadDirTracks);
        else if (upper.startsWith("/CONFIG="))
            ConfigFile = QFile::decodeName(word.mid(8));
        else if (upper.startsWith("/PARAMS="))
            ReadParamsFile(Dequoted(word.mid(8)), openParamsFiles);
        else if (upper.startsWith("/FAVORITES="))
            FavoritesFile = QFile::decodeName(word.mid(11));
        else
            AddPath(word);
    }
    // A nested parse skips this, because more files may follow in the outer text; the outer parse
    // does it once for all of them.
    if (!append)
        ComputeCommonFolder();
    // Checked after the loop, so /AUTOPLAY may stand before the folder it applies to. It also
    // overrides a /SHOWALLMARKERS=OFF among the same words.
    if (autoPlay && !Folder.isEmpty()) {
        ShowAllMarkers = 1;
        AutoPlayFolder = Folder;
    }
    MapNeeded = !Files.isEmpty() && !Rename;
}

void TStartupOptions::ReadParamsFile(const QByteArray &name, QStringList &openParamsFiles)
{
    // A file that names itself, directly or through others, is read once per
    // chain; a deep chain stops at a fixed depth.
    const QString path = QFileInfo(QFile::decodeName(name)).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a missing file is passed over
    // silently. It also resolves symbolic links, so a file reached under another name is still
    // recognised as already open.
    if (path.isEmpty() || openParamsFiles.contains(path) || openParamsFiles.size() >= MaxParamsFileDepth)
        return;
    platform::Result<QByteArray> read = platform::readRegularFile(path);
    if (!read)
        return;
    QByteArray text = std::move(read).value();
    // The pair has to go first; otherwise each CR LF would turn into two separators.
    text.replace("\r\n", QByteArray(1, WordSeparator));
    text.replace('\n', WordSeparator);
    text.replace('\r', WordSeparator);
    // The path is on the list only while its own words are parsed. That stops a loop, yet lets the
    // same file be named again later, outside its own chain.
    openParamsFiles.append(path);
    ParseWords(text, true, openParamsFiles);
    openParamsFiles.removeLast();
}

void TStartupOptions::AddPath(const QByteArray &word)
{
    // The shell passes further files by name relative to the first file's folder.
    const QString name = QFile::decodeName(ShellNameToPath(word));
    // After "/p/a.jpg" has set the folder to "/p", the word "b.jpg" is tried as "/p/b.jpg" first.
    // If no such file is there, it is taken relative to the working folder below.
    if (!Folder.isEmpty() && QFileInfo(name).isRelative()) {
        const QString beside = QDir::cleanPath(Folder + Slash + name);
        if (IsExistingFile(beside)) {
            Files.append(beside);
            return;
        }
    }
    // Paths from the command line may be relative to the working folder.
    const QString path = name.isEmpty() ? name : QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    if (path.isEmpty()) {
        UnknownParams.append(word);
    } else if (IsExistingFile(path)) {
        Files.append(path);
        // A file sets the folder only when there is none yet, while a directory below replaces it,
        // so the last directory named wins.
        if (Folder.isEmpty())
            Folder = FolderOfPath(path);
    } else if (QFileInfo(path).isDir()) {
        Folder = path; // cleanPath leaves no trailing "/" except on the root
    } else {
        // A mistyped option such as "/EDTI" ends up here too, unless a file or folder of that name
        // exists.
        UnknownParams.append(word);
    }
}

void TStartupOptions::ComputeCommonFolder()
{
    // Folders compare by whole components, so "/p/Photos" is no ancestor of
    // "/p/Photos2"; the root is never a common folder of different folders.
    const auto isWithin = [](const QString &path, const QString &folder) {
        return path == folder || (!IsRoot(folder) && path.startsWith(folder + Slash));
    };
    for (const QString &file : std::as_const(Files)) {
        QString d = FolderOfPath(file);
        if (Folder.isEmpty()) {
            Folder = d;
            continue;
        }
        // The folder so far lies in or below this file's folder, so the wider one takes over
        // without making a collection: "/p/a" and then a file in "/p" gives "/p".
        if (isWithin(Folder, d)) {
            Folder = d;
            continue;
        }
        Collection = true;
        // The longer path loses its last component until both are the same. For "/p/a" and "/p/b",
        // Folder becomes "/p", then d does too, and the loop ends. For "/a/x" and "/b/y", Folder
        // reaches the root and is cleared.
        while (Folder != d) {
            // A path cannot contain a null character, so the joined text stands for exactly one
            // pair. If a round leaves the pair unchanged, further rounds would loop forever.
            const QString before = Folder + QChar(0) + d;
            if (Folder.size() >= d.size())
                Folder = FolderOfPath(Folder);
            if (Folder.isEmpty() || IsRoot(Folder)) {
                Folder.clear();
                break;
            }
            if (d.size() >= Folder.size() && d != Folder && !IsRoot(d))
                d = FolderOfPath(d);
            if (Folder + QChar(0) + d == before) { // no common form: nothing to share
                Folder.clear();
                break;
            }
        }
        // Stop here, since an empty Folder means "not set yet" at the top of the loop, and the
        // next file would make its own folder the common one.
        if (Folder.isEmpty())
            break;
    }
}
