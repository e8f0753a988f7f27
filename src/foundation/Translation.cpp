// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Translation.h"

#include "foundation/VuskLogger.h"
#include "platform/DelphiFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QTranslator>

#include <algorithm>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr quint32 MoMagic = 0x950412de;
constexpr quint32 MoMagicSwapped = 0xde120495;
// Catalogues of a user interface are a few hundred kilobytes; anything far
// beyond is no catalogue of ours and is not read into memory.
constexpr qint64 MaxCatalogueBytes = 32 * 1024 * 1024;

// Bounds-checked reader of the catalogue's 32-bit words in either byte order.
class TMoCursor
{
public:
    explicit TMoCursor(const QByteArray &bytes) : FData(bytes) {}

    [[nodiscard]] bool has(quint64 off, quint64 n) const
    {
        const auto size = static_cast<quint64>(FData.size());
        return off <= size && n <= size - off;
    }
    void setBigEndian(bool big) { FBigEndian = big; }
    [[nodiscard]] std::optional<quint32> word(quint64 off) const
    {
        if (!has(off, 4))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(FData.constData()) + off;
        if (FBigEndian)
            return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }
    // The string of a descriptor (length, offset) up to its first NUL: plural
    // entries hold "singular\0plural", and the singular is the look-up key.
    [[nodiscard]] std::optional<QByteArrayView> string(quint64 descriptorOff) const
    {
        const auto length = word(descriptorOff);
        const auto offset = word(descriptorOff + 4);
        if (!length || !offset || !has(*offset, *length))
            return std::nullopt;
        QByteArrayView view(FData.constData() + *offset, *length);
        const auto nul = view.indexOf('\0');
        return nul < 0 ? view : view.first(nul);
    }

private:
    const QByteArray &FData;
    bool FBigEndian = false;
};

// "charset=..." of the catalogue header; UTF-8 when absent or unknown.
QStringDecoder decoderForHeader(QByteArrayView header)
{
    const auto at = header.indexOf(QByteArrayView("charset="));
    if (at >= 0) {
        auto name = header.sliced(at + 8);
        qsizetype end = 0;
        while (end < name.size() && name[end] != '\n' && name[end] != ';' && name[end] != ' ')
            ++end;
        QStringDecoder decoder(name.first(end).toByteArray().constData());
        if (decoder.isValid())
            return decoder;
    }
    return QStringDecoder(QStringDecoder::Utf8);
}

// Language codes become folder names: anything else than a plain code is
// refused, so that a tampered setting cannot point outside the locale folder.
bool isPlainLanguageCode(const QByteArray &code)
{
    if (code.isEmpty() || code.size() > 32)
        return false;
    for (const char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '_' || c == '-' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

struct TTranslationState
{
    std::mutex Lock;
    QHash<QString, QString> Folders; // lower-case domain -> locale folder
    // English until a language is chosen, whatever the system's is.
    QByteArray Language = "en";
    // (folder, language, domain) -> catalogue; a null entry remembers a miss.
    QHash<QString, std::shared_ptr<const TMoCatalogue>> Cache;
    // Refused translations already logged (catalogue file and message id), so
    // that a language switched back and forth does not repeat them.
    QSet<QString> LoggedRefusals;
};

TTranslationState &state()
{
    static TTranslationState s;
    return s;
}

// Gives the refused translations of a catalogue read now that were not
// logged yet in toLog, for the caller to log outside the lock.
std::shared_ptr<const TMoCatalogue> catalogueLocked(TTranslationState &s, const QByteArray &language,
                                                    const QString &domain, QStringList &toLog)
{
    const QString lowerDomain = domain.toLower();
    QString folder = s.Folders.value(lowerDomain);
    if (folder.isEmpty())
        folder = s.Folders.value(QString::fromUtf16(TextDomainDefault));
    if (folder.isEmpty() || !isPlainLanguageCode(language))
        return nullptr;
    const QString key = folder + QLatin1Char('\n') + QString::fromLatin1(language) + QLatin1Char('\n') + lowerDomain;
    if (const auto it = s.Cache.constFind(key); it != s.Cache.cend())
        return it.value();
    // "de_DE" falls back to the catalogue of "de", as gettext does.
    QList<QByteArray> candidates{language};
    if (const auto cut = language.indexOf('_'); cut > 0)
        candidates.append(language.left(cut));
    std::shared_ptr<const TMoCatalogue> found;
    for (const auto &candidate : candidates) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(candidate) + QStringLiteral("/LC_MESSAGES/")
                                                   + lowerDomain + QStringLiteral(".mo"));
        found = TMoCatalogue::FromFile(path);
        if (!found)
            continue;
        for (const QString &msgid : found->Refused())
            if (const QString logged = path + QLatin1Char('\n') + msgid; !s.LoggedRefusals.contains(logged)) {
                s.LoggedRefusals.insert(logged);
                toLog << QStringLiteral("The translation of \"%1\" in \"%2\" does not fit the format of the "
                                        "original, which is used in its place.")
                             .arg(msgid, path);
            }
        break;
    }
    s.Cache.insert(key, found);
    return found;
}

QString lookUp(const QByteArray &language, const QString &domain, QByteArrayView msgid)
{
    std::shared_ptr<const TMoCatalogue> catalogue;
    QStringList toLog;
    {
        auto &s = state();
        const std::lock_guard guard(s.Lock);
        catalogue = catalogueLocked(s, language.isEmpty() ? s.Language : language, domain, toLog);
    }
    for (const QString &line : toLog)
        LogWriteLine(lcError, line);
    if (catalogue)
        if (const QString *text = catalogue->Find(msgid))
            return *text;
    return QString::fromUtf8(msgid);
}

} // namespace

std::shared_ptr<const TMoCatalogue> TMoCatalogue::FromBytes(const QByteArray &bytes)
{
    TMoCursor cursor(bytes);
    const auto magic = cursor.word(0);
    if (!magic || (*magic != MoMagic && *magic != MoMagicSwapped))
        return nullptr;
    cursor.setBigEndian(*magic == MoMagicSwapped);
    const auto revision = cursor.word(4);
    const auto count = cursor.word(8);
    const auto originals = cursor.word(12);
    const auto translations = cursor.word(16);
    if (!revision || !count || !originals || !translations || (*revision >> 16) > 1)
        return nullptr;
    // Each descriptor is 8 bytes; the count is therefore bounded by the file size.
    const quint64 tableBytes = quint64(*count) * 8;
    if (!cursor.has(*originals, tableBytes) || !cursor.has(*translations, tableBytes))
        return nullptr;

    auto catalogue = std::make_shared<TMoCatalogue>();
    std::optional<QStringDecoder> decoder;
    QList<std::pair<QByteArrayView, QByteArrayView>> entries;
    entries.reserve(*count);
    for (quint64 i = 0; i < *count; ++i) {
        const auto original = cursor.string(*originals + i * 8);
        const auto translation = cursor.string(*translations + i * 8);
        if (!original || !translation)
            return nullptr;
        if (original->isEmpty()) // the header entry
            decoder = decoderForHeader(*translation);
        else if (!translation->isEmpty())
            entries.append({*original, *translation});
    }
    if (!decoder)
        decoder = QStringDecoder(QStringDecoder::Utf8);
    catalogue->FMessages.reserve(entries.size());
    for (const auto &[original, translation] : entries) {
        QString text = decoder->decode(translation);
        const QString id = QString::fromUtf8(original);
        if (TranslationKeepsFormat(id, text))
            catalogue->FMessages.insert(original.toByteArray(), std::move(text));
        else
            catalogue->FRefused << id;
    }
    return catalogue;
}

bool TranslationKeepsFormat(const QString &original, const QString &translation)
{
    if (!translation.contains(QLatin1Char('%')))
        return true;
    const platform::FormatUses from = platform::DelphiFormatUses(original);
    const platform::FormatUses to = platform::DelphiFormatUses(translation);
    if (!std::includes(from.Arguments.begin(), from.Arguments.end(), to.Arguments.begin(), to.Arguments.end()))
        return false;
    // A width or precision of its own could blow a text up to any size
    // ("%.100000d" makes a window 32,767 pixels wide).
    if (!std::includes(from.Widths.begin(), from.Widths.end(), to.Widths.begin(), to.Widths.end())
        || !std::includes(from.Precisions.begin(), from.Precisions.end(), to.Precisions.begin(), to.Precisions.end()))
        return false;
    const bool originalIsFormat = original.contains(QLatin1Char('%')) && !from.Stray;
    return !(originalIsFormat && to.Stray);
}

std::shared_ptr<const TMoCatalogue> TMoCatalogue::FromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxCatalogueBytes)
        return nullptr;
    return FromBytes(file.readAll());
}

const QString *TMoCatalogue::Find(QByteArrayView msgid) const
{
    const auto it = FMessages.constFind(msgid.toByteArray());
    return it == FMessages.cend() ? nullptr : &it.value();
}

void BindTextDomain(const QString &domain, const QString &localeFolder)
{
    auto &s = state();
    const std::lock_guard guard(s.Lock);
    if (localeFolder.isEmpty())
        s.Folders.remove(domain.toLower());
    else
        s.Folders.insert(domain.toLower(), localeFolder);
    s.Cache.clear();
}

QString GetTextDomainFolder(const QString &domain)
{
    auto &s = state();
    const std::lock_guard guard(s.Lock);
    return s.Folders.value(domain.toLower());
}

void UseLanguage(const QByteArray &languageCode)
{
    const QByteArray language = languageCode.isEmpty() ? GetSystemLanguage() : languageCode;
    auto &s = state();
    const std::lock_guard guard(s.Lock);
    s.Language = language;
    s.Cache.clear();
}

void UseQtTranslations(const QByteArray &languageCode)
{
    static std::vector<std::unique_ptr<QTranslator>> installed;
    for (const auto &translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();
    if (!QCoreApplication::instance())
        return;
    const QString code = QString::fromLatin1(languageCode.isEmpty() ? GetSystemLanguage() : languageCode);
    const QLocale locale(code);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator.get()))
            installed.push_back(std::move(translator));
    }
}

QByteArray GetCurrentLanguage()
{
    auto &s = state();
    const std::lock_guard guard(s.Lock);
    return s.Language;
}

QByteArray GetSystemLanguage()
{
    // As gettext consults the environment: the locale of the messages decides,
    // and LANGUAGE (a list, of which the first is taken) overrides it unless
    // that locale is the C locale.
    const auto code = [](QByteArray value) {
        if (const auto colon = value.indexOf(':'); colon >= 0)
            value.truncate(colon);
        for (const char stop : {'.', '@'})
            if (const auto at = value.indexOf(stop); at >= 0)
                value.truncate(at);
        return value;
    };
    QByteArray locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = code(qgetenv(name));
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == "C" || locale == "POSIX")
        return "en";
    const QByteArray preferred = code(qgetenv("LANGUAGE"));
    return preferred.isEmpty() ? locale : preferred;
}

QString GetText(QByteArrayView msgid)
{
    return lookUp({}, QString::fromUtf16(TextDomainDefault), msgid);
}

QString DGetText(const QString &domain, const QString &msgid)
{
    return lookUp({}, domain, msgid.toUtf8());
}

QString GetTextIn(const QByteArray &language, QByteArrayView msgid, const QString &domain)
{
    return lookUp(language, domain, msgid);
}
