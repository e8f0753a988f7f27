// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/WindowRoutines.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <limits>

void SetControlsEnabled(QWidget *container, bool enabled)
{
    for (QWidget *child : container->findChildren<QWidget *>())
        child->setEnabled(enabled);
}

namespace {

// The window system hands a key to the editable box, which passes it on to
// its line edit; a key sent to the line edit itself (as a test or an input
// method may) is passed up to the box when the line edit has reported it,
// and the box would pass it back down. Only that second pass is kept back.
// The keeper is the box's child and watches the box and its line edit.
class TReturnKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return QObject::eventFilter(watched, event);
        if (watched != parent()) {
            FFromEdit = key;
            FFromEditTime = key->timestamp();
            return false;
        }
        const bool passedUp = FFromEdit == key && FFromEditTime == key->timestamp();
        FFromEdit = nullptr;
        return passedUp;
    }

private:
    // The last Return the line edit was handed directly; compared by its
    // address and time, never used.
    const QKeyEvent *FFromEdit = nullptr;
    quint64 FFromEditTime = 0;
};

// Gives the widget it watches its font when the widget is first shown, then
// goes.
class TFontWhenShown : public QObject {
public:
    TFontWhenShown(QWidget *widget, const QFont &font) : QObject(widget), FFont(font) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            static_cast<QWidget *>(watched)->setFont(FFont);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFont FFont;
};

} // namespace

void SetFontWhenShown(QWidget *widget, const QFont &font)
{
    if (widget->isVisible()) {
        widget->setFont(font);
        return;
    }
    widget->installEventFilter(new TFontWhenShown(widget, font));
}

void ReturnPressedOnce(QComboBox *box)
{
    auto *keeper = new TReturnKeeper(box);
    box->installEventFilter(keeper);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(keeper);
}

void HoldLongValues(QWidget *container)
{
    // The width a box keeps whatever it holds, in characters.
    constexpr int boxCharacters = 12;
    for (QComboBox *box : container->findChildren<QComboBox *>()) {
        if (!box->isEditable())
            continue;
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(std::max(box->minimumContentsLength(), boxCharacters));
    }
    for (QLineEdit *edit : container->findChildren<QLineEdit *>())
        edit->setMaxLength(std::numeric_limits<int>::max());
}

QString ElidedValue(QString text, int maxCharacters)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    if (text.size() <= maxCharacters)
        return text;
    return text.left(std::max(maxCharacters - 1, 0)) + QChar(0x2026);
}

QString PlainToolTip(const QString &text)
{
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p style='white-space:pre-wrap'>")
                                + QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).toHtmlEscaped()
                                + QStringLiteral("</p>");
}

bool SaveMainFormScreenshot(const QString &path, QWidget *mainForm)
{
    if (!mainForm) {
        for (QWidget *candidate : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(candidate) && candidate->isVisible()) {
                mainForm = candidate;
                break;
            }
    }
    if (!mainForm)
        return false;
    const QRect area = mainForm->frameGeometry();
    QPixmap shot;
    if (QScreen *screen = mainForm->screen())
        shot = screen->grabWindow(0, area.x() - screen->geometry().x(), area.y() - screen->geometry().y(),
                                  area.width(), area.height());
    if (shot.isNull() || shot.size() != area.size())
        shot = mainForm->grab();
    return !shot.isNull() && shot.save(path, "BMP");
}

namespace {
QColor GPreviewBackground(64, 64, 64);
} // namespace

QColor PreviewBackgroundColor()
{
    return GPreviewBackground;
}

void SetPreviewBackgroundColor(const QColor &color)
{
    GPreviewBackground = color;
}

void CreateTestError()
{
    std::raise(SIGFPE);
    // Reached only when the signal is ignored or handled and returns.
    std::abort();
}
