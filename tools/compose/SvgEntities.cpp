/*
 * Expands the general entities declared in a DOCTYPE's internal subset before the text reaches the
 * XML parser. doctypeEnd finds where the DOCTYPE ends and where its bracketed subset lies, declare
 * collects name-to-value pairs from that subset, and expandSvgEntities then walks the rest of the
 * text. It copies comments, CDATA sections and processing instructions verbatim and passes
 * character data and attribute values through append. append replaces each reference to a declared
 * entity recursively, keeping the stack of active names and the depth, while put applies the byte
 * bound as the output grows. Failures write the caller's error string and stop the walk.
 */
#include "compose/SvgEntities.h"

#include <unordered_map>
#include <vector>

namespace tyx::compose {

namespace {

// Letters, digits, _ - . : and any byte from 0x80 up, so a UTF-8 name passes byte by byte.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || (unsigned char)c >= 0x80;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Counts nested expansions: if a's value refers to b and b's refers to c, c is expanded at depth
// 2. A reference met at depth 16 fails.
constexpr int maxEntityNesting = 16;

class EntityExpander {
public:
    EntityExpander(std::string& out, std::string& error, size_t maxSize)
        : out_(out), error_(error), maxSize_(maxSize) {}

    // Reads the declarations of the internal subset [begin, end).
    void declare(const std::string& text, size_t begin, size_t end);
    bool any() const { return !entities_.empty(); }
    // Appends `text` with the references expanded; `attribute` escapes the
    // replacements' quotes and '<'.
    bool append(std::string_view text, bool attribute, int depth);
    // Stores the message and returns false, so callers can write `return fail(...)`.
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

private:
    // Escaping applies only to attribute text: a replacement `say "hi"` inside an attribute is
    // written as say &quot;hi&quot;. The size is checked after each piece, and the message shows
    // maxSize shifted by 20, so the default 64 << 20 reads "64 MiB".
    bool put(std::string_view text, bool attribute) {
        for (char c : text) {
            if (attribute && c == '"')
                out_ += "&quot;";
            else if (attribute && c == '\'')
                out_ += "&apos;";
            else if (attribute && c == '<')
                out_ += "&lt;";
            else
                out_ += c;
        }
        return out_.size() <= maxSize_ || fail("entities expand past " + std::to_string(maxSize_ >> 20) + " MiB");
    }

    std::string& out_;
    std::string& error_;
    size_t maxSize_;
    // Raw replacement text; references inside a value are expanded when the value is used, not
    // when it is declared.
    std::unordered_map<std::string, std::string> entities_;
    // Names being expanded right now: if a refers to b and b refers back to a, the second a is
    // found here and fails.
    std::vector<std::string> active_;
};

void EntityExpander::declare(const std::string& text, size_t at, size_t end) {
    const std::string keyword = "<!ENTITY";
    // `at` is the scan cursor. A declaration that is not a name followed by a quoted value is
    // skipped, and the search resumes after its keyword.
    while ((at = text.find(keyword, at)) < end) {
        at += keyword.size();
        while (at < end && isSpace(text[at]))
            ++at;
        if (at < end && text[at] == '%') continue; // parameter entities only serve the DTD
        const size_t nameStart = at;
        while (at < end && isNameChar(text[at]))
            ++at;
        const std::string name = text.substr(nameStart, at - nameStart);
        while (at < end && isSpace(text[at]))
            ++at;
        // External entities (SYSTEM, PUBLIC) are not read.
        if (name.empty() || at >= end || (text[at] != '"' && text[at] != '\'')) continue;
        const char quote = text[at++];
        const size_t close = text.find(quote, at);
        // A value whose closing quote lies past the subset ends all declaring, dropping any later
        // declarations.
        if (close >= end) return;
        // The first declaration of a name is the one that counts.
        entities_.emplace(name, text.substr(at, close - at));
        at = close + 1;
    }
}

bool EntityExpander::append(std::string_view text, bool attribute, int depth) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) return put(text.substr(at), attribute);
        if (!put(text.substr(at, amp - at), attribute)) return false;
        size_t end = amp + 1;
        while (end < text.size() && isNameChar(text[end]))
            ++end;
        // A reference needs at least one name character and a closing ';'. "&;", "&x" without ';'
        // and undeclared names such as &lt; leave only the '&' written; the scan resumes just
        // after it, so the rest is copied as plain text.
        const auto found = end < text.size() && text[end] == ';' && end > amp + 1
                               ? entities_.find(std::string(text.substr(amp + 1, end - amp - 1)))
                               : entities_.end();
        if (found == entities_.end()) {
            out_ += '&';
            at = amp + 1;
            continue;
        }
        // The depth bound is checked before the cycle check, so a deep chain fails on depth even
        // without a cycle.
        if (depth >= maxEntityNesting) return fail("entities nest more than 16 deep");
        for (const std::string& name : active_)
            if (name == found->first) return fail("entity \"" + name + "\" refers to itself");
        active_.push_back(found->first);
        const bool ok = append(found->second, attribute, depth + 1);
        active_.pop_back();
        if (!ok) return false;
        // Resumes after the ';'.
        at = end + 1;
    }
    return true;
}

// The end of the DOCTYPE starting at `at` and where its internal subset
// lies (none when begin == end).
size_t doctypeEnd(const std::string& text, size_t at, size_t& subsetBegin, size_t& subsetEnd) {
    // Quoted strings are skipped. The first '[' opens the subset and the first ']' after it closes
    // it, and a '>' ends the DOCTYPE only outside the subset, so a '>' in a declaration does not
    // end it. Without an end, the text's size is returned.
    subsetBegin = subsetEnd = 0;
    char quote = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' && !subsetBegin) {
            subsetBegin = at + 1;
        } else if (c == ']' && subsetBegin && !subsetEnd) {
            subsetEnd = at;
        } else if (c == '>' && (!subsetBegin || subsetEnd)) {
            return at + 1;
        } else if (c == '<' && subsetBegin && !subsetEnd && text.compare(at, 4, "<!--") == 0) {
            const size_t close = text.find("-->", at);
            if (close == std::string::npos) return text.size();
            at = close + 2;
        }
    }
    return text.size();
}

} // namespace

bool expandSvgEntities(const std::string& text, std::string& out, std::string& error, size_t maxSize) {
    // Only the first DOCTYPE counts.
    const size_t doctype = text.find("<!DOCTYPE");
    if (doctype == std::string::npos) {
        out = text;
        return true;
    }
    size_t subsetBegin = 0, subsetEnd = 0;
    const size_t afterDoctype = doctypeEnd(text, doctype, subsetBegin, subsetEnd);
    std::string expanded;
    EntityExpander expander(expanded, error, maxSize);
    if (subsetEnd > subsetBegin) expander.declare(text, subsetBegin, subsetEnd);
    // With nothing declared the text comes back unchanged and no expansion is done.
    if (!expander.any()) {
        out = text;
        return true;
    }
    expanded.reserve(text.size());
    // Everything up to the end of the DOCTYPE is copied as it stands.
    expanded.append(text, 0, afterDoctype);
    // Markup is copied as it stands except for attribute values; character
    // data has its references expanded.
    size_t at = afterDoctype;
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        const size_t stop = open == std::string::npos ? text.size() : open;
        // Character data before the next '<' is expanded without attribute escaping.
        if (!expander.append(std::string_view(text).substr(at, stop - at), false, 0)) return false;
        if (open == std::string::npos) break;
        // Copies from `open` through the close marker; an unterminated section runs to the end of
        // the text.
        auto verbatim = [&](const char* close) {
            const size_t end = text.find(close, open);
            const size_t past = end == std::string::npos ? text.size() : end + std::char_traits<char>::length(close);
            expanded.append(text, open, past - open);
            return past;
        };
        if (text.compare(open, 4, "<!--") == 0) {
            at = verbatim("-->");
        } else if (text.compare(open, 9, "<![CDATA[") == 0) {
            at = verbatim("]]>");
        } else if (text.compare(open, 2, "<?") == 0) {
            at = verbatim("?>");
        } else {
            // A tag: its attribute values are expanded, the rest copied.
            size_t i = open;
            // A quote starts an attribute value that is expanded with escaping: fill="&c;" with c
            // declared as red gives fill="red". Since i jumps past each value, a '>' inside quotes
            // does not end the tag.
            while (i < text.size() && text[i] != '>') {
                const char c = text[i];
                if (c != '"' && c != '\'') {
                    expanded += c;
                    ++i;
                    continue;
                }
                const size_t close = text.find(c, i + 1);
                const size_t end = close == std::string::npos ? text.size() : close;
                expanded += c;
                if (!expander.append(std::string_view(text).substr(i + 1, end - i - 1), true, 0)) return false;
                if (close != std::string::npos) expanded += c;
                i = end + 1;
            }
            if (i < text.size()) expanded += '>';
            // When the text ends inside a tag, i equals the size and the loop stops.
            at = i + 1;
        }
        // put bounds the expanded pieces; this also catches growth from verbatim copies and
        // markup.
        if (expanded.size() > maxSize) return expander.fail("entities expand past the size bound");
    }
    out = std::move(expanded);
    return true;
}

} // namespace tyx::compose
