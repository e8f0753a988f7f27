// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/XmlDepth.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the measuring of an XML tree's depth and the refusal of trees beyond MaxXmlDepth. The
// texts are written by hand or nested by this helper, parsed by pugixml, then passed to xmlDepth()
// for the count and to checkXmlDepth() for the verdict. The small cases also go to a corpus folder
// as files.
std::string Nested(int depth, const char *inner = "")
{
    return testsupport::nestedXml("e", depth, inner).toStdString();
}

} // namespace

TEST(XmlDepth, CountsTheDeepestBranchWithoutRecursion)
{
    struct Case {
        const char *Name;
        std::string Xml;
        // Elements, text and comments each take a level. In the branched case a, c, d and e lie on
        // levels 1 to 4, and the shallower f after them must not lower the result.
        int Depth;
    } const cases[] = {
        {"empty document", "", 0},
        {"one element", "<a/>", 1},
        {"text counts as a level", "<a>x</a>", 2},
        {"deepest of several branches", "<a><b/><c><d><e/></d></c><f/></a>", 4},
        {"siblings after a deep branch", "<a><b><c/></b></a><!--x-->", 3},
        {"at the bound", Nested(platform::MaxXmlDepth), platform::MaxXmlDepth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The case name becomes the file name, so names must differ from each other.
        testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/xmldepth/") + QString::fromLatin1(c.Name),
                               QByteArray::fromStdString(c.Xml));
        pugi::xml_document document;
        // pugixml reports a text without any element as an error, hence the exception for the
        // empty case. Comments are dropped by default and must be asked for.
        ASSERT_TRUE(document.load_string(c.Xml.c_str(), pugi::parse_default | pugi::parse_comments) || c.Xml.empty());
        EXPECT_EQ(platform::xmlDepth(document), c.Depth);
        EXPECT_TRUE(platform::checkXmlDepth(document));
    }
}

// A million levels parse, are refused and are freed without touching the
// stack; the count stops just past the bound.
TEST(XmlDepth, ADeepDocumentIsRefusedWithItsReason)
{
    const std::string deep = Nested(1000000, "x");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(deep.c_str()));
    EXPECT_EQ(platform::xmlDepth(document), platform::MaxXmlDepth + 1);
    const platform::Status checked = platform::checkXmlDepth(document);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().toStdString(), "The XML document nests its elements deeper than 256 levels.");
    // Below a node, the node's own level is not counted.
    EXPECT_EQ(platform::xmlDepth(document.first_child(), 10), 11);
}
