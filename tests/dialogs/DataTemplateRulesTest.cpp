// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DataTemplateRules.h"

#include "imagedata/ImageDataFields.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks the rules for data templates: how a name becomes a file name, how a free name is found,
// which fields belong together and which files count as templates.
TEST(DataTemplateRules, NamesAndPaths)
{
    EXPECT_EQ(TemplatePath(QStringLiteral("/data/templates"), QStringLiteral("a/b:c")), "/data/templates/a_b_c.xmp");
    EXPECT_EQ(TemplateFolder(QStringLiteral("/data")), "/data/templates");
    EXPECT_EQ(CleanTemplateName(QStringLiteral("  x*y?  ")), "x_y_");
    EXPECT_EQ(CleanTemplateName(QStringLiteral("   ")), "");

    EXPECT_EQ(NewTemplateName(QStringLiteral("Noname"), {}), "Noname");
    // Case is ignored, so "noname" blocks "Noname"; _2 is taken as well, which leaves _3.
    EXPECT_EQ(NewTemplateName(QStringLiteral("Noname"), {"noname", "Noname_2", "Other"}), "Noname_3");
    // The lowest free number wins, so the gap at _2 is used although _3 exists.
    EXPECT_EQ(NewTemplateName(QStringLiteral("Noname"), {"Noname", "Noname_3"}), "Noname_2");
}

TEST(DataTemplateRules, CountryBringsItsCode)
{
    const auto fields = TemplateFieldSet({fiCountry});
    EXPECT_TRUE(fields.test(fiCountry));
    EXPECT_TRUE(fields.test(fiCountryCode));
    EXPECT_EQ(fields.count(), 2u);
    EXPECT_FALSE(TemplateFieldSet({fiCity}).test(fiCountryCode));
}

TEST(DataTemplateRules, ListsXmpFilesOfTheFolderOnly)
{
    QTemporaryDir dir;
    QDir folder(dir.path());
    ASSERT_TRUE(folder.mkdir(QStringLiteral("sub")));
    // The sub folder has to exist by now, because opening a file does not create its folder. Its
    // d.xmp must stay out of the list, as must c.txt.
    for (const char *name : {"b.xmp", "A.xmp", "c.txt", "sub/d.xmp"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ListTemplates(dir.path()), (QStringList{"A", "b"}));
    EXPECT_TRUE(ListTemplates(folder.filePath(QStringLiteral("missing"))).isEmpty());
}
