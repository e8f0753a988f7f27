// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the update-information and language-pack dialogs, apart from
// their widgets: the texts and links of the update information and how the
// offered language packs are listed and preselected.

#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TLanguage;

struct TUpdateInfoTexts
{
    QString Caption;
    QString Headline;       // Label1
    QString CurrentVersion; // Label2
    QString NewVersion;     // Label4, bold; empty when there is no newer version
    QString Pointer;        // Label3
    QString LinkUrl;        // lblLink: the download page
    QString ChangesUrl;     // lblLinkChanges: the list of changes; empty: hidden
    QString ChangesCaption;
    QString LanguagesButton;
    QString Ok;
    bool Newer = false;     // Label3, Label4 and the links show
};

// The site's own pages: the home page (German for a German user interface)
// and its "history" page, or in edition 2 the second photo community's page
// about the program, without a list of changes.
struct TProductLinks
{
    QString Home;
    QString History;
};
[[nodiscard]] TProductLinks ProductLinks(const QString &productSite, const QByteArray &uiLanguage, int edition);

// newVersion is the site's text (shown as plain text); releaseDate 0 shows as
// 30 December 1899, as for a date text the site gave wrong.
[[nodiscard]] TUpdateInfoTexts BuildUpdateInfoTexts(bool newer, const QString &newVersion, TDateTime releaseDate,
                                                    const QString &programVersion, const TProductLinks &links);

// The client width of the update information: the needed text width and 30
// pixels of margin, at least 300 pixels.
[[nodiscard]] int UpdateInfoClientWidth(int neededTextWidth);

// The list text of an offered pack: its name, or for an update "name
// (updated on date)".
[[nodiscard]] QString LanguagePackText(const TLanguage &language);

// The entry of the current user-interface language: its code equals the
// language ("pt_BR") or the language's first two letters ("de" for
// "de_AT"), ignoring case; -1 when none.
[[nodiscard]] int IndexOfCurrentLanguage(const std::vector<std::unique_ptr<TLanguage>> &languages,
                                         const QByteArray &currentLanguage);
