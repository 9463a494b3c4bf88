#include "compose/SvgValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "compose/PathData.h"

namespace tyx::compose {

using math::Mat3;
using math::Vec4;

namespace {

struct NamedColor {
    const char* name;
    unsigned rgb;
};

// The CSS colour names that hand-written SVG uses most.
constexpr NamedColor namedColors[] = {
    {"aqua", 0x00ffff},       {"black", 0x000000},       {"blue", 0x0000ff},        {"brown", 0xa52a2a},
    {"coral", 0xff7f50},      {"crimson", 0xdc143c},     {"cyan", 0x00ffff},        {"darkblue", 0x00008b},
    {"darkgray", 0xa9a9a9},   {"darkgreen", 0x006400},   {"darkgrey", 0xa9a9a9},    {"darkorange", 0xff8c00},
    {"darkred", 0x8b0000},    {"deeppink", 0xff1493},    {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969},
    {"fuchsia", 0xff00ff},    {"gold", 0xffd700},        {"gray", 0x808080},        {"green", 0x008000},
    {"grey", 0x808080},       {"hotpink", 0xff69b4},     {"indigo", 0x4b0082},      {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},      {"lavender", 0xe6e6fa},    {"lightblue", 0xadd8e6},   {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3},   {"lime", 0x00ff00},        {"magenta", 0xff00ff},
    {"maroon", 0x800000},     {"navy", 0x000080},        {"olive", 0x808000},       {"orange", 0xffa500},
    {"orangered", 0xff4500},  {"orchid", 0xda70d6},      {"pink", 0xffc0cb},        {"plum", 0xdda0dd},
    {"purple", 0x800080},     {"red", 0xff0000},         {"salmon", 0xfa8072},      {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},    {"steelblue", 0x4682b4},   {"tan", 0xd2b48c},         {"teal", 0x008080},
    {"tomato", 0xff6347},     {"turquoise", 0x40e0d0},   {"violet", 0xee82ee},      {"white", 0xffffff},
    {"yellow", 0xffff00},     {"yellowgreen", 0x9acd32},
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseHex(std::string_view hex, Vec4& color) {
    const size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    for (char c : hex)
        if (hexDigit(c) < 0) return false;
    float channel[4] = {0, 0, 0, 1};
    const bool shortForm = n <= 4;
    for (size_t i = 0; i < (shortForm ? n : n / 2); ++i) {
        const int value = shortForm ? hexDigit(hex[i]) * 17 : hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]);
        channel[i] = float(value) / 255.0f;
    }
    color = {channel[0], channel[1], channel[2], channel[3]};
    return true;
}

// rgb(...) / rgba(...): three channels as numbers 0-255 or percentages, and
// with rgba an alpha in [0, 1].
bool parseFunctional(std::string_view args, bool withAlpha, Vec4& color) {
    float channel[4] = {0, 0, 0, 1};
    size_t at = 0;
    const int count = withAlpha ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        float v = 0;
        if (!readNumber(args, at, v)) return false;
        const bool percent = at < args.size() && args[at] == '%';
        if (percent) ++at;
        if (i < 3)
            v = percent ? v / 100.0f : v / 255.0f;
        else if (percent)
            v /= 100.0f;
        channel[i] = std::clamp(v, 0.0f, 1.0f);
        while (at < args.size() && isSpace(args[at]))
            ++at;
        if (i + 1 < count) {
            if (at >= args.size() || args[at] != ',') return false;
            ++at;
        }
    }
    if (!trim(args.substr(at)).empty()) return false;
    color = {channel[0], channel[1], channel[2], channel[3]};
    return true;
}

// hsl(...) / hsla(...): a hue in degrees (any number, taken round the
// circle), saturation and lightness as percentages, and with hsla an alpha
// in [0, 1] or a percentage; turned into RGB as CSS colours do.
bool parseHsl(std::string_view args, bool withAlpha, Vec4& color) {
    float value[4] = {0, 0, 0, 1};
    size_t at = 0;
    const int count = withAlpha ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        float v = 0;
        if (!readNumber(args, at, v)) return false;
        if (i == 0 && args.substr(at, 3) == "deg") at += 3;
        const bool percent = at < args.size() && args[at] == '%';
        if (percent) ++at;
        if ((i == 1 || i == 2) && !percent) return false; // saturation and lightness are percentages
        value[i] = i == 0 ? v : (percent ? v / 100.0f : v);
        while (at < args.size() && isSpace(args[at]))
            ++at;
        if (i + 1 < count) {
            if (at >= args.size() || args[at] != ',') return false;
            ++at;
        }
    }
    if (!trim(args.substr(at)).empty() || !std::isfinite(value[0])) return false;
    const float h = std::fmod(std::fmod(value[0], 360.0f) + 360.0f, 360.0f) / 360.0f;
    const float sat = std::clamp(value[1], 0.0f, 1.0f), light = std::clamp(value[2], 0.0f, 1.0f);
    const float m2 = light <= 0.5f ? light * (sat + 1) : light + sat - light * sat;
    const float m1 = light * 2 - m2;
    auto hue = [&](float t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t * 6 < 1) return m1 + (m2 - m1) * t * 6;
        if (t * 2 < 1) return m2;
        if (t * 3 < 2) return m1 + (m2 - m1) * (2.0f / 3 - t) * 6;
        return m1;
    };
    color = {hue(h + 1.0f / 3), hue(h), hue(h - 1.0f / 3), std::clamp(value[3], 0.0f, 1.0f)};
    return true;
}

// The numbers inside one transform function's parentheses.
bool functionArguments(std::string_view text, size_t& at, std::vector<float>& args) {
    const size_t close = text.find(')', at);
    if (close == std::string_view::npos) return false;
    args.clear();
    if (!parseNumberList(text.substr(at, close - at), args)) return false;
    at = close + 1;
    return true;
}

constexpr float degrees = 0.017453292519943295f;

} // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool parseColor(std::string_view text, Vec4& color) {
    text = trim(text);
    if (text.empty()) return false;
    if (text.front() == '#') return parseHex(text.substr(1), color);
    const std::string name = lower(text);
    if (name.rfind("rgba(", 0) == 0 && name.back() == ')')
        return parseFunctional(std::string_view(name).substr(5, name.size() - 6), true, color);
    if (name.rfind("rgb(", 0) == 0 && name.back() == ')')
        return parseFunctional(std::string_view(name).substr(4, name.size() - 5), false, color);
    if (name.rfind("hsla(", 0) == 0 && name.back() == ')')
        return parseHsl(std::string_view(name).substr(5, name.size() - 6), true, color);
    if (name.rfind("hsl(", 0) == 0 && name.back() == ')')
        return parseHsl(std::string_view(name).substr(4, name.size() - 5), false, color);
    if (name == "transparent") {
        color = {0, 0, 0, 0};
        return true;
    }
    for (const NamedColor& named : namedColors)
        if (name == named.name) {
            color = {float((named.rgb >> 16) & 255) / 255.0f, float((named.rgb >> 8) & 255) / 255.0f,
                     float(named.rgb & 255) / 255.0f, 1.0f};
            return true;
        }
    return false;
}

SvgPaint SvgPaint::fallbackOf() const {
    SvgPaint paint;
    if (hasFallback) {
        paint.kind = fallbackKind;
        paint.color = color;
    }
    return paint;
}

bool parsePaint(std::string_view text, SvgPaint& paint) {
    text = trim(text);
    const std::string name = lower(text);
    SvgPaint result;
    if (name == "none") {
        result.kind = SvgPaint::Kind::None;
    } else if (name == "currentcolor") {
        result.kind = SvgPaint::Kind::CurrentColor;
    } else if (name.rfind("url(", 0) == 0) {
        const size_t close = text.find(')');
        if (close == std::string_view::npos) return false;
        std::string_view ref = trim(text.substr(4, close - 4));
        if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"')) ref = ref.substr(1, ref.size() - 2);
        if (ref.empty() || ref.front() != '#') return false;
        result.kind = SvgPaint::Kind::Url;
        result.url = std::string(ref.substr(1));
        const std::string_view rest = trim(text.substr(close + 1));
        if (!rest.empty()) {
            result.hasFallback = true;
            if (lower(rest) == "none")
                result.fallbackKind = SvgPaint::Kind::None;
            else if (parseColor(rest, result.color))
                result.fallbackKind = SvgPaint::Kind::Color;
            else
                return false;
        }
    } else if (parseColor(text, result.color)) {
        result.kind = SvgPaint::Kind::Color;
    } else {
        return false;
    }
    paint = result;
    return true;
}

bool parseTransform(std::string_view text, Mat3& matrix, std::string& error) {
    Mat3 result;
    size_t at = 0;
    std::vector<float> a;
    while (true) {
        while (at < text.size() && (isSpace(text[at]) || text[at] == ','))
            ++at;
        if (at >= text.size()) break;
        const size_t open = text.find('(', at);
        if (open == std::string_view::npos) {
            error = "a transform function is expected at \"" + std::string(text.substr(at)) + "\"";
            return false;
        }
        const std::string name(trim(text.substr(at, open - at)));
        at = open + 1;
        if (!functionArguments(text, at, a)) {
            error = "the arguments of " + name + "() cannot be read";
            return false;
        }
        Mat3 m;
        const size_t n = a.size();
        if (name == "matrix" && n == 6) {
            m = Mat3{{{a[0], a[2], a[4]}, {a[1], a[3], a[5]}, {0, 0, 1}}};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            m = Mat3::translation(a[0], n == 2 ? a[1] : 0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            m = Mat3::scaling(a[0], n == 2 ? a[1] : a[0]);
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            m = Mat3::rotation(a[0] * degrees);
            if (n == 3) m = Mat3::translation(a[1], a[2]) * m * Mat3::translation(-a[1], -a[2]);
        } else if (name == "skewX" && n == 1) {
            m.m[0][1] = std::tan(a[0] * degrees);
        } else if (name == "skewY" && n == 1) {
            m.m[1][0] = std::tan(a[0] * degrees);
        } else {
            error = "unknown transform function or wrong argument count: " + name + "() with " + std::to_string(n) +
                    " numbers";
            return false;
        }
        result = result * m;
    }
    matrix = result;
    return true;
}

bool parseLength(std::string_view text, float& value, bool& percent) {
    text = trim(text);
    size_t at = 0;
    float v = 0;
    if (!readNumber(text, at, v)) return false;
    const std::string unit = lower(trim(text.substr(at)));
    percent = false;
    if (unit.empty() || unit == "px")
        value = v;
    else if (unit == "%")
        value = v / 100.0f, percent = true;
    else if (unit == "pt")
        value = v * 96.0f / 72.0f;
    else if (unit == "pc")
        value = v * 16.0f;
    else if (unit == "mm")
        value = v * 96.0f / 25.4f;
    else if (unit == "cm")
        value = v * 96.0f / 2.54f;
    else if (unit == "in")
        value = v * 96.0f;
    else
        return false;
    return true;
}

} // namespace tyx::compose
