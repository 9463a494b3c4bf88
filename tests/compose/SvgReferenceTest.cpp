// SVG files imported by tyx-compose and drawn by tyx-render, compared with
// the same files drawn by librsvg's rsvg-convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rend/TextureLoader.h"
#include "support/Command.h"
#include "support/TempDir.h"

namespace tyx::test {
namespace {

using Outcome = CommandRun;
CommandRun run(const std::string& command) { return runCommand(command); }
std::string quote(const std::string& s) { return shellQuote(s); }

// A decoded PNG read with rows counted from the top.
class Picture {
public:
    explicit Picture(const std::string& path) {
        rend::PNGLoader loader;
        ok_ = loader.decodeFromFile(path, image_) && image_.width > 0 && image_.height > 0;
        if (ok_) channels_ = int(image_.pixels.size() / size_t(image_.width * image_.height));
        ok_ = ok_ && channels_ >= 3;
    }
    bool ok() const { return ok_; }
    int width() const { return int(image_.width); }
    int height() const { return int(image_.height); }
    // Channel k (0 red, 1 green, 2 blue) of the pixel at column x, row y.
    int at(int x, int y, int k) const {
        const size_t row = size_t(image_.height - 1 - y); // the loader stores rows bottom-up
        return image_.pixels[(row * size_t(image_.width) + size_t(x)) * size_t(channels_) + size_t(k)];
    }

private:
    rend::DecodedImage image_;
    int channels_ = 0;
    bool ok_ = false;
};

// The comparison: every channel of every pixel of ours lies within the range
// the reference shows within one pixel of the same place, widened by a
// tolerance. Where that range is narrow (flat colour, smooth gradients) the
// tolerance is 12 levels. Where it is wide, on an edge, it is 48 levels: the
// two rasterisers spread coverage differently there, and four samples per
// pixel step coverage in quarters (64 levels from black to white), which
// shows most on thin strokes and sharp corners. A shape shifted, grown,
// turned or painted differently by more than about a pixel leaves pixels off
// its edges wrong, and fails.
constexpr int flatTolerance = 12;
constexpr int edgeTolerance = 48;
constexpr int edgeRange = 32; // a neighbourhood range wider than this is an edge

struct Difference {
    int outside = 0;     // channel values outside the widened range
    int worst = 0;       // largest distance outside the range
    std::string first;   // where the first one is
    double meanLevels = 0; // mean absolute difference per channel
};

Difference compare(const Picture& ours, const Picture& reference) {
    Difference d;
    const int w = reference.width(), h = reference.height();
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = std::clamp(x + dx, 0, w - 1), v = std::clamp(y + dy, 0, h - 1);
                        lo = std::min(lo, reference.at(u, v, k));
                        hi = std::max(hi, reference.at(u, v, k));
                    }
                const int got = ours.at(x, y, k);
                total += std::abs(got - reference.at(x, y, k));
                const int tolerance = hi - lo > edgeRange ? edgeTolerance : flatTolerance;
                const int off = std::max(lo - tolerance - got, got - hi - tolerance);
                if (off <= 0) continue;
                if (d.outside++ == 0)
                    d.first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(k) +
                              ": ours " + std::to_string(got) + ", reference " + std::to_string(lo) + ".." +
                              std::to_string(hi);
                d.worst = std::max(d.worst, off);
            }
    d.meanLevels = total / (3.0 * w * h);
    return d;
}

// A reference file and the warnings its import gives: what the file does
// that librsvg reads past, or that the scene cannot draw. A file of the
// second kind (`drawnDifferently`) is still composed and drawn, but its
// picture is not compared: its warnings are what it checks.
struct ReferenceFile {
    const char* name;
    int warnings = 0;
    bool drawnDifferently = false;
};

class SvgReference : public ::testing::TestWithParam<ReferenceFile> {
protected:
    static void SetUpTestSuite() { dir_ = new TempDir; }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        if (run("command -v rsvg-convert").status != 0) GTEST_SKIP() << "rsvg-convert is not installed";
    }
    static TempDir* dir_;
};

TempDir* SvgReference::dir_ = nullptr;

// The scene holds the file's drawing at the origin on a white background; the
// frame is as large as the surface (1280 x 720), so one SVG unit is one pixel.
std::string sceneFor(const std::string& svg) {
    return R"({"scenes": {"svg": {"nodes": [{"file": ")" + svg + R"("}]}},
 "channels": {"backgroundRed": 255, "backgroundGreen": 255, "backgroundBlue": 255},
 "lanes": [{"scene": "svg", "start": 0, "end": 64}]})";
}

TEST_P(SvgReference, MatchesLibrsvgAlongEdges) {
    const std::string name = GetParam().name;
    const std::string svg = std::string(TYX_COMPOSE_SVG_DIR) + "/" + name + ".svg";
    const std::string flat = std::filesystem::path(name).filename().string();
    const std::string description = dir_->file(flat + ".json");
    writeFile(description, sceneFor(svg));
    const std::string demo = dir_->file(flat + ".tyx");
    const std::string ours = dir_->file(flat + ".tyx.png"), theirs = dir_->file(flat + ".rsvg.png");

    const Outcome composed = run(quote(TYX_COMPOSE_EXE) + " " + quote(description) + " -o " + quote(demo));
    ASSERT_EQ(composed.status, 0) << composed.output;
    // The only warnings are the file's own.
    int warnings = 0;
    for (size_t at = composed.output.find("warning: "); at != std::string::npos;
         at = composed.output.find("warning: ", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, GetParam().warnings) << composed.output;
    const Outcome rendered = run(quote(TYX_RENDER_EXE) + " " + quote(demo) + " --data " + quote(TYX_DATA_ROOT) +
                                 " --size 1280x720 --at 0.1 -o " + quote(ours));
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const Outcome drawn = run("rsvg-convert -b white " + quote(svg) + " -o " + quote(theirs));
    ASSERT_EQ(drawn.status, 0) << drawn.output;

    // Both pictures are kept beside the test binary for a look when this fails.
    const std::filesystem::path keep = std::filesystem::path(TYX_ARTIFACT_DIR) / "svg-reference";
    std::filesystem::create_directories(keep);
    std::filesystem::copy_file(ours, keep / (flat + ".tyx.png"), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(theirs, keep / (flat + ".rsvg.png"), std::filesystem::copy_options::overwrite_existing);

    const Picture a(ours), b(theirs);
    ASSERT_TRUE(a.ok() && b.ok());
    if (GetParam().drawnDifferently) return;
    ASSERT_LE(b.width(), a.width());
    ASSERT_LE(b.height(), a.height());
    const Difference d = compare(a, b);
    EXPECT_EQ(d.outside, 0) << d.outside << " channel values off by up to " << d.worst
                            << " levels beyond the tolerance; first at " << d.first << " (pictures in " << keep.string()
                            << ")";
    // Edges may differ, but on the whole the pictures agree.
    EXPECT_LT(d.meanLevels, 2.0);
    std::printf("%s: mean difference %.2f levels\n", name.c_str(), d.meanLevels);
}

const ReferenceFile referenceFiles[] = {
    {"path-commands"}, {"arcs"}, {"shapes"}, {"transforms"}, {"gradients"}, {"transformed-paint"}, {"strokes"},
    {"text"}, {"image"}, {"clip"}, {"opacity"}, {"colors"}, {"named-colors"}, {"use"}, {"style"}, {"nested-svg"},
    {"aspect-ratio"}, {"inheritance"}, {"units"}, {"number-syntax"}, {"gradient-href"}, {"tspan"}, {"paint-order"},
    {"inkscape"}, {"markers"},
    // Files that import with warnings stand apart (warned/), so that the
    // import test of the others can ask for none. Three paths with
    // malformed data, drawn up to the fault:
    {"warned/path-quirks", 3}, {"dash-units"}, {"gradient-stops"}, {"clip-units"}, {"illustrator"}, {"font-units"},
    {"root-transform"}, {"namespaces"}, {"masks"}, {"transformed-boxes"},
    // A property name in capitals and three fills that cannot be read.
    {"warned/style-attribute", 4},
    {"xml-space"}, {"context-paint"}, {"patterns"}, {"gradient-degenerate"}, {"text-gradients"}, {"image-slice"},
    // Three transform lists that cannot be read.
    {"warned/transform-syntax", 3},
    // A length ending in a dot.
    {"warned/length-syntax", 1},
    // A group in a clip path.
    {"warned/clip-content", 1},
    // Files as editors export them, and the corners of the grammar.
    {"inkscape-layers"}, {"figma-export"}, {"sketch-export"}, {"symbol-viewport"}, {"gradient-spread"},
    {"clip-transforms"}, {"percentages"}, {"switch-links"},
    {"functional-colors"}, {"shape-radii"}, {"huge-coordinates"}, {"units-no-viewbox"},
    {"text-anchors"}, {"href-precedence"}, {"nested-aspect"}, {"css-structural"},
    {"illustrator-css"}, {"text-editors"}, {"root-no-size"}, {"root-size-em"},
    {"root-size-percent"},
    // An unknown display and an unknown visibility, each read past.
    {"warned/visibility", 2},
    // An at-rule, a pseudo-element and an empty fill in the style sheet.
    {"warned/css-cascade", 3},
    // An orient in turns, which librsvg does not read.
    {"warned/markers-orient", 1},
    // A miter limit below 1 and an unknown join.
    {"warned/joins", 2},
    // A negative dash length.
    {"warned/dash-patterns", 1},
    // Two uses of nothing and two fills of a missing gradient.
    {"warned/degenerate", 4},
    // A bounding-box gradient on a line without a fallback colour.
    {"warned/gradient-edge-boxes", 1},
    // Six declarations of initial or unset, which librsvg drops.
    {"warned/css-keywords", 6},
    // What the scene cannot draw, each with a warning naming its line:
    // letter and word spacing, baselines, per-character positions and
    // decorations of text; a faded group whose parts overlap, a faded shape
    // with fill and stroke, and filters.
    {"warned/text-spacing", 5, true},
    {"warned/group-effects", 4, true},
    // Icon sets, focal and skewed gradients, symbols placed by every
    // alignment, selectors, colour syntax and inheritance, hidden
    // definitions, markers on every vertex, clips in box units, masks of
    // one colour and units of every kind.
    {"icon-paths"}, {"focal-gradients"}, {"gradient-skew"}, {"symbol-aspect"}, {"color-inherit"},
    {"opacity-groups"}, {"hidden-defs"}, {"marker-vertices"}, {"clip-bbox"}, {"units-mixed"}, {"mask-kinds"},
    {"css-operators"}, {"gradient-stops-more"}, {"markers-closed"}, {"nested-viewports"}, {"transforms-more"},
    // Icons from the common sets (small view boxes drawn large) and files
    // as Figma and Illustrator write them.
    {"icon-sets"}, {"figma-clips"}, {"illustrator-classes"}, {"affinity-export"}, {"dash-more"},
    {"text-fonts"}, {"clip-composites"}, {"gradient-corners"},
    // Files as plotting and graph tools and minifiers write them.
    {"matplotlib-plot"}, {"graphviz-graph"}, {"css-minified"}, {"marker-quirks"}, {"pattern-more"},
    {"viewport-percent"}, {"stroke-values"},
    // The transform property, one of them in a syntax librsvg does not read.
    {"warned/css-transform", 1},
    // Font sizes and weights by keyword and number; a size in rem, which
    // librsvg does not read either.
    {"warned/font-keywords", 1},
    // Presentation attributes on the root; its CSS background, which
    // librsvg leaves out too.
    {"warned/root-style", 1},
    // A faded root over overlapping parts, which the scene fades part by part.
    {"warned/root-opacity", 1, true},
    // Paints librsvg cannot read either (a variable, short hex, too few
    // channels, an ICC colour) and two missing gradients.
    {"warned/paint-oddities", 6},
    // Uses styled by the sheet; a :hover rule, which librsvg skips too.
    {"warned/use-css", 1},
    // A polyline whose points librsvg cannot read (white space before a
    // comma between points) and a fill of a missing gradient.
    {"warned/syntax-corners", 2},
    // Two @media rules, which librsvg skips too.
    {"warned/css-selectors", 2},
    // Odd point counts, four paths cut short and one not starting with a move.
    {"warned/degenerate-shapes", 7},
    // A JPEG picture under the type image/png, which librsvg does not draw.
    {"warned/image-data", 1},
    // Three non-scaling strokes, which librsvg scales too.
    {"warned/stroke-edges", 3},
    // A <foreignObject> in a <switch>.
    {"warned/switch-language", 1},
    // A fill of a missing pattern with a fallback colour.
    {"warned/pattern-nested", 1},
    // A mask with a hole and one whose region cuts its content.
    {"warned/mask-limits", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Files, SvgReference, ::testing::ValuesIn(referenceFiles),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             std::replace(n.begin(), n.end(), '/', '_');
                             return n;
                         });

} // namespace
} // namespace tyx::test
