// A fresh folder for each test under the system temporary folder, named for the suite, the
// process and the test, and removed afterwards; with the small file helpers the tests of files
// and folders share.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vx::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("vx-" + std::string(info->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // `rel` inside the folder.
    std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
    // A one-byte file at `rel` (its folders made) last modified `seconds` after 1970.
    std::filesystem::path file(const std::string& rel, std::int64_t seconds = 1'700'000'000) const {
        const std::filesystem::path p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        std::filesystem::last_write_time(p, std::chrono::file_clock::from_sys(sys));
        return p;
    }
    // The file's bytes; empty when it cannot be read.
    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The names of atomic writes' temporary files (".velunatrix-…") left in the folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename().string().rfind(".velunatrix-", 0) == 0) out.push_back(e.path().filename());
        return out;
    }

    std::filesystem::path dir_;
};

}  // namespace vx::test
