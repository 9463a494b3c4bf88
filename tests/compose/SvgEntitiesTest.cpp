/*
 * Tests that expandSvgEntities replaces references to entities declared in an internal DOCTYPE
 * subset, only where XML would expand them. It returns false with an error when expansion grows
 * past the given size bound or refers back to itself. Each case passes the input, an output string
 * and an error string, and compares the expanded text.
 */
#include <gtest/gtest.h>

#include <string>

#include "compose/SvgEntities.h"

namespace tyx::compose {
namespace {

// One input with its expected output. "what" labels the case in the trace.
struct EntityCase {
    const char* what;
    std::string text;
    std::string expanded;
};

// Declares c and st, where st refers to c and contains double quotes. In "&c;;" the first ";" ends
// the reference, so st expands to fill:#3a7;stroke:"x".
const std::string doctype = R"(<!DOCTYPE svg [ <!ENTITY c "#3a7"> <!ENTITY st 'fill:&c;;stroke:"x"'> ]>)";

TEST(SvgEntities, DeclaredEntitiesExpandWhereXmlExpandsThem) {
    const EntityCase cases[] = {
        {"no DOCTYPE: unchanged", "<svg fill=\"&c;\"/>", "<svg fill=\"&c;\"/>"},
        {"a DOCTYPE without entities: unchanged", "<!DOCTYPE svg PUBLIC \"a\" \"b\"><svg/>",
         "<!DOCTYPE svg PUBLIC \"a\" \"b\"><svg/>"},
        {"in an attribute", doctype + "<svg fill=\"&c;\"/>", doctype + "<svg fill=\"#3a7\"/>"},
        {"nested, quotes escaped in the attribute", doctype + "<svg style='&st;'/>",
         doctype + "<svg style='fill:#3a7;stroke:&quot;x&quot;'/>"},
        {"in character data, raw", doctype + "<svg>&st;</svg>", doctype + "<svg>fill:#3a7;stroke:\"x\"</svg>"},
        {"not in CDATA, comments or processing instructions",
         doctype + "<svg><![CDATA[&c;]]><!-- &c; --><?pi &c;?></svg>",
         doctype + "<svg><![CDATA[&c;]]><!-- &c; --><?pi &c;?></svg>"},
        {"predefined, character and undeclared references left to the parser", doctype + "<svg a=\"&amp;&#65;&x;&c\"/>",
         doctype + "<svg a=\"&amp;&#65;&x;&c\"/>"},
        {"a '>' inside an attribute value does not end the tag", doctype + "<svg a=\">&c;\">&c;</svg>",
         doctype + "<svg a=\">#3a7\">#3a7</svg>"},
        {"parameter and external entities are not declared",
         "<!DOCTYPE svg [<!ENTITY % p \"x\"><!ENTITY e SYSTEM \"f.xml\">]><svg>&e;</svg>",
         "<!DOCTYPE svg [<!ENTITY % p \"x\"><!ENTITY e SYSTEM \"f.xml\">]><svg>&e;</svg>"},
    };
    // SCOPED_TRACE labels any failure with the case. An expansion failure stops the case and
    // prints the error text.
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, error;
        ASSERT_TRUE(expandSvgEntities(c.text, out, error)) << error;
        EXPECT_EQ(out, c.expanded);
    }
}

TEST(SvgEntities, ExpansionIsBounded) {
    // Ten entities each ten times the one before: 10^10 characters.
    std::string laughs = "<!DOCTYPE svg [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><svg>&l9;</svg>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"growing past the size bound", laughs},
        {"referring to itself", "<!DOCTYPE svg [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><svg>&a;</svg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, error;
        // The bound is 1 << 20 = 1,048,576 characters, far below what l9 would expand to. The a →
        // b → a loop must be caught instead of recursing forever.
        EXPECT_FALSE(expandSvgEntities(c.text, out, error, size_t(1) << 20));
        // A failure must always come with an explanation.
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace tyx::compose
