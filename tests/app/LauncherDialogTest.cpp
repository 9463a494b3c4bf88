/*
 * Drives the GTK launcher dialog on a real display. Each test registers a callback with
 * whenLauncherShown and then calls launcher::run, which shows the dialog and hands it to the
 * callback. The callback inspects widgets by name and ends the dialog by clicking Run or Cancel,
 * closing the window, or sending a response. launcher::run returns Run or Cancel, and the settings
 * object shows the chosen options after Run but keeps its values after Cancel or close.
 * Screenshots come from drawnScreenshot, which waits until the window has real pixels, are
 * compared with the embedded picture, and are saved under TYX_APP_ARTIFACT_DIR.
 */
#include <SDL.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "DisplayFixture.h"
#include "app/LauncherDialog.h"
#include "app/LauncherPicture.h"
#include "app/Quorla.h"

namespace tyx::app {
namespace {

using test::findWidget;
using test::whenLauncherShown;

// Looks a widget up by name and records a non-fatal failure when it is missing, in which case
// callers receive nullptr.
GtkWidget* widget(void* dialog, const char* name) {
    auto* w = static_cast<GtkWidget*>(findWidget(dialog, name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

bool checked(void* dialog, const char* name) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(dialog, name)));
}

std::string labelText(void* dialog, const char* name) { return gtk_label_get_text(GTK_LABEL(widget(dialog, name))); }

// Decodes the launcherPicture bytes into a pixbuf that the caller must unref; the extra reference
// keeps it alive after the loader that owns it is released.
GdkPixbuf* embeddedPicture() {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, launcherPicture().data(), launcherPicture().size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    g_object_unref(loader);
    return picture;
}

// Packs a pixel as 0xRRGGBB, stepping rowstride bytes per row and n_channels bytes per column, so
// any alpha channel is ignored.
uint32_t pixelAt(GdkPixbuf* image, int x, int y) {
    const guchar* p =
        gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// True when every pixel of the image has one colour (nothing drawn yet).
bool flat(GdkPixbuf* image) {
    const uint32_t first = pixelAt(image, 0, 0);
    // Samples every third pixel in each direction, enough to notice drawn content at a ninth of
    // the cost.
    for (int y = 0; y < gdk_pixbuf_get_height(image); y += 3)
        for (int x = 0; x < gdk_pixbuf_get_width(image); x += 3)
            if (pixelAt(image, x, y) != first) return false;
    return true;
}

// A screenshot of the window once it has been drawn: a busy machine may show
// the dialog a little before the X server has its pixels.
GdkPixbuf* drawnScreenshot(GtkWidget* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    const int width = gdk_window_get_width(gdkWindow), height = gdk_window_get_height(gdkWindow);
    GdkPixbuf* shot = nullptr;
    // Up to 250 tries 20 ms apart, about five seconds, after which the last shot is returned even
    // if still flat.
    for (int attempt = 0; attempt < 250; ++attempt) {
        // The previous, flat shot is released before a new capture replaces it.
        if (shot) g_object_unref(shot);
        while (gtk_events_pending()) gtk_main_iteration();
        // Pending GTK events are handled and the display synced first, so the capture sees the
        // latest drawing.
        gdk_display_sync(gtk_widget_get_display(window));
        shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, width, height);
        // A null capture also ends the loop, and callers check for it.
        if (!shot || !flat(shot)) break;
        gtk_widget_queue_draw(window);
        g_usleep(20000);
    }
    return shot;
}

using LauncherDialog = test::DisplayTest;

TEST_F(LauncherDialog, AppearsWithCaptionControlsAndPicture) {
    ApplicationSettings settings = Quorla::startSettings();
    bool looked = false;
    // Runs while the dialog is up; looked proves the callback was reached at all.
    whenLauncherShown([&](void* dialog) {
        looked = true;
        GtkWidget* window = GTK_WIDGET(dialog);
        GdkPixbuf* shot = drawnScreenshot(window);
        ASSERT_NE(shot, nullptr);
        gdk_pixbuf_save(shot, TYX_APP_ARTIFACT_DIR "/launcher-screenshot.png", "png", nullptr, nullptr);

        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Tarnvik Suite");
        GtkWidget* run = widget(dialog, "run");
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(run)), "Run");
        EXPECT_TRUE(gtk_widget_get_mapped(run));
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(widget(dialog, "cancel"))), "Cancel");
        for (const char* text :
             {"Resolution:", "Fullscreen:", "Always on top:", "Vertical sync:", "Multisampling:", "Anisotropic:"}) {
            bool found = false;
            // Labels carry no names: look for the text itself.
            std::function<void(GtkWidget*)> search = [&](GtkWidget* w) {
                if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == text) found = true;
                if (GTK_IS_CONTAINER(w)) {
                    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
                    for (GList* it = children; it; it = it->next)
                        search(GTK_WIDGET(it->data));
                    // The list from gtk_container_get_children is freshly allocated and freed
                    // here, while its widgets stay owned by their container.
                    g_list_free(children);
                }
            };
            search(window);
            EXPECT_TRUE(found) << text;
        }
        // Defaults from Quorla::startSettings: vsync on, windowed, resolution list enabled, native
        // unchecked, 4x multisampling and the anisotropy slider disabled.
        EXPECT_TRUE(checked(dialog, "vsync"));
        EXPECT_FALSE(checked(dialog, "fullscreen"));
        EXPECT_TRUE(gtk_widget_get_sensitive(widget(dialog, "resolution")));
        EXPECT_FALSE(checked(dialog, "native"));
        EXPECT_EQ(labelText(dialog, "multisamplingValue"), "4x");
        EXPECT_FALSE(gtk_widget_get_sensitive(widget(dialog, "anisotropy")));

        // The Run button is drawn: its area of the screenshot is not one flat colour.
        GtkAllocation box;
        gtk_widget_get_allocation(run, &box);
        int x0, y0;
        gtk_widget_translate_coordinates(run, window, 0, 0, &x0, &y0);
        bool varied = false;
        // Scans one row through the button's vertical middle and skips a pixel at each end to stay
        // off the border.
        uint32_t first = pixelAt(shot, x0 + 1, y0 + box.height / 2);
        for (int x = x0 + 1; x < x0 + box.width - 1 && !varied; ++x)
            varied = pixelAt(shot, x, y0 + box.height / 2) != first;
        EXPECT_TRUE(varied) << "the Run button's caption is not on screen";

        // The picture is on screen pixel for pixel.
        GtkWidget* image = widget(dialog, "picture");
        gtk_widget_translate_coordinates(image, window, 0, 0, &x0, &y0);
        GtkAllocation imageBox;
        gtk_widget_get_allocation(image, &imageBox);
        // Only a horizontal offset is added, centring the 256-pixel-wide picture in its
        // allocation.
        x0 += (imageBox.width - 256) / 2;
        GdkPixbuf* picture = embeddedPicture();
        EXPECT_EQ(gdk_pixbuf_get_width(picture), 256);
        EXPECT_EQ(gdk_pixbuf_get_height(picture), 142);
        // Five sample points, including the top-left and bottom-right corners of the 256 x 142
        // picture.
        for (auto [px, py] : {std::pair{0, 0}, {200, 10}, {176, 70}, {40, 130}, {255, 141}})
            EXPECT_EQ(pixelAt(shot, x0 + px, y0 + py), pixelAt(picture, px, py)) << px << "," << py;
        g_object_unref(picture);
        g_object_unref(shot);
        // Response 0 ends the dialog, which launcher::run reports as Cancel.
        gtk_dialog_response(GTK_DIALOG(dialog), 0);
    });
    EXPECT_EQ(launcher::run(settings), launcher::Cancel);
    EXPECT_TRUE(looked);
}

TEST_F(LauncherDialog, FullscreenBoxCouplesAlwaysOnTop) {
    ApplicationSettings settings = Quorla::startSettings();
    settings.alwaysOnTop = true;
    whenLauncherShown([&](void* dialog) {
        GtkWidget* fullscreen = widget(dialog, "fullscreen");
        GtkWidget* onTop = widget(dialog, "alwaysOnTop");
        EXPECT_TRUE(checked(dialog, "alwaysOnTop"));
        // Checking fullscreen unchecks and disables Always on top; the second click enables it
        // again but leaves it unchecked.
        gtk_button_clicked(GTK_BUTTON(fullscreen));
        EXPECT_FALSE(checked(dialog, "alwaysOnTop"));
        EXPECT_FALSE(gtk_widget_get_sensitive(onTop));
        gtk_button_clicked(GTK_BUTTON(fullscreen));
        EXPECT_TRUE(gtk_widget_get_sensitive(onTop));
        EXPECT_FALSE(checked(dialog, "alwaysOnTop"));
        // A third click leaves fullscreen on for the Run that follows.
        gtk_button_clicked(GTK_BUTTON(fullscreen));
        // Slider value 3 shows as 8x and must arrive as 8 samples.
        gtk_range_set_value(GTK_RANGE(widget(dialog, "multisampling")), 3);
        EXPECT_EQ(labelText(dialog, "multisamplingValue"), "8x");
        gtk_button_clicked(GTK_BUTTON(widget(dialog, "vsync")));
        gtk_button_clicked(GTK_BUTTON(widget(dialog, "run")));
    });
    ASSERT_EQ(launcher::run(settings), launcher::Run);
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_FALSE(settings.alwaysOnTop);
    EXPECT_FALSE(settings.vsync);
    EXPECT_EQ(settings.samples, 8);
    EXPECT_EQ(settings.anisotropy, 1) << "the disabled slider stores level 1";
}

TEST_F(LauncherDialog, CancelAndCloseLeaveTheSettings) {
    // Closing the window and pressing Cancel must both discard the fullscreen change made just
    // before.
    for (bool close : {false, true}) {
        ApplicationSettings settings = Quorla::startSettings();
        whenLauncherShown([&](void* dialog) {
            gtk_button_clicked(GTK_BUTTON(widget(dialog, "fullscreen")));
            if (close)
                gtk_window_close(GTK_WINDOW(dialog));
            else
                gtk_button_clicked(GTK_BUTTON(widget(dialog, "cancel")));
        });
        EXPECT_EQ(launcher::run(settings), launcher::Cancel) << close;
        EXPECT_FALSE(settings.fullscreen) << close;
        // Samples stays at its default of 4.
        EXPECT_EQ(settings.samples, 4) << close;
    }
}

// On whatever display the test runs (CTest runs it on a 1920 x 1080 and on a
// 1280 x 1024 Xvfb screen): the list holds the desktop's mode, a 1280-wide
// one is selected, and the dialog's picture is kept as a screenshot.
TEST_F(LauncherDialog, ListsTheDisplaysModes) {
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    // Built in the same "W * H" form as the list rows so it can be found among them.
    const std::string size = std::to_string(desktop.w) + " * " + std::to_string(desktop.h);
    ApplicationSettings settings = Quorla::startSettings();
    std::vector<std::string> rows;
    std::string selected;
    whenLauncherShown([&](void* dialog) {
        GtkWidget* list = widget(dialog, "resolution");
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(list));
        GtkTreeIter it;
        // Column 0 of the combo model holds the row text; gtk_tree_model_get returns a copy that
        // is freed after use.
        for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
            gchar* text = nullptr;
            gtk_tree_model_get(model, &it, 0, &text, -1);
            rows.push_back(text ? text : "");
            g_free(text);
        }
        // A null result means no row is selected, leaving selected empty.
        if (gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(list))) {
            selected = text;
            g_free(text);
        }
        EXPECT_TRUE(gtk_widget_get_sensitive(list));
        // A failed capture only skips saving the screenshot and does not fail the test.
        if (GdkPixbuf* shot = drawnScreenshot(GTK_WIDGET(dialog))) {
            const std::string name = std::string(TYX_APP_ARTIFACT_DIR) + "/launcher-" + std::to_string(desktop.w) +
                                     "x" + std::to_string(desktop.h) + ".png";
            gdk_pixbuf_save(shot, name.c_str(), "png", nullptr, nullptr);
            g_object_unref(shot);
        }
        gtk_button_clicked(GTK_BUTTON(widget(dialog, "run")));
    });
    ASSERT_EQ(launcher::run(settings), launcher::Run);
    EXPECT_NE(std::find(rows.begin(), rows.end(), size), rows.end()) << "the desktop's mode " << size;
    // The selected row and stored height are checked only when the desktop is 1280 wide; on other
    // screens no selection is asserted.
    if (desktop.w == 1280) {
        EXPECT_EQ(selected, size) << "the last mode 1280 wide";
        EXPECT_EQ(settings.height, desktop.h);
    }
}

} // namespace
} // namespace tyx::app
