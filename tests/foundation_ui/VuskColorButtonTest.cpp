// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/VuskColorButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

void answerNextColorDialog(std::function<void(QColorDialog *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

} // namespace

TEST(VuskColorButton, SwatchFollowsColourAndEnabledState)
{
    QWidget form;
    TVuskColorButton button(&form);
    button.resize(120, 40);
    button.SetSelectedColor(QColor(10, 200, 30));
    const QImage &glyph = button.GetGlyph();
    ASSERT_EQ(glyph.size(), QSize(24, 28));
    EXPECT_EQ(glyph.pixelColor(12, 14), QColor(10, 200, 30));
    EXPECT_EQ(glyph.pixelColor(0, 0), button.palette().color(QPalette::WindowText));
    EXPECT_EQ(glyph.pixelColor(23, 27), button.palette().color(QPalette::WindowText));

    button.setEnabled(false);
    EXPECT_EQ(button.GetGlyph().pixelColor(12, 14), button.palette().color(QPalette::Button));
    EXPECT_EQ(button.GetGlyph().pixelColor(23, 0), button.palette().color(QPalette::Dark));
    button.setEnabled(true);

    // Pure red is the bitmap's transparent colour unless the swatch is red.
    button.SetSelectedColor(QColor(255, 0, 0));
    const QPixmap shown = button.icon().pixmap(button.iconSize());
    EXPECT_EQ(shown.toImage().pixelColor(12, 14).alpha(), 255);
}

TEST(VuskColorButton, ClickTakesTheChosenColourOnlyOnOk)
{
    TVuskColorButton button;
    button.SetSelectedColor(QColor(1, 2, 3));
    QSignalSpy chosen(&button, &TVuskColorButton::ColorSelected);

    answerNextColorDialog([](QColorDialog *dialog) {
        EXPECT_EQ(dialog->currentColor(), QColor(1, 2, 3));
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->reject();
    });
    button.click();
    EXPECT_EQ(button.GetSelectedColor(), QColor(1, 2, 3));
    EXPECT_EQ(chosen.count(), 0);

    answerNextColorDialog([](QColorDialog *dialog) {
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->accept();
    });
    button.click();
    EXPECT_EQ(button.GetSelectedColor(), QColor(200, 100, 50));
    EXPECT_EQ(chosen.count(), 1);
}

TEST(VuskColorButton, AlignTextPadsBeforeTheCaption)
{
    QWidget form;
    TVuskColorButton button(&form);
    button.resize(200, 30);
    button.setText(QStringLiteral("Colour"));
    button.AlignText();
    const QFontMetrics metrics(form.font());
    const int target = button.contentsRect().width() - 50;
    EXPECT_TRUE(button.text().endsWith(u"Colour"));
    EXPECT_GE(metrics.horizontalAdvance(button.text()), target);
    EXPECT_LT(metrics.horizontalAdvance(button.text().mid(1)), target);

    TVuskColorButton alone; // no form around it: unchanged
    alone.setText(QStringLiteral("Colour"));
    alone.AlignText();
    EXPECT_EQ(alone.text(), "Colour");
}
