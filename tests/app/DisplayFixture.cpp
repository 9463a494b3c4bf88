#include "DisplayFixture.h"

#include <SDL.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>

#include "core/Log.h"

namespace tyx::test {

namespace {

// Opens the program's connections to the X display once and keeps them for
// the whole test program: SDL's video (which the application's open() and
// close() then only count up and down) and GTK. A busy X server now and then
// refuses a connection; each is tried a few times, so that a refusal is not
// mistaken for a missing display (SDL would quietly fall back to its
// off-screen driver, GTK would report the launcher as unavailable).
// Returns why no X display can be used ("" when one answers).
std::string connectOnce() {
    static std::string problem = [] {
        std::string why;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                why = std::string("no video: ") + SDL_GetError();
            } else {
                const char* driver = SDL_GetCurrentVideoDriver();
                why = driver && std::string(driver) == "x11" ? ""
                                                             : "video driver " + std::string(driver ? driver : "none");
                if (why.empty()) break;
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            }
            SDL_Delay(100);
        }
        if (!why.empty()) return why;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (gtk_init_check(nullptr, nullptr)) return std::string();
            SDL_Delay(100);
        }
        return std::string("GTK cannot open the display");
    }();
    return problem;
}

struct Pending {
    std::function<void(void*)> action;
    int tries = 0;
    GtkWidget* watched = nullptr;
    int draws = 0; // draws of the watched dialog so far
};

gboolean countDraw(GtkWidget*, cairo_t*, gpointer data) {
    ++static_cast<Pending*>(data)->draws;
    return FALSE;
}

GtkWidget* findLauncher() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it; it = it->next) {
        GtkWidget* w = GTK_WIDGET(it->data);
        if (std::string(gtk_widget_get_name(w)) == "launcher" && gtk_widget_get_mapped(w)) found = w;
    }
    g_list_free(windows);
    return found;
}

gboolean poll(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GtkWidget* dialog = findLauncher();
    if (dialog && !pending->watched) {
        pending->watched = dialog;
        g_signal_connect_after(dialog, "draw", G_CALLBACK(countDraw), pending);
        // It may have drawn already, before anyone watched.
        gtk_widget_queue_draw(dialog);
    }
    // Wait until the dialog has been drawn on screen (the window system's
    // expose arrives some time after the map) before anyone looks at it.
    if (!dialog || pending->draws == 0) {
        if (++pending->tries < 200) return G_SOURCE_CONTINUE;
        ADD_FAILURE() << "the launcher never appeared";
        if (dialog) {
            g_signal_handlers_disconnect_by_data(dialog, pending);
            gtk_dialog_response(GTK_DIALOG(dialog), 0); // do not leave the test waiting
        }
        delete pending;
        return G_SOURCE_REMOVE;
    }
    g_signal_handlers_disconnect_by_data(dialog, pending);
    gdk_display_sync(gdk_display_get_default());
    pending->action(dialog);
    delete pending;
    return G_SOURCE_REMOVE;
}

struct Search {
    std::string name;
    GtkWidget* found = nullptr;
};

void searchIn(GtkWidget* widget, gpointer data) {
    auto* search = static_cast<Search*>(data);
    if (search->found) return;
    if (search->name == gtk_widget_get_name(widget)) {
        search->found = widget;
        return;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), searchIn, data);
}

} // namespace

void DisplayTest::SetUp() {
    std::string problem = connectOnce();
    if (!problem.empty()) GTEST_SKIP() << "no X display (run under scripts/with-display.sh): " << problem;
    previousDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    ASSERT_TRUE(core::Log::instance().open("demo.log"));
}

void DisplayTest::TearDown() {
    core::Log::instance().close();
    if (!previousDirectory_.empty()) std::filesystem::current_path(previousDirectory_);
}

std::string DisplayTest::logText() const { return readFile(dir.file("demo.log")); }

void whenLauncherShown(std::function<void(void* dialog)> action) {
    g_timeout_add(50, poll, new Pending{std::move(action)});
}

void* findWidget(void* root, const std::string& name) {
    Search search{name};
    searchIn(static_cast<GtkWidget*>(root), &search);
    return search.found;
}

} // namespace tyx::test
