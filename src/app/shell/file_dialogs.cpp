// Native file dialogs through GtkFileChooserNative, and the name rules applied to their answers.
#include "app/shell/file_dialogs.hpp"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <gtk/gtk.h>

#include "app/shell/repaint.hpp"

namespace vx {
namespace fs = std::filesystem;

// Only ASCII letters get a two-case bracket; digits and other bytes pass through as they are, so
// "mp4" gives "*.[mM][pP]4".
std::string extension_pattern(std::string_view extension) {
    std::string out = "*.";
    for (char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            out.push_back(c);
            continue;
        }
        // ASCII letter cases differ only in bit 0x20: 'n' is 0x6E and 'N' is 0x4E. This holds for
        // letters alone, hence the test above.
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
    // The search starts at index 1, so ".vnp" counts as a bare name, while "a.vnp" and even "a."
    // count as having an extension. A dot in a folder name is never seen, because only the last
    // component is searched.
    return name.size() > 1 && name.find('.', 1) != std::string_view::npos;
}

std::string with_filter_extension(std::string path, const FileFilter* selected) {
    // Any extension blocks the addition, not just the filter's own: "trip.v2" stays "trip.v2" with
    // a vnp filter selected. The check for an empty list also keeps front() valid below.
    if (!selected || selected->extensions.empty() || path.empty() || has_extension(path)) return path;
    return path + "." + selected->extensions.front();
}

namespace {

// GTK is started once, on the interface thread, the first time a dialog is wanted.
bool gtk_ready() {
    // The static keeps the first result, so a failed start is not tried again in this process.
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

// Takes ownership of a string allocated by GLib and frees it; null becomes "".
std::string take_string(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Lets GTK finish closing a dialog before control returns to our own frame loop.
void settle_gtk() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

// ---- the dialogs that leave the frame loop running

namespace {

enum class DialogKind : std::uint8_t { Open, Save };

// The single dialog slot. A non-null native means it is taken; on_response fills answer, and
// poll_dialog hands it out and empties the slot.
struct ShownDialog {
    GtkFileChooserNative* native = nullptr;
    DialogKind kind = DialogKind::Open;
    std::vector<FileFilter> filters;          // the save dialog's, for the extension rule
    std::vector<GtkFileFilter*> gtk_filters;  // in the same order, owned by the chooser
    std::optional<std::vector<std::string>> answer;
};

ShownDialog& shown_dialog() {
    static ShownDialog d;
    return d;
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> out;
    // The caller owns both the list and its strings: take_string frees each string, g_slist_free
    // the nodes.
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = list; it; it = it->next) {
        std::string path = take_string(static_cast<gchar*>(it->data));
        if (!path.empty()) out.push_back(std::move(path));
    }
    g_slist_free(list);
    return out;
}

// The save dialog's path with the selected filter's extension when the name has none.
std::vector<std::string> chosen_save_path(const ShownDialog& d) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d.native);
    std::string path = take_string(gtk_file_chooser_get_filename(chooser));
    if (path.empty()) return {};
    const FileFilter* selected = nullptr;
    // The chooser reports its filter as a pointer, which is matched by position to the FileFilter
    // that holds the extensions. With no match, selected stays null and the path is returned
    // unchanged.
    if (GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser))
        for (std::size_t i = 0; i < d.gtk_filters.size() && i < d.filters.size(); ++i)
            if (d.gtk_filters[i] == chosen) selected = &d.filters[i];
    return {with_filter_extension(std::move(path), selected)};
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer) {
    ShownDialog& d = shown_dialog();
    if (GTK_NATIVE_DIALOG(d.native) != dialog) return;
    // A cancel stores an empty list, not an empty optional, which would read as "no answer yet"
    // and keep the poll going.
    if (response != GTK_RESPONSE_ACCEPT) d.answer = std::vector<std::string>{};
    else if (d.kind == DialogKind::Save) d.answer = chosen_save_path(d);
    else d.answer = chosen_paths(GTK_FILE_CHOOSER(dialog));
    request_repaint_from_any_thread();
}

bool begin_dialog(DialogKind kind, const std::string& title, const std::vector<FileFilter>& filters) {
    ShownDialog& d = shown_dialog();
    // A second dialog is refused, of either kind, until poll_dialog has released the first.
    if (d.native || !gtk_ready()) return false;
    d.native = gtk_file_chooser_native_new(
        title.c_str(), nullptr, kind == DialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    if (!d.native) return false;
    d.kind = kind;
    d.filters = filters;
    d.gtk_filters.clear();
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d.native), filter);
        d.gtk_filters.push_back(filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d.native), TRUE);
    g_signal_connect(d.native, "response", G_CALLBACK(on_response), nullptr);
    // The dialog is prepared but not yet shown, so callers can still set their own options before
    // show_dialog.
    d.answer.reset();
    return true;
}

void show_dialog() { gtk_native_dialog_show(GTK_NATIVE_DIALOG(shown_dialog().native)); }

// The shown dialog of that kind's answer once it has come, and the dialog goes; else nothing,
// with the next frame asked for soon so the poll goes on.
std::optional<std::vector<std::string>> poll_dialog(DialogKind kind) {
    ShownDialog& d = shown_dialog();
    // Polling for the other kind leaves the shown dialog and its answer untouched.
    if (!d.native || d.kind != kind) return std::nullopt;
    // on_response runs from inside this event pump, so an answer given since the last frame is
    // seen by the check just below.
    settle_gtk();
    if (!d.answer) {
        request_repaint_after(0.05);
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> out = std::move(d.answer);
    // Moving from an optional leaves it engaged with a moved-from list, so it has to be reset
    // explicitly.
    d.answer.reset();
    // Destroying a native dialog does not drop the reference its creator holds, so the unref is
    // needed too. Clearing the pointer then lets the next dialog begin.
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d.native));
    g_object_unref(d.native);
    d.native = nullptr;
    d.filters.clear();
    d.gtk_filters.clear();
    settle_gtk();
    return out;
}

}  // namespace

bool begin_open_dialog(const std::string& title, const std::vector<FileFilter>& filters, bool multiple) {
    if (!begin_dialog(DialogKind::Open, title, filters)) return false;
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(shown_dialog().native), multiple ? TRUE : FALSE);
    show_dialog();
    return true;
}

bool open_dialog_showing() { return shown_dialog().native != nullptr && shown_dialog().kind == DialogKind::Open; }

std::optional<std::vector<std::string>> poll_open_dialog() { return poll_dialog(DialogKind::Open); }

std::string dialog_start_folder(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(folder), ec);
    if (ec) return {};
    p = p.lexically_normal();
    // A failure to create is not checked here; the loop below tests what really exists.
    if (!fs::is_directory(p, ec)) fs::create_directories(p, ec);
    // A path that cannot be made (a file in the way, no permission) leaves the nearest folder
    // above it that exists.
    while (!fs::is_directory(p, ec)) {
        // Only the root is left, so there is nothing further up to try and the loop ends. If
        // "/a/b" is a file, "/a/b/c" steps up to "/a/b" and then to "/a".
        if (!p.has_relative_path()) return {};
        p = p.parent_path();
    }
    std::string out = p.string();
    // Drops a trailing slash, "/a/b/" becoming "/a/b", but the size test keeps the root "/" whole.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool begin_save_dialog(const SaveDialogRequest& request) {
    if (!begin_dialog(DialogKind::Save, request.title, request.filters)) return false;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(shown_dialog().native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    show_dialog();
    return true;
}

bool save_dialog_showing() { return shown_dialog().native != nullptr && shown_dialog().kind == DialogKind::Save; }

std::optional<SaveDialogAnswer> poll_save_dialog() {
    std::optional<std::vector<std::string>> answer = poll_dialog(DialogKind::Save);
    // An empty optional means still waiting; an answer without a path means cancelled. The list
    // holds at most one path, since chosen_save_path returns one or none.
    if (!answer) return std::nullopt;
    SaveDialogAnswer out;
    if (!answer->empty()) out.path = std::move(answer->front());
    return out;
}

}  // namespace vx
