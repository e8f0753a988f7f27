// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EditMarks.h"

#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// Compares edited text with what a record holds and turns the text of a hyperlink field into a
// URL, two rules that the tests check from tables of input and expected result. The first test
// loads a small XMP file into a record and asks whether a typed text would be a change. The second
// expects a usable URL for web and mail addresses and an invalid one for everything else in its
// table.
TEST(EditMarks, CaptionEditedBackLosesItsMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xmp"));
    {
        // The inner scope closes and flushes the file before the record loads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                   "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                   "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                   "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Old caption</rdf:li></rdf:Alt>"
                   "</dc:description><dc:subject><rdf:Bag><rdf:li>b</rdf:li><rdf:li>a</rdf:li></rdf:Bag>"
                   "</dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>");
    }
    TimageData record;
    record.LoadFromXmpFile(path);

    const struct {
        int fieldId;
        const char *text;
        bool changed;
    } cases[] = {
        {fiCaption, "Old caption", false},
        {fiCaption, "Old caption ", false}, // stored trimmed
        {fiCaption, "New caption", true},
        {fiCaption, "old caption", true},
        {fiCity, "", false},
        {fiCity, "Bern", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsFieldTextChanged(record, c.fieldId, QString::fromUtf8(c.text)), c.changed);
    }
    // The expected keyword text comes from the record itself, so the test depends on neither the
    // order nor the separator. Upper-casing it then shows that a difference in case alone counts
    // as a change.
    const QString keywords = record.GetItemOriginalValue(fiKeywords).AsText();
    EXPECT_FALSE(IsFieldTextChanged(record, fiKeywords, keywords));
    EXPECT_TRUE(IsFieldTextChanged(record, fiKeywords, keywords.toUpper()));

    EXPECT_EQ(MarkedTabCaption(QStringLiteral("Contact"), true), "*Contact");
    EXPECT_EQ(MarkedTabCaption(QStringLiteral("Contact"), false), "Contact");
}

TEST(EditMarks, HyperlinksOpenOnlyWebAndMailAddresses)
{
    const struct {
        const char *text;
        bool email;
        const char *opened; // nullptr: nothing opens
    } cases[] = {
        {"https://example.org/a", false, "https://example.org/a"},
        {"www.example.org", false, "http://www.example.org"},
        {"someone@example.org", true, "mailto:someone@example.org"},
        {"MAILTO:someone@example.org", true, "MAILTO:someone@example.org"},
        {"file:///etc/passwd", false, nullptr},
        {"/usr/bin/xterm", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
        {"  ", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QUrl url = HyperlinkTarget(QString::fromUtf8(c.text), c.email);
        if (c.opened)
            EXPECT_EQ(url, QUrl(QString::fromUtf8(c.opened)));
        else
            EXPECT_FALSE(url.isValid());
    }
}
