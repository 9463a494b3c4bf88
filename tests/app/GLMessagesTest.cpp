/*
 * Checks the OpenGL debug-message helpers. formatDebugMessage turns a source, type and severity
 * into text through debugSourceName, debugTypeName and debugSeverityName and builds a multi-line
 * report, but returns an empty string for notification severity. Any value outside a helper's
 * known set is printed as "<unknown>" followed by its decimal number, and a report with an unknown
 * severity is still produced. The file also pins the text glewErrorText gives for each code, with
 * 4 and 5 both falling back to "Unknown error", and the GL context version contextVersionForLevel
 * asks for at each level.
 */
#include <gtest/gtest.h>

#include "app/GLMessages.h"

namespace tyx::app {
namespace {

TEST(DebugMessage, FormatsSourceTypeSeverityAndText) {
    // The expected report opens and closes with a blank line, and the message text follows the
    // severity line unchanged.
    EXPECT_EQ(formatDebugMessage(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH,
                                 "0:1(1): syntax error"),
              "\nOpenGL Message\nSource: shader compiler\nType: error\nSeverity: high\n0:1(1): syntax error\n\n");
}

TEST(DebugMessage, NotificationsAreNotLogged) {
    // Only notification severity is dropped, and the empty result means nothing is logged.
    EXPECT_EQ(formatDebugMessage(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, "x"), "");
}

TEST(DebugMessage, NamesEveryKnownValue) {
    struct Case {
        // Each case carries the helper under check, so all three naming functions share one table.
        std::string (*name)(GLenum);
        GLenum value;
        const char* text;
    };
    const Case cases[] = {
        {debugSourceName, GL_DEBUG_SOURCE_API, "OpenGL"},
        {debugSourceName, GL_DEBUG_SOURCE_WINDOW_SYSTEM, "window system"},
        {debugSourceName, GL_DEBUG_SOURCE_SHADER_COMPILER, "shader compiler"},
        {debugSourceName, GL_DEBUG_SOURCE_THIRD_PARTY, "third party"},
        {debugSourceName, GL_DEBUG_SOURCE_APPLICATION, "application"},
        {debugSourceName, GL_DEBUG_SOURCE_OTHER, "other"},
        {debugTypeName, GL_DEBUG_TYPE_ERROR, "error"},
        {debugTypeName, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, "deprecated behavior"},
        {debugTypeName, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, "undefined behavior"},
        {debugTypeName, GL_DEBUG_TYPE_PORTABILITY, "portability"},
        {debugTypeName, GL_DEBUG_TYPE_PERFORMANCE, "performance"},
        {debugTypeName, GL_DEBUG_TYPE_OTHER, "other"},
        {debugTypeName, GL_DEBUG_TYPE_MARKER, "marker"},
        {debugTypeName, GL_DEBUG_TYPE_PUSH_GROUP, "push-group"},
        {debugTypeName, GL_DEBUG_TYPE_POP_GROUP, "pop-group"},
        {debugSeverityName, GL_DEBUG_SEVERITY_HIGH, "high"},
        {debugSeverityName, GL_DEBUG_SEVERITY_MEDIUM, "medium"},
        {debugSeverityName, GL_DEBUG_SEVERITY_LOW, "low"},
        // Values outside the sets carry their number.
        {debugSourceName, 7, "<unknown> 7"},
        {debugTypeName, GL_DEBUG_SOURCE_API, "<unknown> 33350"},
        {debugSeverityName, 0, "<unknown> 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name(c.value), c.text);
}

TEST(DebugMessage, UnknownSeverityIsStillLogged) {
    // With empty text the report ends in three newlines: the one closing the severity line, then
    // the two that follow every message.
    EXPECT_EQ(formatDebugMessage(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, ""),
              "\nOpenGL Message\nSource: application\nType: marker\nSeverity: <unknown> 1\n\n\n");
}

TEST(GlewErrors, TextsByCode) {
    EXPECT_STREQ(glewErrorText(0), "No error");
    EXPECT_STREQ(glewErrorText(1), "Missing GL version");
    EXPECT_STREQ(glewErrorText(2), "GL 1.1 and up are not supported");
    EXPECT_STREQ(glewErrorText(3), "GLX 1.2 and up are not supported");
    EXPECT_STREQ(glewErrorText(4), "Unknown error");
    EXPECT_STREQ(glewErrorText(5), "Unknown error");
}

TEST(ContextVersion, LevelsOneToSevenAskForFourX) {
    struct Case {
        int level, major, minor;
    };
    // Levels 1 to 7 map to 4.x, with 1 giving 4.0, 6 giving 4.5 and 7 giving 4.6; 0, 8 and
    // negative levels fall back to 3.3.
    const Case cases[] = {{1, 4, 0}, {6, 4, 5}, {7, 4, 6}, {0, 3, 3}, {8, 3, 3}, {-1, 3, 3}};
    for (const Case& c : cases) {
        GLVersion v = contextVersionForLevel(c.level);
        // The streamed level names the failing case, since one test walks all of them.
        EXPECT_EQ(v.major, c.major) << "level " << c.level;
        EXPECT_EQ(v.minor, c.minor) << "level " << c.level;
    }
}

} // namespace
} // namespace tyx::app
