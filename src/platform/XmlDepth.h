// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Result.h"

#include <pugixml.hpp>

namespace platform {

// No document the program reads (web replies, tracks, XMP packets, its own
// settings files) nests more than a few dozen levels; a deeper one is built
// to exhaust the stack of whatever walks it, or to be rewritten with less.
inline constexpr int MaxXmlDepth = 256;

// The deepest nesting of nodes below the given one (its children are at 1),
// counted without recursion; counting stops at limit + 1.
[[nodiscard]] int xmlDepth(const pugi::xml_node &node, int limit = MaxXmlDepth);

// Every reader of outside XML calls this right after parsing and refuses a
// document that fails it: the tree is walked only once it is known to be
// shallow. pugixml parses and frees a document without recursion, so a deep
// one costs nothing before this check.
[[nodiscard]] Status checkXmlDepth(const pugi::xml_node &document);

} // namespace platform
