/*
 * Tests the launcher dialog's model on its own, with no window. Each test builds a Launcher from
 * display modes and start settings. It then checks the rows, checkboxes and sliders the model
 * shows, or calls its handlers and run. After run, the test reads the ApplicationSettings the
 * launcher holds to see what was stored. The tests show that nothing reaches those settings before
 * run. They also show that the row list is filtered and de-duplicated from the raw mode list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/LauncherModel.h"
#include "app/Quorla.h"

namespace tyx::app {
namespace {

// A launcher over Quorla's start settings (1280 x 720, vsync, 4x
// multisampling, anisotropy off) and a given display.
struct Launcher {
    // Start settings are taken by value, so a test can change a copy of Quorla's settings before
    // the model sees them. Then initiate fills the rows from `modes` and selects the row matching
    // the start size.
    explicit Launcher(std::vector<DisplayMode> modes, ApplicationSettings start = Quorla::startSettings())
        : settings(std::move(start)), model(settings) {
        model.initiate(modes);
    }
    // Gives the rows' texts in list order, so a test can compare the whole filtered list in one
    // expectation.
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        for (const LauncherModel::Row& row : model.rows)
            texts.push_back(LauncherModel::rowText(row));
        return texts;
    }
    // Members are built in declaration order, so `settings` must stay above `model`; otherwise
    // `model(settings)` would be handed an object not yet constructed.
    ApplicationSettings settings;
    LauncherModel model;
};

// Of the three modes, 1280 x 720 is the second, so row 1 is selected. Multisampling 4 sits at
// position 2 of the levels 1, 2, 4, 8, 16 and shows "4x". Anisotropy off shows "1x" and leaves its
// slider disabled.
TEST(LauncherModel, StartsFromTheQuorlaSettings) {
    Launcher l({{1920, 1080, 32}, {1280, 720, 32}, {1024, 768, 32}});
    EXPECT_EQ(l.model.title, "Tarnvik Suite");
    ASSERT_EQ(l.model.selectedRow, 1);
    EXPECT_EQ(LauncherModel::rowText(l.model.rows[1]), "1280 * 720");
    EXPECT_TRUE(l.model.resolutionEnabled);
    EXPECT_FALSE(l.model.nativeChecked);
    EXPECT_TRUE(l.model.vsyncChecked);
    EXPECT_FALSE(l.model.fullscreenChecked);
    EXPECT_TRUE(l.model.alwaysOnTopEnabled);
    EXPECT_TRUE(l.model.multisampling.enabled);
    EXPECT_EQ(l.model.multisampling.position, 2);
    EXPECT_EQ(l.model.multisampling.label, "4x");
    EXPECT_FALSE(l.model.anisotropy.enabled);
    EXPECT_EQ(l.model.anisotropy.label, "1x");
}

TEST(LauncherModel, ListsLargeEnoughModesOfTheColourDepthOfAnyShape) {
    Launcher l({
        {2560, 1440, 24},
        {2560, 1440, 24}, // the same size again (another refresh rate): one row
        {1920, 1200, 24}, // 16:10
        {1920, 1080, 16}, // another colour depth
        {1920, 1080, 32}, // 8-bit RGB counted with its fourth byte
        {1280, 1024, 24}, // 5:4
        {1280, 720, 24},
        {640, 360, 24},   // lower than 400
        {1920, 1080, 24}, // not next to its twin (a driver listing by refresh rate first): still one row
        {1080, 1920, 24}, // portrait
        {7680, 4320, 24}, // larger than any target of some drivers: listed, the player scales
        {0, 0, 24},       // nonsense a driver may report
        {-1920, 1080, 24},
        {1280, 720, 24}, // again, after other sizes
    });
    // Traced: the 16-bit mode, 640 x 360, 0 x 0 and the negative width are dropped, and 32-bit
    // 1920 x 1080 is kept. Each repeated size keeps its first place. The rows follow the driver's
    // order, not size, so 7680 x 4320 comes last.
    EXPECT_EQ(l.rowTexts(), (std::vector<std::string>{"2560 * 1440", "1920 * 1200", "1920 * 1080", "1280 * 1024",
                                                      "1280 * 720", "1080 * 1920", "7680 * 4320"}));
    // 1280 x 720 is the fifth kept row, so its index is 4, even though it also appears again at
    // the end of the input.
    EXPECT_EQ(l.model.selectedRow, 4) << "the first row of the settings' size";
}

TEST(LauncherModel, ColourDepthsOf8BitRGBMatchWithOrWithoutTheFourthByte) {
    // 24 and 32 count as one depth in either order; 16 and 30 match neither.
    EXPECT_TRUE(LauncherModel::sameColorDepth(24, 32));
    EXPECT_TRUE(LauncherModel::sameColorDepth(32, 32));
    EXPECT_TRUE(LauncherModel::sameColorDepth(24, 24));
    EXPECT_FALSE(LauncherModel::sameColorDepth(16, 32));
    EXPECT_FALSE(LauncherModel::sameColorDepth(30, 32));
}

TEST(LauncherModel, SelectsTheLastModeOfTheWidthWhenTheSizeIsMissing) {
    // The display offers 1280 x 1024 but not 1280 x 720: it is selected.
    Launcher l({{1920, 1080, 24}, {1280, 1024, 24}, {1024, 576, 24}});
    // 1280 x 1024 is the only mode 1280 wide, so its row, index 1, stands in for the missing 1280
    // x 720.
    EXPECT_EQ(l.model.selectedRow, 1);
    l.model.run();
    EXPECT_EQ(l.settings.width, 1280);
    EXPECT_EQ(l.settings.height, 1024);

    Launcher none({{1920, 1080, 24}});
    // No mode is 1280 wide here, so nothing is selected.
    EXPECT_EQ(none.model.selectedRow, -1);
    none.model.run();
    EXPECT_EQ(none.settings.width, 1280) << "no selection keeps the prepared size";
    EXPECT_EQ(none.settings.height, 720);
}

TEST(LauncherModel, AnotherRowAndNativeResolutionReachTheSettings) {
    Launcher l({{1920, 1080, 24}, {1280, 720, 24}});
    // Choosing row 0 and native resolution changes nothing until run copies 1920 x 1080 and the
    // native flag.
    l.model.selectRow(0);
    l.model.setNative(true);
    l.model.run();
    EXPECT_EQ(l.settings.width, 1920);
    EXPECT_EQ(l.settings.height, 1080);
    EXPECT_TRUE(l.settings.nativeResolution);
    // Only two rows exist, so index 7 clears the selection instead of keeping row 0.
    l.model.selectRow(7); // no such row: none
    EXPECT_EQ(l.model.selectedRow, -1);
}

TEST(LauncherModel, EmptyDisplayKeepsThePreparedSize) {
    Launcher l({});
    EXPECT_TRUE(l.model.rows.empty());
    EXPECT_EQ(l.model.selectedRow, -1);
    l.model.run();
    EXPECT_EQ(l.settings.width, 1280);
    EXPECT_EQ(l.settings.height, 720);
}

TEST(LauncherModel, StopsListingAtTheModeCapacity) {
    std::vector<DisplayMode> modes;
    // Every width differs, so no row is merged away, and exactly ten modes lie past the capacity.
    for (int i = 0; i < int(LauncherModel::maxModes) + 10; ++i)
        modes.push_back({640 + i, 720, 32}); // every size another
    Launcher l(modes);
    EXPECT_EQ(l.model.rows.size(), LauncherModel::maxModes);
}

TEST(LauncherModel, FullscreenUnchecksAndDisablesAlwaysOnTop) {
    ApplicationSettings start = Quorla::startSettings();
    start.alwaysOnTop = true;
    Launcher l({{1280, 720, 32}}, start);
    EXPECT_TRUE(l.model.alwaysOnTopChecked);

    // Turning fullscreen on both unchecks and disables always-on-top.
    l.model.fullscreenClicked(true);
    EXPECT_FALSE(l.model.alwaysOnTopChecked);
    EXPECT_FALSE(l.model.alwaysOnTopEnabled);

    // Turning fullscreen off again only re-enables always-on-top; the earlier uncheck stays, which
    // is why run stores false.
    l.model.fullscreenClicked(false);
    EXPECT_TRUE(l.model.alwaysOnTopEnabled);
    EXPECT_FALSE(l.model.alwaysOnTopChecked) << "enabled again, not checked again";

    l.model.run();
    EXPECT_FALSE(l.settings.fullscreen);
    EXPECT_FALSE(l.settings.alwaysOnTop);
}

TEST(LauncherModel, FullscreenAtStartDisablesAlwaysOnTop) {
    ApplicationSettings start = Quorla::startSettings();
    start.fullscreen = true;
    start.alwaysOnTop = true;
    Launcher l({{1280, 720, 32}}, start);
    EXPECT_TRUE(l.model.fullscreenChecked);
    EXPECT_TRUE(l.model.alwaysOnTopChecked);
    // At start, fullscreen disables always-on-top but keeps its stored check, unlike a click on
    // fullscreen, which also unchecks it.
    EXPECT_FALSE(l.model.alwaysOnTopEnabled);
}

TEST(LauncherModel, SlidersStartAtTheLevelOfTheSetting) {
    struct Case {
        int value;
        bool enabled;
        int position;
        const char* label;
    };
    const Case cases[] = {
        {1, false, 0, "1x"}, // multisampling 1 disables the slider
        {2, true, 1, "2x"},
        {16, true, 4, "16x"},
        {3, true, 0, "1x"}, // not a level: position 0
    };
    for (const Case& c : cases) {
        ApplicationSettings start = Quorla::startSettings();
        // One value is fed to both sliders, so each case checks that both map it to the same
        // position.
        start.samples = c.value;
        start.anisotropy = c.value;
        Launcher l({}, start);
        EXPECT_EQ(l.model.multisampling.enabled, c.enabled) << c.value;
        EXPECT_EQ(l.model.multisampling.position, c.position) << c.value;
        EXPECT_EQ(l.model.multisampling.label, c.label) << c.value;
        EXPECT_TRUE(l.model.anisotropy.enabled) << "only anisotropy 0 disables its slider";
        EXPECT_EQ(l.model.anisotropy.position, c.position) << c.value;
    }
}

TEST(LauncherModel, SliderMovesAreHeldToTheLevelTable) {
    Launcher l({});
    struct Case {
        int position, held;
        const char* label;
    };
    // The cases run on one launcher in order. Moves past either end are held at 0 or 4: 9 gives
    // position 4 ("16x") and -2 gives position 0 ("1x").
    const Case cases[] = {{3, 3, "8x"}, {4, 4, "16x"}, {9, 4, "16x"}, {-2, 0, "1x"}};
    for (const Case& c : cases) {
        l.model.sliderMoved(l.model.multisampling, c.position);
        EXPECT_EQ(l.model.multisampling.position, c.held) << c.position;
        EXPECT_EQ(l.model.multisampling.label, c.label) << c.position;
    }
}

TEST(LauncherModel, RunStoresTheChoice) {
    Launcher l({{1920, 1080, 32}, {1280, 720, 32}});
    // The row is set straight on the field, bypassing selectRow, and run still reads it.
    l.model.selectedRow = 0;
    l.model.fullscreenClicked(true);
    l.model.setVsync(false);
    l.model.sliderMoved(l.model.multisampling, 3);
    EXPECT_EQ(l.settings.width, 1280) << "nothing is stored before Run";
    l.model.run();
    EXPECT_EQ(l.settings.width, 1920);
    EXPECT_EQ(l.settings.height, 1080);
    EXPECT_TRUE(l.settings.fullscreen);
    EXPECT_FALSE(l.settings.vsync);
    // Slider position 3 is the fourth level, so run stores 8 samples.
    EXPECT_EQ(l.settings.samples, 8);
    EXPECT_EQ(l.settings.anisotropy, 1) << "a disabled anisotropy slider stores level 1";
}

} // namespace
} // namespace tyx::app
