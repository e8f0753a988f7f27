// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/OverwriteIPTCLocationInfo.h"
#include "dialogs/QtLocationDialogs.h"
#include "dialogs/SelectStateAndCity.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "common/TestSupport.h"

#include <functional>

namespace {

// Answers the next modal dialog: polls until it is up (exec() has started its
// loop), then lets the handler act on it.
void AnswerModal(std::function<void(QDialog *)> handler)
{
    testsupport::answerNextModal([handler = std::move(handler)](QWidget *widget) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog)
            handler(dialog);
        return dialog != nullptr;
    });
}

QPushButton *Button(QDialog *dialog, const QString &caption)
{
    for (auto *button : dialog->findChildren<QPushButton *>())
        if (button->text() == caption)
            return button;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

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
    AnswerModal([&](QDialog *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>();
        list->setCurrentItem(list->topLevelItem(1));
        distanceShown = list->topLevelItem(1)->text(5);
        forAllVisible = Button(dialog, QStringLiteral("Select For All"))->isVisibleTo(dialog);
        for (auto *edit : dialog->findChildren<QLineEdit *>())
            if (edit->text() == QLatin1String("Kufstein"))
                edit->setText(QStringLiteral("Innsbruck"));
        Button(dialog, QStringLiteral("Select"))->click();
    });
    bool applyToAll = true, nearestForAll = true;
    TQtLocationDialogs dialogs(nullptr);
    EXPECT_EQ(dialogs.SelectStateAndCity(places, question, applyToAll, nearestForAll), 1);
    EXPECT_FALSE(applyToAll);
    EXPECT_FALSE(nearestForAll);
    EXPECT_EQ(distanceShown, QStringLiteral("10.00 miles"));
    EXPECT_FALSE(forAllVisible);
    EXPECT_EQ(places[1]->City, QStringLiteral("Innsbruck"));
    EXPECT_EQ(places[1]->FoundCity, QStringLiteral("Kufstein"));
    EXPECT_EQ(places[1]->State, QStringLiteral("Tyrol"));
    EXPECT_EQ(places[0]->City, QStringLiteral("Munich"));
    // The edited city moves to the front, without a second copy.
    EXPECT_EQ(cityHistory, (QStringList{QStringLiteral("Innsbruck"), QStringLiteral("Wörgl")}));
}

TEST(GeoDialogs, ForAllChoicesSetTheirFlagsAndCancelGivesMinusOne)
{
    const struct {
        const char *button;
        int index;
        bool applyToAll, nearestForAll;
    } cases[] = {
        {"Select Nearest for All", 0, true, true},
        {"Select For All", 0, true, false},
        {"Cancel", -1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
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
        box->setChecked(!box->isChecked());
        Button(dialog, QStringLiteral("Yes to All"))->click();
    });
    bool emptyOnly = true;
    EXPECT_EQ(dialogs.AskOverwriteLocation(question, emptyOnly), oaYesToAll);
    EXPECT_FALSE(emptyOnly);

    question.MultipleImages = false;
    bool toAllVisible = true;
    AnswerModal([&](QDialog *dialog) {
        toAllVisible = Button(dialog, QStringLiteral("Yes to All"))->isVisibleTo(dialog) ||
                       Button(dialog, QStringLiteral("No to All"))->isVisibleTo(dialog);
        dialog->reject(); // Escape
    });
    EXPECT_EQ(dialogs.AskOverwriteLocation(question, emptyOnly), oaCancel);
    EXPECT_FALSE(toAllVisible);
}

} // namespace
