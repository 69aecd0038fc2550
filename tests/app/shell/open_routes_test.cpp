// Opening files by every route: a failed open is told where it was asked (Home, Drive, the
// picker), a damaged picture says so through the picker's routes as on the command line, a zip
// archive opens as a project whatever its name, an import's warnings are counted in the status
// and listed on demand, and a project dropped on the editor asks before it replaces the work.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/program/headless.hpp"
#include "app/room/status_toast.hpp"
#include "app/screens/picker.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/io/project.hpp"
#include "engine/io/zip_archive.hpp"
#include "tests/app/program/job_frames.hpp"
#include "tests/app/shell/shell_env.hpp"
#include "tests/app/widgets/imgui_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

class OpenRoutes : public test::ShellTest {
protected:
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
    static bool toast_painted() { return !testing_support::painted_shapes(im_color(kToastFill)).empty(); }

    void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A PixelLab project of one image object whose picture is missing and one listed object
    // that is not stored: two warnings.
    std::string pixellab(const std::string& name) const {
        const std::string plab =
            R"({"bgWidth":1080,"bgHeight":1080,"objectsBundle":{"shape2":{"shapeX":2}},"objectsIds":["shape2","nope"]})";
        ZipWriter zip;
        EXPECT_TRUE(zip.add("data.plab", std::span(reinterpret_cast<const std::uint8_t*>(plab.data()), plab.size()),
                            ZipMethod::Deflated)
                        .ok());
        auto bytes = zip.finish();
        EXPECT_TRUE(bytes.ok());
        const fs::path p = root() / name;
        write(p, *bytes);
        return p.string();
    }
};

TEST_F(OpenRoutes, FailedOpensAreToldWhereTheyWereAsked) {
    const std::string broken = (root() / "broken.png").string();
    std::ofstream(broken) << "not a picture";
    const std::string gone = (root() / "gone.png").string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> dropped;
        Screen stays;
    };
    for (const Case& c : std::vector<Case>{
             {"command line", {gone}, {}, Screen::Home},
             {"drop on Home", {}, {broken}, Screen::Home},
             {"drop on Drive", {"--screen", "drive"}, {broken}, Screen::Home},
         }) {
        HeadlessHarness h(args(c.arguments));
        h.run_frames(1);
        // The first Home frame builds the tool previews, which may take long on a busy machine;
        // the toast's time is counted from here.
        h.app().status_time = h.app().now();
        if (!c.dropped.empty()) h.drop_files(c.dropped);
        h.run_frames(30);
        EXPECT_EQ(h.app().screen, c.stays) << c.name;
        EXPECT_EQ(h.app().status_text.rfind("Could not open: ", 0), 0u) << c.name << ": " << h.app().status_text;
        EXPECT_TRUE(toast_painted()) << c.name;
        h.run_frames(240);  // four seconds later it has gone
        EXPECT_FALSE(toast_painted()) << c.name;
    }
    {  // a tap in the picker on a file that does not open
        HeadlessHarness h(args({"--screen", "picker"}));
        h.run_frames(1);
        open_picked_photos(h.app(), {file_source(broken)});
        h.run_frames(30);
        EXPECT_EQ(h.app().screen, Screen::Picker);
        EXPECT_EQ(h.app().status_text, "Could not open that photo");
        EXPECT_TRUE(toast_painted());
    }
}

TEST_F(OpenRoutes, DamagedPicturesThroughThePickerSaySo) {
    const std::string cut = jpeg("cut.jpg", 128, 0.75), whole = picture("whole.png");
    for (PickerMode mode : {PickerMode::Open, PickerMode::Collage, PickerMode::AddPhoto}) {
        for (const std::string& file : {cut, whole}) {
            HeadlessHarness h(args({"--demo"}));
            open_picker(h.app(), mode);
            open_picked_photos(h.app(), {file_source(file)});
            EXPECT_EQ(h.app().screen, Screen::Editor) << int(mode);
            EXPECT_EQ(h.app().status_text == kPartlyReadPicture, file == cut)
                << int(mode) << " " << file << ": " << h.app().status_text;
        }
    }
    // The picker's grid hands its photo the same way; picked_photo_image tells which was cut.
    ASSERT_TRUE(picked_photo_image(file_source(cut)));
    EXPECT_TRUE(picked_photo_image(file_source(cut))->partial);
    EXPECT_FALSE(picked_photo_image(file_source(whole))->partial);
}

TEST_F(OpenRoutes, ZipArchivesOpenAsProjectsWhateverTheirName) {
    const std::string plp = pixellab("poster.plp"), bare = pixellab("poster");
    const std::string expected = "Imported PixelLab project: 1 object(s) as editable layers.";
    auto check = [&](App& app, const std::string& how) {
        EXPECT_EQ(app.screen, Screen::Editor) << how;
        EXPECT_EQ(app.status_text.rfind(expected, 0), 0u) << how << ": " << app.status_text;
        EXPECT_EQ(app.document.layers.size(), 2u) << how;
    };
    for (const std::string& file : {plp, bare}) {
        {
            HeadlessHarness h(args({file}));
            check(h.app(), "command line " + file);
        }
        {
            HeadlessHarness h(args({}));
            h.drop_files({file});
            h.run_frames(1);
            check(h.app(), "drop " + file);
        }
        {
            HeadlessHarness h(args({"--screen", "picker"}));
            apply_picker_dialog_answer(h.app(), {file});
            check(h.app(), "browse " + file);
        }
    }
}

TEST_F(OpenRoutes, ImportWarningsAreCountedAndListedOnDemand) {
    EXPECT_EQ(warning_count_text(1), " (1 warning)");
    EXPECT_EQ(warning_count_text(3), " (3 warnings)");
    HeadlessHarness h(args({pixellab("poster.plp")}));
    App& app = h.app();
    EXPECT_EQ(app.status_text, "Imported PixelLab project: 1 object(s) as editable layers. (2 warnings)");
    EXPECT_EQ(app.status_details, (std::vector<std::string>{"shape2: picture  missing \u2014 redrawn as a plain rect",
                                                            "object nope listed but not stored"}));
    h.run_frames(1);
    app.status_time = app.now();  // counted from the first frame, as above
    h.run_frames(30);
    EXPECT_TRUE(toast_painted());
    ImGuiWindow* button = ImGui::FindWindowByName("status-details-button");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->WasActive);
    h.click_at(button->Pos.x + button->Size.x / 2, button->Pos.y + button->Size.y / 2);
    h.run_frames(3);
    EXPECT_TRUE(app.status_details_open);
    ImGuiWindow* sheet = ImGui::FindWindowByName("status-details");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->WasActive);
    h.click_at(4, 4);  // outside the list: it closes
    h.run_frames(3);
    EXPECT_FALSE(app.status_details_open);
    // A status with details stays long enough to reach them, and a new status forgets them.
    EXPECT_EQ(status_toast_seconds(app, 3.2f), kDetailedToastSeconds);
    app.set_status("Undo");
    EXPECT_TRUE(app.status_details.empty());
    EXPECT_EQ(status_toast_seconds(app, 3.2f), 3.2f);
}

TEST_F(OpenRoutes, AProjectDroppedOnTheEditorAsksFirst) {
    const std::string project = (root() / "plan.vnp").string();
    ASSERT_TRUE(save_project(Document::new_filled(64, 48, Rgba{1, 2, 3, 255}), project).ok());
    const std::string photo = picture("photo.png");
    {  // with unsaved work: the picture joins, the project waits for the dialog
        HeadlessHarness h(args({"--demo"}));
        App& app = h.app();
        app.unsaved = true;
        h.drop_files({photo, project});
        h.run_frames(1);
        ASSERT_TRUE(test::run_until_no_job(h));
        EXPECT_EQ(app.document.layers.size(), 2u);
        EXPECT_EQ(app.sheet, Sheet::Discard);
        ASSERT_TRUE(app.open_pending);
        EXPECT_EQ(*app.open_pending, project);
        Frame f;
        app.apply_discard_answer(f, DiscardAnswer::Discard);
        EXPECT_EQ(app.document.width, 64u);
        EXPECT_EQ(app.project_path, project);
    }
    {  // with nothing to lose it opens at once
        HeadlessHarness h(args({"--demo"}));
        h.drop_files({project});
        h.run_frames(1);
        EXPECT_EQ(h.app().document.width, 64u);
        EXPECT_EQ(h.app().sheet, Sheet::None);
    }
    {  // a picture that does not open says so on the editor too
        HeadlessHarness h(args({"--demo"}));
        h.drop_files({(root() / "missing.png").string()});
        h.run_frames(1);
        ASSERT_TRUE(test::run_until_no_job(h));
        EXPECT_EQ(h.app().status_text.rfind("Could not open: ", 0), 0u) << h.app().status_text;
    }
}

TEST_F(OpenRoutes, PicturesDroppedJustBeforeAnUndoStillArrive) {
    const std::string first = picture("first.png"), second = jpeg("second.jpg", 3000);
    HeadlessHarness h(args({"--demo"}));
    App& app = h.app();
    const std::size_t layers = app.document.layers.size();
    h.drop_files({first});
    ASSERT_TRUE(test::run_until_no_job(h));
    ASSERT_EQ(app.document.layers.size(), layers + 1);
    h.press_key(Key::Escape);  // Edit Layer, opened on the new picture, closes
    h.run_frames(1);
    ASSERT_EQ(app.tool, Tool::None);
    h.drop_files({second});
    h.run_frames(1);
    ASSERT_TRUE(app.job) << "the camera-sized picture is still being read";
    h.press_key(Key::Z, Modifiers{true, false, false});
    ASSERT_TRUE(test::run_until_no_job(h));
    // The undo took the first picture back; the second, read while it was taken, came all the same.
    ASSERT_EQ(app.document.layers.size(), layers + 1);
    EXPECT_EQ(app.document.layers.back().name, "second");
}

}  // namespace
}  // namespace vx
