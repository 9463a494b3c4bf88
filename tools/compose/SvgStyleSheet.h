#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace tyx::compose {

// The CSS of an SVG file's <style> elements, matched against its elements.
//
// Rules are read with their selector lists and declarations; comments and
// the HTML comment tokens ("<!--", "-->") are skipped. Selectors: type
// (case-sensitive, as in XML), universal "*", "#id", ".class" (several
// allowed), attribute tests ([a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v],
// [a*=v]), the structural pseudo-classes (:first-child, :last-child,
// :only-child, :nth-child(), :nth-last-child(), the -of-type forms, :root,
// :empty; an+b, odd, even), :not() of a list of compound selectors, joined by the descendant (space), child (>), next-sibling (+) and
// subsequent-sibling (~) combinators, and grouped with commas. A rule whose
// selector list holds anything else is skipped whole, as CSS does, and so is
// every at-rule (@media, @import, @font-face ...): each with one warning.
//
// Bounds: at most `maxRules` rules and `maxCompounds` compound selectors in
// one selector are kept; the work of matching is bounded in all (a
// document whose matching goes past it keeps what was matched until then,
// with one warning), so hostile selectors cannot run away.
class SvgStyleSheet {
public:
    struct Declaration {
        std::string name;  // lower case
        std::string value; // trimmed, without "!important"
        bool important = false;
    };
    // A warning at byte `offset` of the CSS text given to add().
    using Warn = std::function<void(size_t offset, const std::string& text)>;

    static constexpr size_t maxRules = 4096;
    static constexpr size_t maxCompounds = 32;
    static constexpr uint64_t matchBudget = 10'000'000;

    // Reads the rules of one style sheet; later sheets come later in order.
    void add(std::string_view css, const Warn& warn);
    bool empty() const { return rules_.empty(); }

    // The declarations of the rules that match `element`, in cascade order
    // (a later one wins): normal ones by specificity and then order, then
    // the !important ones likewise. False when the matching budget has just
    // run out (once; nothing matches after it).
    bool matching(const pugi::xml_node& element, std::vector<const Declaration*>& out) const;

    // The declarations of a block or style attribute ("a: b; c: d !important").
    // Malformed declarations (no colon, no name) are reported and skipped;
    // comments are skipped; names are kept as written (librsvg reads
    // property names case-sensitively).
    static void parseDeclarations(std::string_view block, size_t offset, std::vector<Declaration>& out,
                                  const Warn& warn);

private:
    // A structural pseudo-class: its name and, for the nth ones, the
    // positions a*n + b (n = 0, 1, ...; counted from 1) it matches; the
    // others are held in the same form (first-child is nth-child(1)).
    struct Pseudo {
        std::string name; // nth-child, nth-last-child, nth-of-type, nth-last-of-type, only-child, only-of-type, root, empty
        int a = 0, b = 1;
    };
    struct AttributeTest {
        std::string name, value;
        char op = 0; // 0 present, '=', '~', '|', '^', '$', '*'
    };
    struct Compound {
        std::string tag; // empty: any
        std::vector<std::string> ids, classes;
        std::vector<AttributeTest> attributes;
        std::vector<Pseudo> pseudos;
        std::vector<Compound> negations; // :not(): none of them may match
        char combinator = 0; // how it relates to the compound before it: ' ', '>', '+', '~'
    };
    struct Selector {
        std::vector<Compound> parts;
        uint32_t specificity = 0;
        size_t rule = 0;
    };
    struct Rule {
        std::vector<Declaration> declarations;
    };

    static bool parseSelector(std::string_view text, Selector& selector, std::string& error);
    bool compoundMatches(const Compound& compound, const pugi::xml_node& element) const;
    bool pseudoMatches(const Pseudo& pseudo, const pugi::xml_node& element) const;
    static bool parsePseudo(std::string_view text, size_t& at, Pseudo& pseudo, std::string& error);
    bool matches(const Selector& selector, size_t index, const pugi::xml_node& element) const;
    void index(size_t selector);

    std::vector<Rule> rules_;
    std::vector<Selector> selectors_;
    // Selectors by the most telling part of their last compound: its id, a
    // class, its tag or nothing ("*").
    std::unordered_map<std::string, std::vector<size_t>> byId_, byClass_, byTag_;
    std::vector<size_t> universal_;
    mutable uint64_t work_ = 0;
    mutable bool exhausted_ = false;
};

} // namespace tyx::compose
