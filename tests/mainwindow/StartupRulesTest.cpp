// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/StartupRules.h"

#include "foundation/Strings.h"

#include <gtest/gtest.h>

namespace {

// Checks the decisions taken at program start without opening a window: where the map starts,
// which thumbnail size is used, what is said about unknown parameters and what the options lead
// to. The tests pass plain values to the rule functions, or a TStartupOptions that is either
// parsed from words by this helper or filled in field by field. They share no state, so their
// order doesn't matter.
TStartupOptions parsed(const QList<QByteArray> &words)
{
    return TStartupOptions(words);
}

} // namespace

TEST(StartupRules, MapStartPosition)
{
    // No latitude reaches 1000, so the pair 1000, 1000 acts as "no position": with the flag true,
    // home replaces it and the last number becomes 13, while 10, 20, 7 is kept as it is. With the
    // flag false, home wins even over 10, 20.
    const std::pair<double, double> home{47.5, 8.25};
    EXPECT_EQ(MapStartPosition(false, 1000, 1000, 13, std::nullopt), (TMapStart{1000, 1000, 13}));
    EXPECT_EQ(MapStartPosition(true, 1000, 1000, 5, std::nullopt), (TMapStart{1000, 1000, 13}));
    EXPECT_EQ(MapStartPosition(true, 1000, 1000, 5, home), (TMapStart{47.5, 8.25, 13}));
    EXPECT_EQ(MapStartPosition(true, 10, 20, 7, home), (TMapStart{10, 20, 7}));
    EXPECT_EQ(MapStartPosition(false, 10, 20, 7, home), (TMapStart{47.5, 8.25, 13}));
}

TEST(StartupRules, ThumbnailSizeIsClamped)
{
    // Pairs of stored and used size. The range is 100 to 300 with both ends included, so 50 and -1
    // give 100 and 400 gives 300.
    const std::pair<int, int> cases[] = {{50, 100}, {100, 100}, {180, 180}, {300, 300}, {400, 300}, {-1, 100}};
    for (const auto &[stored, used] : cases)
        EXPECT_EQ(ClampThumbnailSize(stored), used) << stored;
}

TEST(StartupRules, UnknownParametersAreListedOnceWithTheUsage)
{
    EXPECT_TRUE(UnknownParametersText(parsed({})).isEmpty());
    const QString text = UnknownParametersText(parsed({"/FOO", "/BAR"}));
    EXPECT_TRUE(text.contains(QStringLiteral("/FOO\r\n/BAR\r\n\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(TStartupOptions::GetUsageText()));
}

// A path the system cannot open for its length is said to be too long,
// shortened, and not listed as an unknown parameter.
TEST(StartupRules, APathTooLongToOpenIsNamedSo)
{
    // The two words break different limits: this one has 6 + 4100 + 8 = 4114 bytes in total, the
    // next only 310, but with a single name of more than 255 bytes.
    const QByteArray longPath = "/pics/" + QByteArray(4100, 'a') + "/end.jpg";
    const QByteArray longName = "/pics/" + QByteArray(300, 'b') + ".jpg";
    for (const QByteArray &word : {longPath, longName}) {
        SCOPED_TRACE(word.size());
        const QString text = UnknownParametersText(parsed({word}));
        EXPECT_TRUE(text.contains(QStringLiteral("too long"))) << text.left(300).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("(%1 characters)").arg(word.size()))) << text.left(300).toStdString();
        EXPECT_FALSE(text.contains(GetUiText(1022))) << text.left(300).toStdString();
        EXPECT_LT(text.size(), 400);
    }
    // Beside an unknown word both are said.
    const QString both = UnknownParametersText(parsed({longPath, "/FOO"}));
    EXPECT_TRUE(both.contains(QStringLiteral("too long")));
    EXPECT_TRUE(both.contains(GetUiText(1022) + QStringLiteral("\r\n\r\n/FOO\r\n")));
    EXPECT_FALSE(PathTooLong("/pics/" + QByteArray(255, 'c')));
    EXPECT_TRUE(PathTooLong(QByteArray(4096, '/')));
}

TEST(StartupRules, StartupOptionsPlan)
{
    TStartupOptions options;
    options.SelectAll = options.Edit = true;
    auto plan = PlanStartupOptions(options, false, false, "/pics");
    EXPECT_TRUE(plan.SelectAll);
    EXPECT_TRUE(plan.Edit);

    options = TStartupOptions();
    options.Edit = options.Rename = true;
    // With two switches set, only one is carried out: Edit wins over Rename here, and Rename over
    // Upload below.
    plan = PlanStartupOptions(options, false, false, "/pics");
    EXPECT_TRUE(plan.Edit);
    EXPECT_FALSE(plan.Rename);

    options = TStartupOptions();
    options.Rename = options.UploadMavelo = true;
    plan = PlanStartupOptions(options, false, false, "/pics");
    EXPECT_TRUE(plan.Rename);
    EXPECT_FALSE(plan.Upload);

    EXPECT_TRUE(PlanStartupOptions(options, true, false, "/pics").Skip);

    // A folder elsewhere navigates first; the listed one, any case, selects.
    options = TStartupOptions();
    options.Folder = "/other";
    options.Files = QStringList{"/other/a.jpg"};
    options.MapNeeded = true;
    EXPECT_EQ(PlanStartupOptions(options, false, false, "/pics").BrowseTo, "/other");
    // Case and the closing slash don't count in the comparison, so this is the folder already
    // listed and its files can be selected at once.
    plan = PlanStartupOptions(options, false, false, "/OTHER/");
    EXPECT_TRUE(plan.BrowseTo.isEmpty());
    EXPECT_TRUE(plan.SelectFiles);
    EXPECT_TRUE(plan.ShowMap);

    // An open modal dialog skips folder and files but runs the switches.
    options.SelectAll = true;
    plan = PlanStartupOptions(options, false, true, "/pics");
    EXPECT_TRUE(plan.BrowseTo.isEmpty());
    EXPECT_FALSE(plan.SelectFiles);
    EXPECT_TRUE(plan.ShowMap);
    EXPECT_TRUE(plan.SelectAll);
}
