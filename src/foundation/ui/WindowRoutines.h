// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Window routines of the main window and the dialogs. UI thread only.

#include <QColor>
#include <QString>

class QComboBox;
class QFont;
class QWidget;

// Sets the enabled state of every widget inside the container, at any depth;
// the container keeps its own state.
void SetControlsEnabled(QWidget *container, bool enabled);

// Gives a widget hidden for now its own font when it is first shown (at once
// when it is shown already). Qt loads a font when a size is first measured
// with it, and a layout measures its hidden widgets too: a panel or bar that
// only a task shows loads its font when the task shows it.
void SetFontWhenShown(QWidget *widget, const QFont &font);

// Prepares the controls inside the container for values of any length
// (read from image files, typed or pasted): no editable combo box takes its
// width from its items, and no line edit cuts a text it is given.
void HoldLongValues(QWidget *container);
// The line edit of an editable combo box reports each Return once: typed
// (the box gets the key and passes it on) or handed to the line edit itself,
// which passes it up to the box, which would hand it back down.
void ReturnPressedOnce(QComboBox *box);

// A value as a one-line control or tool tip shows it: line breaks as blanks,
// and beyond maxCharacters the rest replaced by an ellipsis.
[[nodiscard]] QString ElidedValue(QString text, int maxCharacters);

// A tool tip that shows the text as typed. Tool tips guess rich text from
// their content, so the text is escaped inside a rich-text paragraph (which
// wraps a long line; CR LF breaks a line like LF); an empty text stays empty
// (no tool tip).
[[nodiscard]] QString PlainToolTip(const QString &text);

// Saves the screen area covered by the main window (the first visible
// QMainWindow; the given window when one is passed) as a BMP file, with
// whatever covers it. Where the platform refuses to grab the screen, the
// window's own rendering is saved instead. False when there is no window or
// the file cannot be written.
bool SaveMainFormScreenshot(const QString &path, QWidget *mainForm = nullptr);

// The background of the image previews in the dialogs: the skin's, dark
// grey until a skin sets it.
[[nodiscard]] QColor PreviewBackgroundColor();
void SetPreviewBackgroundColor(const QColor &color);

// Raises the arithmetic fault signal, for testing the crash report.
[[noreturn]] void CreateTestError();
