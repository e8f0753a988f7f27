// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/CameraCropFactors.h"

#include "TestSupport.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Reads one table under two decimal separators and checks which lines become entries. A factor is
// turned into a number while the text is loaded, so the separator in force at that moment decides
// whether "1.6" or "1,5" is accepted.
TEST(CameraCropFactors, TableLinesAndDecimalSeparators)
{
    // The format settings are shared by the whole process, so a copy is kept to put them back for
    // the tests that run after this one.
    const platform::FormatSettings saved = platform::userFormatSettings();
    const QByteArray table = "Canon EOS 400D=1.6\r\n"
                             "canon eos 400d=2.0\n" // the first definition wins
                             "Nikon D70 = 1,5\n"
                             "no factor line\n"
                             "Broken=abc\n"
                             "Negative=-1\n";
    TVuskCameraCropFactors dotted;
    dotted.LoadFromText(table);
    EXPECT_EQ(dotted.IndexOf("Nikon D70"), -1) << "a comma is no separator on this system";
    // Maker and model are matched together and without regard to case. 18.75 * 1.6 is 30; the
    // later duplicate with 2.0 would have given 37.5.
    EXPECT_EQ(dotted.GetFocalLength35mm("CANON", "EOS 400D", 18.75), 30);
    // An unknown camera gives 0, not the focal length that was passed in.
    EXPECT_EQ(dotted.GetFocalLength35mm("", "Unknown", 18), 0);
    TVuskCameraCropFactorData only;
    // Only index 0 is filled: of the six lines, the duplicate, the comma value, the line without
    // "=", the text value and the negative value add no entry.
    EXPECT_TRUE(dotted.GetFactor(0, only));
    EXPECT_FALSE(dotted.GetFactor(1, only));

    platform::FormatSettings comma;
    comma.decimalSeparator = u',';
    platform::setUserFormatSettings(comma);
    TVuskCameraCropFactors withComma;
    withComma.LoadFromText(table);
    // Restored before the lookup, so the result rests on the factor parsed during the load: 18 *
    // 1.5 is 27.
    platform::setUserFormatSettings(saved);
    EXPECT_EQ(withComma.GetFocalLength35mm("Nikon", "D70", 18), 27);
}

TEST(CameraCropFactors, UserFactorsComeAndGo)
{
    TVuskCameraCropFactors factors;
    factors.LoadFromText("Canon EOS 10D=1.6\nSony A=1.5\n");
    EXPECT_FALSE(factors.HasUserFactors());
    // The loaded factor stays beside the user's one, which is why 1.62 against 1.6 counts as
    // modified.
    factors.SetFactor("Canon EOS 10D", true, 1.62);
    TVuskCameraCropFactorData entry;
    ASSERT_TRUE(factors.FindFactor("canon eos 10d", entry));
    EXPECT_TRUE(entry.User);
    EXPECT_TRUE(entry.IsModified());
    EXPECT_TRUE(factors.HasUserFactors());

    TVuskCameraCropFactors copy;
    copy.Assign(factors);
    EXPECT_TRUE(copy.Equals(factors));
    // Taking the user flag away brings back the loaded 1.6; the 9 passed along is ignored. The
    // copy still holds 1.62 as a user factor, so the two lists now differ.
    factors.SetFactor("Canon EOS 10D", false, 9);
    ASSERT_TRUE(factors.FindFactor("Canon EOS 10D", entry));
    EXPECT_FALSE(entry.User);
    EXPECT_DOUBLE_EQ(entry.Factor, 1.6);
    EXPECT_FALSE(copy.Equals(factors));

    // Entries of 0.1 or less count on neither side.
    copy.SetFactor("Canon EOS 10D", false, 0);
    copy.SetFactor("Tiny", false, 0.05);
    factors.SetFactor("Other tiny", false, 0.1);
    EXPECT_TRUE(copy.Equals(factors));
    // Canon and Sony count; "Other tiny" at exactly 0.1 does not, so the limit itself is excluded.
    EXPECT_EQ(factors.CountValid(), 2);
    // One more valid entry on the other side alone: not equal.
    factors.SetFactor("Extra", false, 2);
    // The comparison is asked of the list that lacks the entry, so walking only its own entries
    // would not be enough to see the difference.
    EXPECT_FALSE(copy.Equals(factors));
}

TEST(CameraCropFactors, EditsKeepTheUserFlagAndResetReturnsToTheTable)
{
    TVuskCameraCropFactors factors;
    factors.LoadFromText("Nikon D70=1.5\n");
    factors.SetEditedFactor("nikon d70", 1.52);
    // Unlike SetFactor, an edit changes existing entries only and adds none.
    factors.SetEditedFactor("Unknown", 2);
    TVuskCameraCropFactorData entry;
    ASSERT_TRUE(factors.FindFactor("Nikon D70", entry));
    EXPECT_FALSE(entry.User);
    EXPECT_TRUE(entry.IsModified());
    EXPECT_FALSE(factors.GetFactor(1, entry)) << "no entry for the unknown camera";
    // An edit back to the table's factor leaves the entry as it came.
    factors.SetEditedFactor("Nikon D70", 1.5);
    ASSERT_TRUE(factors.FindFactor("Nikon D70", entry));
    EXPECT_FALSE(entry.IsModified());

    factors.SetFactor("Nikon D70", true, 1.7);
    factors.ResetFactor("Nikon D70");
    ASSERT_TRUE(factors.FindFactor("Nikon D70", entry));
    EXPECT_FALSE(entry.User);
    EXPECT_DOUBLE_EQ(entry.Factor, 1.5);
}

TEST(CameraCropFactors, SettingsSectionHoldsUserFactorsOnly)
{
    QTemporaryDir dir;
    const QString iniName = dir.filePath(QStringLiteral("config.ini"));
    TVuskCameraCropFactors factors;
    factors.LoadFromText("Canon EOS 10D=1.6\n");
    factors.SetFactor("Canon EOS 10D", true, 1.7);
    // A user factor of 0.1 is not a valid one, so this entry must not reach the settings file.
    factors.SetFactor("Own Cam", true, 0.1);
    factors.SetFactor("Other Cam", true, 2.25);
    {
        platform::IniFile ini(iniName);
        // A key left from an earlier save has to disappear, which means that saving replaces the
        // section and does not merge into it.
        ini.WriteString(QStringLiteral("CameraCrops"), QStringLiteral("Stale"), QStringLiteral("3"));
        factors.SaveToIni(ini, QStringLiteral("CameraCrops"));
        // The values must be on disk before the second IniFile opens the same name.
        ini.UpdateFile();
    }
    platform::IniFile ini(iniName);
    QStringList keys;
    ini.ReadSection(QStringLiteral("CameraCrops"), keys);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Canon EOS 10D"), QStringLiteral("Other Cam")}));

    TVuskCameraCropFactors loaded;
    // The table comes first and the settings are laid over it: Factor becomes 1.7 while
    // LoadedFactor keeps the table's 1.6.
    loaded.LoadFromText("Canon EOS 10D=1.6\n");
    loaded.LoadFromIni(ini, QStringLiteral("CameraCrops"));
    TVuskCameraCropFactorData entry;
    ASSERT_TRUE(loaded.FindFactor("Other Cam", entry));
    EXPECT_DOUBLE_EQ(entry.Factor, 2.25);
    ASSERT_TRUE(loaded.FindFactor("Canon EOS 10D", entry));
    EXPECT_DOUBLE_EQ(entry.Factor, 1.7);
    EXPECT_DOUBLE_EQ(entry.LoadedFactor, 1.6);
}

TEST(CameraCropFactors, MissingTableFileRaises)
{
    TVuskCameraCropFactors factors;
    EXPECT_THROW(factors.LoadFromFile(QStringLiteral("/nonexistent/cameras.txt")), std::runtime_error);
}
