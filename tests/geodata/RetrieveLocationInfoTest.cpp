// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeGeoNamesServer.h"
#include "imagedata/ImageDataTestSupport.h"

#include "foundation/Strings.h"
#include "geodata/RetrieveLocationInfo.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageDataFields.h"

#include <gtest/gtest.h>

#include <deque>

using namespace geonamestest;

namespace {

// Answers the questions from scripts and records what was asked.
class ScriptedDialogs : public TLocationDialogs {
public:
    // One scripted reply to the place dialog. Index counts from 0 within the places offered and
    // must exist there when EditCity is set.
    struct Choice {
        int Index = 0;
        bool ForAll = false;
        bool Nearest = false;
        QString EditCity; // written into the chosen place when not empty
    };
    // Replies are taken from the front, one per question. A question asked with the queue empty
    // fails the test, so an empty queue also states that no dialog is expected.
    std::deque<Choice> Choices;
    std::deque<std::pair<int, bool>> Answers; // answer, fill-empty-only
    std::vector<TStateAndCityQuestion> Selections;
    std::vector<TOverwriteQuestion> Overwrites;
    QStringList Errors;
    // Goes up for true and down for false, so zero after a run means the busy calls were balanced.
    int Busy = 0;

    // Records the question before looking for a reply, so unexpected ones are counted too. The
    // city edit goes into the caller's own place object, as a user's typing would, and Nearest
    // also raises applyToAll.
    int SelectStateAndCity(std::vector<std::unique_ptr<TLocationInfo>> &places, const TStateAndCityQuestion &question,
                           bool &applyToAll, bool &nearestForAll) override
    {
        Selections.push_back(question);
        if (Choices.empty()) {
            ADD_FAILURE() << "unexpected place choice";
            return -1;
        }
        const Choice c = Choices.front();
        Choices.pop_front();
        if (!c.EditCity.isEmpty())
            places[size_t(c.Index)]->City = c.EditCity;
        applyToAll = c.ForAll || c.Nearest;
        nearestForAll = c.Nearest;
        return c.Index;
    }
    // Without a scripted answer it reports a failure and returns oaCancel, which ends the run
    // instead of letting it ask on.
    int AskOverwriteLocation(const TOverwriteQuestion &question, bool &setEmptyFieldsOnly) override
    {
        Overwrites.push_back(question);
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected overwrite question";
            return oaCancel;
        }
        const auto [answer, emptyOnly] = Answers.front();
        Answers.pop_front();
        setEmptyFieldsOnly = emptyOnly;
        return answer;
    }
    void ShowError(const QString &message) override { Errors << message; }
    void SetBusy(bool busy) override { Busy += busy ? 1 : -1; }
};

using Values = std::array<QString, 5>;
// The order must match the positions in Values: index 2 is the state and index 3 the city. Image
// writes and ValuesOf reads through this same table.
constexpr int Fields[] = {fiCountryCode, fiCountry, fiState, fiCity, fiSublocation};

// Builds an image as if read from a file, with an Exif position and IPTC texts. Empty strings add
// no source value at all, so such a field is truly absent. The file name comes from the latitude
// alone.
std::unique_ptr<TimageData> Image(double latitude, double longitude, const Values &values = {})
{
    auto image = imagedatatest::MakeReadRecord([&](TimageData &record) {
        record.SetFileName(QStringLiteral("/photos/%1.jpg").arg(latitude));
        record.SetSourcePosition(srcExif, 0, latitude, longitude);
        for (size_t f = 0; f < 5; ++f)
            if (!values[f].isEmpty())
                record.AddSourceValue(Fields[f], srcIptc, values[f]);
    });
    // Must follow the source values, since it initialises the record's GPS and date values after
    // they have been supplied.
    image->InitGpsAndDateValues();
    return image;
}

// Returns the five texts in Fields order, so tests can compare a whole image with Filled or Found
// in one step.
Values ValuesOf(TimageData &image)
{
    Values values;
    for (size_t f = 0; f < 5; ++f)
        values[f] = image.GetItemValue(Fields[f]).AsText();
    return values;
}

std::unique_ptr<TLocationInfo> Place(const QString &city, const QString &state = QStringLiteral("Zurich"))
{
    return std::make_unique<TLocationInfo>("CH", "CHE", QStringLiteral("Switzerland"), state, city,
                                           QStringLiteral("Old Town"), 1);
}

// Puts places into the global store, from which a run answers this position without a request. One
// city is applied directly; two or more bring up the place dialog.
void CachePlaces(double latitude, double longitude, std::initializer_list<QString> cities)
{
    std::vector<std::unique_ptr<TLocationInfo>> places;
    for (const QString &city : cities)
        places.push_back(Place(city));
    GCoordinateInfoItems->StorePlaces(places, latitude, longitude);
}

// The values an image holds after receiving Place(city) with the default state. The country code
// is the three-letter one, and the texts must be kept in step with Place.
Values Found(const QString &city)
{
    return {QStringLiteral("CHE"), QStringLiteral("Switzerland"), QStringLiteral("Zurich"), city,
            QStringLiteral("Old Town")};
}

class RetrieveLocation : public ::testing::Test {
protected:
    FakeGeoNamesServer server;
    ScriptedDialogs dialogs;
    TChangesHistory history;
    // Owns the records, while images holds plain pointers to them. The records stay put when this
    // vector grows, but both lists must be emptied together.
    std::vector<std::unique_ptr<TimageData>> owned;
    std::vector<TimageData *> images;
    TRetrieveLocationOptions options;
    QString error;
    int progress = 0;

    // Progress is counted through the callback, so tests can tell how many images were reported as
    // handled.
    void SetUp() override
    {
        options.History = &history;
        options.AdvanceProgress = [this] { ++progress; };
    }
    TimageData &Add(double latitude, double longitude, const Values &values = {})
    {
        owned.push_back(Image(latitude, longitude, values));
        images.push_back(owned.back().get());
        return *owned.back();
    }
    int Run() { return RetrieveLocationInfo(dialogs, images, options, error); }
};

// Differs from Found in all five fields, so a partial overwrite cannot go unnoticed.
const Values Filled = {QStringLiteral("DEU"), QStringLiteral("Germany"), QStringLiteral("Bayern"),
                       QStringLiteral("München"), QStringLiteral("Altstadt")};

} // namespace

// Images 1 and 2 come from the store and image 3 needs the service, which fails. The result is 2
// handled plus 3 for the failing image and those behind it, giving 5.
TEST_F(RetrieveLocation, FailedLookupStopsAndCountsTheRest)
{
    CachePlaces(1, 1, {QStringLiteral("A")});
    CachePlaces(2, 2, {QStringLiteral("B")});
    // Image 4 starts with texts of its own to show that images after the failure keep what they
    // had, not just that empty ones stay empty.
    for (int i = 1; i <= 5; ++i)
        Add(i, i, i == 4 ? Filled : Values{});
    struct Case {
        const char *Name;
        std::string Body;
        int Status;
        QString ErrorPart;
    };
    // One case fails by status with an empty body, the other arrives with status 200 but cannot be
    // read as XML.
    const Case cases[] = {
        {"HTTP error", "", 500, QStringLiteral("500")},
        {"no XML", "<html>Bad gateway", 200, QStringLiteral("no XML document")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs.Errors.clear();
        server.On("findNearbyPlaceName", c.Body, c.Status);
        // The server keeps counting across both cases, so the requests of one run are the
        // difference.
        const size_t before = server.RequestCount();
        EXPECT_EQ(Run(), 5) << "two handled plus the three from the failing one";
        EXPECT_EQ(server.RequestCount() - before, 1u) << "cached positions send no request";
        ASSERT_EQ(dialogs.Errors.size(), 1);
        EXPECT_TRUE(dialogs.Errors[0].contains(c.ErrorPart)) << dialogs.Errors[0].toStdString();
        // The message names the server address without its last character, then a blank line, then
        // the interface text 193.
        EXPECT_TRUE(dialogs.Errors[0].contains(QString::fromLatin1(server.Base().chopped(1)) + QStringLiteral("\r\n\r\n") +
                                               GetUiText(193)));
        EXPECT_TRUE(error.contains(c.ErrorPart));
        EXPECT_EQ(ValuesOf(*images[0]), Found(QStringLiteral("A")));
        EXPECT_EQ(ValuesOf(*images[1]), Found(QStringLiteral("B")));
        EXPECT_EQ(ValuesOf(*images[2]), Values{});
        EXPECT_EQ(ValuesOf(*images[3]), Filled);
        EXPECT_EQ(ValuesOf(*images[4]), Values{});
        EXPECT_EQ(dialogs.Busy, 0);
    }
    EXPECT_FALSE(history.InChangeMode()) << "the undo group is closed";
    // Two cases mean two runs, so it takes two undo steps to get back to the empty image.
    history.Undo();
    history.Undo();
    EXPECT_EQ(ValuesOf(*images[0]), Values{});
}

TEST_F(RetrieveLocation, ServiceProblemIsShownAndStopsTheRun)
{
    Add(1, 1);
    Add(2, 2);
    // The reply is valid XML with an HTTP success status; the problem is inside the status
    // element. The run still stops, and both images count in the result.
    server.On("findNearbyPlaceName", "<geonames><status message=\"invalid user\" value=\"10\"/></geonames>");
    EXPECT_EQ(Run(), 2);
    ASSERT_EQ(dialogs.Errors.size(), 1);
    EXPECT_EQ(dialogs.Errors[0], QStringLiteral("GeoNames reports the following problem:\r\n\r\ninvalid user"));
}

TEST_F(RetrieveLocation, SamePositionCopiesTheEarlierImageWithoutRequestOrDialog)
{
    server.On("findNearbyPlaceName", NearbyPlaceReply("Kloten", "CH", "Schweiz"));
    server.On("findNearbyPostalCodes", PostalCodesReply({{"CH", "Kloten", "Zurich", "Bezirk Bülach", "0.4"},
                                                         {"CH", "Opfikon", "Zurich", "Bezirk Bülach", "1.4"}}));
    Add(47.5, 8);
    // Differs from the first position by 0.00004 degrees in both directions, inside the 0.0001
    // within which an earlier image is copied.
    Add(47.50004, 8.00004);
    // Picks the second place and renames it. With just one reply scripted, a dialog for the second
    // image would fail the test, and the edited name there proves that the image was copied, not
    // the service's reply.
    dialogs.Choices.push_back({1, false, false, QStringLiteral("Opfikon-Glattbrugg")});
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(server.RequestCount(), 2u) << "nearby place and postal codes, once";
    ASSERT_EQ(dialogs.Selections.size(), 1u);
    EXPECT_TRUE(dialogs.Selections[0].OfferForAll) << "the for-all test compares exactly, the copy within 0.0001";
    EXPECT_EQ(images[1]->GetItemValue(fiCity).AsText(), QStringLiteral("Opfikon-Glattbrugg"));
    EXPECT_EQ(ValuesOf(*images[1]), ValuesOf(*images[0]));
}

TEST_F(RetrieveLocation, PositionsWithoutPlaceAreNotCounted)
{
    CachePlaces(1, 1, {QStringLiteral("A")});
    // An empty list is a valid answer meaning no place, so the image is left alone without an
    // error, and neither the result nor the progress counts it.
    server.On("findNearbyPlaceName", "<geonames></geonames>");
    Add(1, 1);
    Add(0, -30);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(progress, 1);
    EXPECT_TRUE(dialogs.Errors.isEmpty());
    EXPECT_EQ(ValuesOf(*images[1]), Values{});
}

TEST_F(RetrieveLocation, OverwriteAnswersApplyAsGiven)
{
    struct Case {
        const char *Name;
        std::vector<std::pair<int, bool>> Answers;
        std::array<bool, 3> Overwritten;
        size_t Questions;
    };
    const Case cases[] = {
        {"yes to all", {{oaYesToAll, false}}, {true, true, true}, 1},
        {"no to all", {{oaNoToAll, false}}, {false, false, false}, 1},
        {"yes, no, yes", {{oaYes, false}, {oaNo, false}, {oaYes, false}}, {true, false, true}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one fixture and reuse the positions 0, 1 and 2, so stored places, images
        // and recorded questions are reset before the next case.
        GCoordinateInfoItems->Clear();
        owned.clear();
        images.clear();
        dialogs.Overwrites.clear();
        for (int i = 0; i < 3; ++i) {
            CachePlaces(i, i, {QStringLiteral("C%1").arg(i)});
            Add(i, i, Filled);
        }
        dialogs.Answers.assign(c.Answers.begin(), c.Answers.end());
        EXPECT_EQ(Run(), 3);
        EXPECT_EQ(dialogs.Overwrites.size(), c.Questions);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ValuesOf(*images[size_t(i)]), c.Overwritten[size_t(i)] ? Found(QStringLiteral("C%1").arg(i)) : Filled) << i;
    }
    // The list now holds the last case's three questions, because it was cleared when that case
    // began; index 2 exists for that reason.
    EXPECT_EQ(dialogs.Overwrites[0].OldCountry, QStringLiteral("DEU / Germany"));
    EXPECT_EQ(dialogs.Overwrites[0].NewCountry, QStringLiteral("CHE / Switzerland"));
    EXPECT_TRUE(dialogs.Overwrites[0].MultipleImages);
    EXPECT_FALSE(dialogs.Overwrites[2].MultipleImages) << "no for-all buttons for the last image";
    // Three cases of three images, never reset in between: declined images advance the progress as
    // well.
    EXPECT_EQ(progress, 9);
}

TEST_F(RetrieveLocation, FillEmptyOnlyAndCancel)
{
    // Index 2 is the state, so this image has one gap for fill-empty-only to close.
    Values emptyState = Filled;
    emptyState[2].clear();
    CachePlaces(1, 1, {QStringLiteral("C1")});
    CachePlaces(2, 2, {QStringLiteral("C2")});
    CachePlaces(3, 3, {QStringLiteral("C3")});
    CachePlaces(4, 4, {QStringLiteral("C4")});
    Add(1, 1, Filled);
    Add(2, 2, emptyState);
    Add(3, 3, Found(QStringLiteral("C3"))); // equal values: written again without a question
    Add(4, 4, Filled);
    // Three answers serve four images because the third raises no question. The cancel therefore
    // meets the fourth, which stays unchanged but is counted.
    dialogs.Answers = {{oaYes, true}, {oaYes, true}, {oaCancel, true}};
    EXPECT_EQ(Run(), 4) << "three handled plus the cancelled one";
    EXPECT_EQ(ValuesOf(*images[0]), Filled) << "fill-empty-only leaves a filled image";
    // The expected result is a mixture: DEU, Germany, München and Altstadt stay, and just the
    // state comes from the found place.
    Values stateOnly = emptyState;
    stateOnly[2] = QStringLiteral("Zurich");
    EXPECT_EQ(ValuesOf(*images[1]), stateOnly);
    EXPECT_EQ(ValuesOf(*images[2]), Found(QStringLiteral("C3")));
    EXPECT_EQ(ValuesOf(*images[3]), Filled);
    EXPECT_EQ(dialogs.Overwrites.size(), 3u);
}

TEST_F(RetrieveLocation, SelectForAllIsRememberedWithTheUsersEdits)
{
    for (int i = 1; i <= 3; ++i) {
        std::vector<std::unique_ptr<TLocationInfo>> places;
        places.push_back(Place(QStringLiteral("Other%1").arg(i)));
        // The same place is offered at three different positions beside a differing first entry.
        // The remembered choice thus has to be found by its content, and copying from an equal
        // position cannot explain the result.
        places.push_back(Place(QStringLiteral("Shared")));
        GCoordinateInfoItems->StorePlaces(places, i, i);
        Add(i, i);
    }
    // The for-all choice carries an edit, so the later images must receive Edited although their
    // own lists say Shared.
    dialogs.Choices.push_back({1, true, false, QStringLiteral("Edited")});
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(dialogs.Selections.size(), 1u);
    for (TimageData *image : images)
        EXPECT_EQ(image->GetItemValue(fiCity).AsText(), QStringLiteral("Edited"));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(RetrieveLocation, SingleImageOffersNoForAllAndTouchesNoProgress)
{
    // Cancel is already set before the run, yet a single image is still handled, and its progress
    // callback is not called.
    bool cancel = true;
    options.Cancel = &cancel;
    CachePlaces(1, 1, {QStringLiteral("A"), QStringLiteral("B")});
    Add(1, 1, Filled);
    dialogs.Choices.push_back({0});
    dialogs.Answers = {{oaYes, false}};
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(dialogs.Selections.size(), 1u);
    EXPECT_FALSE(dialogs.Selections[0].OfferForAll);
    EXPECT_FALSE(dialogs.Overwrites[0].MultipleImages);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(ValuesOf(*images[0]), Found(QStringLiteral("A")));
}

TEST_F(RetrieveLocation, CancelFlagEndsAfterTheCurrentImage)
{
    bool cancel = false;
    options.Cancel = &cancel;
    // The flag is raised while the first image reports its progress, so the run must notice it
    // before starting the second.
    options.AdvanceProgress = [&] { cancel = true; };
    for (int i = 1; i <= 3; ++i) {
        CachePlaces(i, i, {QStringLiteral("C%1").arg(i)});
        Add(i, i);
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ValuesOf(*images[1]), Values{});
}

TEST_F(RetrieveLocation, UnreachableServiceDoesNothing)
{
    options.OnlyWhenReachable = true;
    // The hooks replace the real address lookup and server test: the first leaves the address as
    // it is, the second reports the server as unreachable.
    GGeoNamesSettings->OnFetchPublicUrl = [](QByteArray &) {};
    GGeoNamesSettings->OnTestServer = [](const QByteArray &) { return false; };
    Add(1, 1);
    // A preset text shows that the early exit does not even clear error; the history must stay
    // empty too.
    error = QStringLiteral("unchanged");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(error, QStringLiteral("unchanged"));
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(history.GetSetCount(), 0);
}
