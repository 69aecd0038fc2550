// The program's start-up and frame over the App record, driven by the headless harness:
// start-up choices, screen routing, the close guard and discard dialog, sheets, the About
// overlay, background results, window steps and the screenshot hook.
#include "app/room/app.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/program/automation.hpp"
#include "app/program/headless.hpp"
#include "app/screens/picker.hpp"
#include "engine/io/codec.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "tests/app/program/job_frames.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Kind = WindowCommand::Kind;

class AppFrame : public test::ShellTest {
protected:
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
};

TEST_F(AppFrame, PlainStartOnHome) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_EQ(app.home_tab, HomeTab::Home);
    EXPECT_EQ(theme_mode(), ThemeMode::Dark);
    EXPECT_EQ(app.document_name, "Untitled");
    ASSERT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.document.width, 1080u);
    EXPECT_EQ(app.document.height, 1080u);
    EXPECT_EQ(app.document.layers[0].bitmap->pixel(540, 540), (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(app.recent_files.empty());
    EXPECT_FALSE(app.window_geometry);
    EXPECT_FALSE(app.unsaved);

    h.run_frames(1);
    EXPECT_EQ(app.frame_count, 1u);
    // The first frame maximises the window and titles it with the product name alone.
    ASSERT_NE(h.last(Kind::Maximized), nullptr);
    EXPECT_TRUE(h.last(Kind::Maximized)->flag);
    ASSERT_NE(h.last(Kind::Title), nullptr);
    EXPECT_EQ(h.last(Kind::Title)->text, "Velunatrix");
    EXPECT_EQ(h.count(Kind::Close), 0u);
}

TEST_F(AppFrame, WindowIconFollowsTheToneShown) {
    HeadlessHarness h(args({}));
    h.run_frames(1);
    ASSERT_EQ(h.count(Kind::Icon), 1u);
    const RgbaBitmap dark = h.last(Kind::Icon)->icon;
    EXPECT_EQ(dark.width, 256u);
    EXPECT_EQ(dark.height, 256u);
    h.run_frames(3);
    EXPECT_EQ(h.count(Kind::Icon), 1u);  // sent again only when the tone changes
    set_theme_mode(1);
    h.run_frames(20);
    ASSERT_EQ(h.count(Kind::Icon), 2u);
    EXPECT_TRUE(h.app().window_icon_light.value_or(false));
    EXPECT_FALSE(h.last(Kind::Icon)->icon == dark);
}

TEST_F(AppFrame, SettingsAreReadAtStart) {
    std::string kept = picture("kept.png");
    write_setting("appearance.txt", "1");
    write_setting("recent.txt", kept + "\n/no/such/file.png");
    write_setting("window.txt", "maximized 0\nw 1000\nh 700\nx 50\ny 60\n");
    HeadlessHarness h(args({}));
    EXPECT_EQ(theme_mode(), ThemeMode::Light);
    EXPECT_EQ(theme_blend(), 1.0f);  // no animation at start
    EXPECT_EQ(h.app().recent_files, (std::vector<std::string>{kept}));
    ASSERT_TRUE(h.app().window_geometry);
    EXPECT_EQ(h.app().window_geometry->w, 1000.0f);
    EXPECT_FALSE(h.app().window_geometry->maximized);
}

TEST_F(AppFrame, ThemeOnTheCommandLineWinsOverTheFile) {
    write_setting("appearance.txt", "0");
    HeadlessHarness h(args({"--theme", "light"}));
    EXPECT_EQ(theme_mode(), ThemeMode::Light);
    EXPECT_EQ(theme_blend(), 1.0f);
    EXPECT_EQ(read_setting("appearance.txt"), "0");  // a command-line theme is not saved
}

TEST_F(AppFrame, StartupChoices) {
    struct Case {
        std::vector<std::string> args;
        Screen screen;
        HomeTab tab;
        Sheet sheet;
        Tool tool;
        bool rail;
    };
    const Case cases[] = {
        {{"--screen", "discover"}, Screen::Home, HomeTab::Discover, Sheet::None, Tool::None, false},
        {{"--screen", "me"}, Screen::Home, HomeTab::Me, Sheet::None, Tool::None, false},
        {{"--screen", "share"}, Screen::Share, HomeTab::Home, Sheet::None, Tool::None, false},
        {{"--screen", "elsewhere"}, Screen::Home, HomeTab::Home, Sheet::None, Tool::None, false},
        {{"--screen", "picker-collage", "--sheet", "create"},
         Screen::Picker,
         HomeTab::Home,
         Sheet::Create,
         Tool::None,
         false},
        {{"--sheet", "layers"}, Screen::Home, HomeTab::Home, Sheet::None, Tool::None, true},
        {{"--sheet", "discard"}, Screen::Home, HomeTab::Home, Sheet::Discard, Tool::None, false},
        {{"--tool", "crop"}, Screen::Home, HomeTab::Home, Sheet::None, Tool::None, false},
        {{"--tool", "crop", "--demo", "--screen", "share"},
         Screen::Share,
         HomeTab::Home,
         Sheet::None,
         Tool::Crop,
         false},
    };
    for (const Case& c : cases) {
        HeadlessHarness h(args(c.args));
        const App& app = h.app();
        std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(app.screen, c.screen) << what;
        EXPECT_EQ(app.home_tab, c.tab) << what;
        EXPECT_EQ(app.sheet, c.sheet) << what;
        EXPECT_EQ(app.tool, c.tool) << what;
        EXPECT_EQ(app.layers_rail_open, c.rail) << what;
    }
    HeadlessHarness picker(args({"--screen", "picker-collage"}));
    EXPECT_EQ(picker.app().picker_mode, PickerMode::Collage);
    EXPECT_EQ(picker.app().picker_return, Screen::Home);
}

TEST_F(AppFrame, DemoOpensTheSampleInTheEditor) {
    HeadlessHarness h(args({"--demo"}));
    App& app = h.app();
    EXPECT_EQ(app.screen, Screen::Editor);
    EXPECT_EQ(app.document_name, "Sample photo");
    EXPECT_EQ(app.document.width, 1600u);
    EXPECT_EQ(app.document.height, 1067u);
    ASSERT_EQ(app.document.layers.size(), 1u);
    EXPECT_EQ(app.document.layers[0].name, "Photo");
    h.run_frames(1);
    EXPECT_EQ(h.last(Kind::Title)->text, "Sample photo \u2014 Velunatrix");
    app.unsaved = true;
    h.run_frames(1);
    EXPECT_EQ(h.last(Kind::Title)->text, "Sample photo \u2022 \u2014 Velunatrix");
}

TEST_F(AppFrame, FilesOnTheCommandLine) {
    std::string first = picture("holiday.jpg.png", 100, 100);
    std::string second = picture("second.png", 4000, 3000);
    std::string broken = (root() / "broken.png").string();
    std::ofstream(broken) << "not a picture";
    HeadlessHarness h(args({first, broken, second, "--demo"}));
    App& app = h.app();
    EXPECT_EQ(app.screen, Screen::Editor);
    EXPECT_EQ(app.document_name, "holiday.jpg");  // the file wins over --demo
    ASSERT_EQ(app.document.layers.size(), 2u);    // the broken one is skipped
    const Layer& added = app.document.layers[1];
    EXPECT_EQ(added.name, "second");
    EXPECT_NEAR(added.sx, 0.7f * 100.0f / 4000.0f, 1e-6f);
    EXPECT_EQ(added.x, 50 - 2000);
    EXPECT_EQ(added.y, 50 - 1500);
    EXPECT_EQ(app.selected_layer, added.id);
    EXPECT_FALSE(app.project_path);
    ASSERT_EQ(app.recent_files.size(), 1u);
    EXPECT_EQ(app.recent_files[0], first);
    EXPECT_EQ(read_setting("recent.txt"), first);
}

TEST_F(AppFrame, MissingStartFileStaysHomeWithAMessage) {
    HeadlessHarness h(args({(root() / "gone.png").string()}));
    EXPECT_EQ(h.app().screen, Screen::Home);
    EXPECT_EQ(h.app().status_text.rfind("Could not open: ", 0), 0u) << h.app().status_text;
    EXPECT_TRUE(h.app().recent_files.empty());
    EXPECT_EQ(h.app().document_name, "Untitled");
}

TEST_F(AppFrame, CollageWithoutFilesUsesSevenSamples) {
    HeadlessHarness h(args({"--collage"}));
    EXPECT_EQ(h.app().document_name, "Collage");
    EXPECT_EQ(h.app().tool, Tool::Collage);
    EXPECT_EQ(h.app().screen, Screen::Editor);
}

TEST_F(AppFrame, CloseGuardAsksOnEveryScreenWithUnsavedWork) {
    for (auto screen : {Screen::Home, Screen::Picker, Screen::Editor, Screen::Share}) {
        HeadlessHarness h(args({}));
        h.app().screen = screen;
        h.app().unsaved = true;
        h.run_frames(1);
        h.request_close();
        h.run_frames(1);
        EXPECT_EQ(h.count(Kind::CancelClose), 1u) << int(screen);
        EXPECT_TRUE(h.app().close_pending);
        EXPECT_EQ(h.app().sheet, Sheet::Discard);
        // A second close press while the dialog is open cancels again.
        h.request_close();
        h.run_frames(1);
        EXPECT_EQ(h.count(Kind::CancelClose), 2u);
        EXPECT_EQ(h.app().sheet, Sheet::Discard);
    }
}

TEST_F(AppFrame, CloseWithNothingToLoseIsNotHeld) {
    HeadlessHarness h(args({"--demo"}));
    h.run_frames(1);
    h.request_close();
    h.run_frames(1);
    EXPECT_EQ(h.count(Kind::CancelClose), 0u);
    EXPECT_FALSE(h.app().close_pending);

    // An open tool counts as work in progress even without changes.
    h.app().tool = Tool::Crop;
    h.request_close();
    h.run_frames(1);
    EXPECT_EQ(h.count(Kind::CancelClose), 1u);
}

TEST_F(AppFrame, ScreenshotRunsAreNeverHeldByTheGuard) {
    HeadlessHarness h(args({"--screenshot", (root() / "s.png").string()}));
    h.app().unsaved = true;
    h.set_answer_screenshots(false);
    h.request_close();
    h.run_frames(1);
    EXPECT_EQ(h.count(Kind::CancelClose), 0u);
    EXPECT_EQ(h.count(Kind::Maximized), 0u);
}

TEST_F(AppFrame, DiscardDialogAnswers) {
    {
        HeadlessHarness h(args({"--demo"}));
        App& app = h.app();
        app.unsaved = true;
        h.request_close();
        h.run_frames(1);
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::KeepEditing);  // keep editing
        EXPECT_EQ(app.sheet, Sheet::None);
        EXPECT_FALSE(app.close_pending);
        EXPECT_TRUE(app.unsaved);
        EXPECT_TRUE(f.commands.empty());
    }
    {
        HeadlessHarness h(args({"--demo"}));
        App& app = h.app();
        app.unsaved = true;
        app.tool = Tool::Adjust;
        h.request_close();
        h.run_frames(1);
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::Discard);  // discard with a close pending: the window closes
        ASSERT_EQ(f.commands.size(), 1u);
        EXPECT_EQ(f.commands[0].kind, Kind::Close);
        EXPECT_EQ(app.screen, Screen::Editor);
        EXPECT_EQ(app.tool, Tool::None);
        EXPECT_FALSE(app.unsaved);
    }
    {
        HeadlessHarness h(args({"--demo"}));
        App& app = h.app();
        app.unsaved = true;
        app.home_tab = HomeTab::Me;
        app.sheet = Sheet::Discard;  // leaving the editor, no close pending
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::Discard);
        EXPECT_TRUE(f.commands.empty());
        EXPECT_EQ(app.screen, Screen::Home);
        EXPECT_EQ(app.home_tab, HomeTab::Home);
    }
}

TEST_F(AppFrame, SaveFromTheDiscardDialogClosesOnlyAfterASuccessfulSave) {
    HeadlessHarness h(args({"--demo"}));
    App& app = h.app();
    app.unsaved = true;
    h.request_close();
    h.run_frames(1);
    {
        test::ScopedEnv out("VELUNATRIX_PROJECT_OUT", (root() / "missing-folder" / "p").c_str());
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::SaveProject);
        EXPECT_TRUE(f.commands.empty());
        ASSERT_TRUE(h.finish_save());
        EXPECT_EQ(h.count(Kind::Close), 0u);
        EXPECT_EQ(app.sheet, Sheet::Discard);
        EXPECT_TRUE(app.close_pending);  // the dialog asks again for the close
        EXPECT_EQ(app.status_text.rfind("Save failed: ", 0), 0u) << app.status_text;
    }
    test::ScopedEnv out("VELUNATRIX_PROJECT_OUT", (root() / "saved").c_str());
    Frame f;
    app.apply_discard_answer(f, DiscardAnswer::SaveProject);
    EXPECT_TRUE(f.commands.empty());  // not before the project is written
    ASSERT_TRUE(h.finish_save());
    EXPECT_EQ(h.count(Kind::Close), 1u);
    EXPECT_TRUE(fs::exists(root() / "saved.vnp"));
    EXPECT_EQ(app.project_path, (root() / "saved.vnp").string());
    EXPECT_EQ(app.status_text, "Project saved");
}

// A project save runs on a job: the frames go on, the document stays as it was (shortcuts and
// drops wait, a close waits for the end), and the file is whole when it appears.
TEST_F(AppFrame, ProjectSaveRunsOnAJobWithTheDocumentReadOnly) {
    const fs::path out = root() / "big.vnp";
    test::ScopedEnv env("VELUNATRIX_PROJECT_OUT", out.c_str());
    const std::string dropped = picture("dropped.png");
    // A picture large enough that its save outlasts a few frames on any machine.
    auto start_big_save = [](HeadlessHarness& h) {
        RgbaBitmap noise(3000, 2000);
        for (std::uint32_t y = 0; y < noise.height; ++y)
            for (std::uint32_t x = 0; x < noise.width * 4; ++x)
                noise.row(y)[x] = std::uint8_t((x * 2654435761u) ^ (y * 40503u));
        start_document(h.app(), Document::from_image(std::move(noise), "Noise"), "Noise");
        h.app().unsaved = true;
        h.run_frames(1);
        h.press_key(Key::S, {true, false, false});
        h.run_frames(1);
    };
    {  // shortcuts and drops wait; the file holds the document as it was
        HeadlessHarness h(args({}));
        App& app = h.app();
        start_big_save(h);
        ASSERT_TRUE(app.saving) << "the frame that asked for the save has already ended";
        h.press_key(Key::Delete);  // would delete the selected layer
        h.drop_files({dropped});
        h.run_frames(1);
        if (app.saving) {
            EXPECT_EQ(app.document.layers.size(), 1u);
            EXPECT_EQ(app.saving->held_drops.size(), 1u);
            EXPECT_GE(app.saving->progress->load(), 0.0f);
        }
        ASSERT_TRUE(h.finish_save());
        EXPECT_EQ(app.status_text.rfind("Project saved", 0), 0u) << app.status_text;
        EXPECT_EQ(app.project_path, out.string());
        auto reopened = open_project(out.string());
        ASSERT_TRUE(reopened.ok()) << reopened.error();
        EXPECT_EQ(reopened->document.layers.size(), 1u);
        EXPECT_EQ(reopened->document.width, 3000u);
        ASSERT_TRUE(test::run_until_no_job(h));
        EXPECT_EQ(app.document.layers.size(), 2u);  // the drop came after the save
    }
    {  // a close waits for the save, then goes ahead
        HeadlessHarness h(args({}));
        start_big_save(h);
        ASSERT_TRUE(h.app().saving);
        h.request_close();
        h.run_frames(1);
        EXPECT_EQ(h.count(Kind::CancelClose), h.app().saving ? 1u : 0u);
        ASSERT_TRUE(h.finish_save());
        EXPECT_EQ(h.count(Kind::Close), 1u);
        EXPECT_TRUE(fs::exists(out));
    }
}

TEST_F(AppFrame, SheetSlidesInAndOut) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    h.run_frames(1);
    app.sheet = Sheet::Create;
    h.run_frames(1);
    EXPECT_EQ(app.sheet_shown, Sheet::Create);
    EXPECT_GT(app.sheet_progress, 0.0f);
    EXPECT_LT(app.sheet_progress, 1.0f);
    h.run_frames(20);  // 0.32 s rise
    EXPECT_EQ(app.sheet_progress, 1.0f);
    EXPECT_FALSE(app.sheet_closing);

    app.sheet = Sheet::None;
    h.run_frames(5);
    EXPECT_TRUE(app.sheet_closing);
    EXPECT_EQ(app.sheet_shown, Sheet::Create);  // still drawn while it slides out
    h.run_frames(10);                           // 0.21 s fall
    EXPECT_EQ(app.sheet_shown, Sheet::None);
    EXPECT_EQ(app.sheet_progress, 0.0f);
}

TEST_F(AppFrame, AboutOverlayIgnoresTheOpeningClickAndClosesOnEscape) {
    HeadlessHarness h(args({"--about"}));
    App& app = h.app();
    ASSERT_TRUE(app.show_about);
    ASSERT_TRUE(app.about_opened);
    h.run_frames(2);
    // Opened "now" as far as the test's clock goes: real time spent building the App under a
    // loaded machine must not count.
    app.about_opened = app.now() + std::chrono::seconds(2);
    h.click_at(4, 4);  // on the scrim, outside the panel
    h.run_frames(3);
    EXPECT_TRUE(app.show_about);

    app.clock_shift += std::chrono::milliseconds(2600);
    h.click_at(4, 4);
    h.run_frames(3);
    EXPECT_FALSE(app.show_about);
    EXPECT_FALSE(app.about_opened);

    app.show_about = true;
    h.run_frames(1);
    EXPECT_TRUE(app.about_opened);
    h.press_key(Key::Escape, Modifiers{false, true, false});
    h.run_frames(1);
    EXPECT_FALSE(app.show_about);
}

TEST_F(AppFrame, AboutPanelSize) {
    struct Case {
        float w, h, pw, ph;
    };
    const Case cases[] = {
        {300, 900, 320, 435}, {1200, 900, 560, 405}, {540, 900, 460, 435},
        {560, 400, 480, 360}, {500, 300, 420, 360},  {1200, std::numeric_limits<float>::quiet_NaN(), 560, 405},
    };
    for (const Case& c : cases) {
        auto s = about_panel_size(c.w, c.h);
        EXPECT_EQ(s[0], c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(s[1], c.ph) << c.w << "x" << c.h;
    }
}

TEST_F(AppFrame, BackgroundResultsAreHandedOver) {
    HeadlessHarness h(args({"--demo"}));
    App& app = h.app();
    const std::uint64_t id = app.document.layers[0].id;
    SharedBitmap before = app.document.layers[0].bitmap;

    // A job of the document, started by the tool named.
    auto start = [&](const char* label, Tool tool) {
        auto [tx, rx] = Channel<JobResult>::make();
        app.job = PendingJob{std::move(rx),      label, app.now() - std::chrono::milliseconds(1500), JobTicket::None,
                             JobScope::Document, tool};
        app.job->document_revision = app.document_revision;  // started on the document as it is
        return std::move(tx);
    };

    // Nothing yet: the job stays awaited.
    auto tx = start("Removing object (fast)", Tool::Remove);
    h.run_frames(1);
    EXPECT_TRUE(app.job);
    ASSERT_TRUE(tx.send(ObjectRemoved{id, 10, 20, RgbaBitmap::filled(2, 2, Rgba{1, 2, 3, 255})}));
    h.run_frames(1);
    EXPECT_FALSE(app.job);
    // The time counts from the job's start, 1.5 s before the first frame; slow frames only add to it.
    ASSERT_EQ(app.status_text.rfind("Object removed (", 0), 0u) << app.status_text;
    EXPECT_GE(std::stod(app.status_text.substr(16)), 1.5) << app.status_text;
    EXPECT_EQ(app.status_text.back(), ')') << app.status_text;
    EXPECT_EQ(app.document.layers[0].bitmap->pixel(11, 21), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(before->width, 1600u);  // the shared pixels the snapshot holds are untouched
    EXPECT_NE(before->pixel(11, 21), (Rgba{1, 2, 3, 255}));
    ASSERT_EQ(app.tools.tool_undo.size(), 1u);

    // A job thread that ends without a result.
    { auto gone = start("Applying at full resolution", Tool::Adjust); }
    h.run_frames(1);
    EXPECT_FALSE(app.job);
    EXPECT_EQ(app.status_text, "Background task failed");

    // An upscale that fails reports its own text; one that works replaces the document.
    tx = start("Upscaling 2\u00d7 (Lanczos3 + sharpening)", Tool::Upscale);
    tx.send(Upscaled{make_error("Result would be 9\u00d79 \u2014 too large (max 120 MP).")});
    h.run_frames(1);
    EXPECT_EQ(app.status_text, "Result would be 9\u00d79 \u2014 too large (max 120 MP).");
    tx = start("Upscaling 2\u00d7 (Lanczos3 + sharpening)", Tool::Upscale);
    tx.send(Upscaled{Document::new_filled(3200, 2134, Rgba{0, 0, 0, 255})});
    h.run_frames(1);
    EXPECT_EQ(app.document.width, 3200u);
    EXPECT_EQ(app.history.undo_count(), 1u);
    EXPECT_TRUE(app.unsaved);
    EXPECT_EQ(app.status_text.rfind("Upscaled to 3200\u00d72134 (", 0), 0u) << app.status_text;

    // A cut-out result for a tool that is gone still reports.
    tx = start("Finding the subject (GrabCut)", Tool::Cutout);
    tx.send(CutoutReady{999, GrayMask(1, 1, 255)});
    h.run_frames(1);
    EXPECT_NE(app.status_text.find("refine with the brushes or press \u2714"), std::string::npos);
}

// A JPEG cut short opens with what was read, and the status says the file is damaged; on the
// editor the same holds for a picture dropped as a new layer.
TEST_F(AppFrame, TruncatedJpegOpensWhatWasReadAndSaysSo) {
    const fs::path whole = jpeg("whole.jpg", 256), cut = jpeg("cut.jpg", 256, 0.75);
    {
        HeadlessHarness h(args({whole.string()}));
        EXPECT_EQ(h.app().screen, Screen::Editor);
        EXPECT_EQ(h.app().status_text, "");
    }
    {
        HeadlessHarness h(args({cut.string()}));
        EXPECT_EQ(h.app().screen, Screen::Editor);
        EXPECT_EQ(h.app().document.width, 256u);
        EXPECT_EQ(h.app().status_text, kPartlyReadPicture);
    }
    {
        HeadlessHarness h(args({"--demo"}));
        h.drop_files({cut.string()});
        h.run_frames(1);
        ASSERT_TRUE(test::run_until_no_job(h));
        EXPECT_EQ(h.app().document.layers.size(), 2u);
        EXPECT_EQ(h.app().status_text, kPartlyReadPicture);
    }
}

TEST_F(AppFrame, DroppedFiles) {
    std::string a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
    {
        HeadlessHarness h(args({}));
        h.drop_files({a, b, c});
        h.run_frames(1);
        EXPECT_EQ(h.app().screen, Screen::Editor);
        EXPECT_EQ(h.app().document_name, "a");
        EXPECT_EQ(h.app().document.layers.size(), 1u);  // only the first opens off the editor
    }
    {
        HeadlessHarness h(args({"--demo"}));
        h.drop_files({a, (root() / "nothing.png").string(), b, c});
        h.run_frames(1);
        ASSERT_TRUE(test::run_until_no_job(h));
        ASSERT_EQ(h.app().document.layers.size(), 4u);
        EXPECT_EQ(h.app().document.layers[1].name, "a");
        EXPECT_EQ(h.app().document.layers[3].name, "c");
    }
}

// Pictures dropped on the editor are decoded on a job: the frame of the drop ends before any is
// read, the busy indicator counts them, and they arrive in the order dropped. A drop while
// another job is awaited waits for it rather than let it go, and a second drop follows the first.
TEST_F(AppFrame, DroppedPicturesAreDecodedOnAJob) {
    const std::string a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
    HeadlessHarness h(args({"--demo"}));
    App& app = h.app();
    h.drop_files({a, (root() / "nothing.png").string(), b});
    h.run_frames(1);
    ASSERT_TRUE(app.job);
    EXPECT_EQ(app.job->label, kOpenDroppedPictures);
    EXPECT_TRUE(app.job->progress);
    EXPECT_EQ(app.document.layers.size(), 1u);
    h.drop_files({c});  // while the first drop is decoded
    ASSERT_TRUE(test::run_until_no_job(h));
    ASSERT_EQ(app.document.layers.size(), 4u);
    EXPECT_EQ(app.document.layers[1].name, "a");
    EXPECT_EQ(app.document.layers[2].name, "b");
    EXPECT_EQ(app.document.layers[3].name, "c");

    // Another job awaited: the drop waits, and that job is not let go.
    auto [tx, rx] = Channel<JobResult>::make();
    app.job = PendingJob{std::move(rx), "Upscaling", app.now(), JobTicket::None, JobScope::Document, Tool::Upscale};
    h.drop_files({a});
    h.run_frames(3);
    ASSERT_TRUE(app.job);
    EXPECT_EQ(app.job->label, "Upscaling");
    EXPECT_EQ(app.document.layers.size(), 4u);
    app.job.reset();
    ASSERT_TRUE(test::run_until_no_job(h));
    EXPECT_EQ(app.document.layers.size(), 5u);
}

TEST_F(AppFrame, WindowPlacementIsTrackedAndRestored) {
    write_setting("window.txt", "maximized 0\nw 1000\nh 700\nx 50\ny 60\n");
    HeadlessHarness h(args({}));
    WindowInfo maxed;
    maxed.inner = PointRect{0, 30, 1920, 1000};
    maxed.outer = PointRect{0, 0, 1920, 1030};
    maxed.minimized = false;
    maxed.maximized = true;
    h.set_window_info(maxed);
    h.run_frames(2);
    ASSERT_TRUE(h.app().window_geometry);
    EXPECT_TRUE(h.app().window_geometry->maximized);
    EXPECT_EQ(read_setting("window.txt"), "maximized 1\nw 1920\nh 1000\nx 0\ny 0\n");

    // Restore the saved non-maximised placement, then full screen twice.
    WindowInfo small = maxed;
    small.inner = PointRect{50, 80, 700, 500};
    small.outer = PointRect{50, 60, 700, 520};
    small.maximized = false;
    h.set_window_info(small);
    h.run_frames(1);
    EXPECT_EQ(h.app().window_geometry->w, 800.0f);  // a smaller window records the minimum
    EXPECT_EQ(h.app().window_geometry->h, 600.0f);

    h.clear_commands();
    h.press_key(Key::F11);
    h.run_frames(1);
    EXPECT_TRUE(h.app().fullscreen);
    h.press_key(Key::F11);
    h.run_frames(1);
    EXPECT_FALSE(h.app().fullscreen);
    ASSERT_NE(h.last(Kind::InnerSize), nullptr);
    EXPECT_EQ(h.last(Kind::InnerSize)->x, 800.0f);
    ASSERT_NE(h.last(Kind::OuterPosition), nullptr);
    EXPECT_EQ(h.last(Kind::OuterPosition)->x, 50.0f);
    EXPECT_EQ(h.last(Kind::OuterPosition)->y, 60.0f);

    // Minimised and degenerate windows record nothing.
    WindowInfo mini = small;
    mini.minimized = true;
    mini.inner = PointRect{0, 0, 1234, 900};
    h.set_window_info(mini);
    h.run_frames(1);
    EXPECT_EQ(h.app().window_geometry->w, 800.0f);
}

TEST_F(AppFrame, LeavingFullScreenWithoutSavedPlacementMaximises) {
    HeadlessHarness h(args({}));
    h.set_window_info(WindowInfo{});  // nothing known about the window
    h.run_frames(1);
    h.press_key(Key::F11);
    h.run_frames(1);
    h.clear_commands();
    h.press_key(Key::F11);
    h.run_frames(1);
    ASSERT_NE(h.last(Kind::Maximized), nullptr);
    EXPECT_EQ(h.count(Kind::InnerSize), 0u);
}

// The Home feed asks for its sample thumbnails on its first frame; a scripted screenshot waits
// for them. This waits, without drawing a frame, until the loader threads have them all.
void await_thumbnails(HeadlessHarness& h) {
    const SampleLoader& loader = *h.app().sample_loader;
    for (int i = 0; i < 2000 && loader.finished_thumbnails() < loader.pending; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(AppFrame, ScreenshotIsTakenWhenIdleAndEndsTheRun) {
    const std::string out = (root() / "shot.png").string();
    // Without motion the Home screen is still from its first frame.
    HeadlessHarness h(args({"--screenshot", out, "--reduce-motion"}));
    RgbaBitmap capture = RgbaBitmap::filled(4, 3, Rgba{14, 12, 16, 255});
    capture.set_pixel(1, 1, Rgba{128, 64, 0, 128});
    h.set_capture(capture);
    testing::internal::CaptureStdout();
    h.run_frames(16);
    EXPECT_EQ(h.count(Kind::Screenshot), 0u);  // never before the 17th frame
    await_thumbnails(h);
    h.run_frames(4);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.count(Kind::Screenshot), 1u);
    ASSERT_TRUE(h.closed());
    EXPECT_EQ(h.exit_code(), 0);
    EXPECT_EQ(printed, "screenshot saved: " + out + "\n");
    auto back = load_image_file(out);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width, 4u);
    EXPECT_EQ(back->pixel(1, 1), (Rgba{255, 128, 0, 128}));
    EXPECT_EQ(back->pixel(0, 0), (Rgba{14, 12, 16, 255}));
}

TEST_F(AppFrame, ScreenshotWaitsForMovementToSettle) {
    HeadlessHarness h(args({"--screenshot", (root() / "s.png").string()}));
    h.set_answer_screenshots(false);
    h.run_frames(10);
    await_thumbnails(h);
    h.app().sheet = Sheet::Create;
    h.run_frames(10);
    EXPECT_EQ(h.count(Kind::Screenshot), 0u);  // the sheet is still rising
    h.run_frames(15);
    // The sheet's photos also settle: their thumbnails come from the loader's threads.
    for (int i = 0; i < 500 && h.count(Kind::Screenshot) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        h.run_frames(1);
    }
    EXPECT_EQ(h.count(Kind::Screenshot), 1u);
}

TEST_F(AppFrame, ScreenshotFailuresEndTheRunWithAnError) {
    {
        HeadlessHarness h(args({"--screenshot", (root() / "no-folder" / "s.png").string(), "--reduce-motion"}));
        testing::internal::CaptureStderr();
        h.run_frames(2);
        await_thumbnails(h);
        h.run_frames(18);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(h.closed());
        EXPECT_EQ(h.exit_code(), 1);
        EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    }
    {
        HeadlessHarness h(args({"--screenshot", (root() / "s.bmpx").string(), "--reduce-motion"}));
        testing::internal::CaptureStderr();
        h.run_frames(2);
        await_thumbnails(h);
        h.run_frames(18);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(h.exit_code(), 1);
        EXPECT_FALSE(fs::exists(root() / "s.bmpx"));
    }
    {
        // A capture that never arrives: the run ends after the bounded wait.
        HeadlessHarness h(args({"--screenshot", (root() / "s.png").string(), "--reduce-motion"}));
        h.set_answer_screenshots(false);
        testing::internal::CaptureStderr();
        h.run_frames(2);
        await_thumbnails(h);
        h.run_frames(18);
        EXPECT_FALSE(h.closed());
        h.run_frames(25, 0.5f);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(h.closed());
        EXPECT_EQ(h.exit_code(), 1);
        EXPECT_NE(err.find("never arrived"), std::string::npos) << err;
    }
}

TEST_F(AppFrame, UnpremultiplyConcat) {
    RgbaBitmap b(4, 1);
    b.set_pixel(0, 0, Rgba{128, 64, 0, 128});
    b.set_pixel(1, 0, Rgba{9, 9, 9, 0});
    b.set_pixel(2, 0, Rgba{10, 20, 30, 255});
    b.set_pixel(3, 0, Rgba{200, 3, 1, 100});
    std::vector<std::uint8_t> want{255, 128, 0, 128, 9, 9, 9, 0, 10, 20, 30, 255, 255, 8, 3, 100};
    EXPECT_EQ(unpremultiply_concat(b), want);
}

TEST_F(AppFrame, AutostrokeValueAndSchedule) {
    EXPECT_EQ(parse_autostroke("60"), 60u);
    EXPECT_EQ(parse_autostroke("+60"), 60u);
    EXPECT_EQ(parse_autostroke("-60"), std::nullopt);
    EXPECT_EQ(parse_autostroke("60x"), std::nullopt);
    EXPECT_EQ(parse_autostroke(""), std::nullopt);
    EXPECT_EQ(parse_autostroke(nullptr), std::nullopt);

    test::ScopedEnv stroke("VELUNATRIX_AUTOSTROKE", "5");
    HeadlessHarness h(args({"--demo"}));
    testing::internal::CaptureStderr();
    h.run_frames(41);
    EXPECT_TRUE(h.app().autostroke_running);
    h.run_frames(10);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(h.app().autostroke_running);
    EXPECT_EQ(err, "autostroke done\n");
}

// The painted pixels (alpha above 0) of the layer.
std::size_t painted(const Layer& l) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < l.bitmap->byte_size(); i += 4) n += l.bitmap->pixels[i] != 0;
    return n;
}

TEST_F(AppFrame, AutostrokePaintsWithTheOpenPenTool) {
    struct Case {
        const char* tool;
        const char* steps;
        bool paints;
    };
    const Case cases[] = {{"draw", "12", true}, {"markup", "12", true}, {"draw", "0", false}, {"adjust", "12", false}};
    for (const Case& c : cases) {
        test::ScopedEnv stroke("VELUNATRIX_AUTOSTROKE", c.steps);
        HeadlessHarness h(args({"--demo", "--tool", c.tool}));
        h.run_frames(2);
        const std::size_t layers = h.app().document.layers.size();
        testing::internal::CaptureStderr();
        h.run_frames(60);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "autostroke done\n") << c.tool << c.steps;
        const App& app = h.app();
        EXPECT_FALSE(app.tools.active_stroke);
        if (!c.paints) {
            EXPECT_TRUE(app.tools.tool_undo.empty()) << c.tool << c.steps;
            EXPECT_EQ(app.document.layers.size(), layers);
            continue;
        }
        // One in-tool undo step, and a wave of paint across the selected layer; the document
        // becomes unsaved only when the tool is applied.
        EXPECT_EQ(app.tools.tool_undo.size(), 1u) << c.tool;
        EXPECT_FALSE(app.unsaved) << c.tool;
        ASSERT_TRUE(app.selected_layer);
        const Layer* l = app.document.layer_by_id(*app.selected_layer);
        ASSERT_TRUE(l);
        if (std::string(c.tool) == "markup") {
            EXPECT_EQ(l->name, "Markup");
        }
        EXPECT_GT(painted(*l), std::size_t(l->width()) / 2) << c.tool;
        EXPECT_EQ(l->bitmap->pixel(2, 2)[3], 0);
    }
}

TEST_F(AppFrame, TimingLineOnlyInTheEditorWhileSomethingIsDrawn) {
    test::ScopedEnv perf("VELUNATRIX_PERF", "");
    test::ScopedEnv stroke("VELUNATRIX_AUTOSTROKE", "3");
    {
        HeadlessHarness h(args({}));
        testing::internal::CaptureStderr();
        h.run_frames(50);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // never on Home
    }
    HeadlessHarness h(args({"--demo"}));
    testing::internal::CaptureStderr();
    h.run_frames(50);
    std::string err = testing::internal::GetCapturedStderr();
    // Three stroke frames print a line each; the frame that ends the stroke prints its own.
    std::size_t lines = 0;
    for (std::size_t at = err.find("frame ui "); at != std::string::npos; at = err.find("frame ui ", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << err;
    EXPECT_NE(err.find(" ms dt "), std::string::npos);
    EXPECT_NE(err.find("autostroke done\n"), std::string::npos);
}

TEST_F(AppFrame, IdleFramesSendOnlyTheTitle) {
    HeadlessHarness h(args({}));
    h.run_frames(30);
    h.clear_commands();
    h.run_frames(5);
    EXPECT_EQ(h.count(Kind::Title), 5u);
    EXPECT_EQ(h.commands().size(), 5u);
}

}  // namespace
}  // namespace vx
