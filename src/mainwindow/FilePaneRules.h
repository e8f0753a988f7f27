// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file pane's rules that need no widget: which directory entries enter
// the list, the geometry and texts the list draws with, the rating-star hit
// test, the counts and status line, the navigation flags, the rename of a
// file with its companions, and the comparison the custom columns sort by.

#include "foundation/Geometry.h"
#include "foundation/Variant.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class TFileFormatGroups;

// --- Admission --------------------------------------------------------------------

// Whether a file enters the list: its extension (without the dot, at most 10
// characters, any letter case) is known to one of the format groups, and a
// ".thm" is refused when a ".crw" of the same name lies beside it (the pair is
// listed through the CRW). crwBeside answers for the THM's base path.
[[nodiscard]] bool IsFileAdmitted(const QString &fileName, const TFileFormatGroups &groups,
                                  const std::function<bool(const QString &crwPath)> &crwBeside);

// --- Geometry and texts -------------------------------------------------------------

// The source's proportions scaled (up or down) to fill the bounds, centred.
[[nodiscard]] TRect FitRectCentered(const TRect &bounds, const TRect &source);

// A thumbnail caption that reaches (cellWidth - 35) keeps its last 6
// characters; the head loses characters until head + "..." + tail is
// narrower than cellWidth - 10.
[[nodiscard]] QString ShortenThumbnailCaption(const QString &caption, int cellWidth,
                                              const std::function<int(const QString &)> &textWidth);
// A text wider than maxWidth loses its last characters until text + "..." is
// narrower than maxWidth; "..." is appended when anything was cut.
[[nodiscard]] QString ShortenWithEllipsis(const QString &text, int maxWidth,
                                          const std::function<int(const QString &)> &textWidth);

// A path wider than maxWidth: its root and name stay, the folders between
// are replaced by "..." from the left ("/home/.../2020/trip") until it fits;
// at the end the name itself is cut.
[[nodiscard]] QString ShortenPath(const QString &path, int maxWidth,
                                  const std::function<int(const QString &)> &textWidth);

// The address box's width in its toolbar: 170 pixels narrower than the
// toolbar, or narrower still so that the toolbar's other items (othersWidth)
// keep their place; never below 60.
[[nodiscard]] int AddressBoxWidth(int toolbarWidth, int othersWidth);

// The rating a click on the star row gives: the star row's rectangle is five
// steps (65 pixels in the report view) wide from its left-top (edges
// included); none outside it. A click on the star equal to the current rating
// clears it.
[[nodiscard]] std::optional<int> RatingFromStarClick(QPoint starRowTopLeft, int rowHeight, QPoint click,
                                                     int currentRating, int step = 13);

// The five 10-pixel stars of a thumbnail's caption box, in a cell of the
// width with text rows of the height: one star every Step pixels from Left
// (the cell's left being 0), centred, a row's height apart while that fits
// and closer in a narrow cell or with a large font, always inside the box's
// border (3 pixels from the cell's edges).
struct TThumbnailStarRow {
    int Left = 0;
    int Step = 0;
    [[nodiscard]] int Width() const { return 4 * Step + 10; }
};
[[nodiscard]] TThumbnailStarRow ThumbnailStarRow(int cellWidth, int rowHeight);

// The hint of a file item: optional "Name: ..." line, then "Caption: text"
// per field, joined by CR LF; an empty text with the show-thumbnail flag
// becomes " ".
struct THintLine {
    QString Caption;
    QString Text;
};
[[nodiscard]] QString BuildHintText(const QString &nameLine, const std::vector<THintLine> &lines,
                                    bool showThumbnail);

// The hint as rich text with the thumbnail above its lines; without a
// thumbnail (none asked for, or not made yet) a tool tip of the plain lines
// (PlainToolTip). Either way the hint's text is never read as markup. A hint
// of only " " is the thumbnail.
[[nodiscard]] QString HintHtml(const QString &hint, const QImage &thumbnail);

// --- Thumbnail overlays -----------------------------------------------------------

// The 16x16 icons in a thumbnail cell's top-left corner.
enum class TOverlayIcon { PositionDirectionDestination, PositionDirection, Position, Wuro, Mavelo };
struct TOverlayFacts {
    bool HasPosition = false;
    bool HasDirection = false;
    bool HasDestination = false;
    bool HasWuroIds = false;
    bool HasMaveloIds = false;
    int Edition = 0; // 2: the Mavelo edition
};
struct TOverlayPlacement {
    TOverlayIcon Icon;
    int X; // from the cell's left edge
    bool Badge;
    friend bool operator==(const TOverlayPlacement &, const TOverlayPlacement &) = default;
};
// The geodata icon (the richest kind the image holds) from x 2, then the
// community badge: the Wuro ids' outside the Mavelo edition, the Mavelo ids'
// only in it; a badge follows a geodata icon at x 20.
[[nodiscard]] std::vector<TOverlayPlacement> ThumbnailOverlays(const TOverlayFacts &facts);
// The icon's picture, drawn once and kept.
[[nodiscard]] const QImage &OverlayIconImage(TOverlayIcon icon);

// --- The list palette -------------------------------------------------------------

// 25 colours of one view mode's set; the entries the list uses are named.
struct TListPalette {
    std::array<QColor, 25> Entry;
    [[nodiscard]] static TListPalette Defaults(bool thumbnails);
    [[nodiscard]] const QColor &operator[](int index) const { return Entry[size_t(index)]; }
};

// --- Counts, status and navigation ----------------------------------------------------

struct TFileFacts {
    bool IsFolder = false;
    bool Read = false;
    bool Modified = false;
    bool Visible = true;
    bool Selected = false;
    bool HasPosition = false;
    bool HasDirection = false;
    bool OnMap = false;
};
struct TFileCounts {
    int Total = 0;
    int Visible = 0;
    int Read = 0;
    int Changed = 0;
    int VisibleChanged = 0;
    int VisibleUnchanged = 0;
    int Unchanged = 0;
    int Geotagged = 0;
    int VisibleGeotagged = 0;
    int SelectedGeotagged = 0;
    int Selected = 0;
    int SelectedWithoutDirection = 0;
    int OnMap = 0;
    bool AllFilesRead = true;
};
[[nodiscard]] TFileCounts CountFiles(const std::vector<TFileFacts> &items);
[[nodiscard]] QString BuildStatusText(const TFileCounts &counts, bool filterActive, int foundFolders);

struct TNavigationState {
    bool IsFirstFile = true;
    bool IsLastFile = true;
    bool HasPreviousFile = false;
    bool HasNextFile = false;
    bool operator==(const TNavigationState &) const = default;
};
// focusedIsFile is ignored without a focus (previous/next -1).
[[nodiscard]] TNavigationState ComputeNavigationState(bool hasFocus, bool focusedIsFile, int previousIndex,
                                                      int nextIndex);

// --- In-place rename ---------------------------------------------------------------

// Refuses (empty) a typed name that could leave the folder or name nothing:
// one holding "/" or NUL, or that is "." or "..", before or after the
// extension is put back. Otherwise the typed name's own extension is
// replaced by the file's.
[[nodiscard]] QString RenameTargetPath(const QString &oldPath, const QString &typedName);

// Renames the file with its ".xmp" sidecar and ".thm" companion (found in
// any letter case; each keeps its on-disk extension case). Nothing moves when
// the target exists. The companions move first; the image itself is renamed
// last, and the moved companions go back when it fails. Returns the new path,
// or empty when nothing was renamed.
[[nodiscard]] QString RenameFileWithCompanions(const QString &oldPath, const QString &typedName);

// --- Sorting ------------------------------------------------------------------------

struct TSortKey {
    bool IsFolder = false;
    QString Name;    // the file-system name (folders compare by it)
    QString Caption; // ties
    QString Path;
    TVariant Value;  // the field's value (texts for text kinds)
    double Exposure = 0;
};
// Folders before files whatever the direction; folder names case-insensitive;
// then by the column's tag (1000 path case-insensitive, 8 the exposure
// number, text kinds case-sensitive, numbers with empty as 0), ties by the
// caption; descending negates the file comparison.
[[nodiscard]] int CompareFileItems(const TSortKey &a, const TSortKey &b, int tag, bool descending);

// Thumbnails on a screen of device-pixel ratio ratio: the size in pixels to
// make for a box of size pixels of the desktop, and the ratio a made picture
// of that many pixels (its longer side) is drawn at, so that it is as sharp as
// the screen, never drawn smaller than before.
[[nodiscard]] int ThumbnailPixels(int size, double ratio);
[[nodiscard]] double ThumbnailPictureRatio(int longerSide, int size, double ratio);
