// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installing a language pack of the product's web site into the data
// folder's "locale/<code>" folder. The pack is a zip of the language folder's
// files ("info.txt", "flag.bmp", "LC_MESSAGES/default.mo", ...). Its code must
// pass IsLanguagePackCode before it reaches an address or a folder; it comes
// over HTTPS only; its entries stay inside the folder and are no links; and
// its catalogues must load, with every translation keeping the format of
// its original, before they replace the installed ones.

#include <QByteArray>
#include <QString>

#include <stdexcept>

class THttpClient;

// Why a pack was not installed, in a message for the user.
class ELanguagePackError : public std::runtime_error
{
public:
    explicit ELanguagePackError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString Message() const { return QString::fromStdString(what()); }
};

// Two or three lower-case letters, optionally "_" and two upper-case letters
// ("de", "pt_BR").
[[nodiscard]] bool IsLanguagePackCode(const QByteArray &code);

// "<site>languages/<code>.zip". Raises ELanguagePackError for a code that is
// not a language code or a site that is not an https address.
[[nodiscard]] QByteArray LanguagePackUrl(const QString &productSite, const QByteArray &code);

struct TLanguagePackLimits
{
    qint64 TotalSize = 64LL * 1024 * 1024; // unpacked bytes
    qint64 Entries = 1000;
};

// Installs the pack's zip as "<localeFolder>/<code>": the files of the
// installed folder and then the pack's, overwriting, are put together in a
// private folder beside it; when every entry was safe and every catalogue of
// the result loads ("LC_MESSAGES/default.mo" among them), it replaces the
// installed folder. Raises ELanguagePackError, the installed folder then
// unchanged.
void InstallLanguagePack(const QByteArray &zip, const QString &localeFolder, const QByteArray &code,
                         const TLanguagePackLimits &limits = {});

// Downloads the pack of the code from the site over HTTPS with the client
// (prepared by the caller) and installs it. Raises ELanguagePackError.
void DownloadLanguagePack(THttpClient &client, const QString &productSite, const QString &localeFolder,
                          const QByteArray &code);
