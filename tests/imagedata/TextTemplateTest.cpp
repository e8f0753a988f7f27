// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"
#include "common/TestSupport.h"

#include "imagedata/TextTemplates.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using imagedatatest::MakeReadRecord;

namespace {

// Applies a template with an empty pool, so it suits templates without random counters. The index
// counts from 0, and by default the image is the only one.
QString Apply(TimageData &image, const QString &textTemplate, int index = 0, int count = 1)
{
    TIntegerArray pool;
    return ApplyTextTemplate(image, textTemplate, pool, false, count, index);
}

// Makes a file of one byte. A failing ASSERT leaves only this helper, so the calling test goes on.
void Touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(TextTemplate, PlaceholdersRangesAndOptions)
{
    // The three characters from index 4 on are replaced, which are the fifth to seventh counted
    // from 1. That is what "{Caption:5-7}" has to find. The length of 150 is more than the 99
    // characters a caption is cut to.
    const QString caption = QString(150, u'c').replace(4, 3, QStringLiteral("567"));
    auto image = MakeReadRecord([&](TimageData &r) {
        r.SetFileName(QStringLiteral("/photos/trip/IMG_0042.JPG"));
        r.AddSourceValue(fiCity, srcIptc, QStringLiteral("Rome"));
        r.AddSourceValue(fiCaption, srcIptc, caption);
        r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(testsupport::EncodeDateTime(2009, 5, 1, 12, 30, 0, 0)));
    });
    image->SetPosition(false, 0, 48.123456789, -11.5, 1000, 1000, 1000, false);
    struct Case {
        const char *textTemplate;
        QString expected;
    };
    for (const Case &c : {
             Case{"{NoSuchKey}", QStringLiteral("???")},
             Case{"at {city}!", QStringLiteral("at Rome!")},
             Case{"{ City}", QStringLiteral("Rome")},
             Case{"{Caption}", caption.left(99)},
             Case{"{Caption:10}", caption.left(10)},
             Case{"{Caption:5-7}", QStringLiteral("567")},
             Case{"{Caption:1-500}", caption.left(99)},
             Case{"{filename:4}-{folder}", QStringLiteral("IMG_-trip")},
             Case{"{Coordinates:lat:3}", QStringLiteral("48.123")},
             Case{"{Coordinates:lng}", QStringLiteral("-11.500000")},
             Case{"{Coordinates:2}", QStringLiteral("48.12; -11.50")},
             Case{"{TakenDate}", QStringLiteral("2009-05-01-123000")},
             Case{"{TakenDate:yyyy}", QStringLiteral("2009")},
             Case{"{TakenDate:hh:nn}", QStringLiteral("12:30")},
             Case{"{Aperture}x", QStringLiteral("x")},
             Case{"It's {City", QStringLiteral("It's ")},
         })
        EXPECT_EQ(Apply(*image, QString::fromUtf8(c.textTemplate)), c.expected) << c.textTemplate;

    auto nowhere = MakeReadRecord([](TimageData &) {});
    EXPECT_EQ(Apply(*nowhere, QStringLiteral("{Coordinates}")), QStringLiteral("-"));

    // The ids come in the order of the placeholders: filename, counter and folder have numbers of
    // their own outside the fields, and an unknown name gives -1. A template made of just a
    // counter and a file name uses no image data.
    TIntegerArray ids;
    GetTextTemplateFieldIds(QStringLiteral("{filename}{City}{x}{counter}{folder}"), ids);
    EXPECT_EQ(ids, (TIntegerArray{500, fiCity, -1, 501, 502}));
    EXPECT_FALSE(TextTemplateUsesImageData(QStringLiteral("IMG_{counter}_{filename}")));
    EXPECT_TRUE(TextTemplateUsesImageData(QStringLiteral("{counter}{City}")));
}

TEST(TextTemplate, Counters)
{
    auto image = MakeReadRecord([](TimageData &) {});
    // The number is the start plus the index, and without a width it is padded to the digits of
    // the count: index 4 of 12 gives 5, written "05". A width given is a minimum, so "100" is not
    // cut to two digits.
    EXPECT_EQ(Apply(*image, QStringLiteral("{counter}"), 4, 12), QStringLiteral("05"));
    EXPECT_EQ(Apply(*image, QStringLiteral("{counter:100:2}"), 0, 12), QStringLiteral("100"));
    EXPECT_EQ(Apply(*image, QStringLiteral("{counter:1:4}"), 2, 12), QStringLiteral("0003"));

    // A random counter is the same twice within one template, and a
    // permutation over all images.
    TIntegerArray pool = MakeRandomPermutation(0, 9);
    // The pool holds the ten values 0 to 9, one for each image. Each call takes one value out,
    // however many random counters the template has, so ten calls give ten different texts and
    // leave the pool empty.
    QSet<QString> seen;
    for (int i = 0; i < 10; ++i) {
        const QString text = ApplyTextTemplate(*image, QStringLiteral("{counter:R}-{counter:r}"), pool, false, 10, i);
        const QStringList parts = text.split(u'-');
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0], parts[1]);
        seen.insert(parts[0]);
    }
    EXPECT_EQ(seen.size(), 10);
    EXPECT_TRUE(pool.isEmpty());
}

TEST(TextTemplate, RenameNamesAvoidCollisionsAndSwapThroughTemporaryNames)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The files have to exist, since taken names are looked for in the folder and not just among
    // the records.
    for (const char *name : {"A.jpg", "B.jpg", "C.jpg", "taken.jpg"})
        Touch(folder + QString::fromLatin1(name));
    const auto record = [&](const char *file, const char *city) {
        return MakeReadRecord([&](TimageData &r) {
            r.SetFileName(folder + QString::fromLatin1(file));
            r.AddSourceValue(fiCity, srcIptc, QString::fromLatin1(city));
        });
    };

    auto a = record("A.jpg", "B"), b = record("B.jpg", "A");
    QStringList temporary, names;
    // Both lists run parallel to the records, and an empty temporary name means that the file can
    // be renamed directly. For the swap, B.jpg first steps aside as B_2.jpg, then A.jpg can become
    // B.jpg and B_2.jpg can become A.jpg.
    BuildRenameFileNames({a.get(), b.get()}, temporary, names, false, QStringLiteral("{City}"));
    EXPECT_EQ(names, (QStringList{folder + "B.jpg", folder + "A.jpg"}));
    EXPECT_EQ(temporary, (QStringList{QString(), folder + "B_2.jpg"}));

    auto x = record("A.jpg", "same"), y = record("B.jpg", "same"), z = record("C.jpg", "same");
    // One fixed text for three files: the first gets it as it is, the others get _2 and _3. The
    // extension is taken from each file.
    BuildRenameFileNames({x.get(), y.get(), z.get()}, temporary, names, false, QStringLiteral("name"));
    EXPECT_EQ(names, (QStringList{folder + "name.jpg", folder + "name_2.jpg", folder + "name_3.jpg"}));
    EXPECT_EQ(temporary, (QStringList{QString(), QString(), QString()}));

    // A file outside the list is never overwritten; unsafe characters are replaced.
    auto w = record("A.jpg", "taken");
    BuildRenameFileNames({w.get()}, temporary, names, false, QStringLiteral("{City}"));
    EXPECT_EQ(names, QStringList{folder + "taken_2.jpg"});
    BuildRenameFileNames({w.get()}, temporary, names, false, QStringLiteral("a/b:c"));
    EXPECT_EQ(names, QStringList{folder + "a_b_c.jpg"});
}

TEST(TextTemplate, RestoreTemplateFilesCopiesOnlyNewData)
{
    QTemporaryDir backup, templates;
    const auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // One pair with equal data, one pair of the same name with different data, one template found
    // only in the backup, and one file of another type. They show in turn that a file is skipped,
    // copied beside the old one as other_1.xmp, copied under its own name, and ignored.
    write(backup.filePath(QStringLiteral("same.xmp")), "one");
    write(templates.filePath(QStringLiteral("same.xmp")), "one");
    write(backup.filePath(QStringLiteral("other.xmp")), "new");
    write(templates.filePath(QStringLiteral("other.xmp")), "old");
    write(backup.filePath(QStringLiteral("fresh.xmp")), "fresh");
    write(backup.filePath(QStringLiteral("ignored.txt")), "x");

    RestoreTemplateFiles(backup.path(), templates.path());
    QDir target(templates.path());
    EXPECT_EQ(target.entryList(QDir::Files, QDir::Name),
              (QStringList{"fresh.xmp", "other.xmp", "other_1.xmp", "same.xmp"}));
    QFile old(templates.filePath(QStringLiteral("other.xmp")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");

    // A comparer that sees equal data everywhere copies nothing further.
    RestoreTemplateFiles(backup.path(), templates.path(), [](const QString &, const QString &) { return true; });
    EXPECT_EQ(target.entryList(QDir::Files).size(), 4);
}
