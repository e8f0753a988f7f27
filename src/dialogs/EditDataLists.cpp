// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EditDataLists.h"

#include "dialogs/EditLocationRules.h"
#include "foundation/GeoCoordinate.h"

#include <algorithm>
#include <cmath>

// Holds the logic behind the line lists, the image navigation, the position check and the enabled
// states, without touching widgets. A TFieldLineList keeps m_items sorted ignoring case and
// compares them with m_originalLines: this decides whether a deleted line is only marked or really
// goes, and whether it is drawn bold. Load fills both lists and InsertSorted is the only way in
// for new items, so the order holds through Enter and DeleteSelection.
void TFieldLineList::Load(const QStringList &currentLines, const QStringList &originalLines)
{
    m_items.clear();
    m_originalLines = originalLines;
    for (const QString &line : currentLines)
        InsertSorted({line, false});
    for (const QString &line : originalLines) {
        if (!currentLines.contains(line, Qt::CaseInsensitive))
            InsertSorted({line, true});
    }
}

int TFieldLineList::InsertSorted(TItem item)
{
    // The binary search relies on the list being sorted by this same comparison. A text equal
    // ignoring case goes after those already there.
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), item, [](const TItem &a, const TItem &b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    const int index = int(at - m_items.begin());
    m_items.insert(at, std::move(item));
    return index;
}

int TFieldLineList::Enter(const QString &text, bool *added)
{
    if (added)
        *added = false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Text.compare(trimmed, Qt::CaseInsensitive) == 0) {
            // Replacing in place keeps the order, as "paris" and "Paris" compare equal in the
            // sort.
            m_items[i] = {trimmed, false};
            return int(i);
        }
    }
    if (added)
        *added = true;
    return InsertSorted({trimmed, false});
}

int TFieldLineList::DeleteSelection(const std::vector<int> &selected, int itemIndex)
{
    std::vector<int> indexes = selected;
    // Deleting from the highest index down keeps the remaining indexes valid. Duplicates are
    // dropped too, since a repeated index would hit the neighbour that moved into its place.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (const int index : indexes) {
        if (index < 0 || index >= int(m_items.size()))
            continue;
        if (m_originalLines.contains(m_items[size_t(index)].Text, Qt::CaseInsensitive))
            m_items[size_t(index)].Removed = true;
        else
            m_items.erase(m_items.begin() + index);
    }
    if (m_items.empty())
        return -1;
    // With the old index 4 and three items left this gives 2.
    return std::min(itemIndex, int(m_items.size()) - 1);
}

QStringList TFieldLineList::AppliedLines() const
{
    QStringList lines;
    for (const TItem &item : m_items)
        if (!item.Removed)
            lines.append(item.Text);
    return lines;
}

bool TFieldLineList::IsBold(int index) const
{
    const TItem &item = m_items.at(size_t(index));
    // Compared with case, unlike the other look-ups, so a line that was merely respelled is drawn
    // bold although DeleteSelection still treats it as one from the file.
    return item.Removed || !m_originalLines.contains(item.Text, Qt::CaseSensitive);
}

QString TFieldLineList::JoinedText(const std::vector<int> &indexes) const
{
    std::vector<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (const int index : sorted)
        if (index >= 0 && index < int(m_items.size()))
            texts.append(m_items[size_t(index)].Text);
    return JoinListLines(texts).trimmed();
}

QString SplitIntoListLines(const QString &text)
{
    QString lines = text;
    // Blanks around the separators stay: "a; b,c" becomes the lines "a", " b" and "c".
    lines.replace(QLatin1Char(';'), QLatin1Char('\n'));
    lines.replace(QLatin1Char(','), QLatin1Char('\n'));
    return lines;
}

QString JoinListLines(const QStringList &lines)
{
    return lines.join(QStringLiteral("; "));
}

QString EditorStatusText(const QString &fileName, int index, int count)
{
    if (count <= 1)
        return fileName;
    return QStringLiteral("%1 (%2/%3)").arg(fileName).arg(index + 1).arg(count);
}

int FindImageWithoutData(int count, int current, bool forward, const std::function<bool(int)> &hasData)
{
    if (count <= 0)
        return -1;
    const int step = forward ? 1 : -1;
    // Adding count keeps the remainder from going negative: going back from 0 of 5 gives (0 - 1 +
    // 5) % 5 = 4. The current index must lie in the range, because reaching it again is what ends
    // the search.
    for (int i = (current + step + count) % count; i != current; i = (i + step + count) % count) {
        if (!hasData(i))
            return i;
    }
    return -1;
}

TRangeError CheckPositionRange(const QString &latitudeText, const QString &latitudeSexagesimalText,
                               const QString &longitudeText, const QString &longitudeSexagesimalText)
{
    // A pair is checked only when both of its texts are filled; a blank or half-filled pair
    // passes.
    const auto filled = [](const QString &a, const QString &b) {
        return !a.trimmed().isEmpty() && !b.trimmed().isEmpty();
    };
    // An unreadable decimal edit beside a filled sister reads as none (1000)
    // and fails too.
    const auto outside = [](const QString &text, bool (*inRange)(double)) {
        const double value = ReadEditNumber(text, NoCoordinate);
        return !IsCoordinateSet(value) || !inRange(value);
    };
    // Latitude comes first, so when both are out of range only its message is returned.
    if (filled(latitudeText, latitudeSexagesimalText) && outside(latitudeText, &IsLatitudeInRange))
        return {168, -90, 90};
    if (filled(longitudeText, longitudeSexagesimalText) && outside(longitudeText, &IsLongitudeInRange))
        return {169, -180, 180};
    return {};
}

TEditorControlStates EditorControlStates(const TEditorControlInput &input)
{
    TEditorControlStates states;
    const bool free = !input.Busy;
    states.FirstPrior = free && input.Current > 0;
    // With no images, Current -1 and Count 0 compare as -1 < -1, so the buttons stay off.
    states.NextLast = free && input.Current < input.Count - 1;
    states.Free = free;
    states.ForAll = free && input.Count > 1;
    states.NeedPosition = free && input.PositionSet;
    states.WithoutDataMoves = states.ForAll && input.AnyImageWithoutData;
    return states;
}
