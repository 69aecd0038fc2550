// The folder "Save as…" and "Save project" open their dialog in, as the request handed to the
// GTK chooser holds it: the save folder (VELUNATRIX_SAVE_DIR, else Velunatrix in the desktop's
// Pictures folder), made when missing, or the folder of the project being saved when it has
// one; never the program's working folder.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/room/picture_export.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Builds the picture and project save requests on a headless App and checks the folder each one
// names. Every test first points the environment at paths below the fixture's root, then creates
// the App, starts a small document and asks for the requests. Asking also acts on the disk,
// because a missing save folder is made, so several checks look at the file system as well as at
// the returned request.
class SaveDialogFolder : public test::ShellTest {
protected:
    static void use_document(App& app, std::string name) {
        start_document(app, Document::new_filled(32, 24, Rgba{10, 120, 200, 255}), std::move(name));
    }
};

TEST_F(SaveDialogFolder, BothDialogsStartInTheSaveFolderWhichIsMadeWhenMissing) {
    const fs::path saves = root() / "Saved pictures";
    // Declared before the harness, so the setting is in place when the App is built and outlives
    // it.
    test::ScopedEnv save("VELUNATRIX_SAVE_DIR", saves.c_str());
    HeadlessHarness h({});
    App& app = h.app();
    use_document(app, "Trip");
    // Neither the App nor the new document has made the folder yet, so finding it below shows that
    // building the request did.
    ASSERT_FALSE(fs::exists(saves));

    const SaveDialogRequest picture = picture_save_request(app);
    EXPECT_EQ(picture.folder, saves.string());
    EXPECT_TRUE(fs::is_directory(saves));
    EXPECT_EQ(picture.title, "Export image");
    EXPECT_EQ(picture.proposed_name, "Trip-velunatrix.jpg");
    ASSERT_EQ(picture.filters.size(), 1u);
    EXPECT_EQ(picture.filters[0].extensions, std::vector<std::string>{"jpg"});

    const SaveDialogRequest project = project_save_request(app);
    EXPECT_EQ(project.folder, saves.string());
    EXPECT_EQ(project.proposed_name, "Trip.vnp");
    EXPECT_NE(project.folder, fs::current_path().string());
}

TEST_F(SaveDialogFolder, WithoutASettingTheyStartInVelunatrixInTheDesktopsPicturesFolder) {
    const fs::path home = root() / "home";
    const fs::path bilder = home / "Bilder";
    fs::create_directories(bilder);
    // HOME moves below the root too, so a wrong fallback to a plain Pictures folder would show up
    // there in the last check.
    test::ScopedEnv h("HOME", home.c_str());
    test::ScopedEnv pictures("XDG_PICTURES_DIR", bilder.c_str());
    test::ScopedEnv save("VELUNATRIX_SAVE_DIR", nullptr);
    HeadlessHarness harness({});
    App& app = harness.app();
    use_document(app, "Strand");
    EXPECT_EQ(picture_save_request(app).folder, (bilder / "Velunatrix").string());
    EXPECT_EQ(project_save_request(app).folder, (bilder / "Velunatrix").string());
    EXPECT_FALSE(fs::exists(home / "Pictures"));
}

TEST_F(SaveDialogFolder, SaveProjectStartsInTheFolderOfTheProjectBeingSaved) {
    const fs::path saves = root() / "saves";
    test::ScopedEnv save("VELUNATRIX_SAVE_DIR", saves.c_str());
    // Only the folder is made; plan.vnp itself never exists, since the request depends on the
    // parent folder alone.
    fs::create_directories(root() / "Projects" / "Summer");
    HeadlessHarness h({});
    App& app = h.app();
    use_document(app, "plan");
    struct Case {
        const char* name;
        std::optional<fs::path> project;
        fs::path project_folder;  // where "Save project" starts
    } cases[] = {
        {"a project with its folder", root() / "Projects" / "Summer" / "plan.vnp", root() / "Projects" / "Summer"},
        {"a project whose folder is gone", root() / "Gone" / "plan.vnp", saves},
        {"no project yet", std::nullopt, saves},
    };
    for (const Case& c : cases) {
        // The cases share one App, so each must overwrite the path, and nullopt clears the one
        // left by the case before.
        app.project_path = c.project ? std::optional<std::string>(c.project->string()) : std::nullopt;
        EXPECT_EQ(project_save_request(app).folder, c.project_folder.string()) << c.name;
        // A picture is exported into the save folder whatever the project.
        EXPECT_EQ(picture_save_request(app).folder, saves.string()) << c.name;
    }
    // A missing project folder is passed over in favour of the save folder, not created.
    EXPECT_FALSE(fs::exists(root() / "Gone"));
}

TEST_F(SaveDialogFolder, ASaveFolderThatCannotBeMadeLeavesTheNearestFolderAboveIt) {
    // A regular file stands where a parent folder is needed, so creating the path fails whatever
    // the user's permissions. The search climbs from "a file/Velunatrix" past "a file", which is
    // no folder, to the root.
    std::ofstream(root() / "a file") << "x";
    const fs::path impossible = root() / "a file" / "Velunatrix";
    test::ScopedEnv save("VELUNATRIX_SAVE_DIR", impossible.c_str());
    HeadlessHarness h({});
    App& app = h.app();
    use_document(app, "x");
    EXPECT_EQ(picture_save_request(app).folder, root().string());
    EXPECT_EQ(project_save_request(app).folder, root().string());
    // An empty path has nothing above it to climb to and comes back empty.
    EXPECT_EQ(dialog_start_folder(""), "");
}

}  // namespace
}  // namespace vx
