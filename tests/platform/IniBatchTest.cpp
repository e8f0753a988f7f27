// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "common/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using platform::IniFile;

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

TEST(IniBatch, WriteThroughBatchIsOneReadModifyWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("config.ini"));
    testsupport::writeFile(path, "[Keep]\r\nk=1\r\n[Groups]\r\n1=A\r\n2=B\r\n3=C\r\n");
    IniFile ini(path, IniFile::Mode::WriteThrough);
    // Another writer changed the file since this object last read it.
    testsupport::writeFile(path, "[Keep]\r\nk=2\r\n[Groups]\r\n1=A\r\n2=B\r\n3=C\r\n");

    ini.Batch([](IniFile &f) {
        f.EraseSection(S("Groups"));
        EXPECT_FALSE(f.SectionExists(S("Groups"))) << "reads see the pending change";
        f.WriteString(S("Groups"), S("1"), S("C"));
        f.WriteString(S("Groups"), S("2"), S("A"));
        // A nested batch is part of the outer one.
        f.Batch([](IniFile &g) { g.WriteInteger(S("Other"), S("n"), 5); });
    });
    EXPECT_EQ(testsupport::readFile(path), QByteArray("[Keep]\r\nk=2\r\n\r\n[Groups]\r\n1=C\r\n2=A\r\n\r\n[Other]\r\nn=5\r\n"));

    // A failing batch writes nothing and leaves no trace in later reads.
    EXPECT_THROW(ini.Batch([](IniFile &f) {
        f.EraseSection(S("Keep"));
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(ini.ReadString(S("Keep"), S("k"), {}), S("2"));
    EXPECT_EQ(testsupport::readFile(path), QByteArray("[Keep]\r\nk=2\r\n\r\n[Groups]\r\n1=C\r\n2=A\r\n\r\n[Other]\r\nn=5\r\n"));

    // Single writes go through at once again afterwards.
    ini.WriteString(S("Keep"), S("k"), S("3"));
    EXPECT_EQ(IniFile(path).ReadString(S("Keep"), S("k"), {}), S("3"));
}

TEST(IniBatch, BufferedBatchWaitsForUpdateFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("b.ini"));
    IniFile ini(path);
    ini.Batch([](IniFile &f) { f.WriteString(S("A"), S("k"), S("v")); });
    EXPECT_TRUE(ini.isModified());
    EXPECT_FALSE(QFile::exists(path));
    ini.UpdateFile();
    EXPECT_EQ(IniFile(path).ReadString(S("A"), S("k"), {}), S("v"));
}

} // namespace
