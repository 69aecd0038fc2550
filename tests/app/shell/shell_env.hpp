// A clean process environment for the shell's tests: a fresh folder of their own with the
// settings folder in it, no APPDATA, dark theme, motion on, no desktop preference. Restored after.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/motion.hpp"
#include "app/shell/system_theme.hpp"
#include "app/shell/theme.hpp"
#include "engine/io/codec.hpp"
#include "engine/io/image_io.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx::test {

// Isolates a test from the process around it. ScopedEnv changes one environment variable for its
// own lifetime, and ShellTest holds several of them as members while pointing the settings at a
// folder below dir_. The theme, motion and desktop preference are global to the process, so they
// are reset both before and after a test. The remaining helpers write input files and read back
// what the shell stored.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty string sets it to empty. The old value is
    // copied before the change because the pointer from getenv may not survive setenv.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Scopes for the same variable must end in reverse order, as nested blocks do, or an outer
    // value would be put back too early.
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty optional means the variable did not exist, so it is removed again instead of being set
    // to an empty string.
    std::optional<std::string> old_;
};

class ShellTest : public TempFolderTest {
protected:
    void SetUp() override {
        // Runs first because the lines below use dir_.
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir_ / "config");
        // Built in place on purpose: assigning a temporary would run its destructor at once and
        // undo the change.
        appdata_.emplace("APPDATA", nullptr);
        xdg_.emplace("XDG_CONFIG_HOME", (dir_ / "config").c_str());
        project_out_.emplace("VELUNATRIX_PROJECT_OUT", nullptr);
        perf_.emplace("VELUNATRIX_PERF", nullptr);
        stroke_.emplace("VELUNATRIX_AUTOSTROKE", nullptr);
        set_theme_mode(0);
        set_theme_blend_for_tests(0.0f, 0);
        set_reduced_motion(false);
        set_system_light_preference(std::nullopt);
    }
    // The variables are still overridden here; they are restored when the fixture object is
    // destroyed, after this returns.
    void TearDown() override {
        set_theme_mode(0);
        set_theme_blend_for_tests(0.0f, 0);
        set_reduced_motion(false);
        set_system_light_preference(std::nullopt);
        TempFolderTest::TearDown();
    }

    // Matches the shell's own folder only while XDG_CONFIG_HOME keeps the value from SetUp and
    // APPDATA stays unset.
    std::filesystem::path settings_folder() const { return dir_ / "config" / "Velunatrix"; }
    std::filesystem::path root() const { return dir_; }

    // Creates the folder on demand, since SetUp makes just its parent. Binary mode keeps bytes and
    // line ends as given.
    void write_setting(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(settings_folder());
        std::ofstream(settings_folder() / name, std::ios::binary) << text;
    }
    // A small orange PNG under the test's folder; its path.
    std::string picture(const std::string& name, std::uint32_t w = 40, std::uint32_t h = 30) const {
        auto png = encode_png(RgbaBitmap::filled(w, h, Rgba{200, 100, 50, 255}));
        EXPECT_TRUE(png.ok());
        // ASSERT macros need a void function, so a failed encode is reported above and an empty
        // path returned.
        if (!png.ok()) return {};
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return p.string();
    }
    // A patterned JPEG of side x side under the test's folder, cut to `keep` of its bytes (whole
    // at 1); its path.
    std::string jpeg(const std::string& name, std::uint32_t side, double keep = 1.0) const {
        RgbaBitmap src = RgbaBitmap::filled(side, side, Rgba{200, 100, 50, 255});
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) src.row(y)[4 * x + 1] = std::uint8_t((x * 7) ^ (y * 13));
        std::vector<std::uint8_t> bytes;
        codec::VectorSink sink(bytes);
        EXPECT_TRUE(codec::encode_jpeg(src, 90, sink).ok());
        // Rounds down: 1001 bytes at 0.5 leave 500. Values of keep above 1 would append zero
        // bytes.
        bytes.resize(std::size_t(double(bytes.size()) * keep));
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    // No value means the file could not be opened, which tells a missing file from an empty one.
    std::optional<std::string> read_setting(const std::string& name) const {
        std::ifstream in(settings_folder() / name, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::optional<ScopedEnv> appdata_, xdg_, project_out_, perf_, stroke_;
};

}  // namespace vx::test
