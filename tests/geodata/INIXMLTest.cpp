// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/INIXML.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Round-trips values through TINIXML on files in a temporary directory. Most tests write through
// one store inside an inner block, then read through a second store opened on the same path;
// leaving the block destroys the first store, and that is what writes the file. A section has to
// be selected with SetSection before values can be read or written. Two tests also leave a file
// they produced in the seed folder under the build directory.
const char *const IniXmlSeedDir = LODESTAMP_BINARY_DIR "/fuzz-corpus/inixml/";

class INIXMLTest : public ::testing::Test {
protected:
    QString Path(const QString &name = QStringLiteral("store.xml")) const { return Dir.filePath(name); }
    QTemporaryDir Dir;
};

TEST_F(INIXMLTest, EveryByteValueRoundTripsThroughAttributesAndRepeatedValues)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    {
        TINIXML store(Path());
        store.SetSection("Bytes");
        store.WriteString("Entry", "Value", all);
        // Besides the full byte range, a value of nothing but white space and an empty one have to
        // come back as separate items, so the count must be 3.
        store.WriteValues("Entry", "Item", {all, QByteArray("\r\n\t  "), QByteArray()});
    }
    testsupport::writeFile(QString::fromLatin1(IniXmlSeedDir) + QStringLiteral("all-bytes"),
                           testsupport::readFile(Path()));
    TINIXML store(Path());
    // Section, entry and value were written with capitals and are asked for here in lower case.
    store.SetSection("bytes");
    EXPECT_EQ(store.ReadString("entry", "value", "-"), all);
    QList<QByteArray> items;
    EXPECT_EQ(store.ReadValues("entry", "item", items), 3);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], all);
    EXPECT_EQ(items[1], QByteArray("\r\n\t  "));
    // Selecting a section and reading from it must not mark the store as modified, or merely
    // opening a file could rewrite it.
    EXPECT_FALSE(store.IsModified());
}

TEST_F(INIXMLTest, Utf8BytesAppearAsTheirWindows1252Characters)
{
    {
        TINIXML store(Path());
        store.SetSection("S");
        // The UTF-8 form of "ü" is the two bytes C3 BC. Each byte is stored as its own
        // Windows-1252 character, "Ã" and "¼", which is why the file shows "ZÃ¼rich".
        store.WriteString("E", "City", QStringLiteral("Zürich").toUtf8());
        // 80 is "€" and 9F is "Ÿ" in Windows-1252, while 81 has no printable character there and
        // is expected as the control character U+0081.
        store.WriteString("E", "Euro", "\x80\x81\x9f");
    }
    const QString file = QString::fromUtf8(testsupport::readFile(Path()));
    EXPECT_TRUE(file.contains(QStringLiteral("city=\"ZÃ¼rich\""))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("euro=\"€\u0081Ÿ\""))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("<version_info cp=\"1252\"")));
    TINIXML store(Path());
    store.SetSection("s");
    EXPECT_EQ(QString::fromUtf8(store.ReadString("e", "city", {})), QStringLiteral("Zürich"));
}

TEST_F(INIXMLTest, NamesAreLowerCasedWithoutBlanks)
{
    EXPECT_EQ(TINIXML::NormalizeName("Auto Assign"), QByteArray("autoassign"));
    // Lower-casing also covers letters beyond ASCII: C4 ("Ä") becomes E4 ("ä").
    EXPECT_EQ(TINIXML::NormalizeName("\xC4rger"), QByteArray("\xE4rger"));
    TINIXML store(Path());
    store.SetSection("Sec");
    store.WriteString("Item1", "Name", "x");
    EXPECT_EQ(store.ReadString("ITEM1", "NAME", {}), QByteArray("x"));
    EXPECT_EQ(store.ReadString("item1", "name", {}), QByteArray("x"));
    // ReadEntries replaces what the list held, so "stale" has to disappear.
    QList<QByteArray> entries{"stale"};
    store.ReadEntries(entries);
    EXPECT_EQ(entries, (QList<QByteArray>{"item1"}));
}

TEST_F(INIXMLTest, UnchangedWriteSavesNoFileAndNoBackup)
{
    {
        TINIXML store(Path());
        store.SetSection("S");
        store.WriteString("E", "V", "same");
    }
    const QByteArray before = testsupport::readFile(Path());
    {
        TINIXML store(Path());
        store.SetSection("S");
        store.WriteString("E", "V", "same");
        // Adding a value and deleting it again leaves the same content, although the store was
        // changed twice.
        store.WriteInteger("E", "N", 0);
        EXPECT_TRUE(store.DeleteValue("E", "N"));
        // Modified, but what would be written is what is there.
    }
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".bak")));
    EXPECT_EQ(testsupport::readFile(Path()), before);
    {
        TINIXML store(Path());
        store.SetSection("S");
        // A value that really differs causes a save, and the previous file stays beside it as
        // ".bak".
        store.WriteString("E", "V", "other");
    }
    EXPECT_EQ(testsupport::readFile(Path() + QStringLiteral(".bak")), before);
}

TEST_F(INIXMLTest, TypedValuesAndTheirDefaults)
{
    testsupport::writeFile(Path(), "<Configuration><s><e two=\"2\" abc=\"abc\" f=\"1.5\" big=\"256\"/></s></Configuration>");
    TINIXML store(Path());
    store.SetSection("s");
    EXPECT_TRUE(store.ReadBool("e", "two", false));
    // "abc" is no number, so the default comes back; asking once with true and once with false
    // shows that the result is the default and not a fixed answer.
    EXPECT_TRUE(store.ReadBool("e", "abc", true));
    EXPECT_FALSE(store.ReadBool("e", "abc", false));
    // 256 is 0x100, whose low byte is 0, hence false even with a default of true.
    EXPECT_FALSE(store.ReadBool("e", "big", true)); // only the lowest 8 bits count
    EXPECT_EQ(store.ReadInteger("e", "abc", 7), 7);
    EXPECT_DOUBLE_EQ(store.ReadFloat("e", "f", 0), 1.5);
    EXPECT_DOUBLE_EQ(store.ReadFloat("e", "abc", -10000), -10000);
    EXPECT_DOUBLE_EQ(store.ReadFloat("missing", "f", 1000), 1000);
    store.WriteFloat("e", "g", 47.123456789012);
    store.WriteFloat("e", "h", -10000);
    // Floats are written with the digits they need and no padding: 14 significant digits survive
    // here, and -10000 gets no decimal point.
    EXPECT_EQ(store.ReadString("e", "g", {}), QByteArray("47.123456789012"));
    EXPECT_EQ(store.ReadString("e", "h", {}), QByteArray("-10000"));
    QList<QByteArray> values{"kept"};
    // "two" is a single attribute and not a repeated child element, so nothing is found and the
    // caller's list keeps its content.
    EXPECT_EQ(store.ReadValues("e", "two", values), 0);
    EXPECT_EQ(values, (QList<QByteArray>{"kept"}));
}

TEST_F(INIXMLTest, SectionWithoutCodePageIsReadAsAnsiAndGetsOneOnSave)
{
    // The declared encoding turns the byte FC into "ü", and reading must give the single byte FC
    // back.
    testsupport::writeFile(Path(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- kept -->\n"
                                   "<Configuration><other a=\"1\"/><s><e v=\"\xFC\"/></s></Configuration>");
    {
        TINIXML store(Path());
        store.SetSection("s");
        EXPECT_EQ(store.ReadString("e", "v", {}), QByteArray("\xFC"));
        // This write makes the store save. The comment and the other section have to survive that,
        // and the section used gains its code page mark.
        store.WriteString("e", "w", "1");
    }
    const QByteArray file = testsupport::readFile(Path());
    EXPECT_TRUE(file.contains("<!-- kept -->"));
    EXPECT_TRUE(file.contains("<other a=\"1\""));
    EXPECT_TRUE(file.contains("<version_info cp=\"1252\""));
    TINIXML store(Path());
    store.SetSection("s");
    EXPECT_EQ(store.ReadString("e", "v", {}), QByteArray("\xFC"));
}

TEST_F(INIXMLTest, MissingSectionAndBrokenFileRaise)
{
    {
        TINIXML store(Path());
        // With no section selected even a read that has a default raises.
        EXPECT_THROW((void)store.ReadString("e", "v", {}), EINIXMLError);
        store.SetSection("S");
        store.WriteString("e", "v", "1");
        // Erasing leaves the store without a section, a state in which Save refuses to write.
        EXPECT_TRUE(store.EraseSection());
        try {
            store.Save();
            ADD_FAILURE() << "saved without a section";
        } catch (const EINIXMLError &e) {
            EXPECT_STREQ(e.what(), "Error: Empty Internal INI file!");
        }
        // Selecting the section again makes the store usable, but the value written before the
        // erase is gone and the default is returned.
        store.SetSection("S");
        EXPECT_EQ(store.ReadString("e", "v", "gone"), QByteArray("gone"));
    }
    testsupport::writeFile(Path(QStringLiteral("broken.xml")), "<Configuration><s>");
    // The elements are never closed, so the constructor itself raises and no store comes into
    // being.
    EXPECT_THROW(TINIXML store(Path(QStringLiteral("broken.xml"))), EINIXMLError);
    testsupport::writeFile(QString::fromLatin1(IniXmlSeedDir) + QStringLiteral("saved"), testsupport::readFile(Path()));
}

TEST_F(INIXMLTest, RepeatedValuesReplaceOneEarlierValue)
{
    TINIXML store(Path());
    store.SetSection("S");
    store.WriteValues("e", "key", {"a", "b"});
    store.WriteString("e", "key", "B2"); // an existing child element takes the text
    QList<QByteArray> values;
    EXPECT_EQ(store.ReadValues("e", "key", values), 2);
    EXPECT_EQ(values, (QList<QByteArray>{"B2", "b"}));
    EXPECT_EQ(store.ReadString("e", "key", {}), QByteArray("B2"));
    // An empty list does not remove the key: one value remains where there were two.
    store.WriteValues("e", "key", {});
    values.clear();
    EXPECT_EQ(store.ReadValues("e", "key", values), 1);
}

} // namespace
