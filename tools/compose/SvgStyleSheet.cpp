/*
 * Reads CSS style sheets and finds the declarations that apply to an XML element. add() blanks
 * comments and splits the text into rules and comma-separated selectors (parseSelector,
 * parsePseudo). It files each selector under one key of its rightmost compound, and
 * parseDeclarations splits the declaration blocks. matching() gathers an element's candidates from
 * those keys, checks each right to left through matches, compoundMatches and pseudoMatches, and
 * lists their declarations by specificity and rule order, important ones last. The counters work_
 * and exhausted_ are shared by all matching: once the budget is spent every later match fails, and
 * nothing in this file resets them.
 */
#include "compose/SvgStyleSheet.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "compose/SvgValues.h"

namespace tyx::compose {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes from 0x80 up count as name characters, so a UTF-8 encoded name is read whole.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string lowered(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The CSS with comments blanked out (offsets kept for messages).
std::string withoutComments(std::string_view css) {
    std::string out(css);
    for (size_t at = 0; at + 1 < out.size(); ++at) {
        if (out[at] == '"' || out[at] == '\'') {
            const char quote = out[at];
            for (++at; at < out.size() && out[at] != quote && out[at] != '\n'; ++at)
                if (out[at] == '\\') ++at;
            continue;
        }
        if (out[at] != '/' || out[at + 1] != '*') continue;
        const size_t end = out.find("*/", at + 2);
        const size_t stop = end == std::string::npos ? out.size() : end + 2;
        // Line breaks are kept and everything else becomes a space, so offsets and line numbers in
        // warnings still match the source; an unclosed comment runs to the end.
        for (size_t i = at; i < stop; ++i)
            if (out[i] != '\n') out[i] = ' ';
        at = stop - 1;
    }
    return out;
}

// The end of the part of `text` from `at` that stops at one of `stops`
// outside brackets, parentheses and quotes (text.size() when none).
size_t findOutside(std::string_view text, size_t at, std::string_view stops) {
    // Only parentheses and brackets nest; braces do not, which lets callers stop at '{'. Example:
    // in a[x=';'];b with the stop ';', the quoted semicolon is skipped and 8 is returned.
    int depth = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            for (++at; at < text.size() && text[at] != c; ++at)
                if (text[at] == '\\') ++at;
            continue;
        }
        if (depth == 0 && stops.find(c) != std::string_view::npos) return at;
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
    }
    return text.size();
}

// The end of the block whose '{' is at `open` (the index of its '}', or
// text.size() when it is never closed).
size_t blockEnd(std::string_view text, size_t open) {
    // Counts braces from the one at open, skipping quoted text, so nested blocks inside an at-rule
    // are passed over whole.
    int depth = 0;
    for (size_t at = open; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            for (++at; at < text.size() && text[at] != c; ++at)
                if (text[at] == '\\') ++at;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return at;
    }
    return text.size();
}

std::string readName(std::string_view text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && isNameChar(text[at]))
        ++at;
    return std::string(text.substr(start, at - start));
}

pugi::xml_node previousElement(const pugi::xml_node& node) {
    pugi::xml_node n = node.previous_sibling();
    while (n && n.type() != pugi::node_element)
        n = n.previous_sibling();
    return n;
}

pugi::xml_node nextElement(const pugi::xml_node& node) {
    pugi::xml_node n = node.next_sibling();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

pugi::xml_node parentElement(const pugi::xml_node& node) {
    pugi::xml_node n = node.parent();
    // The document node is not an element, so the root element has no parent here, which is what
    // :root tests.
    return n && n.type() == pugi::node_element ? n : pugi::xml_node();
}

} // namespace

void SvgStyleSheet::parseDeclarations(std::string_view block, size_t offset, std::vector<Declaration>& out,
                                      const Warn& warn) {
    // Comments go (a style attribute may hold them too); offsets stay.
    const std::string uncommented = withoutComments(block);
    block = uncommented;
    size_t at = 0;
    while (at < block.size()) {
        // A declaration ends at a ';' outside quotes and brackets, so one inside url(...) or a
        // string stays in the value.
        const size_t end = findOutside(block, at, ";");
        const std::string_view text = block.substr(at, end - at);
        const size_t start = at;
        at = end + 1;
        // Empty pieces, as from ;; or a trailing ';', are passed over silently.
        if (trim(text).empty()) continue;
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || trim(text.substr(0, colon)).empty()) {
            // offset plus start places the warning in the whole source, not in the block.
            if (warn) warn(offset + start, "cannot read style declaration \"" + std::string(trim(text)) + "\"");
            continue;
        }
        Declaration declaration;
        // Names are taken as written: librsvg does not match "FILL" to fill.
        declaration.name = std::string(trim(text.substr(0, colon)));
        std::string_view value = trim(text.substr(colon + 1));
        // Only the last '!' is tested, case-insensitively: "red ! IMPORTANT" gives red, important,
        // while a value such as a!b keeps its '!'.
        const size_t bang = value.rfind('!');
        if (bang != std::string_view::npos && lowered(trim(value.substr(bang + 1))) == "important") {
            declaration.important = true;
            value = trim(value.substr(0, bang));
        }
        declaration.value = std::string(value);
        out.push_back(std::move(declaration));
    }
}

bool SvgStyleSheet::parseSelector(std::string_view text, Selector& selector, std::string& error) {
    text = trim(text);
    if (text.empty()) {
        error = "an empty selector";
        return false;
    }
    size_t at = 0;
    uint32_t ids = 0, classes = 0, types = 0;
    char combinator = 0;
    while (at < text.size()) {
        if (selector.parts.size() >= maxCompounds) {
            error = "more than " + std::to_string(maxCompounds) + " compound selectors";
            return false;
        }
        Compound compound;
        // The combinator is kept on the compound it leads into, linking it to the compound before;
        // the first compound gets 0.
        compound.combinator = combinator;
        const size_t start = at;
        if (text[at] == '*') {
            ++at;
        } else if (isNameChar(text[at])) {
            compound.tag = readName(text, at);
            ++types;
        }
        while (at < text.size() && !isSpace(text[at]) && text[at] != '>' && text[at] != '+' && text[at] != '~') {
            const char c = text[at++];
            if (c == '#' || c == '.') {
                const std::string name = readName(text, at);
                if (name.empty()) {
                    error = std::string("a '") + c + "' without a name";
                    return false;
                }
                (c == '#' ? compound.ids : compound.classes).push_back(name);
                ++(c == '#' ? ids : classes);
            } else if (c == '[') {
                const size_t close = text.find(']', at);
                if (close == std::string_view::npos) {
                    error = "an unclosed attribute selector";
                    return false;
                }
                const std::string_view inside = trim(text.substr(at, close - at));
                at = close + 1;
                AttributeTest test;
                size_t i = 0;
                test.name = readName(inside, i);
                while (i < inside.size() && isSpace(inside[i]))
                    ++i;
                if (i < inside.size()) {
                    std::string_view rest = inside.substr(i);
                    // The operator is '=' or one of ~ | ^ $ * before '='; anything else clears the
                    // name so the test is refused below. A bare [name] sets neither op nor value.
                    if (rest[0] == '=') {
                        test.op = '=';
                        rest.remove_prefix(1);
                    } else if (rest.size() > 1 && rest[1] == '=' && std::string_view("~|^$*").find(rest[0]) != rest.npos) {
                        test.op = rest[0];
                        rest.remove_prefix(2);
                    } else {
                        test.name.clear();
                    }
                    rest = trim(rest);
                    if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') && rest.back() == rest.front())
                        rest = rest.substr(1, rest.size() - 2);
                    test.value = std::string(rest);
                }
                if (test.name.empty()) {
                    error = "an attribute selector that cannot be read";
                    return false;
                }
                compound.attributes.push_back(test);
                ++classes;
            } else if (c == ':' && lowered(text.substr(at, 4)) == "not(") {
                // :not() of a list of compound selectors; its specificity
                // is that of the most specific of them.
                const size_t close = findOutside(text, at + 4, ")");
                if (close >= text.size()) {
                    error = "an unclosed :not(";
                    return false;
                }
                const std::string_view inside = text.substr(at + 4, close - at - 4);
                if (lowered(inside).find(":not(") != std::string::npos) {
                    error = "a :not() inside a :not()"; // which also bounds the recursion
                    return false;
                }
                uint32_t most = 0;
                // Each comma-separated part is parsed on its own; the last part is taken when
                // comma reaches the end, and an empty part fails as an empty selector.
                for (size_t from = 0; from <= inside.size();) {
                    const size_t comma = findOutside(inside, from, ",");
                    Selector negated;
                    if (!parseSelector(inside.substr(from, comma - from), negated, error)) return false;
                    // A part with a combinator, such as a b, has two compounds and is refused.
                    if (negated.parts.size() != 1) {
                        error = "a :not() of more than a compound selector";
                        return false;
                    }
                    compound.negations.push_back(std::move(negated.parts[0]));
                    most = std::max(most, negated.specificity);
                    from = comma + 1;
                }
                // The packed specificity of the most specific part is unpacked into the three
                // counts. Example: :not(#a, .b) adds one id and nothing else.
                ids += most >> 16;
                classes += most >> 8 & 255;
                types += most & 255;
                at = close + 1;
            } else if (c == ':') {
                Pseudo pseudo;
                if (!parsePseudo(text, at, pseudo, error)) return false;
                compound.pseudos.push_back(pseudo);
                ++classes;
            } else {
                // Pushing at past the end makes the check below report the selector as unreadable.
                at = text.size() + 1; // not a selector character
            }
        }
        // at == start means nothing was read, as for a selector starting with '>'.
        if (at > text.size() || at == start) {
            error = "cannot read the selector \"" + std::string(text) + "\"";
            return false;
        }
        selector.parts.push_back(std::move(compound));
        // The combinator to the next compound: white space alone is the
        // descendant one.
        size_t next = at;
        while (next < text.size() && isSpace(text[next]))
            ++next;
        if (next >= text.size()) break;
        combinator = ' ';
        if (text[next] == '>' || text[next] == '+' || text[next] == '~') {
            combinator = text[next++];
            while (next < text.size() && isSpace(text[next]))
                ++next;
            if (next >= text.size()) {
                error = "a selector ends with a combinator";
                return false;
            }
        }
        at = next;
    }
    // Each count is capped at 255 so the three fit a byte each. Example: g.a > #b has one id, one
    // class and one type, and packs to 0x010101.
    selector.specificity = std::min(ids, 255u) << 16 | std::min(classes, 255u) << 8 | std::min(types, 255u);
    return true;
}

void SvgStyleSheet::index(size_t s) {
    // A selector is filed under one key only: the first id of its rightmost compound, else its
    // first class, else its tag, else as universal. One key is enough, since any element it
    // matches carries that key; matching still checks every part.
    const Compound& last = selectors_[s].parts.back();
    if (!last.ids.empty())
        byId_[last.ids.front()].push_back(s);
    else if (!last.classes.empty())
        byClass_[last.classes.front()].push_back(s);
    else if (!last.tag.empty())
        byTag_[last.tag].push_back(s);
    else
        universal_.push_back(s);
}

void SvgStyleSheet::add(std::string_view source, const Warn& warn) {
    const std::string css = withoutComments(source);
    const std::string_view text(css);
    size_t at = 0;
    bool warnedFull = false;
    while (at < text.size()) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at >= text.size()) break;
        // HTML comment markers around the sheet's content are skipped.
        if (text.substr(at, 4) == "<!--" || text.substr(at, 3) == "-->") {
            at += text[at] == '<' ? 4 : 3;
            continue;
        }
        const size_t start = at;
        if (text[at] == '@') {
            // An at-rule ends at its ';' or with its block.
            size_t name = at + 1;
            const std::string keyword = readName(text, name);
            // The at-rule ends at its first ';' or '{' outside brackets; with a block, reading
            // goes on after the block's '}'.
            const size_t end = findOutside(text, at, ";{");
            at = end < text.size() && text[end] == '{' ? blockEnd(text, end) + 1 : end + 1;
            warn(start, "the at-rule @" + keyword + " is not supported; skipped");
            continue;
        }
        const size_t open = findOutside(text, at, "{");
        if (open >= text.size()) {
            warn(start, "a style rule without a block; the rest of the style sheet is skipped");
            break;
        }
        // close is text.size() for a block never closed; at then passes the end, so this is the
        // last rule, and its declarations run to the end of the text.
        const size_t close = blockEnd(text, open);
        at = close + 1;
        // Rules past maxRules are still scanned so their blocks are skipped, but they are warned
        // about only once.
        if (rules_.size() >= maxRules) {
            if (!warnedFull) warn(start, "more than " + std::to_string(maxRules) + " style rules; the rest is skipped");
            warnedFull = true;
            continue;
        }
        const std::string_view prelude = text.substr(start, open - start);
        std::vector<Selector> selectors;
        std::string error;
        bool valid = true;
        // One unreadable selector in the list drops the whole rule, with none of its selectors
        // kept.
        for (size_t p = 0; p <= prelude.size() && valid;) {
            const size_t comma = findOutside(prelude, p, ",");
            Selector selector;
            valid = parseSelector(prelude.substr(p, comma - p), selector, error);
            selectors.push_back(std::move(selector));
            p = comma + 1;
        }
        if (!valid) {
            warn(start, error + "; the rule \"" + std::string(trim(prelude)) + "\" is skipped");
            continue;
        }
        Rule rule;
        const size_t body = open + 1;
        parseDeclarations(text.substr(body, std::min(close, text.size()) - body), body, rule.declarations, warn);
        rules_.push_back(std::move(rule));
        for (Selector& selector : selectors) {
            // Every selector points at its rule, and selectors_ grows in source order across
            // calls, which is the tie-break matching uses.
            selector.rule = rules_.size() - 1;
            selectors_.push_back(std::move(selector));
            index(selectors_.size() - 1);
        }
    }
}

namespace {

// The argument of an nth pseudo-class: "odd", "even", "an+b", "an", "b"
// (signs optional, white space around the parts). False when unreadable
// or when a number has more than six digits.
bool parseNth(std::string_view text, int& a, int& b) {
    std::string t;
    // White space is removed and letters are lowered, so " 2N + 1 " reads as 2n+1.
    for (char c : text)
        if (!isSpace(c)) t += char(std::tolower(static_cast<unsigned char>(c)));
    if (t == "odd") return a = 2, b = 1, true;
    if (t == "even") return a = 2, b = 0, true;
    auto integer = [](std::string_view s, int& out) {
        bool negative = false;
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) negative = s[0] == '-', s.remove_prefix(1);
        // Six digits at most keep v within int.
        if (s.empty() || s.size() > 6) return false;
        int v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = negative ? -v : v;
        return true;
    };
    const size_t n = t.find('n');
    // With no n the argument is a plain position: nth-child(3) gives a = 0, b = 3.
    if (n == std::string::npos) return a = 0, integer(t, b);
    const std::string_view before = std::string_view(t).substr(0, n), after = std::string_view(t).substr(n + 1);
    // A missing or bare sign before n means 1 or -1: -n+3 gives a = -1, b = 3.
    if (before.empty() || before == "+")
        a = 1;
    else if (before == "-")
        a = -1;
    else if (!integer(before, a))
        return false;
    if (after.empty()) return b = 0, true;
    // What follows n must start with a sign, so 2n1 is refused.
    return (after[0] == '+' || after[0] == '-') && integer(after, b);
}

} // namespace

// A pseudo-class after its ':' (at points past the colon): the structural
// ones librsvg matches. Anything else is refused with `error` set.
bool SvgStyleSheet::parsePseudo(std::string_view text, size_t& at, Pseudo& pseudo, std::string& error) {
    const std::string name = lowered(readName(text, at));
    // The plain pseudo-classes are stored as their nth forms with a = 0, b = 1, so first-child is
    // nth-child(1) and one matcher serves both.
    static const std::unordered_map<std::string, Pseudo> plain = {
        {"first-child", {"nth-child", 0, 1}},     {"last-child", {"nth-last-child", 0, 1}},
        {"only-child", {"only-child", 0, 1}},     {"first-of-type", {"nth-of-type", 0, 1}},
        {"last-of-type", {"nth-last-of-type", 0, 1}}, {"only-of-type", {"only-of-type", 0, 1}},
        {"root", {"root", 0, 1}},                 {"empty", {"empty", 0, 1}}};
    // A plain name followed by '(' is not taken as plain and falls through to the error.
    if (const auto found = plain.find(name); found != plain.end() && (at >= text.size() || text[at] != '(')) {
        pseudo = found->second;
        return true;
    }
    const bool nth = name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" || name == "nth-last-of-type";
    if (nth && at < text.size() && text[at] == '(') {
        // The first ')' closes the argument; at moves past it only on success.
        const size_t close = text.find(')', at);
        if (close != std::string_view::npos && parseNth(text.substr(at + 1, close - at - 1), pseudo.a, pseudo.b)) {
            pseudo.name = name;
            at = close + 1;
            return true;
        }
    }
    error = "the selector :" + name + " is not supported";
    return false;
}

// Each sibling looked at counts as work, so that positions among many
// siblings stay within the matching budget.
bool SvgStyleSheet::pseudoMatches(const Pseudo& pseudo, const pugi::xml_node& element) const {
    if (pseudo.name == "root") return !parentElement(element);
    if (pseudo.name == "empty") {
        // Child elements and non-empty text or CDATA make an element non-empty; comments and
        // processing instructions do not count.
        for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element || ((n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && *n.value()))
                return false;
        return true;
    }
    const bool ofType = pseudo.name.find("of-type") != std::string::npos;
    auto count = [&](bool backwards) {
        // position is 1-based: one plus the sibling elements before the element (after it, for the
        // last forms), counting only those with its name for the of-type forms.
        long position = 1;
        for (pugi::xml_node n = backwards ? nextElement(element) : previousElement(element); n;
             n = backwards ? nextElement(n) : previousElement(n)) {
            if (++work_ > matchBudget) {
                exhausted_ = true;
                // 0 tells the caller the budget ran out, since no real position is 0.
                return 0L;
            }
            if (!ofType || std::string_view(n.name()) == element.name()) ++position;
        }
        return position;
    };
    if (pseudo.name == "only-child" || pseudo.name == "only-of-type") return count(false) == 1 && count(true) == 1;
    const long i = count(pseudo.name.find("last") != std::string::npos);
    if (i == 0) return false;
    if (pseudo.a == 0) return i == pseudo.b;
    // A match needs i = a*k + b for some k >= 0. Example: 2n+1 at i = 5 gives steps 2 and 4 == 4,
    // a match; at i = 4 steps is 1 and 2 != 3. For -n+3 at i = 4, steps is -1 and is refused.
    const long steps = (i - pseudo.b) / pseudo.a;
    return steps >= 0 && steps * pseudo.a == i - pseudo.b;
}

bool SvgStyleSheet::compoundMatches(const Compound& compound, const pugi::xml_node& element) const {
    // Names and values are compared case-sensitively, the tag against the element's name as
    // written.
    if (!compound.tag.empty() && compound.tag != element.name()) return false;
    for (const std::string& id : compound.ids)
        if (id != element.attribute("id").value()) return false;
    if (!compound.classes.empty()) {
        // Every class named in the compound must be among the element's white-space separated
        // classes.
        const std::vector<std::string> own = splitWords(element.attribute("class").value());
        for (const std::string& name : compound.classes)
            if (std::find(own.begin(), own.end(), name) == own.end()) return false;
    }
    for (const AttributeTest& test : compound.attributes) {
        const pugi::xml_attribute a = element.attribute(test.name.c_str());
        if (!a) return false;
        const std::string_view value = a.value(), wanted = test.value;
        bool ok = true;
        switch (test.op) {
        case '=': ok = value == wanted; break;
        case '~': {
            const std::vector<std::string> list = splitWords(value);
            ok = std::find(list.begin(), list.end(), test.value) != list.end();
            break;
        }
        // | matches the value exactly, or a prefix followed by '-', as en matches en-GB.
        case '|': ok = value == wanted || value.substr(0, wanted.size() + 1) == test.value + "-"; break;
        // An empty wanted value never matches with ^, $ or *.
        case '^': ok = !wanted.empty() && value.substr(0, wanted.size()) == wanted; break;
        case '$': ok = !wanted.empty() && value.size() >= wanted.size() && value.substr(value.size() - wanted.size()) == wanted; break;
        case '*': ok = !wanted.empty() && value.find(wanted) != std::string_view::npos; break;
        default: break;
        }
        if (!ok) return false;
    }
    for (const Pseudo& pseudo : compound.pseudos)
        if (!pseudoMatches(pseudo, element)) return false;
    for (const Compound& negated : compound.negations) {
        // Each negation counts as work; one that matches rejects the compound.
        if (++work_ > matchBudget) {
            exhausted_ = true;
            return false;
        }
        if (compoundMatches(negated, element)) return false;
    }
    return true;
}

// Right to left: the compound at `index` against `element`, then the ones
// before it along the combinator.
bool SvgStyleSheet::matches(const Selector& selector, size_t index, const pugi::xml_node& element) const {
    // Every call counts as work, so backtracking through many ancestors or siblings stays bounded;
    // once the budget is spent, every match fails.
    if (exhausted_ || ++work_ > matchBudget) {
        exhausted_ = true;
        return false;
    }
    const Compound& compound = selector.parts[index];
    if (!compoundMatches(compound, element)) return false;
    if (index == 0) return true;
    // The combinator on this compound says where the previous compound must be: the parent for
    // '>', the element just before for '+', any earlier sibling for '~', and any ancestor for
    // white space, trying each in turn until one matches.
    switch (compound.combinator) {
    case '>': {
        const pugi::xml_node parent = parentElement(element);
        return parent && matches(selector, index - 1, parent);
    }
    case '+': {
        const pugi::xml_node before = previousElement(element);
        return before && matches(selector, index - 1, before);
    }
    case '~':
        for (pugi::xml_node n = previousElement(element); n && !exhausted_; n = previousElement(n))
            if (matches(selector, index - 1, n)) return true;
        return false;
    default:
        for (pugi::xml_node n = parentElement(element); n && !exhausted_; n = parentElement(n))
            if (matches(selector, index - 1, n)) return true;
        return false;
    }
}

bool SvgStyleSheet::matching(const pugi::xml_node& element, std::vector<const Declaration*>& out) const {
    out.clear();
    // With the budget already spent, the element gets no declarations and true; only the call that
    // spends it returns false.
    if (rules_.empty() || exhausted_) return true;
    std::vector<size_t> candidates = universal_;
    auto take = [&](const std::unordered_map<std::string, std::vector<size_t>>& map, const std::string& key) {
        const auto found = map.find(key);
        if (found != map.end()) candidates.insert(candidates.end(), found->second.begin(), found->second.end());
    };
    // Candidates are the universal selectors plus those filed under the element's id, each of its
    // classes and its tag.
    if (const char* id = element.attribute("id").value(); *id) take(byId_, id);
    std::vector<std::string> classes = splitWords(element.attribute("class").value());
    std::sort(classes.begin(), classes.end());
    // Duplicate class names are dropped so that no selector is taken twice.
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    for (const std::string& name : classes)
        take(byClass_, name);
    take(byTag_, element.name());
    std::vector<size_t> matched;
    for (size_t s : candidates)
        if (matches(selectors_[s], selectors_[s].parts.size() - 1, element)) matched.push_back(s);
    // A result cut short by the budget is refused, leaving out empty.
    if (exhausted_) return false;
    // Specificity first, then the order of the rules in the sheets.
    std::sort(matched.begin(), matched.end(), [&](size_t a, size_t b) {
        const Selector &x = selectors_[a], &y = selectors_[b];
        return x.specificity != y.specificity ? x.specificity < y.specificity : a < b;
    });
    // Normal declarations come first, then important ones, each run in rising specificity and rule
    // order, so a caller applying them in sequence lets the most specific, latest one win.
    for (bool important : {false, true})
        for (size_t s : matched)
            for (const Declaration& d : rules_[selectors_[s].rule].declarations)
                if (d.important == important) out.push_back(&d);
    return true;
}

} // namespace tyx::compose
