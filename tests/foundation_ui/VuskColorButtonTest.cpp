// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/VuskColorButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/TestSupport.h"

#include <functional>

namespace {

// Registers the answer before the click that opens the dialog. The inner function returns true
// only for a colour dialog, so another modal widget does not count as answered.
void answerNextColorDialog(std::function<void(QColorDialog *)> answer)
{
    testsupport::answerNextModal([answer = std::move(answer)](QWidget *widget) {
        auto *dialog = qobject_cast<QColorDialog *>(widget);
        if (dialog)
            answer(dialog);
        return dialog != nullptr;
    });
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
    // 12,14 is the middle of the 24 x 28 image and shows the fill; 0,0 and 23,27 are opposite
    // corners and show the frame.
    EXPECT_EQ(glyph.pixelColor(12, 14), QColor(10, 200, 30));
    EXPECT_EQ(glyph.pixelColor(0, 0), button.palette().color(QPalette::WindowText));
    EXPECT_EQ(glyph.pixelColor(23, 27), button.palette().color(QPalette::WindowText));

    button.setEnabled(false);
    // A disabled button hides the chosen colour: the fill takes the palette's Button colour and
    // the frame its Dark colour.
    EXPECT_EQ(button.GetGlyph().pixelColor(12, 14), button.palette().color(QPalette::Button));
    EXPECT_EQ(button.GetGlyph().pixelColor(23, 0), button.palette().color(QPalette::Dark));
    button.setEnabled(true);

    // Pure red is the bitmap's transparent colour unless the swatch is red.
    button.SetSelectedColor(QColor(255, 0, 0));
    const QPixmap shown = button.icon().pixmap(button.iconSize());
    // Full alpha in the middle shows that a red swatch was not turned into a hole in the icon.
    EXPECT_EQ(shown.toImage().pixelColor(12, 14).alpha(), 255);
}

TEST(VuskColorButton, ClickTakesTheChosenColourOnlyOnOk)
{
    TVuskColorButton button;
    button.SetSelectedColor(QColor(1, 2, 3));
    QSignalSpy chosen(&button, &TVuskColorButton::ColorSelected);

    // The dialog starts with the button's colour. The change made before reject must be dropped,
    // without a ColorSelected signal.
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

TEST(VuskColorButton, CustomColoursLiveInTheIniSection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    testsupport::writeFile(path, "[Other]\r\nKey=1\r\n[TracksCustomColors]\r\nColorA=0000FF\r\n"
                                 "Stale=1\r\n");
    TVuskColorButton button;
    button.SetIniFile(path);
    // File and section must both be set before the click, which reads the custom colours ahead of
    // showing the dialog.
    button.SetIniSection(QStringLiteral("TracksCustomColors"));
    answerNextColorDialog([](QColorDialog *dialog) {
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0)); // blue-green-red order
        // The file has no ColorB, and an entry without a key comes up white.
        EXPECT_EQ(QColorDialog::customColor(1), QColor(Qt::white));
        // Index 2 belongs to the third letter, ColorC. Red 12, green 34, blue 56 is stored in
        // reverse as 563412.
        QColorDialog::setCustomColor(2, QColor(0x12, 0x34, 0x56));
        dialog->setCurrentColor(QColor(9, 9, 9));
        dialog->accept();
    });
    button.click();
    const QString text = QString::fromUtf8(testsupport::readFile(path));
    EXPECT_TRUE(text.contains(u"ColorA=0000FF"));
    EXPECT_TRUE(text.contains(u"ColorC=563412"));
    // P is the sixteenth letter, index 15. Entries that were not touched are written too, here as
    // white.
    EXPECT_TRUE(text.contains(u"ColorP=FFFFFF"));
    EXPECT_FALSE(text.contains(u"Stale")); // the section is rewritten whole
    // Rewriting replaces only the button's own section; the others stay in the file.
    EXPECT_TRUE(text.contains(u"[Other]"));

    // Without a section nothing is read or written.
    const QString untouched = dir.filePath(QStringLiteral("untouched.ini"));
    TVuskColorButton plain;
    plain.SetIniFile(untouched);
    answerNextColorDialog([](QColorDialog *dialog) { dialog->accept(); });
    plain.click();
    // The dialog was accepted with a file name set, yet without a section the file must not even
    // be created.
    EXPECT_FALSE(QFile::exists(untouched));
}
