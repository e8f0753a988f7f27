// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "common/TestSupport.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using platform::IniFile;

namespace {

// Pins how IniFile treats configuration files of many origins: odd syntax, mixed line ends,
// several encodings, damaged bytes and other writers. Most tests put raw bytes into config.ini,
// open it, look up or change values, save, and then compare the bytes or read the file through a
// second object. Buffered objects, the default, hold changes back until UpdateFile, while
// write-through ones put each change into the file at once. The fixture gives every test a new
// temporary folder; path() only names the file there and does not create it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("config.ini")); }
};

} // namespace

TEST_F(IniFileTest, WindowsNamingRulesAndTypedValues)
{
    // One file with a byte-order mark, a comment, spaces around a key and its value, both kinds of
    // line end, and a section whose header comes twice in different letter case.
    testsupport::writeFile(path(),
                           "\xEF\xBB\xBF; comment kept\r\n"
                           "[Edit\\History\\22]\r\n"
                           "  Name = Zürich 東京  \r\n"
                           "Hex=$FF\r\nHexC=0x10\r\nNeg=-5\r\nJunk=12abc\r\nBig=99999999999\r\n"
                           "Dot=1.5\r\nComma=2,25\r\nOn=1\r\nOff=0\r\nnot a key line\r\n"
                           "[Second]\nb=2\na=1\n"
                           "[edit\\history\\22]\nLate=x\n");
    // Leaves the same bytes in the build tree's fuzz corpus as a seed, so the test also writes
    // outside its temporary folder.
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/inifile/windows-rules.ini"),
                           testsupport::readFile(path()));
    IniFile ini(path());
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("EDIT\\HISTORY\\22")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("edit\\history\\22"), QStringLiteral("NAME"), {}),
              QStringLiteral("Zürich 東京"));
    // The second header with this name continues the first section, so its key is found there.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Edit\\History\\22"), QStringLiteral("Late"), {}), QStringLiteral("x"));
    // Both $FF and 0x10 are read as hexadecimal. The default 7 comes back for a missing key, for
    // digits followed by letters (not 12) and for a number too large for an int (not a truncated
    // one).
    const struct { const char *key; int expected; } ints[] = {
        {"Hex", 255}, {"HexC", 16}, {"Neg", -5}, {"Junk", 7}, {"Big", 7}, {"Missing", 7}};
    for (const auto &c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Edit\\History\\22"), QString::fromLatin1(c.key), 7), c.expected);
    }
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Edit\\History\\22"), QStringLiteral("Dot"), 0), 1.5);
    // A comma serves as decimal separator as well as a point.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Edit\\History\\22"), QStringLiteral("Comma"), 0), 2.25);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Edit\\History\\22"), QStringLiteral("On"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Edit\\History\\22"), QStringLiteral("Off"), true));
    // The repeated section is listed once, at its first place and in its first spelling.
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("Edit\\History\\22"), QStringLiteral("Second")}));
    EXPECT_EQ(ini.keys(QStringLiteral("second")), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Second"), QStringLiteral("B"), {}), QStringLiteral("2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Second"), QStringLiteral("a"), {}), QStringLiteral("1"));

    // Changing a value keeps the spelling of the existing key and the bytes of
    // the lines not changed; new lines take the file's line end.
    ini.WriteString(QStringLiteral("EDIT\\history\\22"), QStringLiteral("name"), QStringLiteral("Bern"));
    // The value is written in its short form, 0.1, and not with the digits of the nearest double.
    ini.WriteFloat(QStringLiteral("Second"), QStringLiteral("c"), 0.1);
    ini.UpdateFile();
    const QByteArray written = testsupport::readFile(path());
    // The changed line is rebuilt as Name=Bern: the indent and the spaces around the equals sign
    // go, but the key stays Name although the call said "name".
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF; comment kept\r\n[Edit\\History\\22]\r\nName=Bern\r\n")) << written.constData();
    EXPECT_TRUE(written.contains("not a key line\r\n"));
    // These lines ended in a bare line feed. Their text is kept, but on saving they take the line
    // end of the file's first line.
    EXPECT_TRUE(written.contains("[Second]\r\nb=2\r\na=1\r\nc=0.1\r\n")) << written.constData();
}

TEST_F(IniFileTest, BufferedWritesOnlyOnUpdateFile)
{
    IniFile ini(path(), IniFile::Mode::Buffered);
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("k"), 1);
    EXPECT_FALSE(QFile::exists(path()));
    ini.UpdateFile();
    ini.EraseSection(QStringLiteral("a"));
    ini.WriteBool(QStringLiteral("B"), QStringLiteral("flag"), true);
    // A second object reads the disk, which still holds the state of the first save; the erase and
    // the new section are pending in memory.
    EXPECT_EQ(IniFile(path()).sections(), QStringList{QStringLiteral("A")});
    ini.UpdateFile();
    IniFile reread(path());
    // Erasing the section also took its header, or A would still be listed.
    EXPECT_EQ(reread.sections(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(reread.ReadString(QStringLiteral("B"), QStringLiteral("FLAG"), {}), QStringLiteral("1"));
}

TEST_F(IniFileTest, WriteThroughObjectsKeepEachOthersChanges)
{
    // Neither object is told about the other; the file is all they share.
    IniFile settings(path(), IniFile::Mode::WriteThrough);
    IniFile history(path(), IniFile::Mode::WriteThrough);
    settings.WriteString(QStringLiteral("General"), QStringLiteral("Lang"), QStringLiteral("de"));
    history.WriteString(QStringLiteral("Search"), QStringLiteral("1"), QStringLiteral("Alps"));
    // This object last wrote before the search entry was added. Writing from its old picture would
    // drop that entry, so a write has to start from the file as it is now.
    settings.WriteString(QStringLiteral("General"), QStringLiteral("Skin"), QStringLiteral("dark"));
    EXPECT_EQ(settings.ReadString(QStringLiteral("search"), QStringLiteral("1"), {}), QStringLiteral("Alps"));
    history.DeleteKey(QStringLiteral("General"), QStringLiteral("lang"));
    // Reads need the same care: the key this object wrote itself is gone because the other one
    // deleted it.
    EXPECT_FALSE(settings.ValueExists(QStringLiteral("General"), QStringLiteral("Lang")));

    IniFile onDisk(path());
    EXPECT_EQ(onDisk.keys(QStringLiteral("General")), QStringList{QStringLiteral("Skin")});
    EXPECT_EQ(onDisk.ReadString(QStringLiteral("Search"), QStringLiteral("1"), {}), QStringLiteral("Alps"));
}

TEST_F(IniFileTest, BrokenFilesReadAndUnwritableFilesRaise)
{
    // The length is spelled out because the text contains zero bytes, where a C string would end.
    QByteArray junk("[open\r\n=novalue\r\n\0\0\xFF\xFE[x]y=\xC3\r\n[]\r\nk=v\r\n", 38);
    // 7919 is odd, so every run of 256 steps produces each byte value once: 16 rounds of all
    // bytes, the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk.append(static_cast<char>((i * 7919) & 0xFF));
    testsupport::writeFile(path(), junk);
    IniFile ini(path());
    // A header without its closing bracket still opens a section.
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("open")));
    (void)ini.ReadString(QStringLiteral("x"), QStringLiteral("y"), {});
    ini.WriteString(QStringLiteral("New"), QStringLiteral("a\nb"), QStringLiteral("line1\r\nline2"));
    EXPECT_NO_THROW(ini.UpdateFile());
    // The line feed in the key survives, but in the value the carriage return and the line feed
    // each turn into a space, hence the two spaces.
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("New"), QStringLiteral("a\nb"), {}), QStringLiteral("line1  line2"));
    // The damaged lines went back as they were.
    EXPECT_TRUE(testsupport::readFile(path()).startsWith(junk.left(30)));

    // A second byte-order mark after the file's own is no part of the line.
    IniFile pasted(QString(), IniFile::Mode::Buffered);
    // The first line holds just the mark and ends in a lone carriage return, which makes that the
    // line end of the whole file.
    pasted.SetBytes("\xEF\xBB\xBF\r\xEF\xBB\xBF; note\r\n[S]\nk=v \xEF\xBB\xBF\n");
    // The mark after the value is trimmed like white space when reading, though the bytes below
    // still contain it.
    EXPECT_EQ(pasted.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), QStringLiteral("v"));
    const QByteArray once = pasted.toBytes();
    EXPECT_EQ(once, "\xEF\xBB\xBF\r\xEF\xBB\xBF; note\r[S]\rk=v \xEF\xBB\xBF\r");
    pasted.SetBytes(once);
    // Loading and saving its own output must change nothing, otherwise a file would drift a little
    // with every save.
    EXPECT_EQ(pasted.toBytes(), once);

    // The folder does not exist, so the file cannot be created. Opening it is no error; the write
    // is what raises.
    IniFile nowhere(dir.filePath(QStringLiteral("missing/config.ini")), IniFile::Mode::WriteThrough);
    EXPECT_THROW(nowhere.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")), platform::IniFileError);
    // The refused value must not linger in memory, where later reads would take it for saved.
    EXPECT_FALSE(nowhere.ValueExists(QStringLiteral("S"), QStringLiteral("k")));
}

TEST_F(IniFileTest, ForeignLineEndsLegacyBytesAndOddKeysSurviveAWrite)
{
    // Three files differ only in their line ends. The Windows-1252 one has to stay last, because
    // the check after the loop reads the file it leaves behind.
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"CR only", "[Favorites]\rHome=1\rWork=2\r[Other]\rx=y\r"},
        {"LF only", "[Favorites]\nHome=1\nWork=2\n[Other]\nx=y\n"},
        {"CR LF, no end", "[Favorites]\r\nHome=1\r\nWork=2\r\n[Other]\r\nx=y"},
        {"Windows-1252", "[Favorites]\r\nHome=Caf\xE9 \xB0\r\n; K\xF6ln\r\nWork=2\r\n[Other]\r\nx=y\r\n"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        testsupport::writeFile(path(), f.bytes);
        IniFile ini(path());
        EXPECT_EQ(ini.keys(QStringLiteral("Favorites")), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("z"));
        ini.UpdateFile();
        const QByteArray written = testsupport::readFile(path());
        // Every line not changed is there byte for byte.
        const qsizetype other = f.bytes.indexOf("[Other]");
        // The comparison stops at [Other], since the section after it holds the changed value.
        EXPECT_TRUE(written.startsWith(f.bytes.left(other))) << written.toStdString();
        IniFile reread(path());
        EXPECT_EQ(reread.ReadString(QStringLiteral("Other"), QStringLiteral("x"), {}), QStringLiteral("z"));
        EXPECT_EQ(reread.ReadString(QStringLiteral("Favorites"), QStringLiteral("Work"), {}), QStringLiteral("2"));
    }
    // Legacy 8-bit text reads as the ANSI code page.
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("Favorites"), QStringLiteral("Home"), {}),
              QStringLiteral("Café °"));

    // Keys the file syntax would change are stored so that they read back.
    const QString keys[] = {QStringLiteral("[Home]"), QStringLiteral("a=b"), QStringLiteral(";x"),
                            QStringLiteral("50%3D"), QStringLiteral("100%"), QStringLiteral("%25"),
                            QStringLiteral("two\nlines"), QStringLiteral("a]b")};
    // Home and Work from the loop would otherwise show up in the key list compared below.
    QFile::remove(path());
    {
        // Write-through mode puts the keys on disk without a call to UpdateFile.
        IniFile writer(path(), IniFile::Mode::WriteThrough);
        // The value is the key's place in the list, so two keys that were mixed up would show as a
        // wrong number.
        for (int i = 0; i < int(std::size(keys)); ++i)
            writer.WriteInteger(QStringLiteral("Favorites"), keys[i], i);
        writer.WriteString(QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("v"));
    }
    IniFile reader(path());
    // Storing keys must be reversible: "50%3D" has to come back as itself and not as "50=", and
    // "%25" not as "%".
    EXPECT_EQ(reader.keys(QStringLiteral("Favorites")), QStringList(std::begin(keys), std::end(keys)));
    for (int i = 0; i < int(std::size(keys)); ++i)
        EXPECT_EQ(reader.ReadInteger(QStringLiteral("Favorites"), keys[i], -1), i) << keys[i].toStdString();
    EXPECT_EQ(reader.ReadString(QStringLiteral("a]b"), QStringLiteral("k"), {}), QStringLiteral("v"));
}

// A value of UTF-8 text around a byte that is no UTF-8 keeps every byte, in
// both modes, read back from the file and from the object that wrote it.
TEST_F(IniFileTest, ByteValuesKeepEveryByte)
{
    // 0xFF occurs nowhere in valid UTF-8, so decoding the value to text and encoding it again
    // would lose that byte.
    const QByteArray value = QStringLiteral("Zürich trip").toUtf8() + char(0xFF)
        + QStringLiteral("{City}_{TakenDate:yyyy}").toUtf8();
    testsupport::writeFile(path(), QByteArray("[CaptionPatterns]\r\n1=") + value + "\r\nRenameFiles={Counter}\r\n");
    // Both modes run on the same file, one after the other.
    for (const IniFile::Mode mode : {IniFile::Mode::Buffered, IniFile::Mode::WriteThrough}) {
        IniFile ini(path(), mode);
        EXPECT_EQ(ini.ReadBytes(QStringLiteral("captionpatterns"), QStringLiteral("1")), value);
        EXPECT_EQ(ini.ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("RenameFiles")), "{Counter}");
        EXPECT_EQ(ini.ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("9"), "none"), "none");
        const QByteArray other = QStringLiteral("東京").toUtf8() + char(0xFF) + "x\ny";
        ini.WriteBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("2"), other);
        ini.UpdateFile();
        // A line feed would split the entry into two lines, so it is the one byte that gets
        // replaced.
        const QByteArray stored = QByteArray(other).replace('\n', ' ');
        // The object that wrote the value must return the stored form, not the bytes it was
        // handed, or it would disagree with the next reader.
        EXPECT_EQ(ini.ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("2")), stored);
        EXPECT_EQ(IniFile(path()).ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("2")), stored);
        // Saving another key must leave the neighbouring byte value untouched.
        EXPECT_EQ(IniFile(path()).ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("1")), value);
        // Text written over a byte value is text again.
        ini.WriteString(QStringLiteral("CaptionPatterns"), QStringLiteral("2"), QStringLiteral("ä"));
        ini.UpdateFile();
        EXPECT_EQ(IniFile(path()).ReadBytes(QStringLiteral("CaptionPatterns"), QStringLiteral("2")),
                  QStringLiteral("ä").toUtf8());
        // Removes key 2 again, so the second mode starts from the same entries as the first.
        ini.DeleteKey(QStringLiteral("CaptionPatterns"), QStringLiteral("2"));
        ini.UpdateFile();
    }
}

// A settings file saved as UTF-16 (with or without its byte-order mark, in
// either byte order) is read, and a save writes it back whole as UTF-8.
TEST_F(IniFileTest, Utf16FilesAreReadAndSavedInOneEncoding)
{
    const QString text = QStringLiteral("[Misc]\r\nLanguage=de\r\n[Files]\r\nInitialDir=/photos/Zürich\r\n");
    // Building the QByteArray inside the lambda matters: encode() returns a lazy object that
    // refers to the encoder, which is gone once the lambda returns.
    const auto utf16 = [&text](QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    // Without a mark only the text itself shows the byte order: its opening bracket is 5B 00 in
    // little-endian and 00 5B in big-endian.
    const struct {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"LE with mark", utf16(QStringConverter::Utf16LE, true)},
        {"BE with mark", utf16(QStringConverter::Utf16BE, true)},
        {"LE", utf16(QStringConverter::Utf16LE, false)},
        {"BE", utf16(QStringConverter::Utf16BE, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::writeFile(path(), c.Bytes);
        IniFile ini(path());
        EXPECT_EQ(ini.ReadString(QStringLiteral("Misc"), QStringLiteral("Language"), {}), QStringLiteral("de"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Files"), QStringLiteral("InitialDir"), {}),
                  QStringLiteral("/photos/Zürich"));
        ini.WriteString(QStringLiteral("Misc"), QStringLiteral("Skin"), QStringLiteral("Dark"));
        ini.UpdateFile();
        const QByteArray saved = testsupport::readFile(path());
        // A zero byte would mean that some lines were still UTF-16 beside the new UTF-8 one.
        EXPECT_FALSE(saved.contains('\0'));
        // All four inputs end as the same bytes, with no mark even where the source had one. The
        // new key goes to the end of its section, before [Files].
        EXPECT_EQ(saved, "[Misc]\r\nLanguage=de\r\nSkin=Dark\r\n[Files]\r\nInitialDir=/photos/Z\xC3\xBCrich\r\n");
        IniFile writeThrough(path(), IniFile::Mode::WriteThrough);
        EXPECT_EQ(writeThrough.ReadString(QStringLiteral("Misc"), QStringLiteral("Skin"), {}), QStringLiteral("Dark"));
    }
}

// Look-ups go through the index of sections and keys: it keeps the file's
// order and first-wins rule for repeated names, ignores letter case, and
// follows erasing, deleting and adding. Objects that read the same unchanged
// file share it until one of them changes it.
TEST(IniFileIndex, LookUpsKeepOrderCaseAndErase)
{
    QTemporaryDir dir;
    const auto path = [&dir] { return dir.filePath(QStringLiteral("config.ini")); };
    QByteArray text = "[Misc]\r\nLanguage=de\r\n";
    // Every one of these sections ends in a blank line, which matters for where an added key goes
    // below.
    for (int i = 0; i < 3000; ++i)
        text += "[Edit\\History\\" + QByteArray::number(i) + "]\r\nValue=" + QByteArray::number(i) + "\r\n\r\n";
    text += "[dup]\r\nk=first\r\nK=second\r\n[DUP]\r\nlate=1\r\n";
    testsupport::writeFile(path(), text);
    // Older than the clock's granularity, so readers may share what they parse.
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    // This has to follow the write, which sets the modification time to now.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), old, 0), 0);

    IniFile ini(path());
    const QStringList sections = ini.sections();
    // Misc, the 3000 numbered sections and dup; [DUP] joins dup and is not counted again.
    ASSERT_EQ(sections.size(), 3002);
    EXPECT_EQ(sections.front(), QStringLiteral("Misc"));
    // Misc takes place 0, so the numbered sections sit one place further on: 1234 holds number
    // 1233.
    EXPECT_EQ(sections[1234], QStringLiteral("Edit\\History\\1233"));
    EXPECT_EQ(sections.back(), QStringLiteral("dup"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("EDIT\\history\\2999"), QStringLiteral("value"), {}), QStringLiteral("2999"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Dup"), QStringLiteral("k"), {}), QStringLiteral("first"));
    // Both spellings of the repeated key are listed, although a look-up reaches just the first.
    EXPECT_EQ(ini.keys(QStringLiteral("dup")), (QStringList{"k", "K", "late"}));

    // Opened before the changes below, so it may share its parsed text with ini and would show any
    // change that leaked across.
    IniFile other(path());
    ini.EraseSection(QStringLiteral("edit\\history\\0"));
    // Deleting ignores letter case and removes the first match, which is k=first. The line
    // K=second stays and answers the look-up of k from then on.
    ini.DeleteKey(QStringLiteral("DUP"), QStringLiteral("K"));
    ini.WriteString(QStringLiteral("edit\\HISTORY\\1"), QStringLiteral("Added"), QStringLiteral("a"));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("n"), QStringLiteral("1"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Edit\\History\\0")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Edit\\History\\2999"), QStringLiteral("Value"), {}), QStringLiteral("2999"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("dup"), QStringLiteral("k"), {}), QStringLiteral("second"));
    EXPECT_EQ(ini.keys(QStringLiteral("Edit\\History\\1")), (QStringList{"Value", "Added"}));
    // One section erased and one added leave the count at 3002.
    EXPECT_EQ(ini.sections().size(), 3002);
    EXPECT_EQ(ini.sections().back(), QStringLiteral("New"));
    // The other reader saw none of it, and the file only what was saved.
    EXPECT_TRUE(other.SectionExists(QStringLiteral("Edit\\History\\0")));
    EXPECT_EQ(other.ReadString(QStringLiteral("dup"), QStringLiteral("k"), {}), QStringLiteral("first"));
    EXPECT_EQ(testsupport::readFile(path()), text);
    ini.UpdateFile();
    IniFile reread(path());
    // The saved file, parsed afresh, must give the same bytes as the object that was edited step
    // by step.
    EXPECT_EQ(reread.toBytes(), ini.toBytes());
    EXPECT_EQ(reread.ReadString(QStringLiteral("Edit\\History\\1"), QStringLiteral("ADDED"), {}), QStringLiteral("a"));
    // The added key goes directly after the last key, ahead of the blank line that separates the
    // sections.
    EXPECT_TRUE(reread.toBytes().contains("[Edit\\History\\1]\r\nValue=1\r\nAdded=a\r\n\r\n[Edit\\History\\2]"));

    // A file changed in place by another program is read again.
    testsupport::writeFile(path(), "[Misc]\r\nLanguage=fr\r\n");
    // The new text gets the modification time the first text had, so that time alone cannot reveal
    // the change.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), old, 0), 0);
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("misc"), QStringLiteral("language"), {}), QStringLiteral("fr"));
}
