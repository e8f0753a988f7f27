// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/VuskColorButton.h"

#include "foundation/VuskLogger.h"
#include "platform/IniFile.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

constexpr int GlyphWidth = 24;
constexpr int GlyphHeightMargin = 12;

// "ColorA" .. "ColorP", one per slot of the dialog's custom colours.
QString customColorName(int index)
{
    return QStringLiteral("Color") + QLatin1Char(char('A' + index));
}

// Stored as the blue-green-red value the settings files have always held.
QString customColorValue(const QColor &color)
{
    const uint bgr = uint(color.blue()) << 16 | uint(color.green()) << 8 | uint(color.red());
    return QStringLiteral("%1").arg(bgr, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TVuskColorButton::TVuskColorButton(QWidget *owner) : QPushButton(owner)
{
    connect(this, &QPushButton::clicked, this, &TVuskColorButton::Click);
    UpdateGlyph();
}

void TVuskColorButton::SetSelectedColor(const QColor &color)
{
    if (color == FSelectedColor)
        return;
    FSelectedColor = color;
    UpdateGlyph();
}

void TVuskColorButton::Click()
{
    LoadCustomColors();
    QColorDialog dialog(FSelectedColor, this);
    // Qt's own dialog, since only it shows the stored custom colours.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FSelectedColor = dialog.selectedColor();
    SaveCustomColors();
    UpdateGlyph();
    emit ColorSelected();
}

void TVuskColorButton::UpdateGlyph()
{
    const bool enabled = isEnabled();
    const QColor fill = enabled ? FSelectedColor : palette().color(QPalette::Button);
    const QColor frame = enabled ? palette().color(QPalette::WindowText) : palette().color(QPalette::Dark);
    QImage glyph(GlyphWidth, std::max(1, height() - GlyphHeightMargin), QImage::Format_RGB888);
    glyph.fill(fill);
    {
        QPainter painter(&glyph);
        painter.setPen(QPen(frame, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, glyph.width() - 1, glyph.height() - 1);
    }
    FGlyph = glyph;
    // The bitmap's transparent colour is pure red, or the nearest other red
    // when the swatch itself is pure red, so the swatch never disappears.
    const QColor transparent = fill.rgb() == QColor(255, 0, 0).rgb() ? QColor(254, 0, 0) : QColor(255, 0, 0);
    QPixmap pixmap = QPixmap::fromImage(glyph);
    pixmap.setMask(pixmap.createMaskFromColor(transparent, Qt::MaskInColor));
    setIcon(QIcon(pixmap));
    setIconSize(pixmap.size());
}

void TVuskColorButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    UpdateGlyph();
}

void TVuskColorButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        UpdateGlyph();
}

void TVuskColorButton::LoadCustomColors() const
{
    if (FIniFile.isEmpty() || FIniSection.isEmpty())
        return;
    // The dialog's custom colours are shared by the whole program: every slot
    // is set, a slot the section lacks to white as in a fresh dialog.
    const platform::IniFile ini(FIniFile);
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        bool ok = false;
        const uint bgr = ini.ReadString(FIniSection, customColorName(i), {}).toUInt(&ok, 16);
        QColorDialog::setCustomColor(i, ok ? QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF)
                                           : QColor(Qt::white));
    }
}

void TVuskColorButton::SaveCustomColors() const
{
    if (FIniFile.isEmpty() || FIniSection.isEmpty())
        return;
    try {
        platform::IniFile ini(FIniFile);
        ini.EraseSection(FIniSection);
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            ini.WriteString(FIniSection, customColorName(i), customColorValue(QColorDialog::customColor(i)));
        ini.UpdateFile();
    } catch (const platform::IniFileError &e) {
        // The chosen colour stands; only the custom colours are not kept.
        LogWriteLine(lcError, QStringLiteral("Saving the custom colours failed"), &e);
    }
}
