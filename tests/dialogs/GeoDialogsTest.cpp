// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/OverwriteIPTCLocationInfo.h"
#include "dialogs/QtLocationDialogs.h"
#include "dialogs/SelectStateAndCity.h"
#include "dialogs/FieldHistory.h"
#include "dialogs/ImagePreview.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "common/TestSupport.h"
#include "views/ViewsFixtures.h"

#include <functional>

namespace {

// Answers the next modal dialog: polls until it is up (exec() has started its
// loop), then lets the handler act on it.
void AnswerModal(std::function<void(QDialog *)> handler)
{
    // The handler is moved into the lambda because this function returns before the dialog is
    // opened. Whatever a handler captures by reference must therefore live until the dialog has
    // closed. The returned value tells whether the widget was a dialog and has been handled.
    testsupport::answerNextModal([handler = std::move(handler)](QWidget *widget) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog)
            handler(dialog);
        return dialog != nullptr;
    });
}

// Searches by caption among all child buttons, hidden ones included, which the visibility checks
// below depend on. ADD_FAILURE records an unknown caption but does not leave the function, so null
// is returned after it.
QPushButton *Button(QDialog *dialog, const QString &caption)
{
    for (auto *button : dialog->findChildren<QPushButton *>())
        if (button->text() == caption)
            return button;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// The nearest place comes first. 16.09344 km is exactly 10 miles at 1.609344 km each, which gives
// a round number in the distance text.
std::vector<std::unique_ptr<TLocationInfo>> TwoPlaces()
{
    std::vector<std::unique_ptr<TLocationInfo>> places;
    places.push_back(std::make_unique<TLocationInfo>("DE", "DEU", "Germany", "Bavaria", "Munich", "", 1.5));
    places.push_back(std::make_unique<TLocationInfo>("AT", "AUT", "Austria", "Tyrol", "Kufstein", "", 16.09344));
    return places;
}

TEST(GeoDialogs, FewerThanTwoPlacesAskNothing)
{
    TQtLocationDialogs dialogs(nullptr);
    bool applyToAll = false, nearestForAll = false;
    std::vector<std::unique_ptr<TLocationInfo>> places;
    // No place gives -1 and a single one gives its index 0. No answer is prepared here, so a
    // dialog that did open would block the test.
    EXPECT_EQ(dialogs.SelectStateAndCity(places, {}, applyToAll, nearestForAll), -1);
    places.push_back(std::make_unique<TLocationInfo>("DE", "DEU", "Germany", "", "Berlin", "", 2));
    EXPECT_EQ(dialogs.SelectStateAndCity(places, {}, applyToAll, nearestForAll), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(GeoDialogs, SelectWritesEditedTextsIntoChosenPlace)
{
    auto places = TwoPlaces();
    QStringList cityHistory{QStringLiteral("Wörgl"), QStringLiteral("Innsbruck")};
    TStateAndCityQuestion question;
    question.UseMiles = true;
    question.CityHistory = &cityHistory;
    QString distanceShown;
    bool forAllVisible = true;
    // Has to be set up before the call below, which blocks until the dialog closes. The handler
    // only collects values, and they are compared after the dialog has gone.
    AnswerModal([&](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>();
        // Changing the row fills the edit boxes with that place, so this must come before the
        // search for the box that shows "Kufstein".
        list->setCurrentRow(1);
        distanceShown = list->item(1)->text();
        // isVisibleTo asks whether the button would show along with the dialog, so it tells a
        // hidden button apart from a dialog that is not on screen yet.
        forAllVisible = Button(dialog, QStringLiteral("Select for All"))->isVisibleTo(dialog);
        for (auto *edit : dialog->findChildren<QLineEdit *>())
            if (edit->text() == QLatin1String("Kufstein"))
                edit->setText(QStringLiteral("Innsbruck"));
        Button(dialog, QStringLiteral("Select"))->click();
    });
    // Both flags start as true, so the checks below prove that a plain Select sets them to false
    // rather than leaving them alone.
    bool applyToAll = true, nearestForAll = true;
    TQtLocationDialogs dialogs(nullptr);
    EXPECT_EQ(dialogs.SelectStateAndCity(places, question, applyToAll, nearestForAll), 1);
    EXPECT_FALSE(applyToAll);
    EXPECT_FALSE(nearestForAll);
    EXPECT_EQ(distanceShown, QStringLiteral("Tyrol; Kufstein; - (10.00 miles)"));
    EXPECT_FALSE(forAllVisible);
    EXPECT_EQ(places[1]->City, QStringLiteral("Innsbruck"));
    // The edit changes City only; FoundCity keeps the name that the place was found under.
    EXPECT_EQ(places[1]->FoundCity, QStringLiteral("Kufstein"));
    EXPECT_EQ(places[1]->State, QStringLiteral("Tyrol"));
    EXPECT_EQ(places[0]->City, QStringLiteral("Munich"));
    // The edited city moves to the front, without a second copy.
    EXPECT_EQ(cityHistory, (QStringList{QStringLiteral("Innsbruck"), QStringLiteral("Wörgl")}));
}

TEST(GeoDialogs, ForAllChoicesSetTheirFlagsAndCancelGivesMinusOne)
{
    // Both "for All" buttons give index 0, though for different reasons: one takes the nearest
    // place, the other the current row, which is the first as long as nobody changes it. Only
    // nearestForAll tells them apart.
    const struct {
        const char *button;
        int index;
        bool applyToAll, nearestForAll;
    } cases[] = {
        {"Select Nearest for All", 0, true, true},
        {"Select for All", 0, true, false},
        {"Cancel", -1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Built anew for each case because the dialog writes the edited texts into the chosen
        // place.
        auto places = TwoPlaces();
        TStateAndCityQuestion question;
        question.OfferForAll = true;
        AnswerModal([&](QDialog *dialog) { Button(dialog, QString::fromLatin1(c.button))->click(); });
        bool applyToAll = false, nearestForAll = false;
        EXPECT_EQ(SelectStateAndCity(nullptr, places, question, applyToAll, nearestForAll), c.index);
        EXPECT_EQ(applyToAll, c.applyToAll);
        EXPECT_EQ(nearestForAll, c.nearestForAll);
    }
}

TEST(GeoDialogs, OverwriteQuestionAnswersAndOption)
{
    TQtLocationDialogs dialogs(nullptr);
    TOverwriteQuestion question;
    question.OldCountry = QStringLiteral("DEU / Germany");
    question.NewCountry = QStringLiteral("AUT / Austria");
    question.MultipleImages = true;
    AnswerModal([](QDialog *dialog) {
        auto *box = dialog->findChild<QCheckBox *>();
        // The box starts out from emptyOnly, which is true, so toggling it must bring back false.
        // Setting a fixed state would not show that the initial value had reached the dialog.
        box->setChecked(!box->isChecked());
        Button(dialog, QStringLiteral("Yes to All"))->click();
    });
    bool emptyOnly = true;
    EXPECT_EQ(dialogs.AskOverwriteLocation(question, emptyOnly), oaYesToAll);
    EXPECT_FALSE(emptyOnly);

    question.MultipleImages = false;
    bool toAllVisible = true;
    AnswerModal([&](QDialog *dialog) {
        // Joined with "or", so that one visible "to All" button is enough to fail the check for a
        // single image.
        toAllVisible = Button(dialog, QStringLiteral("Yes to All"))->isVisibleTo(dialog) ||
                       Button(dialog, QStringLiteral("No to All"))->isVisibleTo(dialog);
        dialog->reject(); // Escape
    });
    EXPECT_EQ(dialogs.AskOverwriteLocation(question, emptyOnly), oaCancel);
    EXPECT_FALSE(toAllVisible);
}

} // namespace

namespace {

// The first place lacks city and sublocation, to show the dash for empty parts; the second has
// them all.
std::vector<std::unique_ptr<TLocationInfo>> PlacesWithGaps()
{
    std::vector<std::unique_ptr<TLocationInfo>> places;
    places.push_back(std::make_unique<TLocationInfo>("DE", "DEU", "Germany", "Bavaria", "", "", 1.5));
    places.push_back(std::make_unique<TLocationInfo>("AT", "AUT", "Austria", "Tyrol", "Kufstein", "Zell", 2.25));
    return places;
}

} // namespace

TEST(GeoDialogs, ChoiceTextsLayoutAndBoxes)
{
    // The format settings are shared by the whole program. They are put back right after the
    // constructor, before any check, and the item texts keep their comma because they were built
    // while it was set.
    platform::FormatSettings saved = platform::userFormatSettings();
    platform::FormatSettings comma = saved;
    comma.decimalSeparator = u',';
    platform::setUserFormatSettings(comma);
    auto places = PlacesWithGaps();
    TStateAndCityQuestion question;
    question.FileName = "/no/such/image.jpg";
    TfrmSelectStateAndCity dialog(nullptr, places, question);
    platform::setUserFormatSettings(saved);

    EXPECT_EQ(dialog.windowTitle(), "Select Location Data");
    EXPECT_EQ(dialog.lbStateAndCity->item(0)->text(), "Bavaria; -; - (1,50 km)");
    EXPECT_EQ(dialog.lbStateAndCity->item(1)->text(), "Tyrol; Kufstein; Zell (2,25 km)");
    // Formatted only now, with the restored settings, hence the point instead of the comma: 2.25
    // km / 1.609344 = 1.398, shown as 1.40 miles.
    EXPECT_EQ(PlaceChoiceText(*places[1], true), "Tyrol; Kufstein; Zell (1.40 miles)");
    EXPECT_EQ(dialog.coCountryCode->currentText(), "DEU");
    EXPECT_EQ(dialog.coCountry->currentText(), "Germany");
    EXPECT_EQ(dialog.coState->currentText(), "Bavaria");
    EXPECT_TRUE(dialog.pnlPreview->isHidden()) << "no image, no preview";
    // Several positions off: only Select and Cancel.
    EXPECT_FALSE(dialog.btnSelect->isHidden());
    EXPECT_TRUE(dialog.btnSelectAll->isHidden());
    EXPECT_TRUE(dialog.btnSelectNearest->isHidden());
    dialog.SetSeveralPositions(true);
    EXPECT_FALSE(dialog.btnSelectNearest->isHidden());

    dialog.lbStateAndCity->setCurrentRow(1);
    EXPECT_EQ(dialog.coSublocation->currentText(), "Zell");
    // The dialog was never run with exec(); a click still ends it with a result code that can be
    // read directly.
    dialog.btnSelectNearest->click();
    EXPECT_EQ(dialog.result(), scSelectNearestForAll);
    dialog.reject();
    EXPECT_EQ(dialog.result(), scCancel);
}

TEST(GeoDialogs, ChoiceHistoriesGoToTheSettingsFileOnlyWhenEditedAndNotPassedIn)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    // The file is later compared byte for byte, so even a rewrite with the same entries in another
    // layout would be noticed.
    const QByteArray CityHistoryFile = "[" + FieldHistorySection(fiCity).toUtf8() + "]\n001u=Rattenberg\n";
    testsupport::writeFile(ini, CityHistoryFile);
    TStateAndCityQuestion question;
    question.SettingsFile = ini;
    {
        auto places = TwoPlaces();
        TfrmSelectStateAndCity dialog(nullptr, places, question);
        EXPECT_EQ(dialog.coCity->itemText(0), "Rattenberg");
        dialog.lbStateAndCity->setCurrentRow(1);
        dialog.btnSelect->click(); // unchanged: the file stays as it is
    }
    EXPECT_EQ(testsupport::readFile(ini), CityHistoryFile);
    {
        auto places = TwoPlaces();
        TfrmSelectStateAndCity dialog(nullptr, places, question);
        dialog.lbStateAndCity->setCurrentRow(1);
        // The blanks show two different rules: the place receives the text as typed, while the box
        // and the history get it trimmed.
        dialog.coCity->setEditText(" Wörgl ");
        dialog.btnSelect->click();
        EXPECT_EQ(places[1]->City, " Wörgl ");
        EXPECT_EQ(dialog.coCity->currentText(), "Wörgl");
    }
    platform::IniFile file(ini);
    // The new city goes in front of the entry that was loaded from the file.
    EXPECT_EQ(ReadFieldHistory(file, testsupport::readFile(ini), fiCity), (QStringList{"Wörgl", "Rattenberg"}));

    // Passed-in lists receive the whole box list and the file is left alone.
    const QByteArray before = testsupport::readFile(ini);
    // The lists are declared before the dialog because the question holds plain pointers to them.
    // "B" must end up in front of the "A" already there.
    QStringList states, cities{"A"}, sublocations;
    question.StateHistory = &states;
    question.CityHistory = &cities;
    question.SublocationHistory = &sublocations;
    auto places = TwoPlaces();
    TfrmSelectStateAndCity dialog(nullptr, places, question);
    dialog.coCity->setEditText("B");
    // This button updates the histories just as Select does.
    dialog.btnSelectAll->click();
    EXPECT_EQ(cities, (QStringList{"B", "A"}));
    EXPECT_EQ(testsupport::readFile(ini), before);
}

TEST(GeoDialogs, OverwriteMarksChangedTextsAndTheSingleImageFormKeepsYesAndNo)
{
    // The texts come in pairs of old and new: country, state, city and sublocation, at indexes 0
    // to 3. State and city differ, and an empty old city counts as a change too.
    TfrmOverwriteIPTCLocationInfo dialog(nullptr, "DEU / Germany", "DEU / Germany", "Bavaria", "Tyrol", "", "Kufstein",
                                         "x", "x");
    EXPECT_EQ(dialog.windowTitle(), "Overwrite IPTC Location Info");
    const QColor red(Qt::red);
    EXPECT_NE(dialog.edNew[0]->palette().color(QPalette::Text), red);
    EXPECT_EQ(dialog.edNew[1]->palette().color(QPalette::Text), red);
    EXPECT_EQ(dialog.edNew[2]->palette().color(QPalette::Text), red);
    EXPECT_NE(dialog.edNew[3]->palette().color(QPalette::Text), red);
    // The colour marks the new side only, so the old state stays plain although it differs.
    EXPECT_NE(dialog.edOld[1]->palette().color(QPalette::Text), red);
    // With one image, Cancel goes as well as the two "to All" buttons, which leaves Yes and No.
    dialog.SetMultipleImages(false);
    for (QPushButton *hidden : {dialog.btnYesToAll, dialog.btnNoToAll, dialog.btnCancel})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(dialog.btnYes->isHidden());
    EXPECT_FALSE(dialog.btnNo->isHidden());
    dialog.btnNo->click();
    EXPECT_EQ(dialog.result(), oaNo);
}

TEST(GeoDialogs, ImagePreviewShowsRawPreviewsAndTurnsByOrientation)
{
    using namespace viewsfixtures;
    QTemporaryDir dir;
    QLabel label;
    label.setMinimumSize(200, 150);
    // A RAW file shows its embedded picture, not its first page.
    const QString dng = dir.filePath("a.dng");
    // The page is black and the embedded JPEG blue, so the colour in the middle of the label tells
    // which of them was shown.
    WriteFile(dng, BuildTiff({RgbPage(Solid(32, 24, qRgb(0, 0, 0))), ThumbnailIfd(Jpeg(Solid(160, 120, qRgb(0, 0, 220))))}));
    ShowImagePreview(&label, dng);
    QImage shown = label.pixmap().toImage();
    // 160 x 120 grows by 1.25 to fill the label exactly.
    ASSERT_EQ(shown.size(), QSize(200, 150));
    // JPEG compression and scaling shift the colour a little, so the check asks for clearly blue
    // instead of exactly 220.
    EXPECT_GT(qBlue(shown.pixel(100, 75)), 180);
    // A JPEG stored landscape with orientation 6 stands upright.
    const QString jpg = dir.filePath("b.jpg");
    WriteFile(jpg, JpegWithExif(Solid(160, 120, qRgb(0, 200, 0)), 6));
    ShowImagePreview(&label, jpg);
    // Orientation 6 turns 160 x 120 into 120 x 160. The height of 150 then sets the scale, and 120
    // * 150 / 160 = 112.5 becomes a width of 112.
    EXPECT_EQ(label.pixmap().size(), QSize(112, 150));
    // A missing file leaves the label empty.
    ShowImagePreview(&label, dir.filePath("none.jpg"));
    EXPECT_TRUE(label.pixmap().isNull());
}
