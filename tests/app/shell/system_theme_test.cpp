// The desktop colour-scheme watcher against a stand-in settings portal on a private session
// bus: the first answer, a change announced while running, and a portal that is not there.
#include "app/shell/system_theme.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vx {
namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

// A private dbus-daemon and a portal that answers color-scheme with `scheme`.
class FakeDesktop {
public:
    explicit FakeDesktop(unsigned scheme) : scheme_(scheme) {
        FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p) return;
        char line[512];
        if (fgets(line, sizeof line, p)) address_ = trim(line);
        if (fgets(line, sizeof line, p)) pid_ = std::atoi(line);
        pclose(p);
        if (address_.empty() || pid_ <= 0) return;
        GError* error = nullptr;
        conn_ =
            g_dbus_connection_new_for_address_sync(address_.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        if (!conn_) {
            g_clear_error(&error);
            return;
        }
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeDesktop::on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(conn_, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(info);
        GVariant* r =
            g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (r) g_variant_unref(r);
        ready_ = r != nullptr;
    }
    ~FakeDesktop() {
        if (conn_) g_object_unref(conn_);
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }
    void announce(unsigned scheme) {
        g_dbus_connection_emit_signal(
            conn_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)),
            nullptr);
        g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
    }

private:
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
        auto* d = static_cast<FakeDesktop*>(self);
        if (std::string(method) != "Read") return;
        // The portal wraps the value in a second variant.
        GVariant* inner = g_variant_new_variant(g_variant_new_uint32(d->scheme_));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", inner));
    }
    unsigned scheme_;
    std::string address_;
    int pid_ = 0;
    GDBusConnection* conn_ = nullptr;
    bool ready_ = false;
};

bool eventually(const std::function<bool()>& cond) {
    for (int i = 0; i < 300; ++i) {
        // The portal's side is served by the default main context of this thread.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SystemThemeWatch, ReadsThePortalAndFollowsItsChanges) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    FakeDesktop desktop(2);
    if (!desktop.ready()) GTEST_SKIP() << "no private session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", desktop.address().c_str(), 1);
    set_system_light_preference(std::nullopt);

    std::optional<SystemThemeWatch> watch;
    watch.emplace();
    // The watcher's Read is answered by this thread's main context.
    EXPECT_TRUE(eventually([] { return system_light_preference() == std::optional<bool>(true); }));
    EXPECT_TRUE(wait_for_system_theme(2.0));

    desktop.announce(1);
    EXPECT_TRUE(eventually([] { return system_light_preference() == std::optional<bool>(false); }));
    desktop.announce(0);  // no preference: counts as nothing reported
    EXPECT_TRUE(eventually([] { return !system_light_preference().has_value(); }));
    watch.reset();  // stops and joins the watcher
    desktop.announce(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(system_light_preference().has_value()) << "a stopped watcher reports nothing more";
    // Stopped at every stage (connecting, waiting for the Read this thread does not serve now,
    // following signals), a watcher ends and is joined without waiting out the call.
    for (int i = 0; i < 20; ++i) {
        SystemThemeWatch brief;
        std::this_thread::sleep_for(std::chrono::microseconds(500 * i));
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    set_system_light_preference(std::nullopt);
}

}  // namespace
}  // namespace vx
