// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FieldHistory.h"

#include "imagedata/ImageDataFields.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the per-field lists of recently used texts: how a text enters a list, how the lists are
// read from and written to an INI file, and how an editor switches between the lists of several
// fields. The list functions are called directly on string lists. The file tests share a fixture
// that owns a temporary directory; where they need existing content they write raw bytes first,
// then call the load or save function on that path and compare the lists or look into the file
// again. Entries numbered from 1 show which one a full list has dropped.
QStringList Numbered(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("entry %1").arg(i));
    return list;
}

class FieldHistoryFile : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates, so a second call replaces the contents. The local QFile
    // closes when the method returns, which puts the bytes on disk before the caller passes the
    // path on.
    QString Write(const QByteArray &bytes)
    {
        QFile file(FileName());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return FileName();
    }
    QByteArray Read() const
    {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString FileName() const { return m_dir.filePath(QStringLiteral("config.ini")); }

private:
    // GoogleTest builds a new fixture object for each test, so no config.ini is left over from the
    // test before.
    QTemporaryDir m_dir;
};

} // namespace

TEST(FieldHistory, SectionsAndKeys)
{
    // A null section marks a field without a history, for which no section name is asked. The
    // names end in the numeric field id, so this table also pins the ids that existing settings
    // files rely on.
    const struct {
        int fieldId;
        bool hasHistory;
        const char *section;
    } cases[] = {
        {fiState, true, "Edit\\History\\18"},        {fiCity, true, "Edit\\History\\19"},
        {fiSublocation, true, "Edit\\History\\51"},  {fiKeywords, true, "Edit\\History\\35"},
        {fiByline, true, "Edit\\History\\26"},       {fiContactPhone, true, "Edit\\History\\48"},
        {fiCountryCode, false, nullptr},             {fiCountry, false, nullptr},
        {fiTakenDate, false, nullptr},               {fiCreatedDate, false, nullptr},
        {fiReleaseDate, false, nullptr},             {0, false, nullptr},
        {59, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fieldId);
        EXPECT_EQ(FieldHasHistory(c.fieldId), c.hasHistory);
        if (c.section)
            EXPECT_EQ(FieldHistorySection(c.fieldId), QString::fromUtf8(c.section));
    }
    // Three digits are the minimum width, not a limit: 1 is padded to 001u, while 1000 keeps its
    // four digits.
    EXPECT_EQ(FieldHistoryKey(1), "001u");
    EXPECT_EQ(FieldHistoryKey(100), "100u");
    EXPECT_EQ(FieldHistoryKey(1000), "1000u");
}

TEST(FieldHistory, Add)
{
    const struct {
        const char *name;
        QStringList before;
        QString text;
        QStringList after;
        QString shown;
    } cases[] = {
        {"new text first", {"a", "b"}, "c", {"c", "a", "b"}, "c"},
        {"trimmed, dedupe ignoring case takes the new spelling",
         {"a", "b", "c", "d", "Berlin", "e"}, "  BERLIN ", {"BERLIN", "a", "b", "c", "d", "e"}, "BERLIN"},
        {"empty changes nothing", {"a"}, "", {"a"}, ""},
        {"blank changes nothing", {"a"}, " \t ", {"a"}, ""},
        {"a part of an entry is no duplicate", {"Berlin Mitte"}, "berlin", {"berlin", "Berlin Mitte"}, "berlin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The function changes the list in place, so each case works on a copy of the const table
        // row.
        QStringList history = c.before;
        EXPECT_EQ(AddTextToFieldHistory(history, c.text), c.shown);
        EXPECT_EQ(history, c.after);
    }
}

TEST(FieldHistory, FullHistoryLosesTheOld99thEntry)
{
    // The new text goes to the front and room is made at the second to last place: entry 99 goes,
    // entry 100 stays last.
    QStringList history = Numbered(100);
    AddTextToFieldHistory(history, QStringLiteral("new"));
    ASSERT_EQ(history.size(), 100);
    EXPECT_EQ(history.first(), "new");
    EXPECT_FALSE(history.contains("entry 99"));
    EXPECT_EQ(history.last(), "entry 100");

    // A list loaded longer than the cap keeps its tail and loses the middle.
    history = Numbered(102);
    // Here "new" and entries 1 to 98 take indexes 0 to 98 and entry 102 stays at the end, so
    // entries 99, 100 and 101 are lost.
    AddTextToFieldHistory(history, QStringLiteral("new"));
    ASSERT_EQ(history.size(), 100);
    EXPECT_EQ(history.mid(98), (QStringList{"entry 98", "entry 102"}));
}

TEST_F(FieldHistoryFile, LoadsKeysInOrderAndOldEntriesAs8Bit)
{
    // 0xB0 is the degree sign and 0xE9 "é" in Windows-1252; both are invalid UTF-8.
    Write("[Edit\\History\\19]\r\n"
          "002u=Zweite\r\n"
          "001u=M\xC3\xBCnchen\r\n"
          "003=Caf\xE9 52\xB0\r\n"
          "004u=   \r\n"
          "005U=Last\r\n"
          "[edit\\history\\35]\r\n"
          "001u=  key  \r\n"
          "[Edit\\History\\21]\r\n"
          "001u=never read\r\n");
    // The map names the fields to load, and loaded entries are appended to what a list already
    // holds.
    TFieldHistories histories{{fiCity, {"already there"}}, {fiKeywords, {}}, {fiCountry, {}}, {fiState, {}}};
    LoadFieldHistories(FileName(), histories);
    // Key order counts, not file order, so 001u comes before 002u. The blank 004u is skipped, and
    // 005U shows that the suffix may be in either case.
    EXPECT_EQ(histories[fiCity],
              (QStringList{"already there", QStringLiteral("München"), "Zweite", QStringLiteral("Café 52°"), "Last"}));
    EXPECT_EQ(histories[fiKeywords], QStringList{"key"});
    EXPECT_TRUE(histories[fiCountry].isEmpty());
    EXPECT_TRUE(histories[fiState].isEmpty());
}

TEST_F(FieldHistoryFile, MissingFileLoadsNothing)
{
    TFieldHistories histories{{fiCity, {"kept"}}};
    LoadFieldHistories(FileName(), histories);
    EXPECT_EQ(histories[fiCity], QStringList{"kept"});
}

TEST_F(FieldHistoryFile, SaveReplacesSectionsAndDropsObsoleteOnes)
{
    // The old city section has one entry more than the new list, so a save that only overwrote
    // keys would leave 004u behind.
    Write("[Other]\r\nx=1\r\n"
          "[Edit\\History\\19]\r\n001u=old\r\n002u=old2\r\n003u=old3\r\n004u=old4\r\n"
          "[Edit\\History\\3]\r\n001u=date\r\n[Edit\\History\\36]\r\n001u=date\r\n"
          "[Edit\\History\\37]\r\n001u=date\r\n"
          "[Edit\\History\\18]\r\n001u=state\r\n");
    // An empty list removes the section of its field, as for fiState. The last two fields have no
    // history, and passing them in must not create a section.
    SaveFieldHistories(FileName(), {{fiCity, {QStringLiteral("Köln"), "b", "c"}},
                                    {fiState, {}},
                                    {fiCountry, {"no"}},
                                    {fiTakenDate, {"no"}}});

    platform::IniFile ini(FileName());
    EXPECT_EQ(ini.keys("Edit\\History\\19"), (QStringList{"001u", "002u", "003u"}));
    EXPECT_EQ(ini.ReadString("Edit\\History\\19", "001u", {}), QStringLiteral("Köln"));
    // Looks at the raw bytes because reading through IniFile would not show which encoding is in
    // the file.
    EXPECT_TRUE(Read().contains("001u=K\xC3\xB6ln"));
    for (const char *gone : {"Edit\\History\\3", "Edit\\History\\36", "Edit\\History\\37", "Edit\\History\\18",
                             "Edit\\History\\20", "Edit\\History\\40"})
        EXPECT_FALSE(ini.SectionExists(QString::fromUtf8(gone))) << gone;
    EXPECT_EQ(ini.ReadString("Other", "x", {}), "1");

    // What was saved loads back unchanged.
    TFieldHistories again{{fiCity, {}}};
    LoadFieldHistories(FileName(), again);
    EXPECT_EQ(again[fiCity], (QStringList{QStringLiteral("Köln"), "b", "c"}));
}

TEST(FieldHistory, EditorLinesBecomeAHistory)
{
    // The first spelling wins here, whereas AddTextToFieldHistory takes the latest one.
    EXPECT_EQ(CleanHistoryLines({"Abc", " abc ", "", "  ", "x"}), (QStringList{"Abc", "x"}));
    EXPECT_EQ(CleanHistoryLines({" abc ", "Abc"}), QStringList{"abc"});
}

TEST(FieldHistory, EditorKeepsTheEditsOfTheFieldLeft)
{
    TFieldHistoryEditor editor({{fiCity, {"Bern", "Basel"}}, {fiState, {}}});
    EXPECT_EQ(editor.SelectField(fiCity, QString()), "Bern\nBasel");
    EXPECT_TRUE(editor.HasText(fiCity, QStringLiteral("x")));
    EXPECT_FALSE(editor.HasText(fiState, QString()));

    // The second argument is the text of the field being left. It is kept as typed, blank and
    // duplicate lines included, and comes back unchanged when fiCity is selected again.
    EXPECT_EQ(editor.SelectField(fiState, QStringLiteral("Abc\n abc \n\nZug")), "");
    EXPECT_EQ(editor.ShownField(), fiState);
    EXPECT_EQ(editor.SelectField(fiCity, QStringLiteral("Aargau")), "Abc\n abc \n\nZug");

    // The argument stands for the text of the field still shown, fiCity, and replaces what was
    // kept for it, so "Zug" is gone. Cleaning happens only now and leaves one "Abc".
    const auto result = editor.Result(QStringLiteral("Abc\n abc \n"));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].second, QStringList{"Abc"});
    EXPECT_EQ(result[1].second, (QStringList{"Aargau"}));
}
