#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tyx::compose {

// Segment commands and coordinates in the layout of vg::Path::setData.
struct PathData {
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
};

// Where and why path data could not be read.
struct PathDataError {
    size_t offset = 0; // character index of the fault in the data
    std::string text;
};

// Reads SVG path data (the `d` attribute): M, L, H, V, C, S, Q, T, A, Z in
// absolute (upper case) and relative (lower case) form, with implicit
// repeats (extra coordinates after M / m are line-tos). Each command keeps
// its form: relative commands become relative path commands and H / V stay
// horizontal and vertical lines. Two cases are rewritten so that the path
// draws what SVG draws:
//  - S after a command that is not C / S (and T after one that is not Q / T)
//    takes the current point as its first control point; it becomes an
//    explicit C (or Q) whose control is the current point ((0, 0) relative).
//  - An arc becomes one of the four arc commands by its flags; SVG's sweep
//    flag 1 turns the positive-angle way, which is clockwise on the y-down
//    surface and counter-clockwise in the path's y-up naming.
// Empty data gives an empty path. Anything malformed (data not starting
// with a move, a missing or bad number or flag) fails: nothing partial is
// returned unless `keepPrefix` asks for the commands read whole before the
// fault (what SVG renderers draw of such data; none when the data does not
// begin with a move).
bool parsePathData(std::string_view d, PathData& out, PathDataError& error, bool keepPrefix = false);

// Splits a list of numbers separated by white space and / or commas (the
// points of polyline and polygon, viewBox, dash arrays). False at the first
// thing that is not a number.
bool parseNumberList(std::string_view text, std::vector<float>& out);

// Reads one SVG number at `at` (sign, digits, fraction, exponent), skipping
// leading white space; advances `at` past it. False when there is none.
bool readNumber(std::string_view text, size_t& at, float& value);

} // namespace tyx::compose
