// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QtGlobal>

// The folder part of a path: up to the last "/", without it unless that
// leaves the root; empty for a bare name.
[[nodiscard]] QString FolderOfPath(const QString &path);
// An existing entry that is no folder (a link is followed).
[[nodiscard]] bool IsExistingFile(const QString &path);

// The program's command line as options: the folder or files to open, the
// switches to run once folder and map are ready, the settings and favourites
// files, and the words that fit nowhere. A command line is a text of words
// separated by the byte 255 (as a second instance forwards it); files and
// folders are UTF-8 paths.
// What a command line asks before any window is made: the help, the version,
// or nothing; an option (a word from "-") that no one knows and that names no
// file is an error in Word.
enum class TCommandLineRequest { Run, Help, Version, UnknownOption };
struct TCommandLineCheck
{
    TCommandLineRequest Request = TCommandLineRequest::Run;
    QByteArray Word;
};
// knownOptions: further options the program takes itself (they run).
[[nodiscard]] TCommandLineCheck CheckCommandLine(const QList<QByteArray> &arguments,
                                                 const QList<QByteArray> &knownOptions = {});

class TStartupOptions {
public:
    // "/PARAMS=" files may name further such files; deeper nesting is ignored.
    static constexpr int MaxParamsFileDepth = 8;
    static constexpr char WordSeparator = char(0xFF);

    // Parses the arguments after the program name.
    explicit TStartupOptions(const QList<QByteArray> &arguments = {});

    void Parse(const QByteArray &text) { ParseParams(text, false); }
    void ParseParams(const QByteArray &text, bool append);

    // Resets everything but ConfigFile and UnknownParams.
    void Clear();
    void ClearAutoPlayFolder() { AutoPlayFolder.clear(); }
    void ClearDirectory() { Folder.clear(); }
    void ClearFiles() { Files.clear(); }
    void ClearLoadDirTracks() { LoadDirTracks = 0; }
    void ClearShowAllMarkers() { ShowAllMarkers = 0; }

    [[nodiscard]] bool HasAutoPlayFolder() const;
    [[nodiscard]] QByteArray GetUnknownParam(int index) const { return UnknownParams.value(index); }
    [[nodiscard]] int GetUnknownParamCount() const { return int(UnknownParams.size()); }
    [[nodiscard]] static QString GetUsageText();
    // The usage of the program on a terminal (--help): every option the
    // command line takes, in the words a Linux user expects.
    [[nodiscard]] static QString GetCommandLineHelp(const QString &programName);

    QString Folder;         // no trailing "/" except the root
    QString AutoPlayFolder;
    QString ConfigFile;
    QString FavoritesFile;
    QStringList Files;
    bool SelectAll = false;
    bool Edit = false;
    bool Rename = false;
    bool ShowPosition = false;
    bool MapNeeded = false; // Files not empty and Rename off
    bool Zoom = false;
    bool UploadMavelo = false;
    quint8 LoadDirTracks = 0;  // 0 not given, 1 on, 2 off
    quint8 ShowAllMarkers = 0; // 0 not given, 1 on, 2 off
    QList<QByteArray> UnknownParams;
    bool Collection = false;

private:
    void ParseWords(const QByteArray &text, bool append, QStringList &openParamsFiles);
    void ReadParamsFile(const QByteArray &name, QStringList &openParamsFiles);
    void AddPath(const QByteArray &word);
    void ComputeCommonFolder();
};
