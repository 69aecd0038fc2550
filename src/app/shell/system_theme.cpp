// Desktop light/dark preference over GDBus. See system_theme.hpp.
//
// The watcher runs its own GLib main context on a thread of its own, so signal delivery never
// depends on the interface thread (which sleeps in GLFW's event wait). It never touches ImGui:
// it stores the answer in an atomic and wakes the runner. The thread belongs to a
// SystemThemeWatch, which stops and joins it.
#include "app/shell/system_theme.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <sys/stat.h>

#include "app/shell/repaint.hpp"

namespace vx {
namespace {

// -1 nothing reported, 0 dark, 1 light.
std::atomic<int> g_preference{-1};

std::mutex g_ready_mutex;
std::condition_variable g_ready_cv;
bool g_ready = false;

void mark_ready() {
    {
        std::lock_guard<std::mutex> lock(g_ready_mutex);
        g_ready = true;
    }
    g_ready_cv.notify_all();
}

void store(std::optional<bool> light) {
    int v = light ? (*light ? 1 : 0) : -1;
    if (g_preference.exchange(v) != v) request_repaint_from_any_thread();
}

// Unwraps the variant the portal returns (Read wraps the value in one or two variants).
std::optional<unsigned> color_scheme_of(GVariant* value) {
    GVariant* v = g_variant_ref(value);
    while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<unsigned> out;
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
    if (v) g_variant_unref(v);
    return out;
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) {
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (ns && key && std::string(ns) == "org.freedesktop.appearance" && std::string(key) == "color-scheme") {
        if (auto scheme = color_scheme_of(value)) store(light_from_color_scheme(*scheme));
    }
    if (value) g_variant_unref(value);
}

// A session bus we can reach without GIO launching one: an address in the environment or the
// usual socket in the runtime folder. Starting a bus daemon just to ask for a colour would be
// slow and leave a process behind.
bool session_bus_reachable() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt) {
        struct stat st {};
        std::string path = std::string(rt) + "/bus";
        if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    return false;
}

// Everything a watcher's thread made, released in reverse order however it ends.
struct WatchResources {
    GMainContext* ctx = g_main_context_new();
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    WatchResources() { g_main_context_push_thread_default(ctx); }
    ~WatchResources() {
        if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
        if (bus) g_object_unref(bus);
        // Callbacks of the unsubscribed signal still queued on the context are freed here.
        while (g_main_context_iteration(ctx, FALSE)) {}
        g_main_context_pop_thread_default(ctx);
        g_object_unref(cancel);
        g_main_context_unref(ctx);
    }
    WatchResources(const WatchResources&) = delete;
    WatchResources& operator=(const WatchResources&) = delete;
};

void watch_thread(std::stop_token stop) {
    if (!session_bus_reachable()) {
        mark_ready();
        return;
    }
    WatchResources r;
    // A stop cancels a call still waiting on the bus and wakes the loop below. The wake-up stays
    // pending until the context next polls, so one that comes before the loop waits is not lost.
    std::stop_callback on_stop(stop, [&r] {
        g_cancellable_cancel(r.cancel);
        g_main_context_wakeup(r.ctx);
    });
    GError* error = nullptr;
    r.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, r.cancel, &error);
    if (!r.bus) {
        g_clear_error(&error);
        mark_ready();
        return;
    }
    // A session bus that goes away must not take the program with it (GIO's default).
    g_dbus_connection_set_exit_on_close(r.bus, FALSE);
    // Listen before reading: the bus handles this connection's requests in order, so a change
    // made after the read's answer always reaches us.
    r.subscription = g_dbus_connection_signal_subscribe(
        r.bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        "/org/freedesktop/portal/desktop", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        r.bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, r.cancel, &error);
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (value) {
            if (auto scheme = color_scheme_of(value)) store(light_from_color_scheme(*scheme));
            g_variant_unref(value);
        }
        g_variant_unref(reply);
    } else {
        g_clear_error(&error);
    }
    mark_ready();
    // Wakes only for bus traffic and for the stop.
    while (!stop.stop_requested()) g_main_context_iteration(r.ctx, TRUE);
}

}  // namespace

std::optional<bool> light_from_color_scheme(unsigned value) {
    if (value == 1) return false;
    if (value == 2) return true;
    return std::nullopt;
}

std::optional<bool> system_light_preference() {
    int v = g_preference.load(std::memory_order_relaxed);
    if (v < 0) return std::nullopt;
    return v == 1;
}

void set_system_light_preference(std::optional<bool> light) { store(light); }

SystemThemeWatch::SystemThemeWatch() {
    {
        std::lock_guard<std::mutex> lock(g_ready_mutex);
        g_ready = false;
    }
    try {
        thread_ = std::jthread(watch_thread);
    } catch (...) {
        mark_ready();  // no thread: nothing will be reported
    }
}

SystemThemeWatch::~SystemThemeWatch() = default;  // the jthread asks for the stop and joins

bool wait_for_system_theme(double seconds) {
    std::unique_lock<std::mutex> lock(g_ready_mutex);
    return g_ready_cv.wait_for(lock, std::chrono::duration<double>(seconds), [] { return g_ready; });
}

}  // namespace vx
