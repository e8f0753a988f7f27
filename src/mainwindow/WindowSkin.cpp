// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the colours of its skin: the application palette over
// Fusion, the file list's set of the current view mode, the trees, the
// preview, the progress text, the labels above the list, the splitters and
// the panes' title bars.

#include "dialogs/ufrmSettings.h"
#include "foundation/ui/WindowRoutines.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/MetadataTree.h"
#include "mainwindow/Skins.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTreeView>

namespace {

void ColourTree(QTreeView *tree, const TSkinColors &colors)
{
    if (!tree)
        return;
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, colors.TreeBackground);
    palette.setColor(QPalette::Text, colors.TreeText);
    palette.setColor(QPalette::Highlight, colors.TreeSelection);
    tree->setPalette(palette);
}

void ColourLabel(QLabel *label, const QColor &background, const QColor &text)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        label->setAutoFillBackground(true);
    }
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
}

} // namespace

void TfrmLodestampMain::SetSkin(const QString &name)
{
    SkinName = SkinNames().contains(name) ? name : QString::fromLatin1(DefaultSkinName);
    ApplySkin();
}

TSkinStyle *TfrmLodestampMain::SkinStyle()
{
    // One Fusion for the whole program; the skin's colours go into it. Set
    // before the window's widgets exist, it spares polishing them twice.
    auto *style = qobject_cast<TSkinStyle *>(QApplication::style());
    if (!style) {
        (void)DesktopPalette(); // as the desktop gave it, before Fusion's
        style = new TSkinStyle;
        QApplication::setStyle(style);
    }
    return style;
}

void TfrmLodestampMain::StartInSkin()
{
    TSkinStyle *style = SkinStyle();
    const QString skin = FServices->StartSkin();
    const bool known = !skin.isEmpty() && SkinNames().contains(skin);
    if (known)
        SkinName = skin;
    const QPalette system = DesktopPalette();
    const TSkinColors colors = SkinColors(SkinName, system);
    // The panes' title bars are drawn in it from their first paint.
    style->SetDockTitles(DockTitleLook(colors, system));
    // Set before the panes exist, the palette spares polishing them again.
    if (known)
        QApplication::setPalette(SkinPalette(colors, system));
}

void TfrmLodestampMain::ApplySkin()
{
    TSkinStyle *style = SkinStyle();
    const QPalette system = DesktopPalette();
    const TSkinColors colors = SkinColors(SkinName, system);
    style->SetColors(colors);
    const QPalette palette = SkinPalette(colors, system);
    QApplication::setPalette(palette);

    if (FilePane) {
        FilePane->SetPalettes(colors.Details, colors.Thumbnails);
        if (TImageView *preview = FilePane->ImageView())
            preview->SetBackgroundColor(colors.PreviewBackground);
    }
    SetPreviewBackgroundColor(colors.PreviewBackground);
    QPalette progress = pbFiles->palette();
    progress.setColor(QPalette::Text, colors.ProgressText);
    pbFiles->setPalette(progress);
    if (TracksPane) {
        ColourTree(TracksPane->TracksTree(), colors);
        ColourTree(TracksPane->PointsList(), colors);
    }
    if (MetadataPane) {
        ColourTree(MetadataPane->tvImageData, colors);
        if (MetadataPane->tvImageData) {
            QHeaderView *header = MetadataPane->tvImageData->header();
            QPalette palette = header->palette();
            palette.setColor(QPalette::Button, colors.MetadataHeader);
            palette.setColor(QPalette::ButtonText, colors.MetadataHeaderText);
            header->setPalette(palette);
            // The pane's header fills its sections itself, in the colour it holds.
            if (auto *painted = qobject_cast<TMetadataTreeHeader *>(header))
                painted->SetHeaderColor(colors.MetadataHeader);
        }
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        // The notice of changed data in a red that reads on the window's colour.
        if (MetadataPane->lblChangedInfo)
            MetadataPane->lblChangedInfo->setStyleSheet(
                QStringLiteral("color: %1; font-weight: bold;")
                    .arg(QApplication::palette().color(QPalette::Window).lightness() < 128 ? "#ff7a7a" : "red"));
        ColourLabel(MetadataPane->lblSearchInfo, {}, text);
        ColourLabel(MetadataPane->lblSearchDir, {}, text);
        for (QLabel *label : {MetadataPane->lblFilterFlatModeInfo, MetadataPane->lblFilterFlatModeInfo2})
            ColourLabel(label, colors.Details[8], colors.Details[9]);
    }
    // The enhanced titles take the system's caption colours, not the skin's.
    if (const TDockTitleLook titles = DockTitleLook(colors, system); titles != style->DockTitles()) {
        style->SetDockTitles(titles);
        for (const auto &[name, pane] : FPanes)
            pane->update();
    }
    DockStyle = colors.DockStyle;
    update();
}
