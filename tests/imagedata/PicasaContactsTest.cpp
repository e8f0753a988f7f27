// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataItem.h"
#include "imagedata/PicasaContacts.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// These tests write small Picasa files and check what the readers make of them. The first parses
// single face entries and also leaves seed inputs for a fuzz target. The second loads contacts and
// a folder's faces into one TPicasaContacts object, then renames, clears and reloads, each step
// building on the state left by the one before. The third goes through the shared
// GPicasaContacts() object to show that a person made from a face looks its name up at each call.
TEST(PicasaContacts, FaceEntries)
{
    // Seeds for the fuzz target of these readers: the first byte picks it.
    const QString corpus = QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/camera_faces/");
    // The leading zero byte is added as a QByteArray of length one, because a literal that began
    // with it would convert to an empty array.
    testsupport::writeFile(corpus + QStringLiteral("table"), QByteArray(1, '\0') + "Canon EOS 10D=1.6\r\nNikon D70=1,5\nbroken\n");
    testsupport::writeFile(corpus + QStringLiteral("faces"),
                           "\x01rect64(3f845bcb59418507),8e62398ebda8c1a5;rect64(5bcb59418507),abc");
    testsupport::writeFile(corpus + QStringLiteral("contacts"),
                           "\x02<contacts><contact id=\"c1\" name=\"Zo\xC3\xAB\"/></contacts>");

    const TPicasaFace face = ParsePicasaFace("rect64(3f845bcb59418507),8e62398ebda8c1a5");
    EXPECT_EQ(face.ContactId, QByteArray("8e62398ebda8c1a5"));
    // The 16 hex digits hold four 16-bit edges in the order left, top, right, bottom, as fractions
    // of the full range. Left is 0x3f84 = 16260, or 0.24811; right is 0x5941 = 22849, so Width is
    // (22849 - 16260) / 65535 = 0.10054.
    EXPECT_NEAR(face.Left, 0.24811, 1e-5);
    EXPECT_NEAR(face.Top, 0.35857, 1e-5);
    EXPECT_NEAR(face.Width, 0.10054, 1e-5);
    EXPECT_NEAR(face.Height, 0.16107, 1e-5);

    struct Case { const char *entry; const char *id; };
    const Case zeroRects[] = {
        {"rect64(5bcb59418507),abc", "abc"},     // leading zeros left out
        {"rect64(zzzz5bcb59418507), x ", "x"},   // not hexadecimal
        {"rect64(3f845bcb59418507", "x"},        // no closing bracket: no comma either
        {"rect64(3f845bcb59418507)", ""},        // no comma: nothing at all
        {"", ""},
    };
    for (const Case &c : zeroRects) {
        SCOPED_TRACE(c.entry);
        const TPicasaFace parsed = ParsePicasaFace(c.entry);
        EXPECT_EQ(parsed.Left + parsed.Top + parsed.Width + parsed.Height, 0.0);
        // Without a comma there is no contact, so the id column is not used: the third row names
        // x, yet its parsed id must be empty.
        if (QByteArray(c.entry).contains(','))
            EXPECT_EQ(parsed.ContactId, QByteArray(c.id));
        else
            EXPECT_TRUE(parsed.ContactId.isEmpty());
    }
}

TEST(PicasaContacts, FolderFilesContactsAndRenaming)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    testsupport::writeFile(folder + QStringLiteral("/.picasa.ini"),
                           "[Straße.jpg]\nfaces=rect64(3f845bcb59418507),c1;rect64(0000000080008000),c2\n"
                           "[plain.jpg]\nstar=yes\n");
    testsupport::writeFile(folder + QStringLiteral("/picasa.ini"), "[other.jpg]\nfaces=rect64(0000000080008000),c1\n");
    testsupport::writeFile(folder + QStringLiteral("/contacts.xml"),
                           "<contacts><contact id=\"c1\" name=\"Zoë\"/><contact id=\"c2\"/>"
                           "<group id=\"g\" name=\"Family\"/></contacts>");

    TPicasaContacts contacts;
    contacts.LoadContacts(folder + QStringLiteral("/contacts.xml"));
    EXPECT_EQ(contacts.GetContactName("c1"), QStringLiteral("Zoë"));
    EXPECT_EQ(contacts.GetContactName("c2"), QString());
    EXPECT_EQ(contacts.GetContactName("g"), QStringLiteral("Family")) << "any child with id and name";

    contacts.LoadFolder(folder);
    const QString image = QDir(folder).filePath(QStringLiteral("Straße.jpg"));
    EXPECT_EQ(contacts.GetFaceCount(image), 2);
    EXPECT_EQ(contacts.GetFaceCount(QDir(folder).filePath(QStringLiteral("plain.jpg"))), 0);
    EXPECT_EQ(contacts.GetFaceCount(QDir(folder).filePath(QStringLiteral("other.jpg"))), 0)
        << "picasa.ini is ignored beside .picasa.ini";
    ASSERT_TRUE(contacts.GetFace(image, 1).has_value());
    // Face 1 is the second entry of the line, as indexes start at 0. Its right edge 0x8000 is
    // 32768 of 65535, just over one half, hence the wider tolerance.
    EXPECT_NEAR(contacts.GetFace(image, 1)->Width, 0.5, 1e-4);
    EXPECT_FALSE(contacts.GetFace(image, 2).has_value());

    const QString renamed = QDir(folder).filePath(QStringLiteral("Brücke.jpg"));
    // The faces must move to the new name in memory and the section header in .picasa.ini must
    // change too, or the next LoadFolder would find no faces for the renamed image.
    contacts.RenameFile(image, renamed);
    EXPECT_EQ(contacts.GetFaceCount(image), 0);
    EXPECT_EQ(contacts.GetFaceCount(renamed), 2);
    const QByteArray ini = testsupport::readFile(folder + QStringLiteral("/.picasa.ini"));
    EXPECT_TRUE(ini.contains("[Brücke.jpg]"));
    EXPECT_FALSE(ini.contains("Straße"));

    contacts.ClearFiles();
    EXPECT_EQ(contacts.GetFaceCount(renamed), 0);
    // A file that cannot be read leaves no contacts at all, not those of the earlier load.
    contacts.LoadContacts(folder + QStringLiteral("/missing.xml"));
    EXPECT_EQ(contacts.GetContactCount(), 0);
}

TEST(PicasaContacts, PersonFromFaceAsksTheContactsForItsName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("contacts.xml"));
    testsupport::writeFile(file, "<contacts><contact id=\"c9\" name=\"Ann\"/></contacts>");
    GPicasaContacts().LoadContacts(file);
    const TImageDataPerson person = TImageDataPerson::CreateFromFace(ParsePicasaFace("rect64(0000000080008000),c9"));
    EXPECT_EQ(person.GetName(), QStringLiteral("Ann"));
    // The person object is not touched from here on, so the new name can only come from a fresh
    // lookup of c9.
    testsupport::writeFile(file, "<contacts><contact id=\"c9\" name=\"Anna\"/></contacts>");
    GPicasaContacts().LoadContacts(file);
    EXPECT_EQ(person.GetName(), QStringLiteral("Anna"));
    GPicasaContacts().LoadContacts(QString());
}
