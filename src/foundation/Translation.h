// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The translation layer: GNU message catalogues (.mo) of the current
// user-interface language, looked up at every call so that a language switch
// shows at once.
//
// Catalogues live in "<locale folder>/<language code>/LC_MESSAGES/<domain>.mo";
// the domain "default" holds the user-interface texts and "tzdata" the names of
// the time zones. A domain without a binding of its own uses the folder of
// "default". Until a folder is bound, for a language without a catalogue and
// for a text the catalogue lacks, the message id itself (English) is the
// answer. All functions are thread-safe: the UI thread may switch the
// language while workers look texts up.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

inline constexpr char16_t TextDomainDefault[] = u"default";
inline constexpr char16_t TextDomainTzData[] = u"tzdata";

// One catalogue, read whole and immutable afterwards.
class TMoCatalogue
{
public:
    // Null when the bytes are no intact catalogue (bad magic, an offset or a
    // length outside the file, an unknown major revision): a damaged file is
    // ignored as a whole rather than half-trusted.
    [[nodiscard]] static std::shared_ptr<const TMoCatalogue> FromBytes(const QByteArray &bytes);
    // Null also when the file is missing, unreadable or implausibly large.
    [[nodiscard]] static std::shared_ptr<const TMoCatalogue> FromFile(const QString &path);

    // The translation of the message id (UTF-8 bytes), or null when the
    // catalogue has none (an empty translation counts as none).
    [[nodiscard]] const QString *Find(QByteArrayView msgid) const;
    [[nodiscard]] qsizetype Count() const { return FMessages.size(); }
    // The message ids whose translation was left out because it does not
    // keep the original's format (TranslationKeepsFormat): for them the
    // original is the answer, so a translated text never fails the code
    // that fills it in.
    [[nodiscard]] const QStringList &Refused() const { return FRefused; }

private:
    QHash<QByteArray, QString> FMessages;
    QStringList FRefused;
};

// Whether a translation keeps the format of its original: it asks for no
// argument, and no kind of argument, that the original does not ask for
// (platform::DelphiFormatUses), no width or precision the original does not
// write out, and where the original is a format (it holds
// "%" and only whole specifiers) it holds no stray "%" either. A translation
// of a text that is no format may hold a percent sign of its own.
[[nodiscard]] bool TranslationKeepsFormat(const QString &original, const QString &translation);

// Binds a text domain to a locale folder; an empty folder removes the binding.
// Domain names ignore case ("Default" is "default"); the catalogue file name is
// the lower-case domain name.
void BindTextDomain(const QString &domain, const QString &localeFolder);
[[nodiscard]] QString GetTextDomainFolder(const QString &domain);

// Switches the process-wide language (English until the first call); an
// empty code means the system's.
// Cached catalogues are dropped, so a language pack installed meanwhile is read.
void UseLanguage(const QByteArray &languageCode);
// Qt's own texts (the file dialogs, standard buttons, context menus of text
// boxes) in the language too: Qt's catalogues from its translations folder
// (Debian's qt6-translations-l10n). English, or a language Qt has no
// catalogue of, leaves Qt's English. UI thread only.
void UseQtTranslations(const QByteArray &languageCode);
[[nodiscard]] QByteArray GetCurrentLanguage();
// The language of the user's locale environment ("de_DE", "fr"), "en" for the
// C locale or none.
[[nodiscard]] QByteArray GetSystemLanguage();

// Domain "default" in the current language.
[[nodiscard]] QString GetText(QByteArrayView msgid);
[[nodiscard]] inline QString GetText(const char *msgid) { return GetText(QByteArrayView(msgid)); }
// Any domain (TextDomainTzData for zone names) in the current language.
[[nodiscard]] QString DGetText(const QString &domain, const QString &msgid);
// An explicit language, leaving the process-wide one alone: for texts built in
// another language than the user interface's (country names, export captions).
// An empty language means the current one.
[[nodiscard]] QString GetTextIn(const QByteArray &language, QByteArrayView msgid,
                                const QString &domain = QString::fromUtf16(TextDomainDefault));
