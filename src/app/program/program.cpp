// The program's start-up in its fixed order, then its frame in its
// fixed order (theme, window icon, job hand-over, title, placement, close guard, dropped files,
// sheets, the screen, the discard dialog, the About overlay, automation).
#include "app/program/program.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/editor.hpp"
#include "app/editor/editor_topbar.hpp"
#include "app/framework/canvas_warmup.hpp"
#include "app/framework/document_steps.hpp"
#include "app/framework/jobs.hpp"
#include "app/framework/picture_files.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/program/automation.hpp"
#include "app/room/document_actions.hpp"
#include "app/room/status_toast.hpp"
#include "app/screens/about.hpp"
#include "app/screens/home.hpp"
#include "app/screens/picker.hpp"
#include "app/screens/samples.hpp"
#include "app/screens/share.hpp"
#include "app/screens/tool_previews.hpp"
#include "app/shell/fonts.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/version.hpp"
#include "app/widgets/flat_panel.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/assets.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"

namespace vx {
namespace {

// Embedded pictures of the window and the product marks.
constexpr std::string_view kWindowIconDark = "brand/window-icon-dark.png";
constexpr std::string_view kWindowIconLight = "brand/window-icon-light.png";
struct BrandPicture {
    std::string_view texture;
    std::string_view asset;
};
constexpr BrandPicture kBrandPictures[4] = {
    {"brand-icon-navy", "brand/brand-icon-navy.png"},
    {"brand-icon-orange", "brand/brand-icon-orange.png"},
    {"wordmark-dark-ui", "brand/wordmark-dark-ui.png"},
    {"wordmark-light-ui", "brand/wordmark-light-ui.png"},
};

constexpr float kSheetRise = 0.32f;
constexpr float kSheetFall = 0.21f;
constexpr std::uint8_t kScrimAlpha = 150;

// Overlays go in front by display order only: focusing them every frame would drop the click
// ImGui is tracking on the window below.
void to_front() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()); }

ImVec2 display_size() { return ImGui::GetIO().DisplaySize; }

}  // namespace

// ================================================================ start-up

Program::Program(LaunchOptions options, const CreationContext& context) {
    const MonoTime t0 = now();
    started_at = t0;
    // The theme mode, unless the command line chose one.
    if (!options.theme_given) set_theme_mode(std::uint8_t(read_appearance()));
    // Fonts, then the theme without animation.
    if (context.fonts_installed) {
        apply_theme_style();
        theme_text_styles(ImGui::GetStyle());
    } else {
        install_fonts(context.pixels_per_point);
    }
    set_theme_now();
    // Brand pictures.
    for (std::size_t i = 0; i < 4; ++i)
        brand_textures[i] = load_brand_texture(kBrandPictures[i].texture, asset(kBrandPictures[i].asset));
    // Thumbnail loader.
    sample_loader = start_sample_loader(jobs);
    // Start-up document.
    document = Document::new_filled(1080, 1080, Rgba{255, 255, 255, 255});
    document_name = "Untitled";
    // About and status.
    show_about = options.about;
    if (show_about) about_opened = t0;
    status_text.clear();
    status_time = t0;
    // Recent files.
    recent_files = read_recent();
    // Undo merging, the launch choices and the window placement.
    coalesce_time = t0;
    coalesce_label.clear();
    launch = std::move(options);
    window_geometry = read_window_geometry();
    // What the command line asked for: documents, a tool, a screen, a sheet.
    apply_launch_choices();
}

void Program::apply_launch_choices() {
    const LaunchOptions& o = launch;
    if (o.collage) {
        std::vector<SharedBitmap> pictures;
        if (o.files.empty()) {
            for (std::size_t i = 1; i < kSampleCount; ++i)
                pictures.push_back(share_bitmap(sample_image(kSamplePhotos[i].name)));
        } else {
            for (const std::string& f : o.files)
                if (auto r = load_picture_noting_damage(*this, f); r.ok())
                    pictures.push_back(share_bitmap(std::move(r.value())));
        }
        start_collage(*this, std::move(pictures));
    } else if (!o.files.empty()) {
        open_path(*this, o.files.front());
        for (std::size_t i = 1; i < o.files.size(); ++i)
            if (auto r = load_picture_noting_damage(*this, o.files[i]); r.ok())
                add_photo_layer(*this, std::move(r.value()), path_stem_label(o.files[i]));
    } else if (o.demo) {
        start_document(*this, Document::from_image(placeholder_image("hero", 1600, 1067), "Photo"), "Sample photo");
    }

    if (const std::optional<Tool> tool = o.tool ? tool_from_word(*o.tool) : std::nullopt;
        tool && screen == Screen::Editor)
        open_tool(*this, *tool);

    if (o.screen) {
        const std::string& w = *o.screen;
        if (w == "home") screen = Screen::Home;
        else if (w == "discover") screen = Screen::Home, home_tab = HomeTab::Discover;
        else if (w == "drive") screen = Screen::Home, home_tab = HomeTab::Drive;
        else if (w == "me") screen = Screen::Home, home_tab = HomeTab::Me;
        else if (w == "share") screen = Screen::Share;
        else if (w == "picker") open_picker(*this, PickerMode::Open);
        else if (w == "picker-collage") open_picker(*this, PickerMode::Collage);
    }
    if (o.sheet) {
        const std::string& w = *o.sheet;
        if (w == "create") sheet = Sheet::Create;
        else if (w == "drawing") sheet = Sheet::Drawing;
        else if (w == "background") sheet = Sheet::Background;
        else if (w == "tools") sheet = Sheet::Tools;
        else if (w == "discard") sheet = Sheet::Discard;
        else if (w == "layers") layers_rail_open = true;
    }
}

std::unique_ptr<FrameHandler> create_app(LaunchOptions options, const CreationContext& context) {
    return std::make_unique<Program>(std::move(options), context);
}

// ================================================================ the frame

void Program::update(Frame& frame) {
    const MonoTime frame_start = MonoClock::now();
    animate_theme();
    frame_window_icon(frame);
    frame_poll_job();
    frame_project_save(*this, frame);
    frame_save_dialog(*this);
    sample_loader_step(*sample_loader);
    frame_title(frame);
    if (!launch.screenshot) {
        frame_window_placement(frame);
        frame_close_guard(frame);
    }
    frame_dropped_files(frame);
    frame_sheet_animation();
    frame_screen(frame);
    project_save_overlay(*this);
    if (sheet_shown == Sheet::Discard) frame_discard_dialog(frame);
    else open_pending.reset();  // a dismissed dialog forgets the file it was asked for
    if (show_about) frame_about(frame);
    ++frame_count;
    run_automation_hooks(*this, frame);
    frame_timing_line(*this, frame_start);
}

void Program::frame_window_icon(Frame& frame) {
    const bool light = is_light_theme();
    if (window_icon_light && *window_icon_light == light) return;
    window_icon_light = light;
    if (auto pic = decode_image_bytes(asset(light ? kWindowIconLight : kWindowIconDark)))
        frame.send(WindowCommand::window_icon(std::move(*pic)));
}

void Program::frame_poll_job() {
    jobs.reap();
    JobPollResult polled = poll_job(*this);
    if (polled.state == JobPoll::Failed) set_status("Background task failed");
    if (polled.state == JobPoll::Finished)
        handle_job_result(std::move(*polled.result), polled.seconds, polled.ticket, polled.scope, polled.tool);
}

void Program::handle_job_result(JobResult result, float seconds, JobTicket ticket, JobScope scope, Tool owner) {
    // A tool's result whose ticket the open tool no longer holds is dropped without a word:
    // writing it now would change pixels outside any undo step, and its message would announce an
    // edit that did not happen. A job of the document (the upscale) replaces the whole document
    // and records its own step, so it still lands after Apply closed the tool. Either way the
    // row of the tool that started the job takes the result.
    if (scope == JobScope::OpenTool && tools.job_ticket != ticket) return;
    if (const auto take = tool_hooks(owner).job.take_result) take(*this, result, seconds);
    else if (auto* hand_over = std::get_if<HandOver>(&result); hand_over && hand_over->land)
        hand_over->land(*this, seconds);
}

void Program::frame_title(Frame& frame) { frame.send(WindowCommand::title(window_title(*this))); }

void Program::frame_window_placement(Frame& frame) {
    if (frame_count == 0) {
        frame.send(WindowCommand::maximized(true));
        return;
    }
    if (frame.key_pressed(Key::F11)) {
        const bool was = fullscreen;
        fullscreen = !fullscreen;
        frame.send(WindowCommand::fullscreen(fullscreen));
        if (was) {
            if (!window_geometry || window_geometry->maximized) {
                frame.send(WindowCommand::maximized(true));
            } else {
                frame.send(WindowCommand::inner_size(window_geometry->w, window_geometry->h));
                if (window_geometry->x && window_geometry->y)
                    frame.send(WindowCommand::outer_position(*window_geometry->x, *window_geometry->y));
            }
        }
        return;
    }
    if (fullscreen) return;
    const WindowInfo& info = frame.window;
    if (info.minimized.value_or(false) || !info.maximized || !info.inner) return;
    if (info.inner->w < 2.0f || info.inner->h < 2.0f) return;
    WindowGeometry g;
    if (info.outer) {
        g.x = info.outer->x;
        g.y = info.outer->y;
    }
    g.w = std::max(info.inner->w, 800.0f);
    g.h = std::max(info.inner->h, 600.0f);
    g.maximized = *info.maximized;
    if (!window_geometry || !window_geometry_eq(*window_geometry, g)) {
        window_geometry = g;
        save_window_geometry(g);
    }
}

void Program::frame_close_guard(Frame& frame) {
    // Every screen asks, Home included: a document with changes is never closed silently.
    if (!frame.close_requested) return;
    if (!unsaved && tool == Tool::None) return;
    frame.send(WindowCommand::cancel_close());
    close_pending = true;
    if (sheet != Sheet::Discard) sheet = Sheet::Discard;
}

void Program::frame_dropped_files(Frame& frame) {
    if (!frame.dropped_files.empty()) {
        if (screen == Screen::Editor) {
            // Pictures become layers; a project replaces the document, asking first as Open
            // does, once the pictures dropped with it are in.
            WaitingDrop drop;
            for (const std::string& p : frame.dropped_files) {
                if (!opens_as_project(p)) drop.pictures.push_back(p);
                else if (!drop.project) drop.project = p;
            }
            waiting_drops.push_back(std::move(drop));
        } else {
            request_open_path(*this, frame.dropped_files.front());
        }
    }
    start_waiting_drop();
}

void Program::start_waiting_drop() {
    // The pictures are decoded on a job (three camera photos take seconds), one drop after
    // another so they arrive in the order dropped; a drop waits while any other job is awaited
    // rather than let it go.
    if (waiting_drops.empty() || job) return;
    WaitingDrop drop = std::move(waiting_drops.front());
    waiting_drops.pop_front();
    if (drop.pictures.empty()) {
        if (drop.project) request_open_path(*this, *drop.project);
        start_waiting_drop();
        return;
    }
    auto progress = std::make_shared<std::atomic<float>>(0.0f);
    // The canvas's reduced copies of the pictures are made on the job as well.
    const std::uint32_t k = canvas.preview_factor;
    start_job(
        *this, drop.pictures.size() == 1 ? kOpenDroppedPicture : kOpenDroppedPictures,
        [paths = std::move(drop.pictures), project = std::move(drop.project), progress, k](JobSender sender) {
            auto loaded = std::make_shared<std::vector<LoadedPicture>>(load_pictures_saying_why(paths, progress.get()));
            auto reduced = std::make_shared<std::vector<SharedBitmap>>(loaded->size());
            for (std::size_t i = 0; i < loaded->size() && !sender.stop_requested(); ++i)
                if ((*loaded)[i].picture) (*reduced)[i] = reduce_for_canvas(*(*loaded)[i].picture, k);
            if (sender.stop_requested()) return;
            sender.send(JobResult(HandOver{[loaded, reduced, project, k](EditorContext& context, float) {
                App& app = static_cast<App&>(context);
                for (std::size_t i = 0; i < loaded->size(); ++i) {
                    LoadedPicture& l = (*loaded)[i];
                    if (!l.message.empty()) app.set_status(l.message);
                    if (!l.picture) continue;
                    add_photo_layer(app, std::move(*l.picture), path_stem_label(l.path));
                    if (!app.document.layers.empty())
                        adopt_reduced_copy(app, app.document.layers.back(), k, (*reduced)[i]);
                }
                if (project) request_open_path(app, *project);
            }}));
            request_repaint_from_any_thread();
        },
        JobScope::Document);
    if (job) {
        job->progress = progress;
        // No tool's row takes this result: the hand-over lands it whatever tool is open.
        job->tool = Tool::None;
        job->adds_only = true;
    }
}

void Program::frame_sheet_animation() {
    const ImGuiID id = ImHashStr("app-sheet-progress");
    float raw = 0.0f;
    if (sheet != Sheet::None) {
        sheet_shown = sheet;
        raw = animate_value(id, true, kSheetRise, kSheetFall);
    } else {
        raw = animate_value(id, false, kSheetRise, kSheetFall);
        if (raw <= 0.0f) sheet_shown = Sheet::None;
    }
    sheet_closing = sheet == Sheet::None;
    sheet_progress = ease_out_emphasized(raw);
}

void Program::frame_screen(Frame& frame) {
    const ImVec2 ds = display_size();
    switch (screen) {
        case Screen::Home: {
            ensure_tool_previews(tool_previews);
            const float bar = 66.0f;
            if (begin_flat_panel("home-nav", ImVec2(0, ds.y - bar), ImVec2(ds.x, bar), sheet_color(), ImVec2(12, 10)))
                home_tab_bar(*this);
            ImGui::End();
            if (begin_flat_panel("home-body", ImVec2(0, 0), ImVec2(ds.x, std::max(ds.y - bar, 0.0f)),
                                 background_color(), ImVec2(0, 0)))
                home_shell(*this);
            ImGui::End();
            home_sheets(*this);
            break;
        }
        case Screen::Picker: {
            picker_screen(*this);
            break;
        }
        case Screen::Editor: {
            editor_screen(*this, frame);
            break;
        }
        case Screen::Share: {
            // The preview shows the canvas texture, so it is brought up to date first.
            const float fb = ImGui::GetIO().DisplayFramebufferScale.x;
            render_canvas(*this, fb > 0 ? fb : 1.0f);
            const float header = 56.0f;
            if (begin_flat_panel("share-header", ImVec2(0, 0), ImVec2(ds.x, header), background_color(), ImVec2(8, 6)))
                share_top_bar(*this);
            ImGui::End();
            if (screen != Screen::Share) break;  // the top bar left this frame
            if (begin_flat_panel("share-body", ImVec2(0, header), ImVec2(ds.x, std::max(ds.y - header, 0.0f)),
                                 background_color(), ImVec2(0, 0), kFlatPanelFlags & ~ImGuiWindowFlags_NoScrollbar))
                share_sheet(*this);
            ImGui::End();
            // The screen's one status toast, kept animating until it has gone.
            const float age = seconds_between(status_time, now());
            show_toast(status_text.empty() ? std::nullopt : std::optional<std::string_view>(status_text), age, 4.0f,
                       24.0f);
            if (age < 4.0f && !status_text.empty()) request_repaint();
            break;
        }
    }
}

void Program::frame_discard_dialog(Frame& frame) {
    const ImVec2 ds = display_size();
    const auto backdrop = std::uint8_t(std::clamp(150.0f * sheet_progress, 0.0f, 255.0f));
    scrim("discard-backdrop", ImRect(ImVec2(0, 0), ds), backdrop);
    // Panels first drawn while the dialog is up (another screen reached, a sheet lifted to the
    // front) would otherwise stack above the backdrop; the dialog goes above it right after.
    if (ImGuiWindow* w = ImGui::FindWindowByName("discard-backdrop")) ImGui::BringWindowToDisplayFront(w);

    ImGui::SetNextWindowPos(ImVec2(ds.x * 0.5f, ds.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 22.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color(lerp_color(rgb(31, 25, 36), rgb(250, 248, 244))));
    ImGui::Begin("discard-dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize);
    to_front();
    const DiscardAnswer answer = discard_changes_dialog(sheet_progress, sheet_closing, ds.x);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    apply_discard_answer(frame, answer);
}

void Program::frame_about(Frame& frame) { about_card(*this, frame); }

}  // namespace vx
