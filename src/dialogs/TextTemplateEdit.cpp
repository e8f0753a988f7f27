// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TextTemplateEdit.h"

#include "foundation/Translation.h"
#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <limits>

namespace {

// Either brace ends a scan in FindTemplatePlaceholder, which then checks which of the two it met.
bool isBrace(QChar c)
{
    return c == QLatin1Char('{') || c == QLatin1Char('}');
}

// A positive whole number, or 0 for anything else.
int positiveNumber(const QString &text)
{
    // A number too large for int fails the conversion and gives 0 as well, which the option
    // parsers read as "not given".
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

// Both positions must point at the braces themselves, since the content is cut out between them.
// Callers have checked this before.
TTemplatePlaceholder makePlaceholder(const QString &text, int open, int close)
{
    TTemplatePlaceholder p;
    p.Open = open;
    p.Close = close;
    const QString content = text.mid(open + 1, close - open - 1);
    // Splitting at the first colon leaves further ones to the option: "{Counter:5:3}" has the name
    // "Counter" and the option "5:3".
    const qsizetype colon = content.indexOf(QLatin1Char(':'));
    // Stays true for "{Counter:}", where the option text itself is empty.
    p.HasOption = colon >= 0;
    p.Name = colon >= 0 ? content.left(colon) : content;
    p.Option = colon >= 0 ? content.mid(colon + 1) : QString();
    p.Code = GetTemplatePlaceholderCode(p.Name);
    return p;
}

// Every complete placeholder, in text order.
std::vector<TTemplatePlaceholder> allPlaceholders(const QString &text)
{
    std::vector<TTemplatePlaceholder> result;
    int open = -1;
    for (int i = 0; i < int(text.size()); ++i) {
        // A new opening brace replaces one still waiting, so "{a{ISO}" yields just "{ISO}".
        if (text[i] == QLatin1Char('{')) {
            open = i;
        } else if (text[i] == QLatin1Char('}') && open >= 0) {
            result.push_back(makePlaceholder(text, open, i));
            // Forgetting the opening brace keeps a second "}" from pairing with it again.
            open = -1;
        }
    }
    return result;
}

// Ignores case like IndexOfName does; the sort order and the search for an existing name must
// agree, or Put could file one name twice.
bool lessByName(const TNamedTemplate &a, const TNamedTemplate &b)
{
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
}

// Load and Save share this test, so the keys that Save deletes are the same kind that Load reads
// as templates. A context key must therefore not be a number.
bool isNumberedKey(const QString &key)
{
    bool ok = false;
    key.toInt(&ok);
    return ok;
}

} // namespace

int GetTemplatePlaceholderCode(const QString &name)
{
    // The trimming affects the lookup alone; the placeholder keeps its name as typed, and "{
    // counter }" is still recognised.
    const QString word = name.trimmed();
    if (word.compare(QLatin1String("filename"), Qt::CaseInsensitive) == 0)
        return TemplateFieldFileName;
    if (word.compare(QLatin1String("counter"), Qt::CaseInsensitive) == 0)
        return TemplateFieldCounter;
    if (word.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0)
        return TemplateFieldFolder;
    // Empty braces get 0 without asking the field table.
    if (word.isEmpty())
        return 0;
    return GetFieldIdByKey(word.toUtf8());
}

QString GetTemplatePlaceholderText(int code)
{
    switch (code) {
    case TemplateFieldFileName: return QStringLiteral("{Filename}");
    case TemplateFieldCounter: return QStringLiteral("{Counter}");
    case TemplateFieldFolder: return QStringLiteral("{Folder}");
    default: return QLatin1Char('{') + QString::fromUtf8(GetFieldKey(code)) + QLatin1Char('}');
    }
}

TTemplatePlaceholder FindTemplatePlaceholder(const QString &text, int caret)
{
    const int length = int(text.size());
    if (length == 0 || caret < 0 || caret > length)
        return {};
    // The character after the caret, or the one before it at a closing brace.
    int from = std::min(caret, length - 1);
    // At a closing brace the walk to the left has to start one character earlier, or it would stop
    // on that brace at once. In "{ISO}" caret 4 starts at the "O" and finds the brace at 0.
    if (caret < length && text[caret] == QLatin1Char('}'))
        from = caret - 1;
    // The nearest brace to the left decides: a "}" or the start of the text means the caret stands
    // in literal text. A caret at the front of a text that begins with "}" starts at -1, which the
    // loop condition catches.
    int open = from;
    while (open >= 0 && !isBrace(text[open]))
        --open;
    if (open < 0 || text[open] != QLatin1Char('{'))
        return {};
    // A caret right before the opening brace stands outside.
    int close = caret;
    // The search to the right starts at the caret, and the first brace met must be a closing one.
    // In "{ISO {City}" with caret 2 the next brace is "{", so there is no placeholder.
    while (close < length && !isBrace(text[close]))
        ++close;
    if (close >= length || text[close] != QLatin1Char('}'))
        return {};
    return makePlaceholder(text, open, close);
}

TTemplateOptionPanel GetTemplateOptionPanel(int code)
{
    // The three codes that are not image fields are settled before the range check, which turns
    // whatever lies outside the field range away.
    if (code == TemplateFieldCounter)
        return TTemplateOptionPanel::Counter;
    if (code == TemplateFieldFileName || code == TemplateFieldFolder)
        return TTemplateOptionPanel::Text;
    if (code < ImageDataFieldFirst || code > ImageDataFieldLast)
        return TTemplateOptionPanel::None;
    // These fields have a panel of their own, so their id has to be tested before the general
    // value kind picks one.
    switch (code) {
    case fiCoordinates: return TTemplateOptionPanel::Coordinates;
    case fiAltitude: return TTemplateOptionPanel::Altitude;
    case fiSpeed: return TTemplateOptionPanel::Speed;
    default: break;
    }
    switch (GetFieldValueKind(code)) {
    case TImageDataValueKind::DateTime: return TTemplateOptionPanel::Date;
    case TImageDataValueKind::Text:
    case TImageDataValueKind::MultiLineText:
    case TImageDataValueKind::LineList: return TTemplateOptionPanel::Text;
    default: return TTemplateOptionPanel::None;
    }
}

QString SetTemplatePlaceholderOption(const QString &text, const TTemplatePlaceholder &placeholder,
                                     const QString &option)
{
    // An invalid placeholder has Open and Close at -1 and would address the wrong characters, so
    // the text goes back unchanged.
    if (!placeholder.IsValid())
        return text;
    const QString content = option.isEmpty() ? placeholder.Name : placeholder.Name + QLatin1Char(':') + option;
    QString result = text;
    // The range covers what stands between the braces. In "a{City:5}b" the braces are at 1 and 8,
    // so 6 characters from 2 are replaced. The positions must come from this very text; after an
    // edit the placeholder has to be looked up again.
    result.replace(placeholder.Open + 1, placeholder.Close - placeholder.Open - 1, content);
    return result;
}

TCounterOptions ParseCounterOptions(const QString &option)
{
    TCounterOptions o;
    // The letter counts wherever it stands and in either case, so "R", "5:R" and "5:3:r" are all
    // random.
    o.Random = option.contains(QLatin1Char('R'), Qt::CaseInsensitive);
    const QStringList tokens = option.split(QLatin1Char(':'));
    // A first token that is no positive number, such as the "R" of "R" alone, gives the start 1.
    o.Start = std::max(1, positiveNumber(tokens.value(0)));
    // The second token is the digit count. In "5:R" it is no number, so the digits stay automatic;
    // "1:12" is cut to 9 digits.
    const int digits = tokens.size() > 1 ? positiveNumber(tokens[1]) : 0;
    o.AutomaticDigits = digits == 0;
    o.Digits = o.AutomaticDigits ? 1 : std::clamp(digits, 1, 9);
    return o;
}

QString FormatCounterOptions(const TCounterOptions &o)
{
    QString text;
    // The digit count is read from the second place, so the start must be written with it even
    // when it is 1: three digits from 1 give "1:3".
    if (!o.AutomaticDigits)
        text = QStringLiteral("%1:%2").arg(o.Start).arg(o.Digits);
    else if (o.Start != 1)
        text = QString::number(o.Start);
    // The default values leave the text empty, and SetTemplatePlaceholderOption then writes the
    // name without a colon.
    if (o.Random)
        text = text.isEmpty() ? QStringLiteral("R") : text + QStringLiteral(":R");
    return text;
}

TTextOptions ParseTextOptions(const QString &option)
{
    const QStringList tokens = option.split(QLatin1Char(':'));
    int from = 1;
    qint64 to = TemplateTextMaxLength;
    bool found = false;
    // A plain number beats a range wherever it stands: "2-5:10" means characters 1 to 10, because
    // this pass runs over all tokens before ranges are looked at.
    for (const QString &token : tokens) {
        if (const int n = positiveNumber(token); n > 0 && !token.contains(QLatin1Char('-'))) {
            to = n;
            found = true;
            break;
        }
    }
    if (!found) {
        for (const QString &token : tokens) {
            const qsizetype dash = token.indexOf(QLatin1Char('-'));
            if (dash < 0)
                continue;
            // A missing left side starts at 1 and a missing right side runs to the end: "-5" is 1
            // to 5, and "3-" gets the largest int, which the limit below shortens.
            from = std::max(1, positiveNumber(token.left(dash)));
            const int right = positiveNumber(token.mid(dash + 1));
            to = right > 0 ? right : std::numeric_limits<int>::max();
            break;
        }
    }
    // Ranges of 100 or more characters are cut to 99, the length that stands for "to the end".
    // "3-" becomes 3 to 101 and so From 3, Length 99.
    if (to - from + 1 >= 100)
        to = from + TemplateTextMaxLength - 1;
    TTextOptions o;
    o.From = from;
    // A reversed range such as "7-3" would give a negative length and is raised to one character.
    o.Length = int(std::max<qint64>(1, to - from + 1));
    return o;
}

QString FormatTextOptions(const TTextOptions &o)
{
    // The shortest form that ParseTextOptions reads back is chosen: 1 and 99 give an empty text, 1
    // and 5 give "5", 3 and 5 give "3-7", 3 and 99 give "3-".
    if (o.From == 1 && o.Length == TemplateTextMaxLength)
        return {};
    if (o.From == 1)
        return QString::number(o.Length);
    if (o.Length != TemplateTextMaxLength)
        return QStringLiteral("%1-%2").arg(o.From).arg(o.From + o.Length - 1);
    return QStringLiteral("%1-").arg(o.From);
}

TCoordinateOptions ParseCoordinateOptions(const QString &option)
{
    TCoordinateOptions o;
    // Tokens may come in any order, a later one overrides an earlier one of its kind, and unknown
    // ones are skipped. "lng:s:2" sets the longitude, sexagesimal form and 2 decimals.
    for (const QString &raw : option.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString token = raw.trimmed().toLower();
        // Zero is a valid number of decimals, so the conversion needs its own success flag;
        // positiveNumber could not tell "0" from a word. Numbers above 8 become 8, negative ones
        // leave the default.
        bool isNumber = false;
        const int n = token.toInt(&isNumber);
        if (token == QLatin1String("lat") || token == QLatin1String("x"))
            o.Axis = TCoordinateOptions::TAxis::Latitude;
        else if (token == QLatin1String("lng") || token == QLatin1String("y"))
            o.Axis = TCoordinateOptions::TAxis::Longitude;
        else if (token == QLatin1String("s"))
            o.Sexagesimal = true;
        else if (isNumber && n >= 0)
            o.Decimals = std::min(n, 8);
    }
    return o;
}

QString FormatCoordinateOptions(const TCoordinateOptions &o)
{
    QStringList parts;
    if (o.Axis == TCoordinateOptions::TAxis::Latitude)
        parts << QStringLiteral("lat");
    else if (o.Axis == TCoordinateOptions::TAxis::Longitude)
        parts << QStringLiteral("lng");
    if (o.Sexagesimal)
        parts << QStringLiteral("s");
    // 6 is the default of TCoordinateOptions and may be left out; if that default changes, this
    // number must change with it.
    if (o.Decimals != 6)
        parts << QString::number(o.Decimals);
    return parts.join(QLatin1Char(':'));
}

TUnitChoice ParseUnitOption(const QString &option, bool speed, bool imperialUnit, TUnitChoice current)
{
    const QString text = option.trimmed().toUpper();
    // "M" is the metric unit of a length but the imperial unit of a speed, so the same letter
    // needs the speed flag to be understood.
    if (text == QLatin1String(speed ? "K" : "M"))
        return imperialUnit || current == TUnitChoice::Metric ? TUnitChoice::Metric : TUnitChoice::Default;
    // Passing the current choice keeps a button checked when its own text is parsed again. With
    // imperial settings "ft" reads as Default at first, but as Imperial once Imperial is checked.
    if (text == QLatin1String(speed ? "M" : "FT"))
        return imperialUnit && current != TUnitChoice::Imperial ? TUnitChoice::Default : TUnitChoice::Imperial;
    return TUnitChoice::Default;
}

QString FormatUnitOption(TUnitChoice choice, bool speed)
{
    // Default writes no option at all. The lower case is no obstacle to reading back, since
    // ParseUnitOption converts to upper case.
    switch (choice) {
    case TUnitChoice::Metric: return speed ? QStringLiteral("k") : QStringLiteral("m");
    case TUnitChoice::Imperial: return speed ? QStringLiteral("m") : QStringLiteral("ft");
    default: return {};
    }
}

const QStringList &TemplateDateSpecifiers()
{
    // Within each letter the shorter specifier must stand before the longer one:
    // FindDateSpecifiers walks the list backwards and counts on meeting the longest first. The
    // list is built once, so the returned reference stays valid.
    static const QStringList specifiers = {
        QStringLiteral("c"),     QStringLiteral("d"),      QStringLiteral("dd"),   QStringLiteral("ddd"),
        QStringLiteral("dddd"),  QStringLiteral("ddddd"),  QStringLiteral("dddddd"), QStringLiteral("m"),
        QStringLiteral("mm"),    QStringLiteral("mmm"),    QStringLiteral("mmmm"), QStringLiteral("yy"),
        QStringLiteral("yyyy"),  QStringLiteral("h"),      QStringLiteral("hh"),   QStringLiteral("n"),
        QStringLiteral("nn"),    QStringLiteral("s"),      QStringLiteral("ss"),   QStringLiteral("z"),
        QStringLiteral("zzz"),   QStringLiteral("t"),      QStringLiteral("tt")};
    return specifiers;
}

QStringList FindDateSpecifiers(const QString &option)
{
    QStringList found;
    const QStringList &all = TemplateDateSpecifiers();
    // Going backwards finds "yyyy" before "yy" and "mm" before "m", and the shorter ones are then
    // dropped as parts of those already found. "yyyy-mm-dd" gives "yyyy", "mm", "dd", in reverse
    // menu order.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!option.contains(*it, Qt::CaseInsensitive))
            continue;
        const bool inner = std::any_of(found.cbegin(), found.cend(),
                                       [&](const QString &longer) { return longer.contains(*it); });
        if (!inner)
            found << *it;
    }
    return found;
}

TTemplateEdit ToggleTemplatePlaceholder(const QString &text, int caret, int code)
{
    for (const TTemplatePlaceholder &p : allPlaceholders(text)) {
        // Comparing codes finds the placeholder whatever its letter case or option; it goes with
        // its braces, and the caret lands where it began.
        if (p.Code == code) {
            QString result = text;
            result.remove(p.Open, p.Close - p.Open + 1);
            return {result, p.Open};
        }
    }
    // FindTemplatePlaceholder finds nothing for a caret outside the text, so the position is
    // brought into range first.
    int at = std::clamp(caret, 0, int(text.size()));
    if (const TTemplatePlaceholder p = FindTemplatePlaceholder(text, at); p.IsValid() && at > p.Open)
        at = p.Close + 1;
    QString result = text;
    result.insert(at, GetTemplatePlaceholderText(code));
    // In "{City}" with caret 3 the counter goes in at 6, giving "{City}{Counter}" with the caret
    // at 7.
    return {result, at + 1};
}

QString TNamedTemplates::Load(const platform::IniFile &ini, const QString &section, const QString &context)
{
    // Loading replaces the list, so entries that were not saved are gone afterwards.
    FItems.clear();
    for (const QString &key : ini.keys(section)) {
        if (!isNumberedKey(key))
            continue;
        const QByteArray value = ini.ReadBytes(section, key);
        // The value is searched as raw bytes, because byte 255 cannot occur in UTF-8 and so cannot
        // be part of a name. Without a separator the whole value is the name and the template is
        // empty.
        const qsizetype separator = value.indexOf(char(0xFF));
        const QString name = QString::fromUtf8(separator < 0 ? value : value.left(separator));
        const QString text = separator < 0 ? QString() : QString::fromUtf8(value.mid(separator + 1));
        FItems.push_back({name, text});
    }
    // Put relies on a sorted list for its binary search, so this has to happen before anything is
    // added. Names equal but for case keep the order in which their keys were read.
    std::stable_sort(FItems.begin(), FItems.end(), lessByName);
    if (!FItems.empty())
        return QString::fromUtf8(ini.ReadBytes(section, context));
    const QString takenDate = QStringLiteral("{TakenDate:yyyy-mm-dd-hhnnss}");
    // The samples go through Put because their translated names may sort differently in each
    // language. The returned text is therefore not necessarily the first entry of the list.
    Put(GetText("Taken Date"), takenDate);
    Put(GetText("Numbers with Camera Params"),
        QStringLiteral("{Counter}_{CameraModel}_{FocalLength}mm_F{Aperture}_ISO{ISO}_{ExposureTime}s"));
    Put(GetText("Taken Date with Location"), QStringLiteral("{CountryCode}_{City}_{Sublocation}_{TakenDate}"));
    Put(GetText("Numbers in Random Order"), QStringLiteral("{Counter:R}"));
    return takenDate;
}

void TNamedTemplates::Save(platform::IniFile &ini, const QString &section) const
{
    ini.Batch([&](platform::IniFile &file) {
        // The old keys go first, since a shorter list would otherwise leave some behind: after
        // saving three entries over four, key "4" would come back at the next Load.
        for (const QString &key : file.keys(section))
            if (isNumberedKey(key))
                file.DeleteKey(section, key);
        // Numbers follow the current order of the list, so an entry's key can change from one save
        // to the next and must not serve as its identity.
        int number = 1;
        for (const TNamedTemplate &item : FItems)
            file.WriteBytes(section, QString::number(number++),
                            item.Name.toUtf8() + char(0xFF) + item.Template.toUtf8());
    });
}

int TNamedTemplates::IndexOfName(const QString &name) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TNamedTemplates::IndexOfTemplate(const QString &text) const
{
    const QString trimmed = text.trimmed();
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Template == trimmed)
            return int(i);
    return -1;
}

int TNamedTemplates::Put(const QString &name, const QString &textTemplate)
{
    // Replacing keeps the stored spelling of the name and its place, so the order stays intact and
    // no second entry arises.
    if (const int index = IndexOfName(name); index >= 0) {
        FItems[size_t(index)].Template = textTemplate;
        return index;
    }
    TNamedTemplate item{name, textTemplate};
    // Finds the place behind the names that sort before the new one. Entries from there on move up
    // by one, so indexes taken earlier no longer fit.
    const auto at = std::upper_bound(FItems.begin(), FItems.end(), item, lessByName);
    // The insert may move the list: take its begin only afterwards.
    const auto inserted = FItems.insert(at, std::move(item));
    return int(inserted - FItems.begin());
}

void TNamedTemplates::Remove(int index)
{
    // An index out of range, such as the -1 of a failed search, is ignored. After a removal the
    // later entries move down by one.
    if (index >= 0 && index < int(FItems.size()))
        FItems.erase(FItems.begin() + index);
}
