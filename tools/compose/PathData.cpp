/*
 * Parses SVG path data into the command bytes and float coordinates of vg::Path. PathDataReader
 * walks the string and keeps the current point, the subpath start and the previous command letter.
 * run() finds command letters, implicit repeats and separators, and command() reads each command's
 * numbers and emits them. Coordinates are stored as written, with relative commands flagged by
 * Path::Relative. The current point is tracked so that S and T can be rewritten when no matching
 * curve comes before them. An error records a byte offset and a message, and parsePathData
 * replaces its output only on success, or on failure when keepPrefix is set.
 */
#include "compose/PathData.h"

#include <cmath>
#include <cstdlib>

#include "math/Vec.h"
#include "vg/Path.h"

namespace tyx::compose {

using math::Vec2;
using vg::Path;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsNumber(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.'; }

void skipSpace(std::string_view text, size_t& at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
}

// White space with at most one comma in it.
void skipSeparator(std::string_view text, size_t& at) {
    skipSpace(text, at);
    if (at < text.size() && text[at] == ',') {
        ++at;
        skipSpace(text, at);
    }
}

// Arc flags are single characters and need no separator: "a5 5 0 1050 50".
bool readFlag(std::string_view text, size_t& at, bool& flag) {
    skipSpace(text, at);
    if (at >= text.size() || (text[at] != '0' && text[at] != '1')) return false;
    flag = text[at++] == '1';
    return true;
}

// The two flags pick one of four command bytes, so the flags store no coordinates of their own.
uint8_t arcCommand(bool large, bool sweep) {
    if (large) return sweep ? Path::LCCWArcTo : Path::LCWArcTo;
    return sweep ? Path::SCCWArcTo : Path::SCWArcTo;
}

// The state a command needs: the current point, the subpath start and the
// kind of the previous command (for S and T).
class PathDataReader {
public:
    PathDataReader(std::string_view d, PathData& out, PathDataError& error) : d_(d), out_(out), error_(error) {}
    bool run();

private:
    // Records where parsing stopped and why, and returns false so that callers can write return
    // fail(...).
    bool fail(size_t at, std::string text) {
        error_ = {at, std::move(text)};
        return false;
    }
    bool numbers(float* v, int count);
    bool command(char letter);
    void emit(uint8_t command, std::initializer_list<float> values);
    // Resolves relative numbers against the current point. The emitted data keeps the raw numbers;
    // only the tracked state uses this.
    Vec2 point(bool relative, float x, float y) const { return relative ? current_ + Vec2(x, y) : Vec2(x, y); }

    std::string_view d_;
    PathData& out_;
    PathDataError& error_;
    size_t at_ = 0;
    Vec2 current_, start_;
    char previous_ = 0; // upper-case letter of the previous command
};

// Only the numbers after the first are preceded by separators, so no comma is accepted before a
// command's first number. An error points where the number should begin.
bool PathDataReader::numbers(float* v, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) skipSeparator(d_, at_);
        const size_t before = at_;
        if (!readNumber(d_, at_, v[i])) return fail(before, "a number is expected");
    }
    return true;
}

void PathDataReader::emit(uint8_t command, std::initializer_list<float> values) {
    out_.commands.push_back(command);
    out_.coordinates.insert(out_.coordinates.end(), values);
}

bool PathDataReader::command(char letter) {
    const bool relative = letter >= 'a' && letter <= 'z';
    const char upper = char(relative ? letter - 'a' + 'A' : letter);
    const uint8_t rel = relative ? Path::Relative : 0;
    float v[7] = {};
    switch (upper) {
    case 'Z':
        emit(Path::ClosePath, {});
        // A close returns the current point to the start of the subpath, which the next relative
        // command builds on.
        current_ = start_;
        break;
    case 'M':
        if (!numbers(v, 2)) return false;
        emit(Path::MoveTo | rel, {v[0], v[1]});
        // A move sets both the current point and the subpath start.
        current_ = start_ = point(relative, v[0], v[1]);
        break;
    case 'L':
        if (!numbers(v, 2)) return false;
        emit(Path::LineTo | rel, {v[0], v[1]});
        current_ = point(relative, v[0], v[1]);
        break;
    case 'H':
        if (!numbers(v, 1)) return false;
        emit(Path::HLineTo | rel, {v[0]});
        current_.x = relative ? current_.x + v[0] : v[0];
        break;
    case 'V':
        if (!numbers(v, 1)) return false;
        emit(Path::VLineTo | rel, {v[0]});
        current_.y = relative ? current_.y + v[0] : v[0];
        break;
    case 'C':
        if (!numbers(v, 6)) return false;
        emit(Path::CubicTo | rel, {v[0], v[1], v[2], v[3], v[4], v[5]});
        current_ = point(relative, v[4], v[5]);
        break;
    case 'S':
        if (!numbers(v, 4)) return false;
        // S with no cubic before it takes the current point as its first control point. A relative
        // command offsets from the current point, so that control becomes (0, 0). For example, "s
        // 5 5 10 0" after an L becomes CubicTo|Relative 0 0 5 5 10 0.
        if (previous_ == 'C' || previous_ == 'S') {
            emit(Path::SCubicTo | rel, {v[0], v[1], v[2], v[3]});
        } else {
            const Vec2 q1 = relative ? Vec2() : current_;
            emit(Path::CubicTo | rel, {q1.x, q1.y, v[0], v[1], v[2], v[3]});
        }
        current_ = point(relative, v[2], v[3]);
        break;
    case 'Q':
        if (!numbers(v, 4)) return false;
        emit(Path::QuadTo | rel, {v[0], v[1], v[2], v[3]});
        current_ = point(relative, v[2], v[3]);
        break;
    case 'T':
        if (!numbers(v, 2)) return false;
        // T follows the same rule as S for quadratics: after anything other than Q or T, its
        // control point is the current point.
        if (previous_ == 'Q' || previous_ == 'T') {
            emit(Path::SQuadTo | rel, {v[0], v[1]});
        } else {
            const Vec2 q = relative ? Vec2() : current_;
            emit(Path::QuadTo | rel, {q.x, q.y, v[0], v[1]});
        }
        current_ = point(relative, v[0], v[1]);
        break;
    case 'A': {
        // Reads rx, ry and the rotation, then the two one-character flags, then the end point into
        // v[3] and v[4].
        if (!numbers(v, 3)) return false;
        bool large = false, sweep = false;
        skipSeparator(d_, at_);
        if (!readFlag(d_, at_, large)) return fail(at_, "an arc flag (0 or 1) is expected");
        skipSeparator(d_, at_);
        if (!readFlag(d_, at_, sweep)) return fail(at_, "an arc flag (0 or 1) is expected");
        skipSeparator(d_, at_);
        if (!numbers(v + 3, 2)) return false;
        emit(arcCommand(large, sweep) | rel, {v[0], v[1], v[2], v[3], v[4]});
        current_ = point(relative, v[3], v[4]);
        break;
    }
    // run() has already stepped past the letter, so at_ - 1 points at the letter itself.
    default: return fail(at_ - 1, std::string("unknown path command '") + letter + "'");
    }
    previous_ = upper;
    return true;
}

bool PathDataReader::run() {
    // Empty or all-space data is a valid empty path.
    skipSpace(d_, at_);
    if (at_ >= d_.size()) return true;
    if (d_[at_] != 'M' && d_[at_] != 'm') return fail(at_, "path data must begin with a move (M or m)");
    char letter = 0;
    while (true) {
        skipSpace(d_, at_);
        if (at_ >= d_.size()) return true;
        const char c = d_[at_];
        // A number where a letter could stand repeats the previous command; the first check
        // ensures that a command came before.
        if (!startsNumber(c)) {
            if (c == ',') return fail(at_, "a comma cannot stand before a command");
            letter = c;
            ++at_;
        } else if (letter == 'Z' || letter == 'z') {
            return fail(at_, "a close (Z) takes no numbers");
        } else if (letter == 'M') {
            letter = 'L'; // extra pairs after a move are line-tos
        } else if (letter == 'm') {
            letter = 'l';
        }
        skipSpace(d_, at_);
        if (!command(letter)) return false;
        // A comma after a command's numbers may only lead into another set of numbers, so "M0 0,L1
        // 1" fails.
        const size_t before = at_;
        skipSeparator(d_, at_);
        const bool comma = d_.substr(before, at_ - before).find(',') != std::string_view::npos;
        if (comma && (at_ >= d_.size() || !startsNumber(d_[at_])))
            return fail(at_ - 1, "a comma must be followed by a number");
    }
}

} // namespace

// Scans an optional sign, digits, and an optional fraction, requiring at least one digit, so "."
// or "-" alone fails. An exponent is taken only when digits follow it, so "2e" stops before the
// "e". A second point ends the number: "3.4.5" reads 3.4 and leaves ".5". On failure, at has moved
// only past leading white space.
bool readNumber(std::string_view text, size_t& at, float& value) {
    skipSpace(text, at);
    size_t i = at;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string number(text.substr(at, i - at));
    const double parsed = std::strtod(number.c_str(), nullptr);
    // The same bound as the JSON numbers keeps the float conversion finite.
    if (!std::isfinite(parsed) || std::fabs(parsed) > 3.0e38) return false;
    value = float(parsed);
    at = i;
    return true;
}

// Appends to out without clearing it. On failure, the numbers read before the bad one remain in
// out.
bool parseNumberList(std::string_view text, std::vector<float>& out) {
    size_t at = 0;
    skipSpace(text, at);
    while (at < text.size()) {
        float v = 0;
        if (!readNumber(text, at, v)) return false;
        out.push_back(v);
        skipSeparator(text, at);
    }
    return true;
}

bool parsePathData(std::string_view d, PathData& out, PathDataError& error, bool keepPrefix) {
    PathData parsed;
    // Parses into a local, so out stays as it was on failure unless keepPrefix asks for what was
    // read before the error.
    const bool ok = PathDataReader(d, parsed, error).run();
    if (ok || keepPrefix) out = std::move(parsed);
    return ok;
}

} // namespace tyx::compose
