// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/UploadRules.h"

#include "community/ImageCommunity.h"
#include "community/ImageCommunitySync.h"
#include "foundation/HttpClient.h"
#include "foundation/Strings2.h"

#include <gtest/gtest.h>

namespace {

// Expected texts are looked up by id instead of spelled out, so the tests pin which text is chosen
// and how it is joined to the rest, not its wording.
QString T(int id) { return GetUiText2(id); }

} // namespace

TEST(UploadRules, LastErrorMessagesOfBothServices)
{
    struct Case {
        const char *What;
        QString Got;
        QString Expected;
    };
    // A message is heading, space and code, then the file name without its folder, then the
    // explanation, with a blank line between the parts. Code 206 with "/pics/b.jpg" gives T(20), "
    // 206", "b.jpg" and T(29). Code 0 takes another path: heading, code and value are dropped, and
    // just the file name may follow "Unknown Error.".
    const Case cases[] = {
        {"a code with the failed file", WuroLastErrorMessage(206, {}, QStringLiteral("/pics/b.jpg")),
         T(20) + QStringLiteral(" 206\r\n\r\nb.jpg\r\n\r\n") + T(29)},
        {"a code without a file", WuroLastErrorMessage(101, {}, {}), T(20) + QStringLiteral(" 101\r\n\r\n") + T(22)},
        {"a code whose text takes the value", WuroLastErrorMessage(201, QStringLiteral("photo_id"), {}),
         T(20) + QStringLiteral(" 201\r\n\r\nMissing parameter:\r\nRequired parameter \"photo_id\" was not set.")},
        {"an unknown code", WuroLastErrorMessage(216, {}, {}), T(20) + QStringLiteral(" 216\r\n\r\n") + T(39)},
        {"code 0 with the file", WuroLastErrorMessage(0, {}, QStringLiteral("/pics/b.jpg")),
         QStringLiteral("Unknown Error.\r\n\r\nb.jpg")},
        {"code 0 alone", WuroLastErrorMessage(0, QStringLiteral("v"), {}), QStringLiteral("Unknown Error.")},
        {"the second service's database", MaveloLastErrorMessage(100001, QStringLiteral("db"), QStringLiteral("/a/c.jpg")),
         T(142) + QStringLiteral(" 100001\r\n\r\nc.jpg\r\n\r\n") + T(21)},
        {"the second service's own message", MaveloLastErrorMessage(7, QStringLiteral("Too big"), {}),
         T(142) + QStringLiteral(" 7\r\n\r\nToo big")},
        {"the second service's code 0", MaveloLastErrorMessage(0, QStringLiteral("x"), QStringLiteral("/a/c.jpg")),
         QStringLiteral("Unknown Error.\r\n\r\nc.jpg")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Got, c.Expected) << c.What;
    // Codes 200 to 215 map to consecutive text ids, so 200 gives T(23) and 215 gives T(38). Eight
    // characters are compared because a text can take the value further on, as 201 does with its
    // parameter name.
    for (int code = 200; code <= 215; ++code)
        EXPECT_EQ(WuroErrorText(code, QStringLiteral("p")).left(8), T(23 + code - 200).left(8)) << code;
}

TEST(UploadRules, RunErrorsBecomeMessages)
{
    // The error is taken by value under its own type, because make_exception_ptr stores the static
    // type of its argument. With a std::exception parameter the derived type would be lost and
    // RunErrorMessage could not tell the errors apart.
    const auto message = [](auto error) { return RunErrorMessage(std::make_exception_ptr(error)); };
    const TRunErrorMessage lost = message(EHttpConnectionError("Connection refused"));
    EXPECT_TRUE(lost.Connection);
    EXPECT_EQ(lost.Text, QStringLiteral("A connection error occured:\r\n\r\nConnection refused\r\n\r\nPlease check your "
                                        "internet connection."));
    // A bad HTTP status counts as a connection error too, but closes with other advice: "Please
    // try" instead of "Please check your internet connection.".
    const TRunErrorMessage status = message(EHttpStatusError(503, "HTTP/1.1 503"));
    EXPECT_TRUE(status.Connection);
    EXPECT_TRUE(status.Text.startsWith(QStringLiteral("A connection error occured:\r\n\r\nHTTP/1.1 503\r\n\r\nPlease try")));
    // An error of another type passes its text through unchanged, without the connection wording.
    const TRunErrorMessage other = message(std::runtime_error("disk full"));
    EXPECT_FALSE(other.Connection);
    EXPECT_EQ(other.Text, QStringLiteral("disk full"));
}

TEST(UploadRules, SummaryLinesAndWhatFollowsThem)
{
    // Five different numbers make a swapped pair of counters show up in the text. Line breaks
    // stand between the lines and not after the last one.
    const TUploadCounters all{1, 2, 3, 4, 5};
    EXPECT_EQ(UploadSummaryLines(all), QStringLiteral("Images uploaded to Server: 1\r\nImages replaced on Server: 2\r\n"
                                                      "Images Data updated on Server: 3\r\nImages Data updated locally: "
                                                      "4\r\nImages ignored: 5"));
    // A counter of zero gets no line, so a single remaining line has no break before or after it.
    EXPECT_EQ(UploadSummaryLines({0, 0, 0, 0, 2}), QStringLiteral("Images ignored: 2"));
    EXPECT_TRUE(UploadSummaryLines({}).isEmpty());

    struct Case {
        TUploadCounters Counters;
        bool Ok;
        TUploadSummaryKind Kind;
    };
    // One of the first three counters above zero is enough for AskToVisit, even with Ok false or
    // with more local updates beside it, as in {0, 0, 1, 3, 0}. Local updates or ignored images
    // alone give Information. Ok decides the outcome just when every counter is zero.
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, false, TUploadSummaryKind::AskToVisit},
        {{0, 1, 0, 0, 0}, true, TUploadSummaryKind::AskToVisit},
        {{0, 0, 1, 3, 0}, true, TUploadSummaryKind::AskToVisit},
        {{0, 0, 0, 1, 0}, true, TUploadSummaryKind::Information},
        {{0, 0, 0, 0, 1}, false, TUploadSummaryKind::Information},
        {{}, true, TUploadSummaryKind::NoActions},
        {{}, false, TUploadSummaryKind::Nothing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UploadSummaryKind(c.Counters, c.Ok), c.Kind);
}

TEST(UploadRules, ControlStates)
{
    struct Case {
        TUploadControlInput In;
        bool Remember, Settings, Description, Account;
    };
    const QString u = QStringLiteral("me"), p = QStringLiteral("pw"), a = QStringLiteral(" Trip ");
    // Remember and Settings need both user name and password. Description also needs an album name
    // that is not blank: two spaces do not count, while " Trip " does. When the sixth input is
    // false, an empty album name no longer matters. With the first two flags set, everything is
    // off, however complete the texts are.
    const Case cases[] = {
        {{false, false, {}, p, a}, false, false, false, true},
        {{false, false, u, {}, a}, false, false, false, true},
        {{false, false, u, p, QStringLiteral("  ")}, true, true, false, true},
        {{false, false, u, p, a}, true, true, true, true},
        {{false, false, u, p, {}, false}, true, true, true, true}, // the second service's description
        {{true, true, u, p, a}, false, false, false, false},
    };
    for (const Case &c : cases) {
        const TUploadControlStates s = UploadControlStates(c.In);
        EXPECT_EQ(s.Remember, c.Remember);
        EXPECT_EQ(s.Settings, c.Settings);
        EXPECT_EQ(s.Description, c.Description);
        EXPECT_EQ(s.Account, c.Account);
        // Link and Close have no column of their own because they follow Account in each row.
        EXPECT_EQ(s.Link, c.Account);
        EXPECT_EQ(s.Close, c.Account);
    }
}

TEST(UploadRules, PrivacyItemsAndQuestions)
{
    // Items outside 0 to 3 fall back to 3, so -1 and 7 both give 3. Just the first pair is spelled
    // out, as it fixes the element type for the bare braces after it.
    for (const auto &[item, privacy] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, 3}, {7, 3}})
        EXPECT_EQ(WuroPrivacyFromItem(item), privacy);
    // The way back has the same fallback: the unknown value 9 selects item 3.
    for (const auto &[privacy, item] : {std::pair{0, 0}, {2, 2}, {3, 3}, {9, 3}})
        EXPECT_EQ(WuroItemFromPrivacy(privacy), item);
    EXPECT_EQ(MaveloPrivacyFromItem(0), ipPublic);
    EXPECT_EQ(MaveloPrivacyFromItem(1), ipPrivate);
    // The second service's mapping loses a value here: ipFriends selects item 1, and item 1 reads
    // back as ipPrivate.
    EXPECT_EQ(MaveloItemFromPrivacy(ipFriends), 1);

    // The fourth argument is the number of photos, the fifth the album's privacy. The empty album
    // shows that the question depends on photos already being there.
    const TImageCommunityAlbum publicFull("1", "A", "", 3, ipPublic), privateFull("2", "B", "", 3, ipPrivate),
        publicEmpty("3", "C", "", 0, ipPublic);
    EXPECT_TRUE(WuroAsksAlbumPrivacy(&publicFull, ipPrivate));
    EXPECT_TRUE(WuroAsksAlbumPrivacy(&publicFull, ipFriends));
    EXPECT_FALSE(WuroAsksAlbumPrivacy(&privateFull, ipPublic)); // more public: no question
    EXPECT_FALSE(WuroAsksAlbumPrivacy(&publicEmpty, ipPrivate));
    EXPECT_FALSE(WuroAsksAlbumPrivacy(nullptr, ipPrivate));
    // Unlike the first service, this one also asks when a private album with photos would become
    // public. An unchanged privacy or an empty album raises no question.
    EXPECT_TRUE(MaveloAsksAlbumPrivacy(&privateFull, ipPublic));
    EXPECT_FALSE(MaveloAsksAlbumPrivacy(&privateFull, ipPrivate));
    EXPECT_FALSE(MaveloAsksAlbumPrivacy(&publicEmpty, ipPrivate));
}

TEST(UploadRules, PagesAreWebAddressesWithEncodedAlbumIds)
{
    // The base address may end with a slash or not; the page address gets exactly one either way.
    EXPECT_EQ(WuroPageAfterRun(QStringLiteral("https://w.example/"), "12"),
              QStringLiteral("https://w.example/photo/album/albums.php?album_id=12"));
    // Encoding keeps the id a single query value. Left raw, "&" would start another parameter and
    // "#" would cut the query off.
    EXPECT_EQ(WuroPageAfterRun(QStringLiteral("https://w.example"), "1&x=2 #"),
              QStringLiteral("https://w.example/photo/album/albums.php?album_id=1%26x%3D2%20%23"));
    // These ids lead to the general photo page instead of an album, and a lone "7" is among them.
    // The zero byte is built with a count because QByteArray("\0") would be empty.
    for (const QByteArray &none : {QByteArray(1, '\0'), QByteArray("7"), QByteArray()})
        EXPECT_EQ(WuroPageAfterRun(QStringLiteral("https://w.example/"), none),
                  QStringLiteral("https://w.example/user/my_page/my_photos_edit.php"));
    // The scheme is matched without regard to case.
    for (const char *address : {"http://a.example/x", "HTTPS://a.example"})
        EXPECT_TRUE(IsWebAddress(QLatin1String(address))) << address;
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://a.example/", "a.example/x", "",
                                "http:///nohost"})
        EXPECT_FALSE(IsWebAddress(QLatin1String(address))) << address;
}

TEST(UploadRules, BarsCaptionsAndTheApplicationTitle)
{
    // When the flag is true, the fixed text replaces both name and percentage, although the
    // position is at 50%.
    EXPECT_EQ(FileBarCaption(true, QStringLiteral("a.jpg"), 5, 10), T(97));
    EXPECT_EQ(FileBarCaption(false, QStringLiteral("a.jpg"), 0, 10), QStringLiteral("a.jpg"));
    EXPECT_EQ(FileBarCaption(false, QStringLiteral("a.jpg"), 5, 10), QStringLiteral("a.jpg (50%)"));
    EXPECT_EQ(AllFilesBarCaption(1, 3, 0, 30), QStringLiteral("File 2/3"));
    // The caption's percentage is cut, not rounded: 20 of 30 is 66.67 and shows 66. The file index
    // counts from zero, so index 1 reads "File 2". At position 0 the percentage is left out.
    EXPECT_EQ(AllFilesBarCaption(1, 3, 20, 30), QStringLiteral("File 2/3 (66%)"));
    // A maximum of zero gives 0% rather than a division by zero.
    EXPECT_EQ(PercentText(1, 0), QStringLiteral("0%"));
    const QString title = QStringLiteral("Lodestamp");
    EXPECT_EQ(ApplicationTitleAt(title, 0, 30), title);
    EXPECT_EQ(ApplicationTitleAt(title, 15, 30), QStringLiteral("Lodestamp 50%"));
    EXPECT_EQ(ApplicationTitleAt(title, 1, 8), QStringLiteral("Lodestamp 12%"));  // 12.5 to even
    EXPECT_EQ(ApplicationTitleAt(title, 3, 8), QStringLiteral("Lodestamp 38%"));  // 37.5 to even
    // An image spans ten units of this bar: one finished image gives 10, and 50 of 100 bytes adds
    // 5, making 15. A total of 0 adds nothing.
    EXPECT_EQ(WuroAllFilesPosition(1, 50, 100), 15);
    EXPECT_EQ(WuroAllFilesPosition(2, 0, 0), 20);

    // Sizes go in as bytes and positions come out in units of 1024 bytes, so the maximum is 300 +
    // 700 = 1000.
    const TMaveloProgress progress({300 * 1024, 700 * 1024});
    EXPECT_EQ(progress.Maximum(), 1000);
    EXPECT_EQ(progress.AtWork(0, 0), 0);
    EXPECT_EQ(progress.AtWork(0, 150 * 1024), 150);
    EXPECT_EQ(progress.AtWork(0, 900 * 1024), 300); // a larger body stays within its image
    EXPECT_EQ(progress.AtDone(0), 300);
    // The second image starts where the first one ends: 300 + 350 = 650.
    EXPECT_EQ(progress.AtWork(1, 350 * 1024), 650);
    EXPECT_EQ(progress.AtDone(1), 1000);
}

TEST(UploadRules, AlbumsAndCategories)
{
    EXPECT_EQ(AlbumEntryText(TImageCommunityAlbum("1", QStringLiteral("Trip"), {}, 3, 0)), QStringLiteral("Trip (3)"));
    // The count is printed as it stands, even when negative.
    EXPECT_EQ(AlbumEntryText(TImageCommunityAlbum("1", QStringLiteral("X"), {}, -1, 0)), QStringLiteral("X (-1)"));
    EXPECT_EQ(CategoriesText({QStringLiteral("Nature"), QStringLiteral("City")}), QStringLiteral("Nature,City"));
    EXPECT_TRUE(CategoriesText({}).isEmpty());
}

TEST(UploadRules, ConflictRowsTextsAndChoices)
{
    // The break after the last line adds no trailing comma, and both "\r\n" and "\n" separate
    // lines.
    EXPECT_EQ(JoinLinesWithCommas(QStringLiteral("a\r\nb\r\n")), QStringLiteral("a, b"));
    EXPECT_EQ(JoinLinesWithCommas(QStringLiteral("a\nb")), QStringLiteral("a, b"));
    EXPECT_TRUE(JoinLinesWithCommas({}).isEmpty());

    const QStringList local{"sea", "Beach", "sun", "dog"}, server{"beach", "dog"};
    // Lines are compared without regard to case, so "Beach" counts as present on the server. The
    // missing "sea" and "sun" move to the front, and both groups keep their local order.
    EXPECT_EQ(MissingLinesFirst(local, server), (QStringList{"sea", "sun", "Beach", "dog"}));
    EXPECT_EQ(MissingLinesFirst(server, local), server);

    EXPECT_EQ(ConflictActions(sfImage), (QList<int>{caSkip, caReplaceOnServer, caReplaceOnServerOnDifferentResolution}));
    EXPECT_EQ(ConflictActions(sfPrivacy), (QList<int>{caSkip, caReplaceOnServer}));
    EXPECT_EQ(ConflictActions(sfCategories), (QList<int>{caSkip, caReplaceOnServer}));
    EXPECT_EQ(ConflictActions(sfDescription), (QList<int>{caSkip, caReplaceOnServer, caReplaceLocally}));
    EXPECT_EQ(ConflictActions(sfKeywords).size(), 6);
    EXPECT_TRUE(ConflictActionsWrapped(sfKeywords));
    EXPECT_FALSE(ConflictActionsWrapped(sfCaption));

    struct Icon {
        int Action;
        TActionIconSide Side;
        int Index;
    };
    // Server actions have their icon on the right and local ones on the left. Merging both ways is
    // also on the right but has an index of its own; skipping has no icon and index -1.
    const Icon icons[] = {{caSkip, TActionIconSide::None, -1},       {caReplaceOnServer, TActionIconSide::Right, 0},
                          {caReplaceLocally, TActionIconSide::Left, 1}, {caMergeBoth, TActionIconSide::Right, 2},
                          {caMergeOnServer, TActionIconSide::Right, 0}, {caMergeLocally, TActionIconSide::Left, 1},
                          {caReplaceOnServerOnDifferentResolution, TActionIconSide::Right, 0}};
    for (const Icon &i : icons) {
        EXPECT_EQ(ConflictActionIcon(i.Action).Side, i.Side) << i.Action;
        EXPECT_EQ(ConflictActionIcon(i.Action).Index, i.Index) << i.Action;
    }

    // One unit per character: lines stay narrower than the width.
    const auto chars = [](const QString &text) { return int(text.size()); };
    // "Merge Locally" has 13 characters and breaks after "Merge". "Locally and" has 11 and fits,
    // but " on" would make it 14.
    EXPECT_EQ(WrapWords(QStringLiteral("Merge Locally and on Server"), 12, chars),
              (QStringList{"Merge", "Locally and", "on Server"}));
    // A word wider than the width gets a line to itself and is not cut.
    EXPECT_EQ(WrapWords(QStringLiteral("Skip"), 2, chars), QStringList{"Skip"});

    TImageCommunitySyncOptions options;
    options.Items(sfKeywords)->Ask = true;
    options.Items(sfCaption)->Ask = true;
    // With false as the last argument the action is stored but Ask stays set, so the question can
    // come up again. With true, below, Ask is cleared for the listed fields.
    AcceptConflictChoices(options, {{sfKeywords, caMergeBoth}}, false);
    EXPECT_EQ(options.Items(sfKeywords)->Action, caMergeBoth);
    EXPECT_TRUE(options.Items(sfKeywords)->Ask);
    AcceptConflictChoices(options, {{sfKeywords, caMergeLocally}}, true);
    EXPECT_EQ(options.Items(sfKeywords)->Action, caMergeLocally);
    EXPECT_FALSE(options.Items(sfKeywords)->Ask);
    EXPECT_TRUE(options.Items(sfCaption)->Ask); // rows not shown keep theirs

    // 1000 is no possible latitude or longitude, and the text stays empty. Real coordinates get
    // eight decimals and a sign.
    EXPECT_EQ(ConflictPositionText(1000, 1000, false, {}, true), QString());
    EXPECT_EQ(ConflictPositionText(48.5, -11.25, false, {}, true), QStringLiteral("48.50000000; -11.25000000"));
}
