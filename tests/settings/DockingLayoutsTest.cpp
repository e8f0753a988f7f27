// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DockingLayouts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// A docking manager whose arrangement is just its bytes.
class FakeManager : public TDockingManager {
public:
    // Saving and loading hand State over unchanged, so a test sets State to arrange the windows
    // and reads it back to see which layout was applied.
    QByteArray SaveLayoutData() override { return State; }
    bool LoadLayoutData(const QByteArray &data) override
    {
        // The throw comes before State and Loads are touched, so a refused load leaves both as
        // they were.
        if (data == "refused")
            throw std::runtime_error("bad stream");
        State = data;
        ++Loads;
        return true;
    }
    QByteArray State;
    // Counts only loads that were accepted, since the refusing branch throws before reaching the
    // increment.
    int Loads = 0;
};

// Copies the four bytes of v as they lie in memory, so Int32(2) gives 02 00 00 00.
QByteArray Int32(qint32 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 4); // the build machines are little-endian
}

// The prefix counts bytes, not characters: the UTF-8 form of "Kärte" has five letters but is
// stored with length 6.
QByteArray Text(const QByteArray &t) { return Int32(qint32(t.size())) + t; }

// Collects the names by index, so comparing the result checks the order of the layouts as well as
// their names.
QStringList Names(const TDockingLayouts &layouts)
{
    QStringList names;
    for (int i = 0; i < layouts.GetCount(); ++i)
        names.append(layouts.GetName(i));
    return names;
}

TEST(DockingLayouts, SaveApplyAndTheVersion2File)
{
    FakeManager m;
    TDockingLayouts layouts;
    m.State = "one";
    layouts.SaveLayout(m, QStringLiteral("Work "), false);
    m.State = "two";
    // Names are trimmed and matched without regard to case, so this replaces "Work " in place: the
    // entry stays first but takes the new spelling, data and panel flag.
    layouts.SaveLayout(m, QStringLiteral("work"), true);
    m.State = "map";
    layouts.SaveLayout(m, QStringLiteral(" Kärte"), false);
    EXPECT_EQ(Names(layouts), (QStringList{QStringLiteral("work"), QStringLiteral("Kärte")}));
    EXPECT_EQ(layouts.GetLayout(0)->LayoutData, QByteArray("two"));

    m.State = "now";
    layouts.StoreCurrentLayout(m, false);
    // The expected file is the version, the current data with its flag byte, the layout count, and
    // then name, data and flag for each layout. The flags 0, 1 and 0 repeat the booleans passed to
    // the three calls above.
    EXPECT_EQ(layouts.SaveToBytes(), Int32(2) + Text("now") + '\0' + Int32(2) + Text("work") + Text("two") + '\1'
                                         + Text("K\xC3\xA4rte") + Text("map") + '\0');

    bool editPanel = true;
    // The capital Ä must match the stored ä, so the name comparison has to fold case beyond ASCII.
    // The flag starts as true, so false can only have come from the layout.
    layouts.ApplyLayout(m, QStringLiteral("KÄRTE"), editPanel);
    EXPECT_EQ(m.State, QByteArray("map"));
    EXPECT_FALSE(editPanel);
    editPanel = true;
    m.State = "kept";
    // An unknown name must change neither the manager nor the caller's flag, which is why both are
    // first set to values that no stored layout would produce together.
    layouts.ApplyLayout(m, QStringLiteral("nothing"), editPanel);
    EXPECT_EQ(m.State, QByteArray("kept"));
    EXPECT_TRUE(editPanel);

    // Empty data is no layout; a refusing manager is no failure.
    m.Loads = 0;
    // Were the empty data passed on, the fake would accept it, leaving Loads at 1 and State empty.
    // The refused data does reach the fake, whose exception must not escape ApplyLayoutData.
    TDockingLayouts::ApplyLayoutData(m, QByteArray());
    TDockingLayouts::ApplyLayoutData(m, "refused");
    EXPECT_EQ(m.Loads, 0);
    EXPECT_EQ(m.State, QByteArray("kept"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("layouts.dat"));
    layouts.SaveToFile(file);
    TDockingLayouts read;
    read.LoadFromFile(file, false);
    EXPECT_EQ(read.SaveToBytes(), layouts.SaveToBytes());
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/layouts/version2"), layouts.SaveToBytes());
    // The folder "missing" was not created, and a save that cannot write its file has to report it
    // by throwing.
    EXPECT_THROW(layouts.SaveToFile(dir.filePath(QStringLiteral("missing/layouts.dat"))), std::runtime_error);
}

TEST(DockingLayouts, ImportMergesUnderFreeNames)
{
    FakeManager m;
    TDockingLayouts layouts;
    m.State = "X";
    layouts.SaveLayout(m, QStringLiteral("map"), true);
    // Builds a version 2 file holding one layout, with the flags of both the current data and the
    // layout set to 0.
    const auto file = [](const QByteArray &name, const QByteArray &data) {
        return Int32(2) + Text("cur") + '\0' + Int32(1) + Text(name) + Text(data) + '\0';
    };
    // The name differs from "map" only in case and the data is equal, so the import adds nothing,
    // though it still takes over the current data.
    layouts.LoadFromBytes(file("Map", "X"), true);
    EXPECT_EQ(Names(layouts), QStringList{QStringLiteral("map")});
    EXPECT_EQ(layouts.CurrentData, QByteArray("cur")) << "an import replaces the layout of the next start";
    // "Map" is taken by a layout with other data, so Y is stored as "Map (2)". For Z that name is
    // taken too, and the number goes up to 3.
    layouts.LoadFromBytes(file("Map", "Y"), true);
    layouts.LoadFromBytes(file("Map", "Z"), true);
    layouts.LoadFromBytes(file("Other", "X"), true); // same data, other name
    layouts.LoadFromBytes(file("Empty", ""), true);
    EXPECT_EQ(Names(layouts), (QStringList{QStringLiteral("map"), QStringLiteral("Map (2)"), QStringLiteral("Map (3)"),
                                           QStringLiteral("Other")}));
    EXPECT_FALSE(layouts.GetLayout(1)->EditPanel);

    // With false as the second argument the read layouts replace the list instead of being merged
    // into it.
    layouts.LoadFromBytes(file("Solo", "S"), false);
    EXPECT_EQ(Names(layouts), QStringList{QStringLiteral("Solo")});

    // With a single layout, the target position 5 and the indexes 3 and -1 below are out of range.
    // None of these calls may fail or disturb the list; only the rename at index 0 takes effect.
    layouts.MoveLayout(QStringLiteral("solo"), 5);
    layouts.RenameLayout(0, QStringLiteral("Single"));
    layouts.RenameLayout(3, QStringLiteral("None"));
    layouts.DeleteLayout(-1);
    EXPECT_EQ(Names(layouts), QStringList{QStringLiteral("Single")});
    EXPECT_EQ(layouts.GetLayout(1), nullptr);
    EXPECT_EQ(layouts.GetName(1), QString());
}

TEST(DockingLayouts, Version1AndDamagedFiles)
{
    // Version 1 has no flag bytes, neither after the current data nor after a layout, so a reader
    // must choose its steps by the version number.
    const QByteArray v1 = Int32(1) + Text("cur") + Int32(2) + Text("A") + Text("a") + Text("B") + Text("b");
    const QByteArray v2 = Int32(2) + Text("cur") + '\0' + Int32(3) + Text("A") + Text("a") + '\0' + Text("B")
        + Text("b") + '\1' + Text("C") + Text("c") + '\0';
    // Layouts read before the damage are kept. Cutting three bytes from v2 removes the last flag,
    // the data byte "c" and one byte of its length, so C is dropped while A and B stay. The
    // current flag is false wherever its zero byte was read, and true for version 1 and the empty
    // file, which have none.
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList names;
        bool currentEditPanel;
    } cases[] = {
        {"version 1", v1, {"A", "B"}, true},
        {"cut in the third layout", v2.left(v2.size() - 3), {"A", "B"}, false},
        {"length beyond the end", Int32(2) + Text("cur") + '\0' + Int32(1) + Int32(0x7fffffff) + "A", {}, false},
        {"count beyond the end", Int32(2) + Text("cur") + '\0' + Int32(0x7fffffff), {}, false},
        {"empty file", QByteArray(), {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDockingLayouts layouts;
        layouts.LoadFromBytes(c.bytes, false);
        EXPECT_EQ(Names(layouts), c.names);
        EXPECT_EQ(layouts.CurrentEditPanel, c.currentEditPanel);
        // Version 1 layouts all come back with the panel flag set; in the cut version 2 file only
        // B, at index 1, carries it.
        for (int i = 0; i < layouts.GetCount(); ++i)
            EXPECT_EQ(layouts.GetLayout(i)->EditPanel, c.bytes == v1 || i == 1);
    }
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/layouts/version1"), v1);
}

// A file that is not read whole (of a later version, cut short, or longer
// than its layouts) is kept beside it before the save writes what was read;
// a later version's bytes are not read as this version's. A file read whole
// leaves no copy.
TEST(DockingLayouts, AFileNotReadWholeIsKeptBesideItBeforeItIsRewritten)
{
    // The cases derive from these bytes: mid(4) drops the version number so that a 3 can take its
    // place, and cutting two bytes removes B's flag and its data, which leaves only A readable.
    const QByteArray v2 = Int32(2) + Text("cur") + '\1' + Int32(2) + Text("A") + Text("a") + '\0' + Text("B") + Text("b")
        + '\1';
    struct Case {
        const char *Name;
        QByteArray Bytes;
        QStringList Names;
        bool Kept;
    } const cases[] = {
        {"read whole", v2, {"A", "B"}, false},
        {"version 3", Int32(3) + v2.mid(4) + "more of version 3", {}, true},
        {"cut short", v2.left(v2.size() - 2), {"A"}, true},
        {"bytes after the layouts", v2 + "later", {"A", "B"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("layouts.dat"));
        testsupport::writeFile(file, c.Bytes);
        TDockingLayouts layouts;
        layouts.LoadFromFile(file, false);
        EXPECT_EQ(Names(layouts), c.Names);
        // Checked before any save: the copy is already made while loading.
        EXPECT_EQ(QFileInfo::exists(file + ".bak"), c.Kept);
        layouts.SaveToFile(file);
        // The second save finds a file that was written whole, so it must neither overwrite the
        // copy of the original bytes nor start another one.
        layouts.SaveToFile(file);
        if (c.Kept)
            EXPECT_EQ(testsupport::readFile(file + ".bak"), c.Bytes);
        EXPECT_FALSE(QFileInfo::exists(file + ".bak2"));
        TDockingLayouts read;
        read.LoadFromFile(file, false);
        EXPECT_EQ(Names(read), c.Names);
    }
}

// A name longer than any binary text field takes survives the file whole.
TEST(DockingLayouts, ALongNameSurvivesTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("layouts.dat"));
    const QString name = QString(70000, QLatin1Char('n'));
    FakeManager m;
    TDockingLayouts layouts;
    m.State = "one";
    layouts.SaveLayout(m, name, true);
    m.State = "two";
    // This layout follows the long name in the file, so it reads back correctly only if the stored
    // length matches the bytes written for that name.
    layouts.SaveLayout(m, QStringLiteral("after"), false);
    layouts.SaveToFile(file);
    TDockingLayouts read;
    read.LoadFromFile(file, false);
    EXPECT_EQ(Names(read), (QStringList{name, QStringLiteral("after")}));
    EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
}

} // namespace
