/*
 * Shows a modal GTK dialog for editing a LauncherModel's settings: a picture beside a grid holding
 * a resolution list, check boxes and two sliders, all filled from the model's state. Fullscreen
 * and slider changes go to the model at once through signal handlers, which copy back the state
 * the model derives from them. The other widgets are read into the model after the dialog returns.
 * run() lists SDL display modes before starting GTK, and calls model.run() only for the Run
 * response.
 */
#include "app/LauncherDialog.h"

#include <SDL.h>
#include <gtk/gtk.h>

#include <cmath>

#include "app/LauncherPicture.h"

namespace tyx::app::launcher {

namespace {

// Response ids for the two buttons; closing the window returns neither, and run() treats anything
// but runResponse as cancel.
constexpr int runResponse = 1;
constexpr int cancelResponse = 0;

// The widgets the model's state is copied into.
struct Widgets {
    // Not owned. run() keeps the model and this struct on its stack for the whole life of the
    // dialog, because the handlers receive the struct's address.
    LauncherModel* model = nullptr;
    GtkWidget* dialog = nullptr;
    GtkWidget* resolution = nullptr;
    GtkWidget* fullscreen = nullptr;
    GtkWidget* alwaysOnTop = nullptr;
    GtkWidget* vsync = nullptr;
    GtkWidget* native = nullptr;
    GtkWidget* multisampling = nullptr;
    GtkWidget* multisamplingValue = nullptr;
    GtkWidget* anisotropy = nullptr;
    GtkWidget* anisotropyValue = nullptr;
};

// Sets the widget's name and hands the widget back, so calls can nest.
GtkWidget* named(GtkWidget* widget, const char* name) {
    gtk_widget_set_name(widget, name);
    return widget;
}

GtkWidget* rightLabel(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    return label;
}

GtkWidget* picture() {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GtkWidget* image = nullptr;
    // The picture's bytes go through a pixbuf loader. If writing or closing fails, the loader is
    // still closed and an empty image takes the picture's place, so a widget is always returned.
    if (gdk_pixbuf_loader_write(loader, launcherPicture().data(), launcherPicture().size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        image = gtk_image_new_from_pixbuf(gdk_pixbuf_loader_get_pixbuf(loader));
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
        image = gtk_image_new();
    }
    // The image holds its own reference to the pixbuf, so dropping the loader here does not free
    // what is shown.
    g_object_unref(loader);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    return named(image, "picture");
}

GtkWidget* slider(const LauncherModel::Slider& state, const char* name) {
    // Positions run from 0 to maxPosition in steps of 1. Setting round_digits to 0 keeps the
    // reported values whole, and the number is shown in the separate value label instead of on the
    // scale.
    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, LauncherModel::maxPosition, 1);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_range_set_round_digits(GTK_RANGE(scale), 0);
    gtk_range_set_value(GTK_RANGE(scale), state.position);
    gtk_widget_set_sensitive(scale, state.enabled);
    gtk_widget_set_size_request(scale, 92, -1);
    return named(scale, name);
}

GtkWidget* valueLabel(const LauncherModel::Slider& state, const char* name) {
    GtkWidget* label = gtk_label_new(state.label.c_str());
    // Value labels are always greyed out; only their text follows the slider.
    gtk_widget_set_sensitive(label, FALSE);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return named(label, name);
}

void onFullscreenToggled(GtkToggleButton* button, gpointer data) {
    auto* w = static_cast<Widgets*>(data);
    // The model decides the always-on-top box from the fullscreen state, so its check mark and
    // sensitivity are copied back after each toggle.
    w->model->fullscreenClicked(gtk_toggle_button_get_active(button));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->alwaysOnTop), w->model->alwaysOnTopChecked);
    gtk_widget_set_sensitive(w->alwaysOnTop, w->model->alwaysOnTopEnabled);
}

void onSliderMoved(GtkRange* range, gpointer data) {
    auto* w = static_cast<Widgets*>(data);
    // One handler serves both sliders and tells them apart by comparing the widget with the stored
    // pointer.
    bool multi = GTK_WIDGET(range) == w->multisampling;
    LauncherModel::Slider& state = multi ? w->model->multisampling : w->model->anisotropy;
    // The range's double is rounded to an int position. The model then updates state.label, which
    // the matching value label shows.
    w->model->sliderMoved(state, int(std::lround(gtk_range_get_value(range))));
    gtk_label_set_text(GTK_LABEL(multi ? w->multisamplingValue : w->anisotropyValue), state.label.c_str());
}

GtkWidget* controls(Widgets& w) {
    LauncherModel& m = *w.model;
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);

    w.resolution = named(gtk_combo_box_text_new(), "resolution");
    for (const LauncherModel::Row& row : m.rows)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.resolution), LauncherModel::rowText(row).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.resolution), m.selectedRow);
    gtk_widget_set_sensitive(w.resolution, m.resolutionEnabled);

    w.fullscreen = named(gtk_check_button_new(), "fullscreen");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.fullscreen), m.fullscreenChecked);
    w.alwaysOnTop = named(gtk_check_button_new(), "alwaysOnTop");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.alwaysOnTop), m.alwaysOnTopChecked);
    gtk_widget_set_sensitive(w.alwaysOnTop, m.alwaysOnTopEnabled);
    w.vsync = named(gtk_check_button_new(), "vsync");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.vsync), m.vsyncChecked);
    w.native = named(gtk_check_button_new(), "native");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.native), m.nativeChecked);

    w.multisampling = slider(m.multisampling, "multisampling");
    w.multisamplingValue = valueLabel(m.multisampling, "multisamplingValue");
    w.anisotropy = slider(m.anisotropy, "anisotropy");
    w.anisotropyValue = valueLabel(m.anisotropy, "anisotropyValue");

    GtkWidget* rows[7][3] = {
        {rightLabel("Resolution:"), w.resolution, nullptr},
        {rightLabel("Fullscreen:"), w.fullscreen, nullptr},
        {rightLabel("Always on top:"), w.alwaysOnTop, nullptr},
        {rightLabel("Vertical sync:"), w.vsync, nullptr},
        {rightLabel("Multisampling:"), w.multisampling, w.multisamplingValue},
        {rightLabel("Anisotropic:"), w.anisotropy, w.anisotropyValue},
        {rightLabel("Native resolution:"), w.native, nullptr},
    };
    for (int r = 0; r < 7; ++r) {
        gtk_grid_attach(GTK_GRID(grid), rows[r][0], 0, r, 1, 1);
        // Rows without a value label let the control span columns 1 and 2.
        gtk_grid_attach(GTK_GRID(grid), rows[r][1], 1, r, rows[r][2] ? 1 : 2, 1);
        if (rows[r][2]) gtk_grid_attach(GTK_GRID(grid), rows[r][2], 2, r, 1, 1);
    }
    // Handlers are connected only after every initial value is set, so filling the widgets calls
    // nothing on the model.
    g_signal_connect(w.fullscreen, "toggled", G_CALLBACK(onFullscreenToggled), &w);
    g_signal_connect(w.multisampling, "value-changed", G_CALLBACK(onSliderMoved), &w);
    g_signal_connect(w.anisotropy, "value-changed", G_CALLBACK(onSliderMoved), &w);
    return grid;
}

GtkWidget* build(Widgets& w) {
    GtkWidget* dialog = named(gtk_dialog_new(), "launcher");
    gtk_window_set_title(GTK_WINDOW(dialog), w.model->title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(body), 10);
    gtk_box_pack_start(GTK_BOX(body), picture(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(body), controls(w), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), body, TRUE, TRUE, 0);

    named(gtk_dialog_add_button(GTK_DIALOG(dialog), "Run", runResponse), "run");
    named(gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", cancelResponse), "cancel");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), runResponse);
    return dialog;
}

// Lets the window system take the destroyed dialog off the screen before the
// program's own window appears.
void drainEvents() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

} // namespace

int run(ApplicationSettings& settings) {
    // Display modes are read before gtk_init_check. When GTK cannot start, Unavailable is returned
    // and the model is never built.
    std::vector<DisplayMode> modes = displayModes(settings.display);
    if (!gtk_init_check(nullptr, nullptr)) return Unavailable;
    LauncherModel model(settings);
    model.initiate(modes);
    Widgets widgets;
    widgets.model = &model;
    widgets.dialog = build(widgets);
    gtk_widget_show_all(widgets.dialog);
    // Blocks in a nested main loop until a button is pressed or the window is closed.
    int response = gtk_dialog_run(GTK_DIALOG(widgets.dialog));
    // The boxes and the list have no handlers of their own: read them now.
    model.setVsync(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.vsync)));
    model.setNative(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.native)));
    model.selectRow(gtk_combo_box_get_active(GTK_COMBO_BOX(widgets.resolution)));
    model.setAlwaysOnTop(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.alwaysOnTop)));
    // The widgets are read before this line because destroying the dialog frees them; the setters
    // above run on cancel too.
    gtk_widget_destroy(widgets.dialog);
    drainEvents();
    if (response != runResponse) return Cancel;
    model.run();
    return Run;
}

std::vector<DisplayMode> displayModes(int display) {
    std::vector<DisplayMode> modes;
    // Video is started for the listing and stopped again before returning; if it cannot start, the
    // list is empty.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return modes;
    int count = SDL_GetNumDisplayModes(display); // below 0 for a display that is not there
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // A mode that SDL cannot read is skipped rather than ending the list.
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        // The colour depth as SDL reports it (24 for 32-bit XRGB); the model
        // compares it with the settings' colour bits.
        modes.push_back({mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format))});
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return modes;
}

} // namespace tyx::app::launcher
