// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's two line lists (supplemental categories and keywords) and the
// frame's small rules, apart from their widgets.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One line list as the editor shows it: sorted ignoring case; a line that was
// read from the file and deleted in the dialog stays with the removed marker
// (drawn grey and bold) so that it can be restored, and is not applied.
class TFieldLineList {
public:
    struct TItem {
        QString Text;
        bool Removed = false;
    };

    // The value's lines, then every line read from the file that is not among
    // them (ignoring case) with the removed marker.
    void Load(const QStringList &currentLines, const QStringList &originalLines);

    // Enter in the entry box. An item equal ignoring case takes the new
    // spelling and loses its removed marker; else the text is added in its
    // sorted place. Returns the index of the item, -1 for a blank text
    // (nothing changes). added tells whether a new item was inserted.
    int Enter(const QString &text, bool *added = nullptr);

    // Deletes the selected items: a line read from the file (ignoring case) is
    // only marked removed, any other line goes. Returns the item index that
    // follows: the old one, or the last item when the old one is now beyond
    // the end; -1 for an empty list.
    int DeleteSelection(const std::vector<int> &selected, int itemIndex);

    // The lines applied to the record: those without the removed marker.
    [[nodiscard]] QStringList AppliedLines() const;
    // Bold: removed, or not among the file's lines (compared with case).
    [[nodiscard]] bool IsBold(int index) const;
    [[nodiscard]] bool IsRemoved(int index) const { return m_items.at(size_t(index)).Removed; }
    [[nodiscard]] const std::vector<TItem> &Items() const { return m_items; }
    // The texts of the given items joined by "; " in list order.
    [[nodiscard]] QString JoinedText(const std::vector<int> &indexes) const;

private:
    int InsertSorted(TItem item);

    std::vector<TItem> m_items;
    QStringList m_originalLines;
};

// A text inserted into a line-list field: every ";" and then every "," ends a
// line.
[[nodiscard]] QString SplitIntoListLines(const QString &text);
// Lines of a line-list field inserted into a one-line field: joined by "; ".
[[nodiscard]] QString JoinListLines(const QStringList &lines);

// "name (3/12)" for the status of the third of twelve images; the name alone
// with one image.
[[nodiscard]] QString EditorStatusText(const QString &fileName, int index, int count);

// The image that "next" (forward) or "previous" without location data moves
// to: the first in that direction, wrapping around, whose hasData is false;
// -1 when the search comes back to the current image.
[[nodiscard]] int FindImageWithoutData(int count, int current, bool forward, const std::function<bool(int)> &hasData);

// The range check of applying the controls: the UI text of its message (168
// latitude, 169 longitude) with its bounds, or 0 when the position passes.
struct TRangeError {
    int TextId = 0;
    int Min = 0;
    int Max = 0;
};
[[nodiscard]] TRangeError CheckPositionRange(const QString &latitudeText, const QString &latitudeSexagesimalText,
                                             const QString &longitudeText, const QString &longitudeSexagesimalText);

// The enabled states of the editor's frame controls. "Busy" means a look-up
// run is active.
struct TEditorControlInput {
    int Current = -1;
    int Count = 0;
    bool Busy = false;
    bool PositionSet = false;
    bool AnyImageWithoutData = false; // without position or location texts
};
struct TEditorControlStates {
    bool FirstPrior = false;      // acFirst, acPrior
    bool NextLast = false;        // acNext, acLast
    bool Free = false;            // OK, Cancel, favourites, coordinates, location boxes
    bool ForAll = false;          // btnSetForAll and the "Get All from Web" buttons
    bool NeedPosition = false;    // "Get from Web", direction, destination, altitude
    bool WithoutDataMoves = false; // acGotoNextWithoutData, acGotoPriorWithoutData
};
[[nodiscard]] TEditorControlStates EditorControlStates(const TEditorControlInput &input);
