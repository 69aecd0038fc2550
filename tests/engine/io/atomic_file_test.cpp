// Atomic replacement and bounded reading: the old file survives every failure, no temporary
// file is left, permissions are kept, name clashes move on to the next counter value, and the
// leftovers of ended processes are cleared.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/io/atomic_file.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class AtomicFile : public test::TempFolderTest {
protected:
    void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    static Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
};

TEST_F(AtomicFile, ReplacesWholeAndKeepsPermissionBits) {
    fs::path target = dir_ / "p.vnp";
    write(target, "old content that is longer");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(write_file_atomic(target.string(), bytes("new")).ok());
    EXPECT_EQ(slurp(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(leftovers().empty());

    // A bare file name goes into the current folder.
    fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    EXPECT_TRUE(write_file_atomic("bare.txt", bytes("x")).ok());
    fs::current_path(cwd);
    EXPECT_EQ(slurp(dir_ / "bare.txt"), "x");
}

TEST_F(AtomicFile, PathsWithoutAFolderAreRefused) {
    for (const char* p : {"", "/", "//"}) {
        Status s = write_file_atomic(p, bytes("x"));
        ASSERT_FALSE(s.ok()) << p;
        EXPECT_EQ(s.error(), "Missing destination directory");
    }
}

TEST_F(AtomicFile, NameClashUsesTheNextCounterValue) {
    std::uint64_t next = peek_temporary_counter();
    fs::path clash = dir_ / temporary_file_name(next);
    write(clash, "someone else's");
    fs::path target = dir_ / "out.png";
    ASSERT_TRUE(write_file_atomic(target.string(), bytes("data")).ok());
    EXPECT_EQ(slurp(target), "data");
    EXPECT_EQ(slurp(clash), "someone else's");
    EXPECT_EQ(peek_temporary_counter(), next + 2);
}

// A save into a folder clears what saves killed there mid-write left behind: temporary files of
// processes that have ended, quiet for a while. A live process's file, a fresh one, and names
// only like the pattern stay.
TEST_F(AtomicFile, LeftoversOfEndedProcessesAreRemovedBySaves) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child), own = std::to_string(::getpid());
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct Case {
        std::string name;
        std::int64_t modified;
        bool kept;
    };
    const Case cases[] = {
        {".velunatrix-" + dead + "-3.tmp", now - 3600, false},
        {".velunatrix-" + dead + "-17.tmp", now - 301, false},
        {".velunatrix-" + dead + "-4.tmp", now - 10, true},  // maybe a save still writing elsewhere
        {".velunatrix-" + own + "-99.tmp", now - 3600, true},
        {".velunatrix-1-0.tmp", now - 3600, true},  // the first process always runs
        {".velunatrix-" + dead + "-3.tmp.bak", now - 3600, true},
        {"velunatrix-" + dead + "-3.tmp", now - 3600, true},
        {".velunatrix-" + dead + "-x.tmp", now - 3600, true},
        {".velunatrix-" + dead + "-.tmp", now - 3600, true},
        {".velunatrix--3.tmp", now - 3600, true},
        {".velunatrix-0-3.tmp", now - 3600, true},
    };
    for (const Case& c : cases) file(c.name, c.modified);
    fs::create_directories(dir_ / "sub");
    fs::path folder_alike = dir_ / "sub" / (".velunatrix-" + dead + "-5.tmp");
    fs::create_directories(folder_alike);
    ASSERT_TRUE(write_file_atomic(path("out.vnp"), bytes("data")).ok());
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), c.kept) << c.name;
    // A folder named like a temporary file is none.
    ASSERT_TRUE(write_file_atomic(path("sub/out.png"), bytes("data")).ok());
    EXPECT_TRUE(fs::is_directory(folder_alike));
}

TEST_F(AtomicFile, FailedRenameLeavesNothingBehind) {
    fs::path target = dir_ / "folder";
    fs::create_directories(target / "inside");
    Status s = write_file_atomic(target.string(), bytes("data"));
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(s.error().empty());
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST_F(AtomicFile, WriteFailingHalfWayKeepsTheOldFile) {
    fs::path target = dir_ / "keep.vnp";
    write(target, "precious");
    // The file-size limit stops the write part of the way through with EFBIG.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Status s = write_file_atomic(target.string(), Bytes(3 << 20, 7));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "File too large");
    EXPECT_EQ(slurp(target), "precious");
    EXPECT_TRUE(leftovers().empty());

    // A producer that fails part of the way is the same: nothing replaced, nothing left.
    Status p = write_file_atomic_with(target.string(), [](codec::ByteSink& sink) -> Status {
        sink.write("partial", 7);
        return make_error("encoder gave up");
    });
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), "encoder gave up");
    EXPECT_EQ(slurp(target), "precious");
    EXPECT_TRUE(leftovers().empty());
}

// A save over a symbolic link writes through it: the file at the end of the chain gets the
// bytes and keeps its permission bits, the links stay links, and the temporary file was made
// beside the target (nothing is left in either folder). A dangling link's target is made; a
// cycle of links is refused with nothing written.
TEST_F(AtomicFile, WritesThroughSymbolicLinksAndKeepsThem) {
    fs::create_directories(dir_ / "projects");
    fs::create_directories(dir_ / "links" / "deeper");
    const fs::path target = dir_ / "projects" / "trip.vnp";
    struct Case {
        std::string what;
        std::vector<std::pair<fs::path, fs::path>> links;  // (link, what it points to), made in order
        fs::path saved_at;                                 // the path handed to the save
    };
    const Case cases[] = {
        {"absolute link", {{dir_ / "links" / "trip.vnp", target}}, dir_ / "links" / "trip.vnp"},
        {"relative link", {{dir_ / "links" / "trip.vnp", "../projects/trip.vnp"}}, dir_ / "links" / "trip.vnp"},
        {"chain of links",
         {{dir_ / "links" / "deeper" / "one.vnp", "../../projects/trip.vnp"},
          {dir_ / "links" / "two.vnp", "deeper/one.vnp"},
          {dir_ / "three.vnp", dir_ / "links" / "two.vnp"}},
         dir_ / "three.vnp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(target, "old project");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        for (const auto& [link, to] : c.links) fs::create_symlink(to, link);
        Status s = write_file_atomic(c.saved_at.string(), bytes("new project"));
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(slurp(target), "new project");
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), to);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        for (const fs::path& folder : {dir_, dir_ / "projects", dir_ / "links", dir_ / "links" / "deeper"})
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_FALSE(e.path().filename().string().starts_with(".velunatrix-")) << e.path();
        for (const auto& [link, to] : c.links) fs::remove(link);
        fs::remove(target);
    }

    // A link to a file not there yet: the file is made where the link points.
    const fs::path dangling = dir_ / "links" / "new.vnp";
    fs::create_symlink("../projects/new.vnp", dangling);
    ASSERT_TRUE(write_file_atomic(dangling.string(), bytes("first save")).ok());
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(slurp(dir_ / "projects" / "new.vnp"), "first save");

    // Links that point at each other end nowhere: refused, nothing made, the links kept.
    fs::create_symlink("b.vnp", dir_ / "links" / "a.vnp");
    fs::create_symlink("a.vnp", dir_ / "links" / "b.vnp");
    Status loop = write_file_atomic((dir_ / "links" / "a.vnp").string(), bytes("x"));
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error(), std::strerror(ELOOP));
    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "a.vnp"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "b.vnp"));
    for (const auto& e : fs::directory_iterator(dir_ / "links"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".velunatrix-")) << e.path();
}

TEST_F(AtomicFile, BoundedReadsRefuseLargeAndIrregularFiles) {
    fs::path f = dir_ / "f.bin";
    write(f, std::string(100, 'a'));
    EXPECT_TRUE(read_regular_file(f.string(), 100, "too big").ok());
    auto big = read_regular_file(f.string(), 99, "too big");
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error(), "too big");
    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = read_regular_file(fifo.string(), 100, "too big", "not regular");
    ASSERT_FALSE(pipe.ok());
    EXPECT_EQ(pipe.error(), "not regular");
    auto dev = read_regular_file("/dev/zero", 100, "too big", "not regular");
    ASSERT_FALSE(dev.ok());
    EXPECT_EQ(dev.error(), "not regular");
    EXPECT_EQ(read_regular_file(dir_.string(), 100, "too big").error(), "Not a file");
}

}  // namespace
}  // namespace vx
