#pragma once

#include <string>

namespace tyx::compose {

// Expands the general entities declared in the internal subset of an SVG
// file's DOCTYPE (<!ENTITY name "value">, as Illustrator writes them for its
// namespaces and styles): every &name; of a declared entity outside the
// DOCTYPE, comments, CDATA sections and processing instructions is replaced
// by its value, whose own references are expanded in turn. In an attribute
// value the replacement's quotes and '<' are written as references, so that
// the attribute reads as the expanded value. The predefined entities and
// character references are left to the XML parser, as are references to
// undeclared names.
//
// Text without a DOCTYPE or without entity declarations is returned as it
// is. False (with `error` set) when the expansion would pass `maxSize`
// bytes, nests more than 16 deep or refers to itself: entities that expand
// into each other many times over end there instead of filling memory.
bool expandSvgEntities(const std::string& text, std::string& out, std::string& error,
                       size_t maxSize = size_t(64) << 20);

} // namespace tyx::compose
