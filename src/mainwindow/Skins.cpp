// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/Skins.h"

#include "dialogs/ufrmSettings.h"
#include "foundation/Geometry.h"
#include "foundation/ui/IconThemeWarmUp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// What sets a skin apart; the rest of its colours follow from these.
struct TSkinDef {
    const char *Name;
    QColor List;       // list and tree background
    QColor Header;     // list headers, dock and splitter
    QColor Selection;
    QColor Highlight;  // focus frame, stars
    QColor Window;     // the application's window colour
    TDockStyle Dock = TDockStyle::Enhanced;
};

const TSkinDef &Def(const QString &name)
{
    // The Office XP lists are its header colour 50 % lighter.
    static const QColor xpHeader(239, 237, 222);
    static const TSkinDef defs[] = {
        {"Athen", QColor(250, 250, 247), QColor(222, 218, 202), QColor(177, 203, 235), QColor(244, 166, 64),
         QColor(236, 233, 216)},
        {"Dream", QColor(247, 244, 252), QColor(214, 204, 236), QColor(178, 160, 222), QColor(232, 128, 176),
         QColor(232, 226, 246)},
        {"Eos", QColor(255, 255, 255), QColor(226, 230, 236), QColor(150, 185, 230), QColor(255, 170, 60),
         QColor(236, 239, 243), TDockStyle::Flat},
        {"Human", QColor(255, 255, 255), QColor(239, 235, 231), QColor(230, 156, 102), QColor(240, 119, 70),
         QColor(239, 235, 231)},
        {"Leopard", QColor(255, 255, 255), QColor(226, 226, 226), QColor(56, 117, 215), QColor(255, 190, 90),
         QColor(232, 232, 232)},
        {"Office 2003", QColor(248, 251, 255), QColor(195, 218, 249), QColor(255, 238, 194), QColor(255, 156, 52),
         QColor(221, 236, 254)},
        {"Office 2007 Black", QColor(240, 240, 240), QColor(150, 150, 150), QColor(253, 225, 132),
         QColor(255, 132, 9), QColor(83, 83, 83)},
        {"Office 2007 Blue", QColor(202, 218, 238), QColor(158, 190, 245), QColor(253, 225, 132),
         QColor(255, 132, 9), QColor(191, 219, 255)},
        {"Office 2007 Silver", QColor(238, 240, 244), QColor(208, 212, 221), QColor(253, 225, 132),
         QColor(255, 132, 9), QColor(221, 224, 231)},
        {"Office XP", ChangeColorBrightness(xpHeader, 50), xpHeader, QColor(182, 189, 210), QColor(255, 190, 90),
         QColor(239, 237, 222), TDockStyle::Flat},
        {"Xito", QColor(255, 255, 255), QColor(214, 214, 214), QColor(120, 150, 190), QColor(255, 190, 90),
         QColor(230, 230, 230)},
    };
    for (const TSkinDef &def : defs)
        if (name == QLatin1String(def.Name))
            return def;
    static const TSkinDef plain{DefaultSkinName, {}, {}, {}, {}, {}};
    return plain;
}

void Colour(TListPalette &set, const TSkinDef &def)
{
    // Slots as TListPalette::Defaults names them.
    set.Entry[0] = def.List;
    set.Entry[2] = set.Entry[3] = def.Selection;
    set.Entry[4] = set.Entry[15] = set.Entry[20] = def.Highlight;
    set.Entry[8] = set.Entry[16] = set.Entry[18] = def.Header;
    set.Entry[10] = def.List;
}

// The plain look on a dark desktop: the lists, trees and headers in the
// palette's colours; the marks (selection, changed red, stars) stay.
void FollowDarkPalette(TSkinColors &c, const QPalette &system)
{
    const QColor base = system.color(QPalette::Base), text = system.color(QPalette::Text);
    const QColor button = system.color(QPalette::Button), buttonText = system.color(QPalette::ButtonText);
    const QColor faint = ChangeColorBrightness(text, -45);
    for (TListPalette *set : {&c.Details, &c.Thumbnails}) {
        set->Entry[0] = set->Entry[10] = base;
        set->Entry[1] = set->Entry[12] = set->Entry[19] = text;
        set->Entry[7] = set->Entry[13] = faint;
        set->Entry[8] = set->Entry[16] = button;
        set->Entry[9] = buttonText;
    }
    const QColor box = ChangeColorBrightness(base, 25);
    c.Thumbnails.Entry[11] = c.Thumbnails.Entry[21] = c.Thumbnails.Entry[24] = box;
    c.Details.Entry[11] = c.Details.Entry[21] = c.Details.Entry[24] = base;
    c.TreeBackground = base;
    c.TreeText = text;
    c.MetadataHeader = button;
    c.MetadataHeaderText = buttonText;
    c.ProgressText = system.color(QPalette::WindowText);
}

QPalette &desktopPaletteHolder()
{
    // Read before the program sets a palette of its own.
    static QPalette palette = QGuiApplication::palette();
    return palette;
}

} // namespace

QPalette DesktopPalette()
{
    return desktopPaletteHolder();
}

void SetDesktopPalette(const QPalette &palette)
{
    desktopPaletteHolder() = palette;
}

const QStringList &SkinNames()
{
    static const QStringList names{DefaultSkinName, "Athen", "Dream", "Eos", "Human", "Leopard", "Office 2003",
                                   "Office 2007 Black", "Office 2007 Blue", "Office 2007 Silver", "Office XP", "Xito"};
    return names;
}

TSkinColors SkinColors(const QString &name, const QPalette &system)
{
    TSkinColors c;
    const TSkinDef &def = Def(name);
    c.PreviewBackground = QColor(64, 64, 64);
    c.ProgressText = QColor(0, 0, 0);
    c.TreeBackground = c.Details[0];
    c.TreeText = c.Details[1];
    c.TreeSelection = c.Details[2];
    c.MetadataHeader = c.Details[8];
    c.MetadataHeaderText = c.Details[9];
    if (!def.List.isValid()) {
        // The plain look: the splitters and docks in the system's button colour.
        c.SplitterBackground = system.color(QPalette::Button);
        c.Details.Entry[18] = c.Thumbnails.Entry[18] = c.SplitterBackground;
        if (system.color(QPalette::Window).lightness() < 128)
            FollowDarkPalette(c, system);
    } else {
        Colour(c.Details, def);
        Colour(c.Thumbnails, def);
        // The thumbnails' caption boxes and empty stars are a shade darker than the cells.
        c.Thumbnails.Entry[11] = c.Thumbnails.Entry[21] = c.Thumbnails.Entry[24] = ChangeColorBrightness(def.List, -12);
        c.TreeBackground = def.List;
        c.TreeSelection = def.Selection;
        c.MetadataHeader = def.Header;
        c.SplitterBackground = def.Header;
        c.Window = def.Window;
        c.DockStyle = def.Dock;
        if (def.Window.lightness() < 128)
            c.PreviewBackground = ChangeColorBrightness(def.Window, -40);
    }
    c.GripLight = ChangeColorBrightness(c.SplitterBackground, 60);
    c.GripDark = ChangeColorBrightness(c.SplitterBackground, -35);
    return c;
}

QPalette SkinPalette(const TSkinColors &colors, const QPalette &system)
{
    if (!colors.Window.isValid())
        return system;
    QPalette palette = system;
    const bool dark = colors.Window.lightness() < 128;
    const QColor text = dark ? QColor(240, 240, 240) : QColor(0, 0, 0);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, colors.Window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Button, colors.SplitterBackground);
        palette.setColor(group, QPalette::ButtonText, QColor(0, 0, 0));
        palette.setColor(group, QPalette::Base, colors.TreeBackground);
        palette.setColor(group, QPalette::AlternateBase, ChangeColorBrightness(colors.TreeBackground, -4));
        palette.setColor(group, QPalette::Text, QColor(0, 0, 0));
        palette.setColor(group, QPalette::Highlight, colors.TreeSelection);
        palette.setColor(group, QPalette::HighlightedText,
                         colors.TreeSelection.lightness() < 150 ? QColor(255, 255, 255) : QColor(0, 0, 0));
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, colors.Window);
    palette.setColor(QPalette::Disabled, QPalette::Button, colors.SplitterBackground);
    palette.setColor(QPalette::Disabled, QPalette::Base, colors.TreeBackground);
    // Greyed texts in the skin's own tone, whatever the desktop's are.
    const QColor greyed = dark ? QColor(150, 150, 150) : QColor(120, 120, 120);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, greyed);
    return palette;
}

TDockTitleLook DockTitleLook(const TSkinColors &colors, const QPalette &system)
{
    TDockTitleLook look;
    look.Style = colors.DockStyle;
    if (colors.DockStyle == TDockStyle::Flat) {
        look.From = look.To = colors.SplitterBackground;
        look.Rule = colors.GripDark;
        return look;
    }
    const QColor active = system.color(QPalette::Active, QPalette::Highlight);
    look.From = active;
    look.To = ChangeColorBrightness(active, 55);
    look.Text = system.color(QPalette::Active, QPalette::HighlightedText);
    return look;
}

void DrawSplitterGrips(QPainter &painter, const QRect &rect, const TSkinColors &colors)
{
    painter.fillRect(rect, colors.SplitterBackground);
    const bool upright = rect.width() < rect.height();
    const QPoint middle = rect.center();
    for (int i = -5; i <= 5; ++i) {
        const QPoint at = upright ? QPoint(middle.x(), middle.y() + 5 * i) : QPoint(middle.x() + 5 * i, middle.y());
        painter.fillRect(QRect(at, QSize(2, 2)), colors.GripLight);
        painter.fillRect(QRect(at + QPoint(1, 1), QSize(2, 2)), colors.GripDark);
    }
}

TSkinStyle::TSkinStyle() : TSkinStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

TSkinStyle::TSkinStyle(QStyle *base) : QProxyStyle(base)
{
    FColors = SkinColors(QString::fromLatin1(DefaultSkinName), baseStyle()->standardPalette());
}

void TSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element == PE_IndicatorDockWidgetResizeHandle)
        DrawSplitterGrips(*painter, option->rect, FColors);
    else
        QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace {

// A standard icon whose images are read and whose icon theme is searched only
// when it is first drawn or measured: the window asks for a few dozen at
// start, most of them for menus and buttons not yet shown. Every question is
// answered by the icon the style makes then, so it looks and measures the same.
class TDeferredIconEngine : public QIconEngine {
public:
    using TMake = std::function<QIcon()>;

    TDeferredIconEngine(TMake make, bool known) : FMade(std::make_shared<TMade>()), FKnown(known)
    {
        FMade->Make = std::move(make);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return scale > 1.0 ? Icon().pixmap(size / scale, scale, mode, state) : Icon().pixmap(size, 1.0, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        Own().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        Own().addFile(fileName, size, mode, state);
    }
    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
    QIconEngine *clone() const override { return new TDeferredIconEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    // Buttons ask whether they have an icon when they are measured.
    bool isNull() override { return FMade->Icon ? FMade->Icon->isNull() : !FKnown && Icon().isNull(); }

private:
    struct TMade {
        TMake Make;
        std::optional<QIcon> Icon;
    };

    TDeferredIconEngine(const TDeferredIconEngine &other) = default;

    QIcon &Icon()
    {
        if (!FMade->Icon)
            FMade->Icon = FMade->Make();
        return *FMade->Icon;
    }
    // Before this copy is changed, it stops sharing the icon with the others.
    QIcon &Own()
    {
        if (FMade.use_count() > 1) {
            auto own = std::make_shared<TMade>();
            own->Icon = Icon();
            FMade = std::move(own);
        }
        return Icon();
    }

    std::shared_ptr<TMade> FMade;
    bool FKnown; // the style has images of its own for it, so it is never empty
};

} // namespace

const std::vector<QStyle::StandardPixmap> &TSkinStyle::OwnImagePixmaps()
{
    // The ones the panes' buttons and title bars and the file list's rows
    // show, each of which Fusion draws from images of its own when the icon
    // theme has none.
    static const std::vector<StandardPixmap> pixmaps{
        SP_ArrowBack,          SP_ArrowForward,
        SP_ArrowUp,            SP_BrowserReload,
        SP_DirOpenIcon,        SP_DirIcon,
        SP_DirLinkIcon,        SP_FileIcon,
        SP_MediaSkipBackward,  SP_MediaSeekBackward,
        SP_MediaSeekForward,   SP_MediaSkipForward,
        SP_FileDialogListView, SP_FileDialogContentsView,
        SP_FileDialogDetailedView, SP_TitleBarMaxButton,
        SP_TitleBarCloseButton, SP_TitleBarNormalButton,
        SP_DialogResetButton,  SP_ToolBarHorizontalExtensionButton,
        SP_ToolBarVerticalExtensionButton};
    return pixmaps;
}

bool TSkinStyle::HasOwnImages(StandardPixmap pixmap)
{
    const auto &own = OwnImagePixmaps();
    return std::find(own.begin(), own.end(), pixmap) != own.end();
}

QIcon TSkinStyle::standardIcon(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const
{
    // Fusion reads a standard icon's images and searches the icon theme on
    // each request, and the panes ask for their title buttons' icons at every
    // layout: the same few icons dozens of times before the window is shown.
    if (pixmap >= SP_CustomBase) {
        WaitForIconTheme();
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
    const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
    const QString key =
        QString::number(int(pixmap)) + (direction == Qt::RightToLeft ? u'r' : u'l') + QIcon::themeName();
    if (const auto found = FIcons.constFind(key); found != FIcons.cend())
        return *found;
    // The widget asking is not part of the icon (Fusion draws the same for
    // all); what the option tells is. A plain option (a tool bar asking for
    // its extension button's icon) tells only its direction, which the
    // deferred icon keeps.
    const QPointer<const TSkinStyle> style(this);
    // A dock's title buttons are given theirs when the dock is made, with the
    // dock's option, which the deferred icon keeps.
    if (const auto *dock = qstyleoption_cast<const QStyleOptionDockWidget *>(option))
        return *FIcons.insert(key, QIcon(new TDeferredIconEngine([style, pixmap, asked = QStyleOptionDockWidget(*dock)] {
            WaitForIconTheme();
            if (!style)
                return QApplication::style()->standardIcon(pixmap, &asked);
            return style->QProxyStyle::standardIcon(pixmap, &asked, nullptr);
        }, HasOwnImages(pixmap))));
    if (option && option->type != QStyleOption::SO_Default) {
        WaitForIconTheme();
        return *FIcons.insert(key, QProxyStyle::standardIcon(pixmap, option, widget));
    }
    return *FIcons.insert(key, QIcon(new TDeferredIconEngine([style, pixmap, direction] {
        WaitForIconTheme();
        if (!style)
            return QApplication::style()->standardIcon(pixmap);
        const bool sameDirection = direction == QGuiApplication::layoutDirection();
        // Made at start by a Fusion of its own, which draws these as this
        // style's Fusion does.
        if (sameDirection && style->baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
            if (std::optional<QIcon> made = StartIcon(pixmap))
                return *made;
        // In the direction of the request.
        QStyleOption asked;
        asked.direction = direction;
        return style->QProxyStyle::standardIcon(pixmap, sameDirection ? nullptr : &asked, nullptr);
    }, HasOwnImages(pixmap))));
}

QPixmap TSkinStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const
{
    // Fusion searches the icon theme for these too.
    WaitForIconTheme();
    return QProxyStyle::standardPixmap(pixmap, option, widget);
}

void TSkinStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == CE_Splitter) {
        DrawSplitterGrips(*painter, option->rect, FColors);
        return;
    }
    if (element == CE_DockWidgetTitle) {
        if (const auto *title = qstyleoption_cast<const QStyleOptionDockWidget *>(option)) {
            // The whole bar, beneath its buttons; Fusion then draws the text.
            const QRect bar = title->rect;
            QLinearGradient fill(bar.topLeft(), bar.topRight());
            fill.setColorAt(0, FDockTitles.From);
            fill.setColorAt(1, FDockTitles.To);
            painter->fillRect(bar, fill);
            if (FDockTitles.Rule.isValid())
                painter->fillRect(QRect(bar.left(), bar.bottom(), bar.width(), 1), FDockTitles.Rule);
            // The text keeps the margin from the bar's left edge too.
            QStyleOptionDockWidget text(*title);
            if (!text.verticalTitleBar)
                text.rect.setLeft(text.rect.left() + DockTitleMargin);
            if (FDockTitles.Text.isValid())
                text.palette.setColor(QPalette::WindowText, FDockTitles.Text);
            QProxyStyle::drawControl(element, &text, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int TSkinStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_DockWidgetTitleMargin)
        return DockTitleMargin;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
