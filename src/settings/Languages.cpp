// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Languages.h"

#include "foundation/Strings.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Loads the installed languages from the subfolders of a locale folder and answers look-ups by
// index or code. Each TLanguage takes its code from its folder's name, and both constructors end
// in UpdateName, so the display name follows the table of codes here. Since Name holds text in the
// interface language of that moment, TLanguages::UpdateNames has to run again after a language
// change.
struct TLanguageName {
    const char *Code;
    quint16 TextId;
};

// Codes compare exactly, as listed (Russian is "rs").
constexpr TLanguageName LanguageNames[] = {
    {"bs", 259}, {"bg", 260}, {"cs", 261}, {"da", 262}, {"de", 263}, {"nl", 264}, {"el", 265}, {"en", 266},
    {"et", 267}, {"fi", 268}, {"fr", 269}, {"hr", 270}, {"hu", 271}, {"is", 272}, {"it", 273}, {"lv", 274},
    {"lb", 275}, {"mo", 276}, {"no", 277}, {"pl", 278}, {"pt", 279}, {"ro", 280}, {"sr", 281}, {"sk", 282},
    {"sl", 283}, {"es", 284}, {"sv", 285}, {"tr", 286}, {"rs", 288}, {"zh", 1238}, {"ja", 1239},
};

// The ids are unsigned 16-bit numbers, so -1 can't collide with one. "de" gives 263, while "DE" or
// "pt_BR" gives -1.
int TextIdOfCode(const QByteArray &code)
{
    for (const TLanguageName &n : LanguageNames)
        if (code == n.Code)
            return n.TextId;
    return -1;
}

// The colour of the bottom-left pixel becomes transparent.
QImage TransparentFlag(const QImage &bitmap)
{
    // A flag that could not be loaded arrives as a null image; its height of 0 would make the
    // pixel row below -1.
    if (bitmap.isNull())
        return {};
    // This format has an alpha channel and one QRgb per pixel, which the cast of the scan line
    // relies on.
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

} // namespace

TLanguage::TLanguage(const QString &folder)
{
    QString path = folder;
    // With a trailing slash fileName() would be empty and the language would lose its code; the
    // size test keeps a bare "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    Code = QFile::encodeName(QFileInfo(path).fileName());
    QFile info(path + QStringLiteral("/info.txt"));
    if (info.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = info.readAll().split('\n');
        // A line the file doesn't have reads as empty, and carriage returns are dropped so that
        // CRLF files give the same text.
        const auto line = [&](int i) { return i < lines.size() ? QByteArray(lines[i]).replace('\r', "") : QByteArray(); };
        Name = platform::fromAnsi(line(0));
        Version = line(1);
    }
    Flag = TransparentFlag(QImage(path + QStringLiteral("/flag.bmp")));
    UpdateName();
}

TLanguage::TLanguage(bool isNew, const QByteArray &version, const QString &name, const QByteArray &code,
                     double packDate, const QImage &flag)
    : Flag(flag.copy()), Code(code), Version(version), Name(name), PackDate(packDate), IsNew(isNew)
{
    UpdateName();
}

QString TLanguage::GetTranslatedName() const
{
    const int id = TextIdOfCode(Code);
    return id < 0 ? QStringLiteral("unknown") : GetUiText(quint16(id));
}

QString TLanguage::GetNativeName() const
{
    const int id = TextIdOfCode(Code);
    return id < 0 ? QStringLiteral("unknown") : GetUiText(quint16(id), Code);
}

TLanguage *TLanguages::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].get() : nullptr;
}

int TLanguages::IndexOfCode(const QByteArray &code) const
{
    // Unlike the name table, this ignores case: "PT_br" finds "pt_BR".
    for (int i = 0; i < GetCount(); ++i)
        if (qstricmp(FItems[size_t(i)]->Code.constData(), code.constData()) == 0)
            return i;
    return -1;
}

void TLanguages::LoadFromDir(const QString &folder)
{
    // Destroys the loaded languages, so pointers obtained from GetItem before this call must no
    // longer be used.
    FItems.clear();
    const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &sub : subfolders) {
        auto language = std::make_unique<TLanguage>(QDir(folder).filePath(sub));
        if (!language->Name.isEmpty())
            FItems.push_back(std::move(language));
    }
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto &a, const auto &b) { return qstricmp(a->Code.constData(), b->Code.constData()) < 0; });
    UpdateNames();
}

void TLanguages::UpdateNames()
{
    for (const auto &language : FItems)
        language->UpdateName();
}
