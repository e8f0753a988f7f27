// SPDX-License-Identifier: GPL-3.0-or-later
// The depth check every reader of outside XML runs right after parsing: any
// bytes give the depth a recursive count gives, without recursing past the
// bound, and a document it passes is walked and freed safely.
#include "platform/XmlDepth.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

int RecursiveDepth(const pugi::xml_node &node, int limit)
{
    int deepest = 0;
    for (const pugi::xml_node &child : node.children()) {
        const int depth = limit > 0 ? 1 + RecursiveDepth(child, limit - 1) : 1;
        if (depth > deepest)
            deepest = depth;
        if (deepest > limit)
            break;
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pugi::xml_document document;
    (void)document.load_buffer(data, size, pugi::parse_full);
    const int depth = platform::xmlDepth(document);
    const bool passed = bool(platform::checkXmlDepth(document));
    if (passed != (depth <= platform::MaxXmlDepth))
        std::abort();
    // Past the bound the count stops at bound + 1, so the recursion below
    // stays within it.
    if (std::min(RecursiveDepth(document, platform::MaxXmlDepth), platform::MaxXmlDepth + 1) != depth)
        std::abort();
    if (passed) {
        // What the readers then do: copy, change and remove nodes.
        pugi::xml_document copy;
        copy.append_copy(document.document_element());
        while (copy.first_child())
            copy.remove_child(copy.first_child());
    }
    return 0;
}
