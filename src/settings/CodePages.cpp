// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CodePages.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace {

// "%s (%s)" with the text after and before a split point.
QByteArray Swapped(const QByteArray &after, const QByteArray &before)
{
    return after + " (" + before + ")";
}

int CompareAsciiIgnoringCase(const QByteArray &a, const QByteArray &b)
{
    return qstricmp(a.constData(), b.constData());
}

// The entries of these code pages: grouped ones first, then by group and
// name, ignoring ASCII case; names empty after trimming are skipped.
std::vector<std::unique_ptr<TCodePage>> MakeItems(const QList<TCodePages::TSource> &codePages)
{
    std::vector<std::unique_ptr<TCodePage>> items;
    for (const TCodePages::TSource &source : codePages) {
        const QByteArray name(source.WindowsName);
        if (!name.trimmed().isEmpty())
            items.push_back(std::make_unique<TCodePage>(source.Number, name));
    }
    // Ungrouped entries are told apart first, since an empty group would otherwise sort before
    // "ANSI". The group methods of TCodePages need this order, with each group in one unbroken
    // run. Entries equal in group and name keep the order they were given in.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        if (a->Group.isEmpty() != b->Group.isEmpty())
            return !a->Group.isEmpty();
        if (const int c = CompareAsciiIgnoringCase(a->Group, b->Group))
            return c < 0;
        return CompareAsciiIgnoringCase(a->Name, b->Name) < 0;
    });
    return items;
}

} // namespace

// Turns a Windows name such as "437   (OEM - United States)" into a display name, "United States
// (OEM)", and a group, "OEM". A name that fits none of the patterns keeps its text without number
// and brackets and has an empty group, as "20127 (US-ASCII)" becomes "US-ASCII".
TCodePage::TCodePage(int number, const QByteArray &windowsName)
    : Number(number)
{
    const QByteArray numberText = QByteArray::number(number);
    const qsizetype at = windowsName.indexOf(numberText);
    Name = at >= 0 ? windowsName.mid(at + numberText.size()).trimmed() : windowsName;
    // One bracket goes at each end, so an inner pair survives: "(IBM EBCDIC - Turkish (Latin-5))"
    // becomes "IBM EBCDIC - Turkish (Latin-5)".
    if (Name.startsWith('('))
        Name.remove(0, 1);
    if (Name.endsWith(')'))
        Name.chop(1);

    const qsizetype iso = Name.indexOf("ISO");
    if (iso >= 0) {
        // From four characters past "ISO" to the next blank: "ISO 8859-1 Latin I"
        // becomes "Latin I (ISO 8859-1)".
        qsizetype p = std::min(iso + 4, Name.size() - 1);
        while (p < Name.size() - 1 && Name[p] != ' ')
            ++p;
        // For "ISO-2022 Japanese with no halfwidth Katakana" the search starts at index 4 and
        // finds the blank at 8, giving "Japanese with no halfwidth Katakana (ISO-2022)". Without a
        // blank the whole name goes into the brackets.
        Name = Name[p] == ' ' ? Swapped(Name.mid(p + 1), Name.left(p)) : Swapped(QByteArray(), Name);
        Group = "ISO";
        return;
    }
    // The mark may stand inside the name, and what precedes it is dropped: "ANSI/OEM - Thai" has
    // no "ANSI - " but has "OEM - " at 5, so it becomes "Thai (OEM)" in group OEM.
    for (const char *kind : {"ANSI", "OEM", "MAC"}) {
        const QByteArray mark = QByteArray(kind) + " - ";
        const qsizetype k = Name.indexOf(mark);
        if (k >= 0) {
            Name = Swapped(Name.mid(k + mark.size()), kind);
            Group = kind;
            return;
        }
    }
}

// Only notes that the list is still to be made; Items() fills it on first use, and Remove can be
// called before that.
TCodePages::TCodePages()
    : FPending(true)
{
}

// Names and sorts the given code pages at once, without asking which ones iconv converts.
TCodePages::TCodePages(const QList<TSource> &codePages)
    : FItems(MakeItems(codePages))
{
}

// The lock covers filling the list, not what the caller does with the returned reference: a later
// Remove destroys an entry and shifts those after it.
const std::vector<std::unique_ptr<TCodePage>> &TCodePages::Items() const
{
    // Opening a converter for each code page loads iconv's modules: that
    // waits until someone looks at the list.
    const std::lock_guard lock(FLock);
    if (FPending) {
        QList<TSource> available = WindowsCodePages();
        // Applies the removals that came in while the list was pending. This happens once; after
        // it Remove works on the list itself.
        available.removeIf([this](const TSource &source) {
            return std::find(FRemoved.begin(), FRemoved.end(), source.Number) != FRemoved.end();
        });
        FItems = MakeItems(available);
        FPending = false;
    }
    return FItems;
}

int TCodePages::GetCount() const
{
    return int(Items().size());
}

const TCodePage *TCodePages::GetItem(int index) const
{
    // The index counts in sorted order, not in that of the code page numbers. One out of range
    // gives null.
    return index >= 0 && index < GetCount() ? Items()[size_t(index)].get() : nullptr;
}

// The result is empty when the code page is not in the list, be it removed or not convertible
// here.
QByteArray TCodePages::GetName(int number) const
{
    for (const auto &item : Items())
        if (item->Number == number)
            return item->Name;
    return {};
}

void TCodePages::Remove(int number)
{
    const std::lock_guard lock(FLock);
    // While the list is pending the number is only noted, so removing a page does not load the
    // converters. It need not belong to a known page.
    if (FPending) {
        FRemoved.push_back(number);
        return;
    }
    const auto it = std::find_if(FItems.begin(), FItems.end(), [number](const auto &item) { return item->Number == number; });
    if (it != FItems.end())
        FItems.erase(it);
}

int TCodePages::GetGroupCount() const
{
    // Counts the runs of equal groups, which equals the number of groups because the list is
    // sorted by group. The ungrouped entries at the end count as one more: ISO, ISO, OEM and an
    // empty group give 3.
    int count = 0;
    QByteArray previous = "X"; // no group is named so: the first entry starts a run
    for (const auto &item : Items()) {
        if (item->Group != previous)
            ++count;
        previous = item->Group;
    }
    return count;
}

QByteArray TCodePages::GetGroupName(int index) const
{
    int run = -1;
    QByteArray previous = "X";
    for (const auto &item : Items()) {
        // The run number goes up only where a group starts, since && skips the increment
        // otherwise. With ISO, ISO, OEM and index 1, it is 0 at both ISO entries and reaches 1 at
        // OEM.
        if (item->Group != previous && ++run == index)
            return item->Group;
        previous = item->Group;
    }
    // The ungrouped run also has an empty name, so use GetGroupCount to tell it from an index out
    // of range.
    return {};
}

int TCodePages::GetGroupItemCount(const QByteArray &group) const
{
    const auto &items = Items();
    // The group must match exactly, case included; an empty one counts the ungrouped entries.
    return int(std::count_if(items.begin(), items.end(), [&](const auto &item) { return item->Group == group; }));
}

const TCodePage *TCodePages::GetGroupItem(const QByteArray &group, int index) const
{
    // The index counts down only on entries of the group, so index 2 passes over two of them and
    // returns the third. Too large an index ends in null.
    for (const auto &item : Items())
        if (item->Group == group && index-- == 0)
            return item.get();
    return nullptr;
}

QList<TCodePages::TSource> TCodePages::WindowsCodePages()
{
    // Windows' own names of its code pages; only those iconv converts are offered.
    static const TSource table[] = {
        {37, "37    (IBM EBCDIC - U.S./Canada)"},
        {437, "437   (OEM - United States)"},
        {500, "500   (IBM EBCDIC - International)"},
        {708, "708   (Arabic - ASMO)"},
        {737, "737   (OEM - Greek 437G)"},
        {775, "775   (OEM - Baltic)"},
        {850, "850   (OEM - Multilingual Latin I)"},
        {852, "852   (OEM - Latin II)"},
        {855, "855   (OEM - Cyrillic)"},
        {857, "857   (OEM - Turkish)"},
        {860, "860   (OEM - Portuguese)"},
        {861, "861   (OEM - Icelandic)"},
        {862, "862   (OEM - Hebrew)"},
        {863, "863   (OEM - Canadian French)"},
        {864, "864   (OEM - Arabic)"},
        {865, "865   (OEM - Nordic)"},
        {866, "866   (OEM - Russian)"},
        {869, "869   (OEM - Modern Greek)"},
        {874, "874   (ANSI/OEM - Thai)"},
        {932, "932   (ANSI/OEM - Japanese Shift-JIS)"},
        {936, "936   (ANSI/OEM - Simplified Chinese GBK)"},
        {949, "949   (ANSI/OEM - Korean)"},
        {950, "950   (ANSI/OEM - Traditional Chinese Big5)"},
        {1026, "1026  (IBM EBCDIC - Turkish (Latin-5))"},
        {1250, "1250  (ANSI - Central Europe)"},
        {1251, "1251  (ANSI - Cyrillic)"},
        {1252, "1252  (ANSI - Latin I)"},
        {1253, "1253  (ANSI - Greek)"},
        {1254, "1254  (ANSI - Turkish)"},
        {1255, "1255  (ANSI - Hebrew)"},
        {1256, "1256  (ANSI - Arabic)"},
        {1257, "1257  (ANSI - Baltic)"},
        {1258, "1258  (ANSI/OEM - Viet Nam)"},
        {10000, "10000 (MAC - Roman)"},
        {10004, "10004 (MAC - Arabic)"},
        {10005, "10005 (MAC - Hebrew)"},
        {10006, "10006 (MAC - Greek I)"},
        {10007, "10007 (MAC - Cyrillic)"},
        {10029, "10029 (MAC - Latin II)"},
        {10079, "10079 (MAC - Icelandic)"},
        {10081, "10081 (MAC - Turkish)"},
        {20127, "20127 (US-ASCII)"},
        {20866, "20866 (Russian - KOI8)"},
        {21866, "21866 (Ukrainian - KOI8-U)"},
        {28591, "28591 (ISO 8859-1 Latin I)"},
        {28592, "28592 (ISO 8859-2 Central Europe)"},
        {28593, "28593 (ISO 8859-3 Latin 3)"},
        {28594, "28594 (ISO 8859-4 Baltic)"},
        {28595, "28595 (ISO 8859-5 Cyrillic)"},
        {28596, "28596 (ISO 8859-6 Arabic)"},
        {28597, "28597 (ISO 8859-7 Greek)"},
        {28598, "28598 (ISO 8859-8 Hebrew: Visual Ordering)"},
        {28599, "28599 (ISO 8859-9 Latin 5)"},
        {28603, "28603 (ISO 8859-13 Estonian)"},
        {28605, "28605 (ISO 8859-15 Latin 9)"},
        {50220, "50220 (ISO-2022 Japanese with no halfwidth Katakana)"},
        {51932, "51932 (EUC - Japanese)"},
        {51949, "51949 (EUC - Korean)"},
        {54936, "54936 (GB18030 Simplified Chinese)"},
        {65000, "65000 (UTF-7)"},
        {65001, "65001 (UTF-8)"},
    };
    // The table's order is kept here; MakeItems does the sorting. Each number is also written at
    // the start of its text, where the TCodePage constructor finds it and cuts it off.
    QList<TSource> result;
    for (const TSource &source : table)
        if (platform::isCodePageAvailable(source.Number))
            result.append(source);
    return result;
}

TCodePages &GCodePages()
{
    // One list shared by the whole program, so a Remove on it is seen by every user. Creating it
    // is cheap, as the entries wait for the first look.
    static TCodePages codePages;
    return codePages;
}
