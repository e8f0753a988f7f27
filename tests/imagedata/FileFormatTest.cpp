// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/FileFormat.h"
#include "imagedata/FileNameParts.h"
#include "imagedata/ImageDataFields.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// Checks the file format groups, their extensions and the options stored for them. An options
// object starts with the defaults of its group, reads and writes them as a string of ten digits,
// and is found for a file through the file's extension. Invalid group numbers and unknown
// extensions throw when an object is built from them, while plain lookups answer with 0, null or
// an empty text. The last test compares the text-only path helpers with QFileInfo.
TEST(FileFormat, DefaultsAsStoredStrings)
{
    struct Case { int group; const char *stored; };
    const Case cases[] = {{3, "0110010000"}, {6, "1101010000"}, {0, "0101010000"}, {14, "1101010000"}, {5, "0110010000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(TFileFormatOptions(c.group).ToIniValue(), QByteArray(c.stored));
    }
    TFileFormatOptions jpeg(3);
    // The first eight positions hold options 0 to 7 in order: "0110010000" has its ones at 1, 2
    // and 5, which gives 2 + 4 + 32 = 38.
    EXPECT_EQ(jpeg.GetOptionSet(), (1u << 1) | (1u << 2) | (1u << 5));
    // Positions 9 and 10 hold options 9 and 8.
    jpeg.SetOption(foSetFileDateFromTakenDate, true);
    EXPECT_EQ(jpeg.ToIniValue(), QByteArray("0110010001"));
    // A value of full length also turns options off: the ten digits replace the defaults and the
    // option set just before.
    jpeg.FromIniValue("0000000010");
    EXPECT_TRUE(jpeg.GetOption(foIgnoreMinorErrors));
    EXPECT_FALSE(jpeg.GetOption(foSetFileDateFromTakenDate));

    // A short value sets only the positions it reaches.
    TFileFormatOptions single(3);
    single.FromIniValue("1");
    // Only the first digit changes, from 0110010000 to 1110010000; the other nine keep the
    // defaults of group 3.
    EXPECT_EQ(single.ToIniValue(), QByteArray("1110010000"));
    TFileFormatOptions copy = TFileFormatOptions::CreateCopy(single);
    EXPECT_EQ(copy.GetOptionSet(), single.GetOptionSet());
    EXPECT_EQ(copy.GetKey(), QByteArray("Jpeg"));
}

TEST(FileFormat, GroupsKeysAndExtensions)
{
    EXPECT_EQ(GetFileFormatGroupByKey("RAWLEICA"), 14);
    // The answer for an unknown key is 0, which is also the number of the group for all file
    // types.
    EXPECT_EQ(GetFileFormatGroupByKey("Leica"), 0);
    // 128 added to the group number makes no difference to the key.
    EXPECT_EQ(GetFileFormatGroupKey(14 + 128), QByteArray("RawLeica"));
    EXPECT_TRUE(GetFileFormatGroupKey(15).isEmpty());

    TFileFormatGroups groups;
    EXPECT_EQ(groups.GetCount(), 15);
    // Index and group number differ here: index 7 holds group 8. Code that walks the groups must
    // ask for the number.
    EXPECT_EQ(groups.GetGroup(7)->GetGroupNumber(), 8);
    EXPECT_EQ(groups.GetGroup(15), nullptr);
    ASSERT_EQ(groups.GetExtensionCount(), 21);
    EXPECT_EQ(groups.GetExtension(0), QByteArray("arw"));
    EXPECT_EQ(groups.GetExtension(20), QByteArray("tiff"));
    EXPECT_TRUE(groups.GetExtension(21).isEmpty());
    for (int index = 0; index < groups.GetCount(); ++index) {
        const TFileFormatGroup *group = groups.GetGroup(index);
        // The thm extension is shared by groups 0, 1 and 3, so an extension alone does not name a
        // single group.
        const bool expected = group->GetGroupNumber() <= 1 || group->GetGroupNumber() == 3;
        EXPECT_EQ(group->ContainsExtension("thm"), expected) << group->GetGroupNumber();
    }
    EXPECT_TRUE(groups.ContainsExtension("nef", false)) << "group 0 starts selected";
    // With false, only selected groups are searched, so nef is lost once group 3 is selected. With
    // true, the selection does not matter.
    groups.SelectGroup(3);
    EXPECT_TRUE(groups.ContainsExtension("JPG", false));
    EXPECT_FALSE(groups.ContainsExtension("nef", false));
    EXPECT_TRUE(groups.ContainsExtension("nef", true));

    EXPECT_EQ(TFileFormatGroup(3).GetDescription(), QStringLiteral("JPEG (*.jpg, *.jpe, *.jpeg, *.thm)"));
    EXPECT_EQ(TFileFormatGroup(0).GetDescription(), QStringLiteral("All File Types"));
    EXPECT_EQ(TFileFormat("RW2").GetDescription(), QStringLiteral("Panasonic Raw Files"));
    EXPECT_EQ(TFileFormat("arw").GetDescription(), QStringLiteral("Sony Raw Files"));
    EXPECT_THROW(TFileFormatGroup(15), TImageDataAssertion);
    EXPECT_THROW(TFileFormat("png"), TImageDataAssertion);
    EXPECT_TRUE(TFileFormat("NEF").IsRaw());
    EXPECT_FALSE(TFileFormat("thm").IsRaw());
}

TEST(FileFormat, FindOptionsForFile)
{
    std::vector<TFileFormatOptions> options;
    // Groups 0 to 2 are left out of the list, so a file can only match one of the groups from 3
    // on.
    for (int group = 3; group <= 14; ++group)
        options.emplace_back(group);
    EXPECT_EQ(FindFileFormatOptions(options, QStringLiteral("/p/a.CR2")).GetGroupNumber(), 6);
    EXPECT_EQ(FindFileFormatOptions(options, QStringLiteral("/p/a.jpeg")).GetGroupNumber(), 3);
    // There is no fallback to default options: an unknown extension and a missing one both throw.
    EXPECT_THROW((void)FindFileFormatOptions(options, QStringLiteral("/p/a.png")), TImageDataAssertion);
    EXPECT_THROW((void)FindFileFormatOptions(options, QStringLiteral("/p/noextension")), TImageDataAssertion);
}

// The name parts taken from a path's text are QFileInfo's.
TEST(FileNameParts, AsQFileInfoGivesThem)
{
    // The paths cover the edges of splitting at the last dot and slash: hidden names, a trailing
    // dot or slash, dots in a folder name, and no name at all. For "/x/y.tar.gz" the suffix is
    // "gz" and the complete base name "y.tar".
    for (const char *path : {"/a/b.crw", "/a/b.CRW", "b", "", "/a/.crw", "/a/b.", "/a/..", "/a/.", "/a/b/", "a.b/c",
                             "/x/y.tar.gz", "//a//b.jpg", "/a/b.crw/", "/a/b..crw", "/a/b c.jpg", "/", "/a.b/c"}) {
        SCOPED_TRACE(path);
        const QString text = QString::fromUtf8(path);
        const QFileInfo info(text);
        EXPECT_EQ(FileNameSuffix(text).toString(), info.suffix());
        EXPECT_EQ(FileCompleteBaseName(text).toString(), info.completeBaseName());
    }
}
