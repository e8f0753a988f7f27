// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/UpdateRules.h"

#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "platform/DelphiFormat.h"
#include "settings/Languages.h"

namespace {

// The second photo community's page about the program.
constexpr char MaveloProgramPage[] = "https://" LODESTAMP_MAVELO_WEB_ADDRESS "/lodestamp";

} // namespace

// Edition 2 ignores the site and the language. Otherwise both links are built on the given site,
// with a folder for the language.
TProductLinks ProductLinks(const QString &productSite, const QByteArray &uiLanguage, int edition)
{
    if (edition == 2)
        return {QLatin1String(MaveloProgramPage), QString()};
    const bool german = ContainsTextW(QString::fromLatin1(uiLanguage), QStringLiteral("DE"));
    // The slash goes in before the language folder, so the result ends in "de/" or "en/" and
    // "history" can be appended directly.
    const QString home =
        AddTrailingSlashW(productSite.trimmed()) + (german ? QLatin1String("de/") : QLatin1String("en/"));
    return {home, home + QLatin1String("history")};
}

TUpdateInfoTexts BuildUpdateInfoTexts(bool newer, const QString &newVersion, TDateTime releaseDate,
                                      const QString &programVersion, const TProductLinks &links)
{
    TUpdateInfoTexts texts;
    texts.Caption = GetUiText(290);
    texts.CurrentVersion = platform::DelphiFormat(GetUiText(182), {programVersion});
    texts.LinkUrl = links.Home;
    texts.ChangesUrl = links.History;
    texts.ChangesCaption = GetUiText(1024);
    texts.LanguagesButton = GetUiText(321) + QStringLiteral("...");
    texts.Ok = GetUiText(8);
    texts.Newer = newer;
    if (newer) {
        texts.Headline = GetUiText(183);
        // All three values go into one arg call, so a "%1" inside the site's version text is not
        // expanded again.
        texts.NewVersion = QStringLiteral("%1 (%2 %3)").arg(newVersion, GetUiText(186), platform::DateToStr(releaseDate));
        texts.Pointer = GetUiText(184);
    } else {
        texts.Headline = GetUiText(185);
    }
    return texts;
}

// A text of 250 pixels gives 280 and is raised to 300; one of 400 gives 430.
int UpdateInfoClientWidth(int neededTextWidth)
{
    return std::max(neededTextWidth + 30, 300);
}

QString LanguagePackText(const TLanguage &language)
{
    if (language.IsNew)
        return language.Name;
    return QStringLiteral("%1 (%2)").arg(language.Name,
                                         platform::DelphiFormat(GetUiText(324), {platform::DateToStr(language.PackDate)}));
}

int IndexOfCurrentLanguage(const std::vector<std::unique_ptr<TLanguage>> &languages, const QByteArray &currentLanguage)
{
    const QByteArray current = currentLanguage.toLower();
    for (size_t i = 0; i < languages.size(); ++i) {
        const QByteArray code = languages[i]->Code.toLower();
        // The first entry that fits either way wins: for "pt_BR", both "pt_br" and "pt" fit. Packs
        // without a code are skipped, or an empty current language would match them.
        if (!code.isEmpty() && (code == current || code == current.left(2)))
            return int(i);
    }
    return -1;
}
