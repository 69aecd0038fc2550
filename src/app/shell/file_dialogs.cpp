// Native file dialogs through GtkFileChooserNative, and the name rules applied to their answers.
#include "app/shell/file_dialogs.hpp"

#include <gtk/gtk.h>

#include "app/shell/repaint.hpp"

namespace vx {

std::string extension_pattern(std::string_view extension) {
    std::string out = "*.";
    for (char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            out.push_back(c);
            continue;
        }
        const char lower = char(c | 0x20), upper = char(c & ~0x20);
        out += '[';
        out += lower;
        out += upper;
        out += ']';
    }
    return out;
}

bool has_extension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.size() > 1 && name.find('.', 1) != std::string_view::npos;
}

std::string with_filter_extension(std::string path, const FileFilter* selected) {
    if (!selected || selected->extensions.empty() || path.empty() || has_extension(path)) return path;
    return path + "." + selected->extensions.front();
}

namespace {

// GTK is started once, on the interface thread, the first time a dialog is wanted.
bool gtk_ready() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

std::string take_string(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

struct Chooser {
    GtkFileChooserNative* native = nullptr;
    std::vector<GtkFileFilter*> filters;  // in the order given, owned by the chooser

    Chooser(const std::string& title, GtkFileChooserAction action, const std::vector<FileFilter>& list) {
        native = gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
        for (const FileFilter& f : list) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const std::string& ext : f.extensions)
                gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
            filters.push_back(filter);
        }
    }
    ~Chooser() {
        if (native) g_object_unref(native);
    }
    Chooser(const Chooser&) = delete;
    Chooser& operator=(const Chooser&) = delete;

    bool run() { return gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT; }
    GtkFileChooser* chooser() { return GTK_FILE_CHOOSER(native); }

    // Lets GTK finish closing the dialog before control returns to our own frame loop.
    static void settle() {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
};

}  // namespace

std::optional<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters) {
    if (!gtk_ready()) return std::nullopt;
    Chooser c(title, GTK_FILE_CHOOSER_ACTION_OPEN, filters);
    std::optional<std::string> out;
    if (c.run()) {
        std::string path = take_string(gtk_file_chooser_get_filename(c.chooser()));
        if (!path.empty()) out = std::move(path);
    }
    Chooser::settle();
    return out;
}

std::vector<std::string> open_files_dialog(const std::string& title, const std::vector<FileFilter>& filters) {
    std::vector<std::string> out;
    if (!gtk_ready()) return out;
    Chooser c(title, GTK_FILE_CHOOSER_ACTION_OPEN, filters);
    gtk_file_chooser_set_select_multiple(c.chooser(), TRUE);
    if (c.run()) {
        GSList* list = gtk_file_chooser_get_filenames(c.chooser());
        for (GSList* it = list; it; it = it->next) {
            std::string path = take_string(static_cast<gchar*>(it->data));
            if (!path.empty()) out.push_back(std::move(path));
        }
        g_slist_free(list);
    }
    Chooser::settle();
    return out;
}

std::optional<std::string> save_file_dialog(const std::string& title, const std::string& proposed_name,
                                            const std::vector<FileFilter>& filters) {
    if (!gtk_ready()) return std::nullopt;
    Chooser c(title, GTK_FILE_CHOOSER_ACTION_SAVE, filters);
    gtk_file_chooser_set_do_overwrite_confirmation(c.chooser(), TRUE);
    gtk_file_chooser_set_current_name(c.chooser(), proposed_name.c_str());
    std::optional<std::string> out;
    if (c.run()) {
        std::string path = take_string(gtk_file_chooser_get_filename(c.chooser()));
        const FileFilter* selected = nullptr;
        if (GtkFileFilter* chosen = gtk_file_chooser_get_filter(c.chooser()))
            for (std::size_t i = 0; i < c.filters.size(); ++i)
                if (c.filters[i] == chosen) selected = &filters[i];
        if (!path.empty()) out = with_filter_extension(std::move(path), selected);
    }
    Chooser::settle();
    return out;
}

// ---- the open dialog that leaves the frame loop running

namespace {

struct ShownDialog {
    GtkFileChooserNative* native = nullptr;
    std::optional<std::vector<std::string>> answer;
};

ShownDialog& shown_dialog() {
    static ShownDialog d;
    return d;
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> out;
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = list; it; it = it->next) {
        std::string path = take_string(static_cast<gchar*>(it->data));
        if (!path.empty()) out.push_back(std::move(path));
    }
    g_slist_free(list);
    return out;
}

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer) {
    ShownDialog& d = shown_dialog();
    if (GTK_NATIVE_DIALOG(d.native) != dialog) return;
    d.answer = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog)) : std::vector<std::string>{};
    request_repaint_from_any_thread();
}

}  // namespace

bool begin_open_dialog(const std::string& title, const std::vector<FileFilter>& filters, bool multiple) {
    ShownDialog& d = shown_dialog();
    if (d.native || !gtk_ready()) return false;
    d.native = gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (!d.native) return false;
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d.native), filter);
    }
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d.native), multiple ? TRUE : FALSE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d.native), TRUE);
    g_signal_connect(d.native, "response", G_CALLBACK(on_open_response), nullptr);
    d.answer.reset();
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d.native));
    return true;
}

bool open_dialog_showing() { return shown_dialog().native != nullptr; }

std::optional<std::vector<std::string>> poll_open_dialog() {
    ShownDialog& d = shown_dialog();
    if (!d.native) return std::nullopt;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (!d.answer) {
        request_repaint_after(0.05);
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> out = std::move(d.answer);
    d.answer.reset();
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d.native));
    g_object_unref(d.native);
    d.native = nullptr;
    Chooser::settle();
    return out;
}

}  // namespace vx
