// Program entry: parses the command line, describes the window and hands the runner the
// application creator. Returns when the window has closed.
#include <cstdio>
#include <string>
#include <vector>

#include "app/framework/tool_words.hpp"
#include "app/program/program.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/runner.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/system_theme.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/version.hpp"
#include "engine/core/assets.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    vx::LaunchOptions options = vx::parse_command_line_with_tools(args);

    // Ask the desktop for its colour scheme while the window is being created; the watcher
    // stops when main returns, after the window and the App are gone.
    vx::SystemThemeWatch theme_watch;

    vx::WindowOptions window;
    window.title = vx::kProductName;
    window.app_id = "velunatrix";
    if (auto icon = vx::decode_image_bytes(vx::asset("brand/window-icon-dark.png"))) window.icon = std::move(*icon);
    if (options.screenshot) {
        auto size = vx::screenshot_window_size(options);
        window.inner_width = size[0];
        window.inner_height = size[1];
        // The picture has exactly the size asked for, in pixels at any density, also below the
        // ordinary minimum.
        window.apply_min_size = false;
        window.exact_size = true;
        window.maximized = options.qa_maximized;
        window.fullscreen = false;
    }

    // The window shows nothing before the start-up bake, so later bakes go to a worker thread.
    vx::fonts_bake_in_background(true);
    vx::set_preload_hook([](float density) { vx::install_fonts(density); });
    vx::set_fonts_prepare_hook([](float density) { return vx::fonts_prepare_frame(density); });
    auto created = [opts = std::move(options)](const vx::CreationContext& context) mutable {
        // The System appearance needs the desktop's answer before the first frame is drawn.
        if (vx::theme_mode() == vx::ThemeMode::System ||
            (!opts.theme_given && vx::read_appearance() == vx::ThemeMode::System))
            vx::wait_for_system_theme(0.25);
        return vx::create_app(std::move(opts), context);
    };
    vx::Result<int> result = vx::run_window(vx::kProductName, window, created);
    if (!result.ok()) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return result.value();
}
