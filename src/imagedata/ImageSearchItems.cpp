// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageSearchItems.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Tokenizer.h"
#include "foundation/Translation.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/LocationFavoritesSource.h"
#include "imagedata/MatchPattern.h"
#include "platform/DelphiFormat.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace platform;

// How a condition text is read. Typed by the user, anything not understood is
// refused with the error. Stored, it reads as the language's defaults, as the
// files written before rely on, and the reading notes that it was not whole.
struct TConditionReading {
    // Set for a typed text and null for a stored one. One reading object goes by reference through
    // all nested groups and items, so a single unread part anywhere shows in the result for the
    // whole text.
    TSearchParseError *Error = nullptr;
    bool Stored = false;
    bool Whole = true;
    bool Failed = false; // a typed condition was refused
};

namespace {

// The place of a word in its table is the value of its operator constant: reading stores the index
// and printing looks it up. A word moved or inserted without the same change to the constants
// alters the meaning of conditions.
constexpr std::array<const char *, 6> TextOperators = {"=", "!=", "HAS", "HAS_NOT", "IS_EMPTY", "IS_NOT_EMPTY"};
constexpr std::array<const char *, 5> CoordinateOperators = {"=", "!=", "NEARBY", "IS_EMPTY", "IS_NOT_EMPTY"};
constexpr std::array<const char *, 8> CompareOperators = {"=", "!=", "<", "<=", ">", ">=", "IS_EMPTY", "IS_NOT_EMPTY"};

// Wide enough for what printing cuts off: an exposure of 1/3 second is written as 0.333333, which
// differs from the true value by about 0.0000003 and still counts as equal.
constexpr double NumericTolerance = 1e-6;
constexpr double DateTolerance = OneMillisecond;

template <size_t N>
QByteArray OperatorText(const std::array<const char *, N> &table, int op)
{
    // An operator outside the table prints as nothing.
    return op >= 0 && op < int(N) ? QByteArray(table[size_t(op)]) : QByteArray();
}

// -1 for an unknown word.
template <size_t N>
int FindOperator(const std::array<const char *, N> &table, const QByteArray &text)
{
    for (size_t i = 0; i < N; ++i)
        if (SameText(text, QByteArray(table[i])))
            return int(i);
    return -1;
}

// Reads the tokens of a condition text and knows where each one began, so
// that an error can name its position.
class TTokenReader {
public:
    explicit TTokenReader(const QByteArray &text) : FRest(text), FTotal(text.size()) {}

    QByteArray Next()
    {
        qsizetype blanks = 0;
        while (blanks < FRest.size() && static_cast<unsigned char>(FRest.at(blanks)) <= 32)
            ++blanks;
        // FTotal stays fixed while FRest shrinks, so the difference is what has been consumed. In
        // "  = 5" the first token is found with 5 - 5 + 2 + 1 = 3, and the number after it gets
        // position 5.
        FPosition = int(FTotal - FRest.size() + blanks) + 1;
        return ReadExpressionToken(FRest, false, true, false, false);
    }
    // 1-based byte position of the token read last (or of the end).
    [[nodiscard]] int Position() const { return FPosition; }

private:
    QByteArray FRest;
    qsizetype FTotal;
    int FPosition = 1;
};

QString PositionMessage(int position, const QString &description)
{
    return GetText("Position %1: %2").arg(position).arg(description);
}

// Something the text does not say as the language has it: a typed text is
// refused (false, with the error); a stored one goes on with the default the
// caller sets (true) and is no longer read whole.
bool Fail(TConditionReading &reading, int position, const QString &description)
{
    if (reading.Stored) {
        reading.Whole = false;
        return true;
    }
    // The position counts within the text this item was given. TImageSearchItemsGroup::ParseInto
    // shifts it into the text of the enclosing group.
    if (TSearchParseError *error = reading.Error) {
        error->Position = position;
        error->Description = description;
        error->Message = PositionMessage(position, description);
    }
    return false;
}

// Reads the operator word of the table into op. A typed word the table does
// not know is refused; a stored one reads as the first operator, "=".
template <size_t N>
bool ReadOperator(TTokenReader &reader, const std::array<const char *, N> &table, int &op, TConditionReading &reading)
{
    const int found = FindOperator(table, reader.Next());
    // An unknown word gives -1, which becomes 0, the index of "=" in all three tables.
    op = std::max(found, 0);
    return found >= 0 || Fail(reading, reader.Position(), GetText("Unknown operator"));
}

// The tokens a stored item's text holds past what its kind reads are lost on
// printing: such a text is not read whole.
void NoteRest(TTokenReader &reader, TConditionReading &reading)
{
    if (reading.Stored && !reader.Next().isEmpty())
        reading.Whole = false;
}

// Quotes inside the value are doubled, so O'Hara is written as 'O''Hara' and UnquoteValue can tell
// them from the closing one.
QByteArray QuoteValue(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\'', "''");
    return '\'' + bytes + '\'';
}

bool IsQuoted(const QByteArray &token)
{
    return token.startsWith('\'');
}

// The value inside a quoted token, doubled quotes single again, from UTF-8;
// empty for a token that is not quoted. Bytes that are no UTF-8 do not come
// back as they were: a stored text holding them is not read whole.
QString UnquoteValue(const QByteArray &token, TConditionReading &reading)
{
    if (!IsQuoted(token))
        return {};
    QByteArray bytes;
    // Starts behind the opening quote. In 'O''Hara' the quote after O is followed by another, so
    // one is kept and both are passed; the last one stands alone and ends the value. A token
    // without a closing quote is read to its end.
    for (qsizetype i = 1; i < token.size(); ++i) {
        const char c = token.at(i);
        if (c == '\'') {
            if (i + 1 < token.size() && token.at(i + 1) == '\'') {
                bytes += '\'';
                ++i;
                continue;
            }
            break;
        }
        bytes += c;
    }
    if (reading.Stored && !QByteArrayView(bytes).isValidUtf8())
        reading.Whole = false;
    return QString::fromUtf8(bytes);
}

// A number as " %.Nf" prints it, with '.' as the decimal separator. From
// 1e18 on that format switches to an exponent, which the lexer does not read
// as one number; such a value is written with all its digits instead, so that
// what is printed always reads back to the same value.
QByteArray FixedNumberText(double value, int decimals)
{
    if (std::fabs(value) < 1e18)
        return DelphiFormatA(" %." + QByteArray::number(decimals) + 'f', {value});
    // Both forms begin with a blank, so callers can append the number straight behind the
    // operator.
    return ' ' + QByteArray::number(value, 'f', decimals);
}

// A number token with its first "," read as ".".
bool ReadNumber(QByteArray token, double &value)
{
    // "1,5" reads as 1.5, while "1,000.5" becomes "1.000.5" and is refused. The words for infinity
    // and not-a-number do convert, which is why the result is also tested for being finite. On
    // failure the value is 0.
    const qsizetype comma = token.indexOf(',');
    if (comma >= 0)
        token[comma] = '.';
    bool ok = false;
    value = token.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        value = 0;
        return false;
    }
    return true;
}

// Digits only, without a sign. Nine of them at most keep the result within an int: 999999999 is
// below 2147483647. On failure the value is not touched.
bool ReadInteger(const QByteArray &token, int &value)
{
    if (token.isEmpty() || token.size() > 9)
        return false;
    for (const char c : token)
        if (c < '0' || c > '9')
            return false;
    value = token.toInt();
    return true;
}

bool IsEmptinessTextOperator(int op)
{
    return op == toIsEmpty || op == toIsNotEmpty;
}

bool IsEmptinessCompareOperator(int op)
{
    return op == cmpIsEmpty || op == cmpIsNotEmpty;
}

// The operator of a text condition and, unless it tests for emptiness, the
// quoted value; a stored value that is not quoted reads as empty.
bool ReadTextOperatorAndValue(TTokenReader &reader, TConditionReading &reading, int &op, QString &value,
                              const QString &missing)
{
    if (!ReadOperator(reader, TextOperators, op, reading))
        return false;
    // No value follows such an operator, so none is read and the caller's value stays as it was.
    // Anything still in the text is left for the caller's NoteRest.
    if (IsEmptinessTextOperator(op))
        return true;
    const QByteArray token = reader.Next();
    if (!IsQuoted(token) && !Fail(reading, reader.Position(), missing))
        return false;
    value = UnquoteValue(token, reading);
    return true;
}

// The text of a condition with a text operator: the subject, the operator and,
// unless the operator tests for emptiness, the quoted value.
QByteArray TextConditionText(const QByteArray &subject, int op, const QString &value)
{
    QByteArray result = subject + ' ' + GetTextOperatorText(op);
    if (!IsEmptinessTextOperator(op))
        result += ' ' + QuoteValue(value);
    return result;
}

bool IsTextKind(TImageDataValueKind kind)
{
    return kind == TImageDataValueKind::Text || kind == TImageDataValueKind::MultiLineText ||
           kind == TImageDataValueKind::LineList;
}

QString FileNameWithoutFolder(const QString &path)
{
    // Cuts behind the last of the three separators, whichever comes latest, so "C:\pics\a.jpg" and
    // "pics/a.jpg" both give "a.jpg". Without a separator all three searches give -1 and the whole
    // name is returned.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':')));
    return path.mid(cut + 1);
}

bool DateLess(double a, double b)
{
    // A date counts as earlier only when it is so by more than a millisecond, so rounding in the
    // stored fractions does not push a time over a limit it sits on.
    return a < b - DateTolerance;
}

// Compares plain values (time of day, month number) by a compare operator.
bool ComparePlain(int op, double v, double x, double tolerance)
{
    // Values within the tolerance are equal and therefore neither less nor greater. Callers deal
    // with missing values beforehand, so IS_NOT_EMPTY is true by the time it gets here and
    // IS_EMPTY falls to the default.
    const bool equal = std::fabs(v - x) < tolerance;
    switch (op) {
    case cmpEqual: return equal;
    case cmpNotEqual: return !equal;
    case cmpLess: return !equal && v < x;
    case cmpLessEqual: return equal || v < x;
    case cmpGreater: return !equal && v > x;
    case cmpGreaterEqual: return equal || v > x;
    case cmpIsNotEmpty: return true;
    default: return false;
    }
}

// A date field is empty when Null, not a date, or within a millisecond of
// the zero date: the record's own emptiness test for dates, without the
// value text it builds on the way (which costs more than the whole match).
bool IsDateEmpty(const TVariant &value)
{
    return !value.IsNumeric() || std::fabs(value.AsDouble()) < OneMillisecond;
}

} // namespace

// --- Operator tables ------------------------------------------------------------

QByteArray GetTextOperatorText(int op) { return OperatorText(TextOperators, op); }
QByteArray GetCoordinateOperatorText(int op) { return OperatorText(CoordinateOperators, op); }
QByteArray GetCompareOperatorText(int op) { return OperatorText(CompareOperators, op); }

// Parses into the item from its cleared state; on failure the item gets its
// previous condition back.
template <class T>
bool ParseKeepingPrevious(T &item, const QByteArray &text, TConditionReading &reading)
{
    // The saved copy has no parent, so its destruction touches no group. The item is cleared
    // before parsing because the Parse methods set only what the text mentions and take the rest
    // to be at its defaults.
    T saved(nullptr);
    saved.CopyFrom(item);
    item.Clear();
    if (item.Parse(text, reading))
        return true;
    // Only a typed text gets here: in a stored reading Fail returns true, so each Parse goes on
    // with its defaults and succeeds.
    item.CopyFrom(saved);
    return false;
}

// --- Base ------------------------------------------------------------------------

TCustomImageSearchItem::TCustomImageSearchItem(TImageSearchItemsGroup *parent) : FParent(parent) {}

bool TCustomImageSearchItem::SetAsText(const QByteArray &text, TSearchParseError *error)
{
    // Whether the caller wants an error decides how strictly the text is read: with one it counts
    // as typed and can be refused, without one it is read as a stored text, with defaults for what
    // is not understood.
    TConditionReading reading{error, error == nullptr};
    return ReadText(text, reading);
}

TCustomImageSearchItem::~TCustomImageSearchItem()
{
    // An item signs itself off, so deleting it is all that is needed to take it out of its group.
    // A second removal from the list by the caller would be superfluous.
    if (FParent)
        FParent->RemoveItem(this);
}

int TCustomImageSearchItem::GetIndex() const
{
    // An item without a parent, such as the topmost group, has index 0.
    if (!FParent)
        return 0;
    const auto &items = FParent->FItems;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

// Counts the enclosing groups: the topmost group is at level 0 and its items at level 1.
int TCustomImageSearchItem::GetLevel() const
{
    int level = 0;
    for (const TImageSearchItemsGroup *group = FParent; group; group = group->GetParent())
        ++level;
    return level;
}

// --- Group ----------------------------------------------------------------------------

TImageSearchItemsGroup::TImageSearchItemsGroup(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent) {}

// The group owns its items. They have to go while FItems still exists, because each one calls
// RemoveItem from its destructor; Clear ends only because the list shrinks that way.
TImageSearchItemsGroup::~TImageSearchItemsGroup()
{
    Clear();
}

void TImageSearchItemsGroup::Clear()
{
    while (!FItems.empty())
        delete FItems.back(); // the item takes itself out of the list
}

void TImageSearchItemsGroup::RemoveItem(TCustomImageSearchItem *item)
{
    // Called from the item's base destructor, when its derived part is already gone, so only the
    // pointer may be compared and nothing of the item used.
    FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
}

// The constructors only note their parent; the item enters the list here, and from then on the
// group owns it. An index outside the list appends. An unknown kind gives null and leaves the list
// alone.
TCustomImageSearchItem *TImageSearchItemsGroup::InsertNewItem(int index, int kind)
{
    TCustomImageSearchItem *item = nullptr;
    switch (kind) {
    case skGroup: item = new TImageSearchItemsGroup(this); break;
    case skFileType: item = new TImageSearchItemFiletype(this); break;
    case skCoordinate: item = new TImageSearchItemCoordinate(this); break;
    case skDate: item = new TImageSearchItemDate(this); break;
    case skText: item = new TImageSearchItemText(this); break;
    case skNumeric: item = new TImageSearchItemNumeric(this); break;
    case skWuroUser: item = new TImageSearchItemWuroUser(this); break;
    default: return nullptr;
    }
    if (index < 0 || index >= int(FItems.size()))
        FItems.push_back(item);
    else
        FItems.insert(FItems.begin() + index, item);
    return item;
}

TCustomImageSearchItem *TImageSearchItemsGroup::AddNewItem(int kind)
{
    return InsertNewItem(int(FItems.size()), kind);
}

void TImageSearchItemsGroup::DeleteItem(int index)
{
    if (index >= 0 && index < int(FItems.size()))
        delete FItems[size_t(index)];
}

TCustomImageSearchItem *TImageSearchItemsGroup::GetItem(int index) const
{
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : nullptr;
}

// A deep copy: each item is made anew by its kind and then filled by its own CopyFrom, which for
// nested groups comes back here. The source must not lie inside this group, as Clear would delete
// it before it is read. FEnabled is not taken over.
void TImageSearchItemsGroup::Assign(const TImageSearchItemsGroup &other)
{
    if (&other == this)
        return;
    Clear();
    FOr = other.FOr;
    for (const TCustomImageSearchItem *source : other.FItems)
        if (TCustomImageSearchItem *copy = AddNewItem(source->GetKind()))
            copy->CopyFrom(*source);
}

void TImageSearchItemsGroup::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *group = dynamic_cast<const TImageSearchItemsGroup *>(&other))
        Assign(*group);
}

bool TImageSearchItemsGroup::NeedsImageData() const
{
    // Nested groups answer for their own items, so one enabled item that needs the data is enough.
    // A disabled group needs none, since Evaluate passes it without looking at the image.
    return FEnabled && std::any_of(FItems.begin(), FItems.end(), [](const auto *item) { return item->NeedsImageData(); });
}

// The canonical form of the condition, which TImageSearch saves and also compares to recognise a
// search. Each item stands in its own parentheses, as in "(FILE_NAME HAS 'sea') AND (FILE_NAME HAS
// 'sun')", and a group without items gives an empty text. FEnabled does not show in it.
QByteArray TImageSearchItemsGroup::GetAsText() const
{
    QByteArray result;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            result += FOr ? " OR " : " AND ";
        result += '(' + FItems[i]->GetAsText() + ')';
    }
    return result;
}

QByteArray TImageSearchItemsGroup::GetAsIndentedText() const
{
    return IndentedText(GetLevel());
}

// The same condition as GetAsText, one item to a line. The level is handed down rather than asked
// of each group, and each step indents by two blanks, so the items of a group inside the topmost
// one begin behind two.
QByteArray TImageSearchItemsGroup::IndentedText(int level) const
{
    const QByteArray indent(2 * level, ' ');
    QByteArray result = indent;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            result += "\r\n" + indent + (FOr ? "OR " : "AND ");
        const TCustomImageSearchItem *item = FItems[i];
        if (item->GetKind() == skGroup)
            result += "(\r\n" + static_cast<const TImageSearchItemsGroup *>(item)->IndentedText(level + 1) + ')';
        else
            result += '(' + item->GetAsText() + ')';
    }
    return result;
}

bool TImageSearchItemsGroup::ReadStoredText(const QByteArray &text)
{
    TConditionReading reading{nullptr, true};
    // The result is not needed, as a stored text is not refused; what counts is whether something
    // had to be left out or replaced by a default.
    ReadText(text, reading);
    return reading.Whole;
}

bool TImageSearchItemsGroup::ReadText(const QByteArray &text, TConditionReading &reading)
{
    // Parsed into a group of its own, so that a refused text leaves this one as it was.
    TImageSearchItemsGroup parsed(nullptr);
    // Parsing changes the connective only when it meets AND or OR. A text with a single item
    // therefore keeps the connective this group had.
    parsed.FOr = FOr;
    parsed.ParseInto(text, reading);
    if (reading.Failed)
        return false;
    Clear();
    FOr = parsed.FOr;
    // The items change owner without being copied. Each needs its parent set to this group, or its
    // destructor would later look for the temporary one.
    for (TCustomImageSearchItem *item : parsed.FItems) {
        item->FParent = this;
        FItems.push_back(item);
    }
    // Without this the temporary group would delete, in its destructor, the items that have just
    // been handed over.
    parsed.FItems.clear();
    return true;
}

// Parses into this (cleared) group. Each item gets the original slice of
// text between its parentheses, so error positions point into the text the
// user wrote.
void TImageSearchItemsGroup::ParseInto(const QByteArray &text, TConditionReading &reading)
{
    QByteArray s = text;
    int base = 0; // position of s's first byte in text, minus one
    {
        qsizetype lead = 0;
        while (lead < s.size() && static_cast<unsigned char>(s.at(lead)) <= 32)
            ++lead;
        qsizetype tail = s.size();
        while (tail > lead && static_cast<unsigned char>(s.at(tail - 1)) <= 32)
            --tail;
        s = s.mid(lead, tail - lead);
        base = int(lead);
        // A bare condition such as FILE_NAME = 'a' is wrapped so that the loop below sees it as
        // one item. The added parenthesis is no character of the user's text, hence the step back
        // of the base.
        if (!s.isEmpty() && !s.startsWith('(')) {
            s = '(' + s + ')';
            base -= 1;
        }
    }
    TTokenReader reader(s);
    while (true) {
        const QByteArray token = reader.Next();
        if (token.isEmpty())
            break;
        // A group has one connective for all its items, so the last one read is the one that
        // holds.
        if (SameText(token, "AND")) {
            FOr = false;
            continue;
        }
        if (SameText(token, "OR")) {
            FOr = true;
            continue;
        }
        if (token != "(") {
            // A stray word or parenthesis says nothing the group can keep.
            if (reading.Stored)
                reading.Whole = false;
            continue;
        }
        // The item's text runs from behind "(" to before its closing ")".
        const int start = reader.Position(); // 1-based position of "("
        // The default stands one past the text, so an item whose parenthesis is not closed takes
        // all that is left: "(ab" has size 3, end is 4 and the slice of 4 - 1 - 1 = 2 bytes is
        // "ab", just as for "(ab)".
        int end = int(s.size()) + 1;
        int depth = 1;
        QByteArray first;
        while (true) {
            const QByteArray inner = reader.Next();
            if (inner.isEmpty())
                break;
            // The first token of the item decides its kind. Quoted values come from the reader as
            // single tokens, so a parenthesis inside quotes does not count towards the depth.
            if (first.isEmpty() && inner != ")")
                first = inner;
            if (inner == "(") {
                ++depth;
            } else if (inner == ")" && --depth == 0) {
                end = reader.Position();
                break;
            }
        }
        const QByteArray itemText = s.mid(start, end - start - 1);
        int kind = -1;
        if (first == "(") {
            kind = skGroup;
        } else if (SameText(first, "FILE_TYPE")) {
            kind = skFileType;
        } else if (SameText(first, "FILE_NAME") || SameText(first, "ALL_TEXT_FIELDS")) {
            kind = skText;
        } else if (SameText(first, "COORDINATES") || SameText(first, "GPSCOORDINATES") ||
                   SameText(first, "GPSDESTCOORDINATES")) {
            kind = skCoordinate;
        } else if (SameText(first, "WUROUSER")) {
            kind = skWuroUser;
        } else if (const int field = GetFieldIdByKey(first); field != 0) {
            // Taken as a number whatever its value kind says, in step with
            // TImageSearchItemNumeric::Parse, which exempts it from its test in the same way.
            if (field == fiExposureTime) {
                kind = skNumeric;
            } else {
                switch (GetFieldValueKind(field)) {
                case TImageDataValueKind::Text:
                case TImageDataValueKind::MultiLineText:
                case TImageDataValueKind::LineList: kind = skText; break;
                case TImageDataValueKind::DateTime: kind = skDate; break;
                case TImageDataValueKind::Number: kind = skNumeric; break;
                default: break;
                }
            }
        }
        if (kind < 0) {
            // A condition on no field this program knows.
            if (reading.Stored && !first.isEmpty())
                reading.Whole = false;
            continue;
        }
        // The item belongs to this group before its text is read. If that text is refused it is
        // not deleted here but goes with the temporary group of ReadText.
        TCustomImageSearchItem *item = AddNewItem(kind);
        bool ok;
        if (kind == skGroup) {
            auto *group = static_cast<TImageSearchItemsGroup *>(item);
            // The nested group is new and empty, so it needs no temporary group of its own and is
            // parsed directly.
            group->ParseInto(itemText, reading);
            ok = !reading.Failed;
            // An empty nested group has no text of its own ("()" reads as
            // nothing), so keeping it would make the printed condition mean
            // something else than the parsed one.
            if (ok && group->GetCount() == 0) {
                // Deleting the group also takes it out of FItems.
                delete group;
                continue;
            }
        } else {
            ok = item->ReadText(itemText, reading);
        }
        if (!ok) {
            // Each enclosing group adds its own offset, so the position ends up in the outermost
            // text, and the message has to be made again because it contains the number. Take "
            // FILE_NAME FOO 'a'" with one leading blank: FOO is at 11 in the slice, the base is 1
            // - 1 = 0 and start is 1, which gives 12, its place in the typed text.
            if (TSearchParseError *error = reading.Error) {
                // The item counted from its own slice of the text.
                error->Position += base + start;
                error->Message = PositionMessage(error->Position, error->Description);
            }
            reading.Failed = true;
            return;
        }
    }
}

bool TImageSearchItemsGroup::Evaluate(TimageData *image, const TImageSearchContext &context) const
{
    // A disabled group restricts nothing and passes even without an image, which is why this is
    // tested first.
    if (!FEnabled)
        return true;
    if (!image)
        return false;
    // Nested groups and coordinates get the context handed on, as their result may depend on the
    // focused image, the map or the favourites. The other kinds need only the image.
    const auto evaluate = [&](const TCustomImageSearchItem *item) {
        switch (item->GetKind()) {
        case skGroup: return static_cast<const TImageSearchItemsGroup *>(item)->Evaluate(image, context);
        case skCoordinate: return static_cast<const TImageSearchItemCoordinate *>(item)->Evaluate(image, context);
        default: return item->Matches(image);
        }
    };
    // An empty group has to pass with either connective. all_of is true for no items by itself,
    // but any_of is false, so OR needs the extra test.
    if (FOr)
        return FItems.empty() || std::any_of(FItems.begin(), FItems.end(), evaluate);
    return std::all_of(FItems.begin(), FItems.end(), evaluate);
}

bool TImageSearchItemsGroup::Matches(TimageData *image) const
{
    return Evaluate(image, TImageSearchContext{});
}

bool TImageSearchItemsGroup::MatchesFileName(const QString &fileName) const
{
    // A disabled or empty group lets each name through, in line with Evaluate.
    if (!FEnabled || FItems.empty())
        return true;
    bool result = !FOr;
    bool reached = false;
    for (const TCustomImageSearchItem *item : FItems) {
        if (FOr ? result : !result)
            break;
        switch (item->GetKind()) {
        case skGroup:
            result = static_cast<const TImageSearchItemsGroup *>(item)->MatchesFileName(fileName);
            break;
        case skFileType:
            reached = true;
            result = static_cast<const TImageSearchItemFiletype *>(item)->MatchesFileName(fileName);
            break;
        case skText:
            if (const auto *text = static_cast<const TImageSearchItemText *>(item); text->FileName) {
                reached = true;
                result = text->MatchesFileName(fileName);
            }
            break;
        default: break;
        }
    }
    return reached ? result : true;
}

// Replaces the file type conditions of this level by one at the front; group 0 only removes them.
// Nested groups are not searched. The loop runs downwards because a deletion moves the later items
// up, and a rising index would skip the next one.
void TImageSearchItemsGroup::SetFileTypeItem(int group)
{
    for (int i = GetCount() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->GetKind() == skFileType)
            DeleteItem(i);
    if (group != 0)
        static_cast<TImageSearchItemFiletype *>(InsertNewItem(0, skFileType))->SetFileFormatGroup(group);
}

void TImageSearchItemsGroup::SetCoordinateItem(int op, bool on)
{
    const auto isOne = [op](const TCustomImageSearchItem *item) {
        return item->GetKind() == skCoordinate && static_cast<const TImageSearchItemCoordinate *>(item)->Operator == op;
    };
    // Switching on adds a condition only when none with this operator is there, so repeated calls
    // do not pile up. Switching off removes each of them, but leaves coordinate conditions with
    // other operators.
    if (on) {
        if (std::none_of(FItems.begin(), FItems.end(), isOne))
            static_cast<TImageSearchItemCoordinate *>(InsertNewItem(0, skCoordinate))->Operator = op;
        return;
    }
    for (int i = GetCount() - 1; i >= 0; --i)
        if (isOne(FItems[size_t(i)]))
            DeleteItem(i);
}

void TImageSearchItemsGroup::SetEmptyCoordinatesItem(bool on) { SetCoordinateItem(coIsEmpty, on); }
void TImageSearchItemsGroup::SetFilledCoordinatesItem(bool on) { SetCoordinateItem(coIsNotEmpty, on); }

// The rating conditions of this level give way to a single new one at the front, so a second call
// replaces the first instead of narrowing it. Conditions inside nested groups stay.
void TImageSearchItemsGroup::SetRatingItem(double value, int op)
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        const TCustomImageSearchItem *item = FItems[size_t(i)];
        if (item->GetKind() == skNumeric && static_cast<const TImageSearchItemNumeric *>(item)->FieldId == fiRating)
            DeleteItem(i);
    }
    auto *item = static_cast<TImageSearchItemNumeric *>(InsertNewItem(0, skNumeric));
    item->FieldId = fiRating;
    item->Value = value;
    item->Operator = op;
}

bool TImageSearchItemsGroup::HasFileTypeItem(int group) const
{
    return std::any_of(FItems.begin(), FItems.end(), [group](const TCustomImageSearchItem *item) {
        return item->GetKind() == skFileType &&
               static_cast<const TImageSearchItemFiletype *>(item)->GetFileFormatGroup() == group;
    });
}

bool TImageSearchItemsGroup::HasEmptyCoordinatesItem() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const TCustomImageSearchItem *item) {
        return item->GetKind() == skCoordinate && static_cast<const TImageSearchItemCoordinate *>(item)->Operator == coIsEmpty;
    });
}

bool TImageSearchItemsGroup::HasFilledCoordinatesItem() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const TCustomImageSearchItem *item) {
        return item->GetKind() == skCoordinate &&
               static_cast<const TImageSearchItemCoordinate *>(item)->Operator == coIsNotEmpty;
    });
}

bool TImageSearchItemsGroup::HasRatingItem(double value, int op) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const TCustomImageSearchItem *item) {
        if (item->GetKind() != skNumeric)
            return false;
        const auto *numeric = static_cast<const TImageSearchItemNumeric *>(item);
        // Compared exactly, without the tolerance used for matching: whole ratings have an exact
        // value as double and also survive printing, which writes them without decimals.
        return numeric->FieldId == fiRating && numeric->Operator == op && numeric->Value == value;
    });
}

// --- File type -----------------------------------------------------------------------

TImageSearchItemFiletype::TImageSearchItemFiletype(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent)
{
    Clear();
}

// FGroup is what is printed and copied, FGroups what extensions are matched against. Both have to
// change together, so CopyFrom and Parse go through here as well.
void TImageSearchItemFiletype::SetFileFormatGroup(int group)
{
    FGroup = group;
    FGroups.SelectGroup(group);
}

void TImageSearchItemFiletype::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *item = dynamic_cast<const TImageSearchItemFiletype *>(&other))
        SetFileFormatGroup(item->FGroup);
}

QByteArray TImageSearchItemFiletype::GetAsText() const
{
    return "FILE_TYPE = " + GetFileFormatGroupKey(FGroup);
}

bool TImageSearchItemFiletype::ReadText(const QByteArray &text, TConditionReading &reading)
{
    return ParseKeepingPrevious(*this, text, reading);
}

bool TImageSearchItemFiletype::Parse(const QByteArray &text, TConditionReading &reading)
{
    TTokenReader reader(text);
    // Reading ends here in either case: a typed text is refused, and a stored one leaves the item
    // in its cleared state and is marked as not whole.
    if (!SameText(reader.Next(), "FILE_TYPE"))
        return Fail(reading, reader.Position(), GetText("FILE_TYPE expected"));
    reader.Next(); // the operator means nothing here
    const QByteArray key = reader.Next();
    const int group = GetFileFormatGroupByKey(key);
    // The lookup also gives 0 for a word it does not know, so 0 is accepted only when the word
    // really is the key of group 0.
    if (group == 0 && !SameText(key, GetFileFormatGroupKey(0)) &&
        !Fail(reading, reader.Position(), GetText("Unknown file type")))
        return false;
    SetFileFormatGroup(group);
    NoteRest(reader, reading);
    return true;
}

bool TImageSearchItemFiletype::MatchesFileName(const QString &fileName) const
{
    const QString name = FileNameWithoutFolder(fileName);
    // The folder is cut off first, so a dot in a folder name is not taken for the start of an
    // extension: "my.dir/photo" has none. "a.b.JPG" gives "jpg", as the last dot counts.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot + 1).left(10) : QString();
    return FGroups.ContainsExtension(extension.toLower().toLatin1(), false);
}

bool TImageSearchItemFiletype::Matches(TimageData *image) const
{
    return image && MatchesFileName(image->GetFileName());
}

// --- Coordinate ---------------------------------------------------------------------------

TImageSearchItemCoordinate::TImageSearchItemCoordinate(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent)
{
    Clear();
}

void TImageSearchItemCoordinate::ClearValue()
{
    Operator = coEqual;
    Reference = crCurrentImage;
    FavoriteName.clear();
    Distance = 100;
    DistanceUnit = cuMetres;
}

void TImageSearchItemCoordinate::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *item = dynamic_cast<const TImageSearchItemCoordinate *>(&other)) {
        Operator = item->Operator;
        Reference = item->Reference;
        FavoriteName = item->FavoriteName;
        Distance = item->Distance;
        DistanceUnit = item->DistanceUnit;
        Destination = item->Destination;
    }
}

QByteArray TImageSearchItemCoordinate::GetAsText() const
{
    QByteArray result = GetFieldKey(Destination ? fiGpsDestCoordinates : fiCoordinates) + ' ' +
                        GetCoordinateOperatorText(Operator);
    // Gives for instance " NEARBY 100.00 m CURRENT_IMAGE" behind the field key. The units stand in
    // the order of the DistanceUnit constants, which index the table; the clamp keeps an odd value
    // inside it.
    if (Operator == coNearby) {
        static constexpr std::array<const char *, 4> Units = {" m", " km", " mi", " ft"};
        result += FixedNumberText(Distance, 2) + Units[size_t(std::clamp(DistanceUnit, 0, 3))];
    }
    if (Operator == coEqual || Operator == coNotEqual || Operator == coNearby) {
        switch (Reference) {
        case crCurrentImage: result += " CURRENT_IMAGE"; break;
        case crMapPosition: result += " MAP_POSITION"; break;
        default: result += ' ' + QuoteValue(FavoriteName); break;
        }
    }
    // IS_EMPTY and IS_NOT_EMPTY end behind the operator, and Parse likewise expects nothing after
    // them.
    return result;
}

bool TImageSearchItemCoordinate::ReadText(const QByteArray &text, TConditionReading &reading)
{
    return ParseKeepingPrevious(*this, text, reading);
}

bool TImageSearchItemCoordinate::Parse(const QByteArray &text, TConditionReading &reading)
{
    TTokenReader reader(text);
    const QByteArray subject = reader.Next();
    if (!SameText(subject, "COORDINATES") && !SameText(subject, "GPSCOORDINATES") &&
        !SameText(subject, GetFieldKey(fiGpsDestCoordinates)) &&
        !Fail(reading, reader.Position(), GetText("Coordinates expected")))
        return false;
    // Any other subject a stored text may have here means the image's main position.
    Destination = SameText(subject, GetFieldKey(fiGpsDestCoordinates));
    if (!ReadOperator(reader, CoordinateOperators, Operator, reading))
        return false;
    if (Operator == coIsEmpty || Operator == coIsNotEmpty) {
        NoteRest(reader, reading);
        return true;
    }
    if (Operator == coNearby) {
        // ReadNumber writes 0 when it fails, so a stored distance that is no number becomes 0 and
        // not the 100 set by ClearValue.
        if (!ReadNumber(reader.Next(), Distance) && !Fail(reading, reader.Position(), GetText("Distance expected")))
            return false;
        const QByteArray unit = reader.Next();
        DistanceUnit = SameText(unit, "KM") ? cuKilometres : SameText(unit, "MI") ? cuMiles : SameText(unit, "FT") ? cuFeet : cuMetres;
        if (reading.Stored && DistanceUnit == cuMetres && !SameText(unit, "M"))
            reading.Whole = false;
    }
    const QByteArray reference = reader.Next();
    if (SameText(reference, "CURRENT_IMAGE")) {
        Reference = crCurrentImage;
    } else if (SameText(reference, "MAP_POSITION")) {
        Reference = crMapPosition;
    } else {
        // A stored reference that is no quoted name is a favourite without one.
        if (!IsQuoted(reference) &&
            !Fail(reading, reader.Position(), GetText("CURRENT_IMAGE, MAP_POSITION or a quoted favourite expected")))
            return false;
        Reference = crFavorite;
        FavoriteName = UnquoteValue(reference, reading);
    }
    NoteRest(reader, reading);
    return true;
}

bool TImageSearchItemCoordinate::Matches(TimageData *image) const
{
    return Evaluate(image, TImageSearchContext{});
}

bool TImageSearchItemCoordinate::Evaluate(TimageData *image, const TImageSearchContext &context) const
{
    if (!image)
        return false;
    if (Operator == coIsEmpty || Operator == coIsNotEmpty) {
        // For the emptiness test a destination condition looks at the destination alone. The
        // comparisons further down fall back to the main position when the image has no
        // destination.
        const int point = Destination ? 1 : 0;
        const bool set = IsPositionSet(image->GetLatitude(point), image->GetLongitude(point));
        return Operator == coIsEmpty ? !set : set;
    }
    // Both stay at 1000, beyond any real latitude or longitude, when there is no list of
    // favourites or the name is not found in it.
    double refLatitude = 1000, refLongitude = 1000;
    switch (Reference) {
    case crCurrentImage:
        refLatitude = context.FocusedLatitude;
        refLongitude = context.FocusedLongitude;
        break;
    case crMapPosition:
        refLatitude = context.MapLatitude;
        refLongitude = context.MapLongitude;
        break;
    default:
        if (context.Favorites) {
            if (const auto *favorite = context.Favorites->GetItem(context.Favorites->IndexOfName(FavoriteName))) {
                refLatitude = favorite->GetLatitude();
                refLongitude = favorite->GetLongitude();
            }
        }
        break;
    }
    const int point = Destination && image->HasCoordinates(1) ? 1 : 0;
    const double latitude = image->GetLatitude(point);
    const double longitude = image->GetLongitude(point);
    switch (Operator) {
    case coEqual: return IsSamePosition(latitude, refLatitude, longitude, refLongitude);
    case coNotEqual: return !IsSamePosition(latitude, refLatitude, longitude, refLongitude);
    case coNearby: {
        if (!IsPositionSet(latitude, longitude) || !IsPositionSet(refLatitude, refLongitude))
            return false;
        // The distance comes in metres and is brought to the condition's unit before comparing:
        // 5000 m becomes 5 for "5 km", which passes because the limit itself belongs to the range.
        double distance = GetDistanceInMeters(true, latitude, longitude, refLatitude, refLongitude);
        switch (DistanceUnit) {
        case cuKilometres: distance /= 1000; break;
        case cuMiles: distance /= 1609.344; break;
        case cuFeet: distance /= 0.3048; break;
        default: break;
        }
        return distance <= Distance;
    }
    default: return false;
    }
}

// --- Date -----------------------------------------------------------------------------------

TImageSearchItemDate::TImageSearchItemDate(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent)
{
    Clear();
}

void TImageSearchItemDate::ClearValue()
{
    Operator = cmpEqual;
    DateMode = dmDay;
    OtherFieldId = 0;
    // Day, month and year all start from the same moment, so whichever mode is chosen next begins
    // with today.
    DateTime = Now();
    int year, month, day;
    DecodeDate(DateTime, year, month, day);
    Year = uint16_t(year);
    Month = month;
}

void TImageSearchItemDate::Clear()
{
    ClearValue();
    FieldId = 0;
}

void TImageSearchItemDate::SetDateMode(int mode)
{
    DateMode = mode;
    // Another field takes precedence over the mode, both in GetAsText and in Matches, so the
    // chosen mode would have no effect while one is set.
    OtherFieldId = 0;
}

void TImageSearchItemDate::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *item = dynamic_cast<const TImageSearchItemDate *>(&other)) {
        FieldId = item->FieldId;
        Operator = item->Operator;
        DateMode = item->DateMode;
        OtherFieldId = item->OtherFieldId;
        Year = item->Year;
        Month = item->Month;
        DateTime = item->DateTime;
    }
}

void TImageSearchItemDate::AssignFromImage(TimageData *image)
{
    if (!image || FieldId == 0)
        return;
    const TVariant value = image->GetItemValue(FieldId);
    if (!value.IsNull() && value.IsNumeric())
        DateTime = value.AsDouble();
}

QByteArray TImageSearchItemDate::GetAsText() const
{
    QByteArray result = GetFieldKey(FieldId) + ' ' + GetCompareOperatorText(Operator);
    if (IsEmptinessCompareOperator(Operator))
        return result;
    result += ' ';
    // The other field is written in place of a date, and Parse tests for a field key first for the
    // same reason. The mode counts only when there is none.
    if (OtherFieldId != 0)
        return result + GetFieldKey(OtherFieldId);
    switch (DateMode) {
    // The time always with ":", which is what the parser reads, whatever the
    // user's time separator.
    case dmTime: return result + FormatDateTime(QStringLiteral("hh:nn:ss"), DateTime, invariantFormatSettings()).toLatin1();
    case dmDay: return result + FormatDateTime(QStringLiteral("yyyy-mm-dd"), DateTime, invariantFormatSettings()).toLatin1();
    case dmMonth: return result + "MONTH " + QByteArray::number(Month);
    case dmYear: return result + QByteArray::number(Year);
    case dmThisWeek: return result + "THIS_WEEK";
    case dmThisMonth: return result + "THIS_MONTH";
    default: return result + "THIS_YEAR";
    }
}

bool TImageSearchItemDate::ReadText(const QByteArray &text, TConditionReading &reading)
{
    return ParseKeepingPrevious(*this, text, reading);
}

bool TImageSearchItemDate::Parse(const QByteArray &text, TConditionReading &reading)
{
    TTokenReader reader(text);
    // Without a date field there is nothing to compare, so reading stops here: a stored text
    // leaves the item with FieldId 0, which Matches answers with false.
    const int field = GetFieldIdByKey(reader.Next());
    if (field == 0 || GetFieldValueKind(field) != TImageDataValueKind::DateTime)
        return Fail(reading, reader.Position(), GetText("Date field expected"));
    FieldId = field;
    if (!ReadOperator(reader, CompareOperators, Operator, reading))
        return false;
    if (IsEmptinessCompareOperator(Operator)) {
        NoteRest(reader, reading);
        return true;
    }
    const QByteArray token = reader.Next();
    if (const int other = GetFieldIdByKey(token); other != 0) {
        OtherFieldId = other;
        NoteRest(reader, reading);
        return true;
    }
    if (SameText(token, "THIS_WEEK")) {
        DateMode = dmThisWeek;
    } else if (SameText(token, "THIS_MONTH")) {
        DateMode = dmThisMonth;
    } else if (SameText(token, "THIS_YEAR")) {
        DateMode = dmThisYear;
    } else if (SameText(token, "MONTH")) {
        DateMode = dmMonth;
        int month = 1;
        // Month 1 is the stand-by for a stored month that is missing or outside 1 to 12, and the
        // text is then kept as not whole.
        if (!ReadInteger(reader.Next(), month) || month < 1 || month > 12) {
            month = 1;
            if (reading.Stored)
                reading.Whole = false;
        }
        Month = month;
    } else if (int year = 0; ReadInteger(token, year)) {
        // ReadInteger lets up to nine digits through, but Year has only 16 bits. A typed 70000 is
        // refused. A stored one is held at 65535 instead of wrapping round to 4464, a year that
        // would look valid.
        if (year > 0xFFFF && !Fail(reading, reader.Position(), GetText("Year out of range")))
            return false;
        Year = uint16_t(std::min(year, 0xFFFF));
        DateMode = dmYear;
    } else {
        double offset = 0;
        const TDateTime value = ParseIsoDateTime(token, offset);
        // Only the full form with 8 characters, hh:nn:ss, counts as a time; it is also the form
        // GetAsText prints.
        const bool time = token.size() == 8 && IsTimeText(token);
        // Day 0 itself (1899-12-30) is a date the printer can write.
        const bool date = IsYearMonthText(token) && (value != 0 || token.startsWith("1899-12-30"));
        if (!time && !date &&
            !Fail(reading, reader.Position(), GetText("Date, time, year, MONTH or a date field expected")))
            return false;
        DateTime = value;
        // A stored token that is no date reads by its length: 8 characters are a time.
        DateMode = time || (!date && token.size() == 8) ? dmTime : dmDay;
    }
    NoteRest(reader, reading);
    return true;
}

bool TImageSearchItemDate::Matches(TimageData *image) const
{
    if (!image || FieldId == 0)
        return false;
    const TVariant value = image->GetItemValue(FieldId);
    // A picture without the date passes IS_EMPTY and nothing else, so "!=" does not find it
    // either.
    if (IsDateEmpty(value))
        return Operator == cmpIsEmpty;
    if (Operator == cmpIsEmpty)
        return false;
    if (Operator == cmpIsNotEmpty)
        return true;
    // Apart from time of day and month, which return on their own, each mode is brought down to a
    // start and an end, and the operators below compare v with these two.
    double v = value.AsDouble();
    double start = 0, end = 0;
    if (OtherFieldId != 0) {
        const TVariant other = image->GetItemValue(OtherFieldId);
        if (IsDateEmpty(other))
            return false;
        start = end = other.AsDouble();
        // GPS dates are UTC: bring the taken date to UTC by its own zone.
        const double offset = image->GetTakenDateOffset();
        // A picture taken at 14:00 in a zone two hours ahead of UTC is compared with the GPS date
        // as 12:00. Only this pair of fields is shifted, on whichever side the taken date stands;
        // without a known zone both values are compared as they are.
        if (IsTimeZoneOffsetSet(offset)) {
            if (FieldId == fiTakenDate && OtherFieldId == fiGpsDate)
                v -= offset;
            else if (FieldId == fiGpsDate && OtherFieldId == fiTakenDate)
                start = end = start - offset;
        }
    } else {
        switch (DateMode) {
        case dmTime:
            return ComparePlain(Operator, TimeOf(v), TimeOf(DateTime), DateTolerance);
        case dmMonth: {
            int year, month, day;
            DecodeDate(v, year, month, day);
            // The year plays no part: MONTH 5 finds May of any year. Both sides are whole numbers,
            // so with a tolerance of 0.5 they are equal only when they are the same month.
            return ComparePlain(Operator, month, Month, 0.5);
        }
        case dmDay:
            // From midnight to the next midnight, so the time of day held in DateTime has no
            // effect on the match.
            start = DateOf(DateTime);
            end = start + 1;
            break;
        case dmYear:
            // A year outside the calendar's range matches nothing.
            if (!TryEncodeDate(Year, 1, 1, start) || !TryEncodeDate(Year + 1, 1, 1, end))
                return false;
            break;
        // The present date is asked for at each match, so a stored THIS_WEEK, THIS_MONTH or
        // THIS_YEAR moves on with the calendar.
        case dmThisWeek: {
            const TDateTime today = DateOf(Now());
            // Steps back to Monday: for a Monday (2 + 5) % 7 = 0 days, for a Saturday (7 + 5) % 7
            // = 5 and for a Sunday (1 + 5) % 7 = 6, which puts Sunday at the end of its week.
            start = today - ((DayOfWeek(today) + 5) % 7); // DayOfWeek: Sunday 1, so Monday 2
            end = start + 7;
            break;
        }
        case dmThisMonth: {
            int year, month, day;
            DecodeDate(Now(), year, month, day);
            start = EncodeDate(year, month, 1);
            // In December the next month is January of the following year; month + 1 would be 13.
            end = month == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, month + 1, 1);
            break;
        }
        default: {
            int year, month, day;
            DecodeDate(Now(), year, month, day);
            start = EncodeDate(year, 1, 1);
            end = EncodeDate(year + 1, 1, 1);
            break;
        }
        }
    }
    switch (Operator) {
    case cmpEqual: return !DateLess(v, start) && !DateLess(end, v);
    case cmpNotEqual: return DateLess(v, start) || DateLess(end, v);
    case cmpLess: return DateLess(v, start);
    case cmpLessEqual: return DateLess(v, end);
    case cmpGreater: return !DateLess(v, end);
    case cmpGreaterEqual: return !DateLess(v, start);
    default: return false;
    }
}

// --- Text --------------------------------------------------------------------------------------

TImageSearchItemText::TImageSearchItemText(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent)
{
    Clear();
}

void TImageSearchItemText::SetValue(const QString &value)
{
    FValue = value;
    // The upper-case form is kept beside the value, so it is not built again for each image
    // tested. FValue must therefore change only through this method.
    FUpperValue = value.toUpper();
}

void TImageSearchItemText::ClearValue()
{
    Operator = toEqual;
    SetValue(QString());
    // Parse only ever sets these two flags to true and relies on finding them cleared; one left
    // over from an earlier condition would change what the new one looks at.
    FileName = false;
    AllTextFields = false;
}

void TImageSearchItemText::Clear()
{
    ClearValue();
    FieldId = 0;
}

void TImageSearchItemText::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *item = dynamic_cast<const TImageSearchItemText *>(&other)) {
        FieldId = item->FieldId;
        FileName = item->FileName;
        AllTextFields = item->AllTextFields;
        SetValue(item->FValue);
        Operator = item->Operator;
    }
}

void TImageSearchItemText::AssignFromImage(TimageData *image)
{
    // Only plain single-text fields hand over their value. File name and all-fields conditions
    // have no one field to take it from, and multi-line texts and lists are left out.
    if (!image || FieldId == 0 || FileName || AllTextFields || GetFieldValueKind(FieldId) != TImageDataValueKind::Text)
        return;
    const TVariant value = image->GetItemValue(FieldId);
    if (!value.IsNull())
        SetValue(ImageDataVariantText(value));
}

QByteArray TImageSearchItemText::GetAsText() const
{
    const QByteArray subject =
        AllTextFields ? QByteArray("ALL_TEXT_FIELDS") : FileName ? QByteArray("FILE_NAME") : GetFieldKey(FieldId);
    return TextConditionText(subject, Operator, FValue);
}

bool TImageSearchItemText::ReadText(const QByteArray &text, TConditionReading &reading)
{
    return ParseKeepingPrevious(*this, text, reading);
}

bool TImageSearchItemText::Parse(const QByteArray &text, TConditionReading &reading)
{
    TTokenReader reader(text);
    const QByteArray subject = reader.Next();
    if (SameText(subject, "ALL_TEXT_FIELDS")) {
        AllTextFields = true;
    } else if (SameText(subject, "FILE_NAME")) {
        FileName = true;
    } else {
        const int field = GetFieldIdByKey(subject);
        if (field == 0 || !IsTextKind(GetFieldValueKind(field)))
            return Fail(reading, reader.Position(), GetText("Text field expected"));
        FieldId = field;
    }
    // Read into a local first, because the value has to enter through SetValue to keep its
    // upper-case form in step.
    QString value;
    if (!ReadTextOperatorAndValue(reader, reading, Operator, value, GetText("Quoted value expected")))
        return false;
    SetValue(value);
    NoteRest(reader, reading);
    return true;
}

// The operator is a parameter rather than taken from the item, so that Matches can ask for the
// positive form of a negative one.
bool TImageSearchItemText::MatchesText(const QString &subject, int op) const
{
    switch (op) {
    case toIsEmpty: return subject.isEmpty();
    case toIsNotEmpty: return !subject.isEmpty();
    case toHas: return ContainsTextW(subject, FUpperValue);
    case toHasNot: return !ContainsTextW(subject, FUpperValue);
    case toEqual: return MatchPattern(subject.toUpper(), FUpperValue);
    case toNotEqual: return !MatchPattern(subject.toUpper(), FUpperValue);
    default: return false;
    }
}

bool TImageSearchItemText::MatchesFileName(const QString &fileName) const
{
    return MatchesText(FileNameWithoutFolder(fileName), Operator);
}

bool TImageSearchItemText::Matches(TimageData *image) const
{
    if (!image)
        return false;
    // A file name is one single text, so the negative operators can be asked directly; the detour
    // below is needed only for several lines or fields.
    if (FileName)
        return MatchesFileName(image->GetFileName());
    int positive = Operator;
    // Negative operators are answered by asking the positive question and turning the result over
    // at the end. With the lines "sea" and "sky", HAS_NOT 'sea' finds a hit and fails. Asked line
    // by line, "sky" alone would have let the picture pass.
    const bool negative = Operator == toNotEqual || Operator == toHasNot || Operator == toIsNotEmpty;
    if (Operator == toNotEqual)
        positive = toEqual;
    else if (Operator == toHasNot)
        positive = toHas;
    else if (Operator == toIsNotEmpty)
        positive = toIsEmpty;
    const auto fieldPasses = [&](int field) {
        const TImageDataValueKind kind = GetFieldValueKind(field);
        const QString text = ImageDataVariantText(image->GetItemValue(field));
        // Each line of a list is tested on its own, so "=" can match one entry of several. An
        // empty list has no lines to test and goes on below as an empty text, where IS_EMPTY can
        // find it.
        if (kind == TImageDataValueKind::LineList && !text.isEmpty()) {
            const QStringList lines = ImageDataSplitLines(text);
            return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return MatchesText(line, positive); });
        }
        return MatchesText(text, positive);
    };
    bool found = false;
    if (AllTextFields) {
        // Stops at the first field that passes, as one hit settles both the positive and the
        // negative answer.
        for (int field = ImageDataFieldFirst; field <= ImageDataFieldLast && !found; ++field)
            if (IsTextKind(GetFieldValueKind(field)))
                found = fieldPasses(field);
    } else if (FieldId != 0) {
        found = fieldPasses(FieldId);
    }
    return negative ? !found : found;
}

// --- Numeric ---------------------------------------------------------------------------------------

TImageSearchItemNumeric::TImageSearchItemNumeric(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent)
{
    Clear();
}

void TImageSearchItemNumeric::ClearValue()
{
    Operator = cmpEqual;
    Value = 0;
}

void TImageSearchItemNumeric::Clear()
{
    ClearValue();
    FieldId = 0;
}

void TImageSearchItemNumeric::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *item = dynamic_cast<const TImageSearchItemNumeric *>(&other)) {
        FieldId = item->FieldId;
        Operator = item->Operator;
        Value = item->Value;
    }
}

void TImageSearchItemNumeric::AssignFromImage(TimageData *image)
{
    if (!image || FieldId == 0)
        return;
    const TVariant value = image->GetItemValue(FieldId);
    if (value.IsNull())
        return;
    // The exposure is taken in seconds from its own accessor, as Matches does, so a condition
    // filled from an image is compared on the same scale. A value that converts to no number
    // leaves the old one.
    if (FieldId == fiExposureTime)
        Value = image->GetExposureSeconds();
    else if (const auto number = value.ToNumber())
        Value = *number;
}

QByteArray TImageSearchItemNumeric::GetAsText() const
{
    QByteArray result = GetFieldKey(FieldId) + ' ' + GetCompareOperatorText(Operator);
    if (IsEmptinessCompareOperator(Operator))
        return result;
    // The decimals limit what survives saving: ratings are written as whole numbers, exposures
    // with six places, so 1/250 second is 0.004000, and the rest with eight.
    return result + FixedNumberText(Value, FieldId == fiRating ? 0 : FieldId == fiExposureTime ? 6 : 8);
}

bool TImageSearchItemNumeric::ReadText(const QByteArray &text, TConditionReading &reading)
{
    return ParseKeepingPrevious(*this, text, reading);
}

bool TImageSearchItemNumeric::Parse(const QByteArray &text, TConditionReading &reading)
{
    TTokenReader reader(text);
    const int field = GetFieldIdByKey(reader.Next());
    // The same fields for which ParseInto chooses a numeric item: those of the number kind and the
    // exposure time.
    if (field == 0 || (field != fiExposureTime && GetFieldValueKind(field) != TImageDataValueKind::Number))
        return Fail(reading, reader.Position(), GetText("Number field expected"));
    FieldId = field;
    if (!ReadOperator(reader, CompareOperators, Operator, reading))
        return false;
    // A stored value that is no number reads as 0.
    if (!IsEmptinessCompareOperator(Operator) && !ReadNumber(reader.Next(), Value) &&
        !Fail(reading, reader.Position(), GetText("Number expected")))
        return false;
    NoteRest(reader, reading);
    return true;
}

bool TImageSearchItemNumeric::Matches(TimageData *image) const
{
    if (!image || FieldId == 0)
        return false;
    const TVariant value = image->GetItemValue(FieldId);
    // Missing means a null value, one that converts to no number, or a direction, speed or
    // altitude whose number stands for "not set". Such an image passes IS_EMPTY and, for the
    // rating, "= 0"; the other operators fail, "!=" included.
    bool missing = value.IsNull();
    double v = 0;
    if (!missing) {
        if (FieldId == fiExposureTime) {
            v = image->GetExposureSeconds();
        } else if (const auto number = value.ToNumber()) {
            v = *number;
        } else {
            missing = true;
        }
        if ((FieldId == fiGpsDirection && !IsDirectionSet(v)) || (FieldId == fiSpeed && !IsSpeedSet(v)) ||
            (FieldId == fiAltitude && !IsAltitudeSet(v)))
            missing = true;
    }
    if (missing) // an image without rating counts as rated 0
        return Operator == cmpIsEmpty || (FieldId == fiRating && Operator == cmpEqual && std::fabs(Value) < NumericTolerance);
    if (Operator == cmpIsEmpty)
        return false;
    // A value is present from here on, which is why ComparePlain may answer IS_NOT_EMPTY with
    // true.
    return ComparePlain(Operator, v, Value, NumericTolerance);
}

// --- Community user ----------------------------------------------------------------------------------

QStringList GetWuroUsersOfImage(TimageData *image)
{
    QStringList users;
    if (!image)
        return users;
    const QString keys = ImageDataVariantText(image->GetItemValue(fiForeignKeys));
    if (keys.isEmpty())
        return users;
    for (const QString &line : ImageDataSplitLines(keys)) {
        if (!line.startsWith(QStringLiteral("wuro")))
            continue;
        // The name runs from the sixth character to the next colon: in "wuro:anna:123" that colon
        // is at index 9, and 9 - 5 = 4 characters give "anna". A line without a further colon
        // gives an empty name, which is still listed and so counts for IS_NOT_EMPTY.
        const qsizetype colon = line.indexOf(u':', 5);
        const QString user = colon >= 0 ? line.mid(5, colon - 5) : QString();
        // Names that differ only in case are listed once, in the spelling met first.
        if (!std::any_of(users.begin(), users.end(),
                         [&](const QString &known) { return known.compare(user, Qt::CaseInsensitive) == 0; }))
            users.append(user);
    }
    return users;
}

TImageSearchItemWuroUser::TImageSearchItemWuroUser(TImageSearchItemsGroup *parent) : TCustomImageSearchItem(parent)
{
    Clear();
}

void TImageSearchItemWuroUser::ClearValue()
{
    // A fresh item finds each image that has any such user, a condition that works without a name.
    Operator = toIsNotEmpty;
    UserName.clear();
}

void TImageSearchItemWuroUser::CopyFrom(const TCustomImageSearchItem &other)
{
    if (const auto *item = dynamic_cast<const TImageSearchItemWuroUser *>(&other)) {
        UserName = item->UserName;
        Operator = item->Operator;
    }
}

void TImageSearchItemWuroUser::AssignFromImage(TimageData *image)
{
    const QStringList users = GetWuroUsersOfImage(image);
    // An image with several users hands over the first one listed; one without users leaves the
    // name as it is.
    if (!users.isEmpty())
        UserName = users.first();
}

QByteArray TImageSearchItemWuroUser::GetAsText() const
{
    return TextConditionText("WuroUser", Operator, UserName);
}

bool TImageSearchItemWuroUser::ReadText(const QByteArray &text, TConditionReading &reading)
{
    return ParseKeepingPrevious(*this, text, reading);
}

bool TImageSearchItemWuroUser::Parse(const QByteArray &text, TConditionReading &reading)
{
    TTokenReader reader(text);
    // A stored text with another subject is still read on as a user condition, but counts as not
    // whole.
    if (!SameText(reader.Next(), "WUROUSER") && !Fail(reading, reader.Position(), GetText("WuroUser expected")))
        return false;
    if (!ReadTextOperatorAndValue(reader, reading, Operator, UserName, GetText("Quoted user name expected")))
        return false;
    NoteRest(reader, reading);
    return true;
}

bool TImageSearchItemWuroUser::Matches(TimageData *image) const
{
    if (!image)
        return false;
    const QStringList users = GetWuroUsersOfImage(image);
    const QString name = UserName.toUpper();
    switch (Operator) {
    case toIsEmpty: return users.isEmpty();
    case toIsNotEmpty: return !users.isEmpty();
    case toEqual:
    case toNotEqual: {
        const bool any = std::any_of(users.begin(), users.end(), [&](const QString &u) { return MatchPattern(u.toUpper(), name); });
        // "!=" asks that no user matches, not that some user differs: with "anna" and "ben" on the
        // image, != 'anna' fails. An image without users passes it.
        return Operator == toEqual ? any : !any;
    }
    default: {
        const bool any =
            std::any_of(users.begin(), users.end(), [&](const QString &u) { return ContainsTextW(u, name); });
        // The default takes both HAS and HAS_NOT; the latter again means that none of the users
        // contains the name.
        return Operator == toHas ? any : !any;
    }
    }
}
