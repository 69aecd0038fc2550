// On a desktop whose Pictures folder is not ~/Pictures (a German ~/Bilder): the picker lists a
// photo placed there, and "Save to device" writes into its Velunatrix folder, with no English
// ~/Pictures made beside it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/room/picture_export.hpp"
#include "app/screens/picker.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

class LocalisedDesktop : public test::ShellTest {};

TEST_F(LocalisedDesktop, ThePickerAndSaveToDeviceUseTheDesktopsPicturesFolder) {
    const fs::path home = root() / "home";
    const fs::path bilder = home / "Bilder";
    file("home/Bilder/Urlaub/strand.png");  // the scan reads names and times only
    test::ScopedEnv h("HOME", home.c_str());
    test::ScopedEnv pictures("XDG_PICTURES_DIR", bilder.c_str());
    test::ScopedEnv save("VELUNATRIX_SAVE_DIR", nullptr);
    test::ScopedEnv scan("VELUNATRIX_PICTURES", nullptr);

    LaunchOptions options;
    options.screen = "picker";
    HeadlessHarness harness(options);
    App& app = harness.app();
    SampleLoader& loader = *app.sample_loader;
    for (int i = 0; i < 2000 && !loader.scanned; ++i) {
        harness.run_frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(loader.scanned);
    const PhotoEntry& first = loader.photos.front();
    EXPECT_EQ(first.album, "Urlaub");
    EXPECT_EQ(first.source, file_source((bilder / "Urlaub" / "strand.png").string()));

    start_document(app, Document::new_filled(40, 30, Rgba{10, 120, 200, 255}), "Strand");
    app.screen = Screen::Share;
    const std::optional<std::string> saved = save_to_device(app);
    ASSERT_TRUE(saved) << app.status_text;
    EXPECT_EQ(fs::path(*saved).parent_path(), bilder / "Velunatrix");
    EXPECT_TRUE(fs::is_regular_file(*saved));
    EXPECT_FALSE(fs::exists(home / "Pictures"));
}

}  // namespace
}  // namespace vx
