#include <SDL.h>
#include <gtk/gtk.h>

#include <atomic>
#include <string>

#include "DemoScene.h"
#include "DisplayFixture.h"
#include "Textures.h"
#include "app/Entry.h"
#include "core/Log.h"
#include "demo/DemoPlayer.h"

namespace tyx::app {
namespace {

using test::findWidget;
using test::whenLauncherShown;

// The whole program on a generated demo: data textures in "data", the demo
// file in the working folder, Run pressed in the launcher.
class Play : public test::DisplayTest {
protected:
    void SetUp() override {
        test::DisplayTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(gen::writeDataTextures(dir.path().string()));
        core::Log::instance().close(); // the entry opens it
    }
    void makeDemo(double songSeconds) {
        gen::DemoOptions options;
        options.songSeconds = songSeconds;
        demo::DemoPlayer& player = demo::DemoPlayer::instance();
        ASSERT_TRUE(gen::buildDemo(player, options));
        ASSERT_TRUE(player.save("demo.tyx"));
        player.reset();
    }
    void pressRun() {
        whenLauncherShown(
            [](void* dialog) { gtk_button_clicked(GTK_BUTTON(static_cast<GtkWidget*>(findWidget(dialog, "run")))); });
    }
    void expectCleanRun(const std::string& log) {
        for (const char* line : {"Unable to init", "Failed to load demo.", "EXCEPTION"})
            EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_NE(log.find("DEMO: Loaded demo \"demo.tyx\""), std::string::npos) << log;
        EXPECT_NE(log.find("DEBUG-TERM: Object count "), std::string::npos) << log;
    }
};

TEST_F(Play, EndsByItselfWhenTheMusicStops) {
    makeDemo(1.0);
    pressRun();
    EXPECT_EQ(runPlayer("demo.tyx"), 0);
    expectCleanRun(logText());
}

// Releases Escape in the player's window a little after it opened. The
// window's id is taken from its own events (in the program thread); the
// key events are pushed from SDL's timer thread, which SDL allows.
struct EscapeSender {
    static int watch(void* data, SDL_Event* event) {
        auto* self = static_cast<EscapeSender*>(data);
        if (event->type == SDL_WINDOWEVENT && event->window.windowID != 0) self->windowId.store(event->window.windowID);
        return 1;
    }
    static uint32_t fire(uint32_t interval, void* data) {
        auto* self = static_cast<EscapeSender*>(data);
        uint32_t id = self->windowId.load();
        if (id == 0) return interval; // not open yet: try again
        for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = id;
            e.key.keysym.sym = SDLK_ESCAPE;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            SDL_PushEvent(&e);
        }
        self->sentAt.store(SDL_GetTicks64());
        return 0;
    }
    std::atomic<uint32_t> windowId{0};
    std::atomic<uint64_t> sentAt{0}; // SDL ticks (ms) when the keys were pushed
};

TEST_F(Play, EscapeEndsALongDemo) {
    makeDemo(60.0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0);
    EscapeSender sender;
    SDL_AddEventWatch(EscapeSender::watch, &sender);
    SDL_TimerID timer = SDL_AddTimer(500, EscapeSender::fire, &sender);
    pressRun();
    EXPECT_EQ(runPlayer("demo.tyx"), 0);
    SDL_RemoveTimer(timer);
    SDL_DelEventWatch(EscapeSender::watch, &sender);
    uint64_t sentAt = sender.sentAt.load();
    ASSERT_NE(sentAt, 0u) << "the player's window never appeared";
    // Not a speed check: the music runs for a minute, and a run that ended
    // with the music instead of on the key would end about a minute later.
    EXPECT_LT(SDL_GetTicks64() - sentAt, 30000u);
    SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
    expectCleanRun(logText());
}

} // namespace
} // namespace tyx::app
