// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the ExifTool update dialog, apart from its widgets: the status
// text, which controls show and are enabled, how a release is drawn in the
// list, and the release history as one RTF document, which the dialog reads
// into its text browser as plain text.

#include "imagedata/ExifTool.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTextDocument;

// True when the installed version is older than the release. An empty
// installed version (ExifTool not found or not answering) is older than
// every release.
[[nodiscard]] bool IsOlderExifTool(const QByteArray &installed, const QByteArray &release);

struct TExifToolUpdateStatus
{
    QString Text;
    // A newer release exists: the ignore box and the install-newest button show.
    bool Newer = false;
    // The feed was read: "Show Details" shows.
    bool FeedRead = false;
    QString InstallNewestCaption;
};
[[nodiscard]] TExifToolUpdateStatus ExifToolUpdateStatus(const QByteArray &installed, const QByteArray &newest);

struct TExifToolUpdateStates
{
    bool ControlsEnabled = true; // every control but the progress panel
    bool ListEnabled = false;    // the version list and the history
    bool InstallSelectedEnabled = false;
    bool OkEnabled = true;
};
// selected: the version of the selected list entry, empty without one.
[[nodiscard]] TExifToolUpdateStates ExifToolUpdateStates(bool installing, int releaseCount,
                                                         const QByteArray &selected, const QByteArray &installed);

enum class TReleaseColour { Normal, Grey, Green, Red };
struct TReleaseLook
{
    bool Bold = false;
    TReleaseColour Colour = TReleaseColour::Normal;
    QString Note; // "(Installed Version)", "(Newest Available Version)" or empty
};
// How the entry at the index (0: the newest) is drawn.
[[nodiscard]] TReleaseLook ReleaseLook(int index, const QByteArray &version, const QByteArray &installed,
                                       bool selected, bool installing);

// Installing the selected entry asks first when it is older than the newest.
[[nodiscard]] bool NeedsOlderReleaseConfirmation(const QList<TExifToolVersionItem> &releases, int selected);

// A release note of the feed (a line of HTML) as plain text.
[[nodiscard]] QString ReleaseNoteText(const QString &line);

struct THistoryEntry
{
    QString Version;
    QString Date;
    QStringList Lines;
};
// The history shown for the selected release: it and every following one
// while they are newer than the installed version.
[[nodiscard]] QList<THistoryEntry> HistoryEntries(const QList<TExifToolVersionItem> &releases, int selected,
                                                  const QByteArray &installed,
                                                  const std::function<QString(TDateTime)> &dateText);

// The history as one RTF document: each release's version in bold with its
// date, then its notes as bullets. Texts are escaped, so a note never becomes
// RTF markup.
[[nodiscard]] QByteArray BuildHistoryRtf(const QList<THistoryEntry> &entries);

// Reads the RTF of BuildHistoryRtf into the document: paragraphs, bold runs,
// bullets and indents, every text inserted as plain text. Unknown control
// words and destinations are skipped.
void ReadHistoryRtf(const QByteArray &rtf, QTextDocument &document);
