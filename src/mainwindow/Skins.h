// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's skins: named colour sets over Qt's Fusion style. A skin
// colours the application palette, the file list (one set per view mode),
// the trees, the preview, the progress text, the splitters with their grips
// and the titles of the docked panes.

#include "mainwindow/FilePaneRules.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QStringList>

#include <vector>

// "Default" (the plain look: Fusion's own palette, DefaultSkinName of the
// options dialog) and the named skins, in menu order.
[[nodiscard]] const QStringList &SkinNames();

enum class TDockStyle { Enhanced, Flat };

struct TSkinColors {
    TListPalette Details = TListPalette::Defaults(false);
    TListPalette Thumbnails = TListPalette::Defaults(true);
    QColor TreeBackground, TreeText, TreeSelection;
    QColor MetadataHeader, MetadataHeaderText;
    QColor PreviewBackground;
    QColor ProgressText;
    QColor SplitterBackground, GripLight, GripDark;
    // The application palette's window and button colour; invalid: Fusion's.
    QColor Window;
    TDockStyle DockStyle = TDockStyle::Enhanced;
};

// The desktop's palette, as the program found it before it set its own
// (SetDesktopPalette replaces it, as a change of the desktop would).
[[nodiscard]] QPalette DesktopPalette();
void SetDesktopPalette(const QPalette &palette);

// The colours of the skin of that name (an unknown name is the plain look);
// system is the desktop's palette, whose button colour the plain look's
// splitters take. Under a dark desktop palette the plain look takes the
// palette's own colours for its lists, trees and headers, so that every text
// stays readable.
[[nodiscard]] TSkinColors SkinColors(const QString &name, const QPalette &system);
// The application palette of the skin.
[[nodiscard]] QPalette SkinPalette(const TSkinColors &colors, const QPalette &system);
// How the docked panes' title bars are drawn: a gradient of the system
// palette's highlight across the bar with its highlighted text for the
// enhanced style, the skin's dock colour with a rule below and the pane's own
// text colour for the flat one.
struct TDockTitleLook {
    TDockStyle Style = TDockStyle::Enhanced;
    QColor From, To; // the background, from left to right
    QColor Rule;     // the line along the bottom; invalid: none
    QColor Text;     // invalid: the pane's window text
    friend bool operator==(const TDockTitleLook &, const TDockTitleLook &) = default;
};
[[nodiscard]] TDockTitleLook DockTitleLook(const TSkinColors &colors, const QPalette &system);
// The space between a title bar's edges and its text.
constexpr int DockTitleMargin = 3;

// Fills the splitter and draws its eleven grip marks, 5 pixels apart along
// its middle, each a light and a dark stroke.
void DrawSplitterGrips(QPainter &painter, const QRect &rect, const TSkinColors &colors);

// Fusion with the skin's splitters and pane titles.
class TSkinStyle : public QProxyStyle {
    Q_OBJECT
public:
    TSkinStyle();
    // Over base (taken) instead of Fusion.
    explicit TSkinStyle(QStyle *base);
    void SetColors(const TSkinColors &colors) { FColors = colors; }
    void SetDockTitles(const TDockTitleLook &look) { FDockTitles = look; }
    [[nodiscard]] const TDockTitleLook &DockTitles() const { return FDockTitles; }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    // Fusion's icon, made once for each icon theme and direction.
    // Its images are read when it is first drawn or measured.
    [[nodiscard]] QIcon standardIcon(StandardPixmap pixmap, const QStyleOption *option = nullptr,
                                     const QWidget *widget = nullptr) const override;
    [[nodiscard]] QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption *option = nullptr,
                                         const QWidget *widget = nullptr) const override;
    // Whether Fusion always has an icon for pixmap, whatever the icon theme.
    [[nodiscard]] static bool HasOwnImages(StandardPixmap pixmap);
    // Those icons, in their order.
    [[nodiscard]] static const std::vector<StandardPixmap> &OwnImagePixmaps();

private:
    TSkinColors FColors;
    TDockTitleLook FDockTitles;
    mutable QHash<QString, QIcon> FIcons;
};
