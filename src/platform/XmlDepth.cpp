// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/XmlDepth.h"

namespace platform {

// Measures how deep a pugixml tree nests with an iterative walk, and turns too great a depth into
// a failed Status. The walk gives up as soon as the limit is passed, so for an over-deep document
// the result tells only that it is too deep, which is all checkXmlDepth needs.
int xmlDepth(const pugi::xml_node &node, int limit)
{
    int depth = 0;
    int deepest = 0;
    pugi::xml_node current = node.first_child();
    if (current)
        depth = deepest = 1;
    // Preorder through the first-child and next-sibling links, back up
    // through the parent ones.
    while (current && deepest <= limit) {
        if (const pugi::xml_node child = current.first_child()) {
            current = child;
            ++depth;
            if (depth > deepest)
                deepest = depth;
            continue;
        }
        // Climbs to the nearest node that still has a next sibling. Arriving back at the start
        // node means its subtree is done, so the start node's own siblings are not counted.
        while (current && current != node && !current.next_sibling()) {
            current = current.parent();
            --depth;
        }
        if (!current || current == node)
            break;
        current = current.next_sibling();
    }
    return deepest;
}

Status checkXmlDepth(const pugi::xml_node &document)
{
    if (xmlDepth(document) <= MaxXmlDepth)
        return {};
    return Status::failure(QStringLiteral("The XML document nests its elements deeper than %1 levels.").arg(MaxXmlDepth));
}

} // namespace platform
