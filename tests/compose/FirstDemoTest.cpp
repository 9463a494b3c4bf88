// The worked example of tools/compose/README.md ("First demo in ten
// minutes"), taken from the README itself, composed by tyx-compose and drawn
// by tyx-render: the pixels show what the README says it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "rend/TextureLoader.h"
#include "support/Command.h"
#include "support/TempDir.h"

namespace tyx::test {
namespace {

// The first ```json block after the example's heading.
std::string readmeExample() {
    std::ifstream in(TYX_COMPOSE_README);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t heading = all.find("## First demo in ten minutes");
    if (heading == std::string::npos) return {};
    const size_t open = all.find("```json\n", heading);
    if (open == std::string::npos) return {};
    const size_t start = open + 8;
    const size_t close = all.find("```", start);
    return close == std::string::npos ? std::string() : all.substr(start, close - start);
}

struct Rgb {
    int r, g, b;
};

// A PNG frame, rows counted from the top.
class Frame {
public:
    explicit Frame(const std::string& path) {
        rend::PNGLoader loader;
        ok_ = loader.decodeFromFile(path, image_) && image_.width == 1280 && image_.height == 720;
        if (ok_) channels_ = int(image_.pixels.size() / size_t(image_.width * image_.height));
        ok_ = ok_ && channels_ >= 3;
    }
    bool ok() const { return ok_; }
    Rgb at(int x, int y) const {
        const size_t row = size_t(image_.height - 1 - y); // the loader stores rows bottom-up
        const size_t i = (row * size_t(image_.width) + size_t(x)) * size_t(channels_);
        return {image_.pixels[i], image_.pixels[i + 1], image_.pixels[i + 2]};
    }

private:
    rend::DecodedImage image_;
    int channels_ = 0;
    bool ok_ = false;
};

// Flat colour away from edges passes the composition unchanged at the
// default channels: within 2 levels of the colour the description names.
constexpr int tolerance = 2;

void expectColour(const Frame& frame, int x, int y, Rgb want, const char* what) {
    const Rgb got = frame.at(x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << what << " at (" << x << ", " << y << ")";
    EXPECT_NEAR(got.g, want.g, tolerance) << what << " at (" << x << ", " << y << ")";
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " at (" << x << ", " << y << ")";
}

TEST(FirstDemo, TheReadmeExampleComposesAndDrawsWhatItSays) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
    const std::string example = readmeExample();
    ASSERT_FALSE(example.empty()) << "no example in " << TYX_COMPOSE_README;
    TempDir dir;
    writeFile(dir.file("first.json"), example);
    const CommandRun composed = runCommand(shellQuote(TYX_COMPOSE_EXE) + " " + shellQuote(dir.file("first.json")) +
                                           " -o " + shellQuote(dir.file("first.tyx")));
    ASSERT_EQ(composed.status, 0) << composed.output;
    EXPECT_EQ(composed.output, "") << "the example composes without a message";

    auto render = [&](double seconds, const std::string& name) {
        const CommandRun run = runCommand(shellQuote(TYX_RENDER_EXE) + " " + shellQuote(dir.file("first.tyx")) +
                                          " --data " + shellQuote(TYX_DATA_ROOT) + " --at " + std::to_string(seconds) +
                                          " -o " + shellQuote(dir.file(name)));
        EXPECT_EQ(run.status, 0) << run.output;
        return Frame(dir.file(name));
    };

    // 0.1 s: the day scene, the square turned by 90 x 0.2 / 8 = 2.25 degrees.
    const Frame day = render(0.1, "day.png");
    ASSERT_TRUE(day.ok());
    expectColour(day, 100, 100, {0x20, 0x38, 0x60}, "day background");
    expectColour(day, 1200, 500, {0x20, 0x38, 0x60}, "day background");
    expectColour(day, 100, 650, {0x2a, 0x5a, 0x2a}, "ground");
    expectColour(day, 640, 360, {0xff, 0xc0, 0x30}, "sun");
    expectColour(day, 550, 270, {0xff, 0xc0, 0x30}, "sun near its corner");

    // 2 s (beat 4): the square has turned 45 degrees about its centre, so
    // its corner region is background now and its diagonal reaches further.
    const Frame turned = render(2.0, "turned.png");
    ASSERT_TRUE(turned.ok());
    expectColour(turned, 548, 268, {0x20, 0x38, 0x60}, "background where the corner was");
    expectColour(turned, 640, 230, {0xff, 0xc0, 0x30}, "sun's upper corner, turned");

    // 5 s (beat 10): the night scene and its background, the moon a disc of
    // radius 80 about (600, 280).
    const Frame night = render(5.0, "night.png");
    ASSERT_TRUE(night.ok());
    expectColour(night, 100, 100, {0x08, 0x08, 0x18}, "night background");
    expectColour(night, 100, 650, {0x08, 0x08, 0x18}, "no ground at night");
    expectColour(night, 600, 280, {0xe8, 0xe8, 0xf0}, "moon");
    expectColour(night, 600, 380, {0x08, 0x08, 0x18}, "below the moon");

    // 7.5 s (beat 15): halfway through the fade, exposure 0.5.
    const Frame fading = render(7.5, "fading.png");
    ASSERT_TRUE(fading.ok());
    expectColour(fading, 600, 280, {0xe8 / 2, 0xe8 / 2, 0xf0 / 2}, "moon at half exposure");
}

} // namespace
} // namespace tyx::test
