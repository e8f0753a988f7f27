// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A push button that shows a colour swatch and lets the user pick a colour.
// The colour dialog's custom colours can live in a section of an INI file (the
// options dialog and the KML export keep them in "TracksCustomColors" of the
// settings file), as lines "ColorA" .. "ColorP" with the colour as six
// upper-case hex digits in blue-green-red order.

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QString>

class TVuskColorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TVuskColorButton(QWidget *owner = nullptr);

    [[nodiscard]] QColor GetSelectedColor() const { return FSelectedColor; }
    // Redraws the swatch when the colour differs.
    void SetSelectedColor(const QColor &color);
    [[nodiscard]] QString GetIniFile() const { return FIniFile; }
    void SetIniFile(const QString &path) { FIniFile = path; }
    [[nodiscard]] QString GetIniSection() const { return FIniSection; }
    void SetIniSection(const QString &section) { FIniSection = section; }

    // Runs the colour dialog (a click of the button calls it). On OK the
    // chosen colour is taken, the custom colours are stored and ColorSelected
    // is emitted; on cancel nothing happens.
    void Click();
    // The swatch: 24 pixels wide, the button's height less 12, framed.
    void UpdateGlyph();
    [[nodiscard]] const QImage &GetGlyph() const { return FGlyph; }

signals:
    // The button's click in the sense of its users: a colour was chosen.
    void ColorSelected();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void LoadCustomColors() const;
    void SaveCustomColors() const;

    QColor FSelectedColor = Qt::black;
    QString FIniFile;
    QString FIniSection;
    QImage FGlyph;
};
