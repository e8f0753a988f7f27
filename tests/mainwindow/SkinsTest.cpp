// SPDX-License-Identifier: GPL-3.0-or-later
// The skins: their colours, the panes' title style and the splitter grips,
// and the window that wears them.
#include "foundation/ui/IconThemeWarmUp.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/MetadataTree.h"
#include "mainwindow/Skins.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QAbstractItemView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

TEST(Skins, ThePlainLookAndOffice2007BlueAndOfficeXp)
{
    QPalette system;
    system.setColor(QPalette::Button, QColor(10, 20, 30));
    struct Slot {
        int Index;
        QColor Colour;
    };
    struct Case {
        const char *Skin;
        std::vector<Slot> Details;
        QColor Splitter;
    };
    const Case cases[] = {
        {"Default",
         {{0, QColor(255, 255, 255)}, {1, QColor(0, 0, 0)}, {2, QColor(51, 153, 255)}, {5, QColor(128, 128, 128)},
          {8, QColor(240, 240, 240)}, {15, QColor(255, 190, 90)}},
         QColor(10, 20, 30)},
        {"no such skin", {{0, QColor(255, 255, 255)}}, QColor(10, 20, 30)},
        {"Office 2007 Blue",
         {{0, QColor(202, 218, 238)}, {8, QColor(158, 190, 245)}, {2, QColor(253, 225, 132)}, {15, QColor(255, 132, 9)}},
         QColor(158, 190, 245)},
        // The lists are the header colour made 50 % lighter.
        {"Office XP", {{8, QColor(239, 237, 222)}, {0, QColor(247, 246, 238)}}, QColor(239, 237, 222)},
    };
    for (const Case &c : cases) {
        const TSkinColors colors = SkinColors(c.Skin, system);
        for (const Slot &slot : c.Details) {
            EXPECT_EQ(colors.Details[slot.Index], slot.Colour) << c.Skin << " slot " << slot.Index;
            EXPECT_EQ(colors.Thumbnails[slot.Index], slot.Colour) << c.Skin << " slot " << slot.Index;
        }
        EXPECT_EQ(colors.SplitterBackground, c.Splitter) << c.Skin;
    }
    // The plain look leaves the application palette alone; a skin colours it.
    EXPECT_EQ(SkinPalette(SkinColors("Default", system), system), system);
    EXPECT_EQ(SkinPalette(SkinColors("Office 2007 Blue", system), system).color(QPalette::Base), QColor(202, 218, 238));
}

TEST(Skins, EosAndOfficeXpHaveFlatPaneTitles)
{
    for (const QString &name : SkinNames()) {
        const bool flat = name == "Eos" || name == "Office XP";
        const TSkinColors colors = SkinColors(name, QPalette());
        EXPECT_EQ(colors.DockStyle, flat ? TDockStyle::Flat : TDockStyle::Enhanced) << name.toStdString();
        const TDockTitleLook look = DockTitleLook(colors, QPalette());
        EXPECT_EQ(look.Style, colors.DockStyle) << name.toStdString();
        EXPECT_EQ(look.From == look.To, flat) << name.toStdString();
        EXPECT_EQ(look.Rule.isValid(), flat) << name.toStdString();
    }
    EXPECT_EQ(SkinNames().size(), 12);
}

namespace {

// The pane's title bar as it is painted.
QImage TitleBar(QDockWidget &pane)
{
    pane.resize(300, 200);
    const int height = pane.style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, &pane);
    return pane.grab(QRect(0, 0, pane.width(), pane.fontMetrics().height() + 2 * height)).toImage();
}

// How many pixels of the image are near that colour (the text's smoothed
// edges are not).
int PixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::max({std::abs(pixel.red() - colour.red()), std::abs(pixel.green() - colour.green()),
                               std::abs(pixel.blue() - colour.blue())}) <= 40;
        }
    return count;
}

} // namespace

// An enhanced title runs from the highlight on the left to a lighter one on
// the right under text in the highlighted text's colour; a flat one is the
// skin's dock colour with a rule along its bottom, its text the pane's own.
TEST(Skins, PaneTitlesArePaintedInTheSkin)
{
    TfrmLodestampMain window;
    QDockWidget &pane = *window.Pane("aqdockMap");
    const QPalette system = DesktopPalette();
    window.SetSkin("Human");
    const TDockTitleLook enhanced = DockTitleLook(SkinColors("Human", system), system);
    QImage bar = TitleBar(pane);
    EXPECT_EQ(bar.pixelColor(0, 1), enhanced.From);
    // Halfway, past the text and before the buttons, halfway to the lighter end.
    const QColor middle = bar.pixelColor(bar.width() / 2, 1);
    EXPECT_NEAR(middle.lightness(), (enhanced.From.lightness() + enhanced.To.lightness()) / 2, 8);
    EXPECT_GT(PixelsOf(bar, enhanced.Text), 10);

    window.SetSkin("Eos");
    const TSkinColors eos = SkinColors("Eos", system);
    bar = TitleBar(pane);
    EXPECT_EQ(bar.pixelColor(0, 1), eos.SplitterBackground);
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, 1), eos.SplitterBackground);
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, bar.height() - 1), eos.GripDark);
    EXPECT_GT(PixelsOf(bar, QApplication::palette().color(QPalette::WindowText)), 10);
    // The title is as tall as its text and the margins above and below it.
    EXPECT_GE(pane.widget()->geometry().top(), pane.fontMetrics().height() + 2 * DockTitleMargin);
}

TEST(Skins, ElevenGripsFivePixelsApartAlongTheMiddle)
{
    TSkinColors colors = SkinColors("Office 2007 Blue", QPalette());
    for (const QSize size : {QSize(8, 120), QSize(120, 8)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawSplitterGrips(painter, image.rect(), colors);
        painter.end();
        const bool upright = size.width() < size.height();
        QList<int> dark;
        // One pixel past the middle runs through every dark stroke.
        const QPoint middle = image.rect().center() + QPoint(1, 1);
        for (int along = 0; along < (upright ? size.height() : size.width()); ++along) {
            const QColor pixel = upright ? image.pixelColor(middle.x(), along) : image.pixelColor(along, middle.y());
            if (pixel == colors.GripDark)
                dark << along;
        }
        // Each mark's dark stroke is two pixels long.
        ASSERT_EQ(dark.size(), 22) << size.width();
        for (int i = 1; i < 11; ++i)
            EXPECT_EQ(dark[2 * i] - dark[2 * (i - 1)], 5);
        EXPECT_EQ(image.pixelColor(0, 0), colors.SplitterBackground);
    }
}

TEST(Skins, TheWindowWearsItsSkin)
{
    TfrmLodestampMain window;
    window.SetSkin("Office 2007 Blue");
    EXPECT_EQ(window.FilePane->ReportView->palette().color(QPalette::Base), QColor(202, 218, 238));
    EXPECT_EQ(window.FilePane->Palette()[2], QColor(253, 225, 132));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(191, 219, 255));
    EXPECT_EQ(TfrmLodestampMain::SkinStyle()->DockTitles().Style, TDockStyle::Enhanced);
    // The metadata tree's header is filled in the skin's header colour.
    auto *header = qobject_cast<TMetadataTreeHeader *>(window.MetadataPane->tvImageData->header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->HeaderColor(), SkinColors("Office 2007 Blue", QPalette()).MetadataHeader);
    // Eos switches the titles to flat, and back.
    window.SetSkin("Eos");
    EXPECT_EQ(window.DockStyle, TDockStyle::Flat);
    EXPECT_EQ(TfrmLodestampMain::SkinStyle()->DockTitles().Style, TDockStyle::Flat);
    window.SetSkin("Human");
    EXPECT_EQ(window.DockStyle, TDockStyle::Enhanced);
    // The thumbnail view takes its own set when the view mode changes.
    window.FilePane->SetViewMode(1);
    EXPECT_EQ(window.FilePane->Palette()[11], SkinColors("Human", QPalette()).Thumbnails[11]);
    window.SetSkin("Default");
    EXPECT_EQ(window.FilePane->Palette()[0], QColor(255, 255, 255));
}

namespace {

// Services that make the window in a skin of their choice.
struct TStartSkinServices : TShellServices {
    QString Skin;
    QString StartSkin() override { return Skin; }
};

struct TStyleChangeCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++Count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A window made in the skin its settings then give looks as one made plain
// and given that skin, and its panes are not polished a second time.
TEST(Skins, AWindowMadeInTheSkinItIsGivenIsNotPolishedAgain)
{
    const QPalette before = QApplication::palette();
    QPalette palette;
    QColor base;
    TDockTitleLook titles;
    {
        TfrmLodestampMain plain;
        plain.SetSkin("Human");
        palette = QApplication::palette();
        base = plain.FilePane->ReportView->palette().color(QPalette::Base);
        titles = TfrmLodestampMain::SkinStyle()->DockTitles();
    }
    QApplication::setPalette(before);
    auto services = std::make_shared<TStartSkinServices>();
    services->Skin = "Human";
    {
        TfrmLodestampMain window(services);
        TStyleChangeCounter counter;
        for (const char *name : {"aqdockPreview", "aqdockMap", "aqdockTracks", "aqdockMetadata"})
            window.Pane(name)->installEventFilter(&counter);
        window.SetSkin("Human");
        EXPECT_EQ(counter.Count, 0);
        EXPECT_EQ(QApplication::palette(), palette);
        EXPECT_EQ(window.FilePane->ReportView->palette().color(QPalette::Base), base);
        EXPECT_EQ(TfrmLodestampMain::SkinStyle()->DockTitles(), titles);
        // Another skin changes the titles' look, without polishing the panes.
        window.SetSkin("Eos");
        EXPECT_NE(TfrmLodestampMain::SkinStyle()->DockTitles(), titles);
        EXPECT_EQ(counter.Count, 0);
    }
    QApplication::setPalette(before);
}

namespace {

// The colour behind a widget: its own when it fills its background, else
// its parent's.
QColor Behind(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    return QApplication::palette().color(QPalette::Window);
}

} // namespace

// On a dark desktop the plain look is the desktop's: dark lists, trees and
// headers with light text, and every label readable on what lies behind it;
// a skin of its own colours stays readable there too.
TEST(Skins, ADarkDesktopKeepsEveryTextReadable)
{
    const QPalette before = DesktopPalette();
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 48)}, {QPalette::WindowText, QColor(230, 230, 230)},
                                {QPalette::Base, QColor(30, 30, 32)}, {QPalette::AlternateBase, QColor(40, 40, 42)},
                                {QPalette::Text, QColor(235, 235, 235)}, {QPalette::Button, QColor(55, 55, 58)},
                                {QPalette::ButtonText, QColor(230, 230, 230)}, {QPalette::Highlight, QColor(42, 130, 218)},
                                {QPalette::HighlightedText, QColor(255, 255, 255)}})
        dark.setColor(role, colour);
    SetDesktopPalette(dark);
    TfrmLodestampMain window;
    window.show();
    for (const char *skin : {"Default", "Office 2007 Blue"}) {
        SCOPED_TRACE(skin);
        window.SetSkin(skin);
        QApplication::processEvents();
        if (QLatin1String(skin) == QLatin1String("Default")) {
            EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(45, 45, 48));
            EXPECT_EQ(window.FilePane->Palette()[0], QColor(30, 30, 32));
            EXPECT_EQ(window.FilePane->Palette()[1], QColor(235, 235, 235));
        }
        const auto readable = [](const QColor &text, const QColor &back) {
            return std::abs(text.lightness() - back.lightness()) >= 90;
        };
        for (const QLabel *label : window.findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            const QColor text = label->palette().color(label->foregroundRole());
            EXPECT_TRUE(readable(text, Behind(label)))
                << label->objectName().toStdString() << " " << text.name().toStdString() << " on "
                << Behind(label).name().toStdString();
        }
        // Greyed controls and the drop-down lists, windows of their own, keep the style's look.
        for (const QAbstractItemView *view : window.findChildren<QAbstractItemView *>()) {
            if (!view->isEnabled() || view->window() != &window)
                continue;
            const QPalette p = view->palette();
            EXPECT_TRUE(readable(p.color(QPalette::Text), p.color(QPalette::Base)))
                << view->objectName().toStdString() << " " << view->metaObject()->className() << " " << p.color(QPalette::Text).name().toStdString() << " on " << p.color(QPalette::Base).name().toStdString();
        }
    }
    window.SetSkin("Default");
    SetDesktopPalette(before);
    window.SetSkin("Default");
}

// The skin keeps each standard icon it made; asked again, in another
// direction or for another icon, it gives what Fusion itself gives.
TEST(Skins, StandardIconsAreKeptPerIconAndDirection)
{
    TSkinStyle skin;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption leftToRight, rightToLeft;
    leftToRight.direction = Qt::LeftToRight;
    rightToLeft.direction = Qt::RightToLeft;
    const auto image = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    const struct {
        QStyle::StandardPixmap Pixmap;
        const QStyleOption *Option;
    } requests[] = {{QStyle::SP_ArrowBack, &leftToRight}, {QStyle::SP_ArrowBack, &rightToLeft},
                    {QStyle::SP_ArrowForward, &leftToRight}, {QStyle::SP_ArrowBack, &leftToRight},
                    {QStyle::SP_TitleBarCloseButton, nullptr}};
    for (const auto &request : requests) {
        SCOPED_TRACE(int(request.Pixmap));
        const QIcon icon = skin.standardIcon(request.Pixmap, request.Option);
        EXPECT_EQ(image(icon), image(fusion->standardIcon(request.Pixmap, request.Option)));
        EXPECT_EQ(icon.cacheKey(), skin.standardIcon(request.Pixmap, request.Option).cacheKey());
    }
    EXPECT_NE(image(skin.standardIcon(QStyle::SP_ArrowBack, &leftToRight)),
              image(skin.standardIcon(QStyle::SP_ArrowBack, &rightToLeft)));
}

namespace {

// Fusion, counting the standard icons it is asked to make.
class TCountingStyle : public QProxyStyle {
public:
    TCountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const override
    {
        ++Made;
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
    mutable int Made = 0;
};

// The icon drawn into an image of its own, as a button draws it.
QImage Painted(const QIcon &icon, QSize size, QIcon::Mode mode)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(), size), Qt::AlignCenter, mode);
    return image;
}

} // namespace

// A standard icon is made when it is first drawn, once for all its copies,
// not when a button or menu entry is given it.
TEST(Skins, AStandardIconIsMadeWhenFirstDrawn)
{
    auto *counting = new TCountingStyle;
    TSkinStyle skin(counting);
    const QIcon back = skin.standardIcon(QStyle::SP_ArrowBack);
    const QIcon copy = skin.standardIcon(QStyle::SP_ArrowBack);
    EXPECT_FALSE(back.isNull());
    EXPECT_EQ(counting->Made, 0);
    EXPECT_FALSE(copy.pixmap(16, 16).isNull());
    EXPECT_EQ(counting->Made, 1);
    EXPECT_FALSE(back.pixmap(32, 32).isNull());
    EXPECT_EQ(counting->Made, 1);
    // Asked for by a widget (a tool bar for its extension button), with or
    // without a plain option telling its direction, the same, and so for a
    // dock's title button with the dock's option; another option that tells
    // more than that has the icon made at once.
    QWidget toolBar;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption rightToLeft;
    rightToLeft.initFrom(&toolBar);
    rightToLeft.direction = Qt::RightToLeft;
    QStyleOptionButton button;
    button.initFrom(&toolBar);
    QStyleOptionDockWidget dock;
    dock.initFrom(&toolBar);
    dock.direction = Qt::RightToLeft;
    const struct {
        QStyle::StandardPixmap Pixmap;
        const QStyleOption *Option;
        bool MadeAtOnce;
    } requests[] = {{QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, false},
                    {QStyle::SP_ToolBarVerticalExtensionButton, &rightToLeft, false},
                    {QStyle::SP_ArrowForward, &rightToLeft, false},
                    {QStyle::SP_TitleBarCloseButton, &dock, false},
                    {QStyle::SP_DirIcon, &button, true}};
    for (const auto &request : requests) {
        SCOPED_TRACE(int(request.Pixmap));
        const int before = counting->Made;
        const QIcon icon = skin.standardIcon(request.Pixmap, request.Option, &toolBar);
        EXPECT_EQ(counting->Made, before + (request.MadeAtOnce ? 1 : 0));
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(16, 16).toImage(), fusion->standardIcon(request.Pixmap, request.Option).pixmap(16, 16).toImage());
        EXPECT_EQ(counting->Made, before + 1);
    }
}

// The icons made at start on a thread of their own are Fusion's, and the skin
// draws the ones made; once the icon theme has changed, or the start's thread
// is gone, the skin makes its own.
TEST(Skins, IconsMadeAtStartAreFusionsAndTheSkinDrawsThem)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString theme = QIcon::themeName();
    const std::vector<QStyle::StandardPixmap> made{QStyle::SP_ArrowBack, QStyle::SP_TitleBarCloseButton};
    {
        TIconThemeWarmUp warmUp(made);
        for (const QStyle::StandardPixmap pixmap : made) {
            SCOPED_TRACE(int(pixmap));
            const std::optional<QIcon> icon = StartIcon(pixmap);
            ASSERT_TRUE(icon);
            const QIcon own = fusion->standardIcon(pixmap);
            EXPECT_EQ(icon->availableSizes(), own.availableSizes());
            for (const int size : {16, 24, 32})
                EXPECT_EQ(icon->pixmap(size, size).toImage(), own.pixmap(size, size).toImage());
        }
        EXPECT_FALSE(StartIcon(QStyle::SP_ArrowForward));
        TSkinStyle skin;
        EXPECT_EQ(skin.standardIcon(QStyle::SP_ArrowBack).pixmap(16, 16).cacheKey(),
                  StartIcon(QStyle::SP_ArrowBack)->pixmap(16, 16).cacheKey());
        QIcon::setThemeName(theme + QStringLiteral("-other"));
        EXPECT_FALSE(StartIcon(QStyle::SP_ArrowBack));
        QIcon::setThemeName(theme);
    }
    EXPECT_FALSE(StartIcon(QStyle::SP_ArrowBack));
    WaitForIconTheme();
}

// Drawn, measured or changed, each icon the panes show is Fusion's own, in
// each size and mode, with the icon theme of the desktop and with none.
TEST(Skins, AStandardIconMadeLaterIsFusionsOwn)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString desktopTheme = QIcon::themeName();
    for (const QString &theme : {desktopTheme, QString()}) {
        QIcon::setThemeName(theme);
        TSkinStyle skin;
        for (const QStyle::StandardPixmap pixmap : TSkinStyle::OwnImagePixmaps()) {
            SCOPED_TRACE(QStringLiteral("%1 in theme '%2'").arg(int(pixmap)).arg(theme).toStdString());
            const QIcon own = fusion->standardIcon(pixmap);
            const QIcon later = skin.standardIcon(pixmap);
            ASSERT_FALSE(own.isNull());
            EXPECT_FALSE(later.isNull());
            for (const QSize size : {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(20, 14)})
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                    EXPECT_EQ(later.actualSize(size, mode), own.actualSize(size, mode));
                    EXPECT_EQ(later.pixmap(size, mode).toImage(), own.pixmap(size, mode).toImage());
                    // Painted into a square, as buttons and menus draw them: in
                    // a rect of another shape the deferred icon is aligned a
                    // second time, which can put it a pixel apart.
                    if (size.width() == size.height())
                        EXPECT_EQ(Painted(later, size, mode), Painted(own, size, mode));
                }
            EXPECT_EQ(later.availableSizes(), own.availableSizes());
            EXPECT_EQ(later.name(), own.name());
            // A copy given a picture of its own leaves the others as they were.
            QIcon changed = later;
            QPixmap red(16, 16);
            red.fill(Qt::red);
            changed.addPixmap(red, QIcon::Disabled);
            EXPECT_EQ(changed.pixmap(16, 16, QIcon::Disabled).toImage(), red.toImage());
            EXPECT_EQ(later.pixmap(16, 16, QIcon::Disabled).toImage(), own.pixmap(16, 16, QIcon::Disabled).toImage());
        }
    }
    QIcon::setThemeName(desktopTheme);
}
