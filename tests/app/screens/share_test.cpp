// The Share screen: size presets, saved-picture names with their clash suffix, the export path
// rules of "Save as…", both export flows end to end (files written, sizes, formats, every status
// text, the refusal while a job is awaited), and the top bar's buttons through the frame.
#include "app/screens/share.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/program/headless.hpp"
#include "app/screens/about.hpp"
#include "app/shell/settings.hpp"
#include "engine/io/image_io.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The program runs on a Linux desktop: its words name no other system's programs.
TEST(ShareRules, TextsSayWhatHappensOnThisDesktop) {
    for (std::string_view text : {kOpenFolderHint, kShareNote, kAboutTagline}) {
        EXPECT_EQ(text.find("Explorer"), std::string_view::npos) << text;
        EXPECT_EQ(text.find("Windows"), std::string_view::npos) << text;
    }
    EXPECT_EQ(kOpenFolderHint, "Show saved photos in your file manager");
    EXPECT_TRUE(kShareNote.ends_with("share the file from your file manager."));
}

TEST(ShareRules, SizePresets) {
    struct Case {
        std::uint32_t w, h;
        std::size_t preset;
        std::uint32_t ew, eh;
    } cases[] = {
        {1920, 1080, 3, 1080, 608},                                   // 607.5 rounds up
        {1080, 1080, 3, 1080, 1080},                                  // at the limit: unchanged
        {1081, 1080, 3, 1080, 1079},     {1080, 1920, 3, 608, 1080},  // the longer side may be the height
        {6000, 4000, 1, 3840, 2560},     {4000, 3000, 2, 2048, 1536}, {5000, 3, 3, 1080, 1},  // never 0
        {30000, 20000, 0, 30000, 20000},                                                      // Original: no limit
        {800, 600, 1, 800, 600},   // smaller pictures are never enlarged
        {800, 600, 99, 800, 600},  // an unknown preset changes nothing
    };
    for (const Case& c : cases) {
        const CanvasSize s = export_target_size({c.w, c.h}, c.preset);
        EXPECT_EQ(s, (CanvasSize{c.ew, c.eh})) << c.w << "x" << c.h << " preset " << c.preset;
    }
    EXPECT_EQ(kExportSizes[0].label, "Original");
    EXPECT_EQ(kExportSizes[1].limit, 3840u);
}

TEST(ShareRules, SavedPictureNames) {
    struct Case {
        std::string document;
        ExportFormat format;
        std::string expected;
    } cases[] = {
        {"Untitled", ExportFormat::Jpeg, "Untitled-t1.jpg"},
        {"My trip: day 2!", ExportFormat::Png, "My-trip-day-2-t1.png"},
        {"!!! ???", ExportFormat::Webp, "Velunatrix-t1.webp"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x8C\x8A", ExportFormat::Jpeg, "Velunatrix-t1.jpg"},  // emoji only
        {"Caf\xC3\xA9 \xD0\xB6\xD1\x83\xD0\xBA", ExportFormat::Jpeg, "Caf\xC3\xA9-\xD0\xB6\xD1\x83\xD0\xBA-t1.jpg"},
        {"a  b", ExportFormat::Jpeg, "a--b-t1.jpg"},
        {"  padded_name  ", ExportFormat::Jpeg, "padded_name-t1.jpg"},
        {"../../etc/passwd", ExportFormat::Png, "etcpasswd-t1.png"},
        {"bad\xFF\xFEutf8", ExportFormat::Png, "badutf8-t1.png"},
        {"", ExportFormat::Png, "Velunatrix-t1.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(saved_picture_name(c.document, "t1", c.format), c.expected) << c.document;
    EXPECT_EQ(file_name_filter("x/y\\z:*?\"<>|\t\n"), "xyz");
    // A very long name is cut at a character boundary so the file system accepts it.
    std::string long_name;
    for (int i = 0; i < 300; ++i) long_name += "\xD0\xB6";  // two bytes each
    const std::string cut = saved_picture_name("a" + long_name, "t1", ExportFormat::Png);
    EXPECT_LE(cut.size(), kSavedNameLimit + 8);
    EXPECT_EQ(cut.substr(cut.size() - 7), "-t1.png");
    const std::string stem = cut.substr(0, cut.size() - 7);
    EXPECT_EQ(stem.size(), kSavedNameLimit - 1);  // 199: the 200th byte would split a letter
    EXPECT_EQ(file_name_filter(stem), stem);      // still whole UTF-8
}

TEST(ShareRules, ClashSuffixBeforeTheExtension) {
    std::set<std::string> taken;
    auto exists = [&](const std::string& p) -> Result<bool> { return taken.count(p) > 0; };
    auto free_path = [&](const std::string& name) {
        Result<std::string> r = unclashed_path("/pics", name, exists);
        return r.ok() ? *r : "error: " + r.error();
    };
    EXPECT_EQ(free_path("a-1.jpg"), "/pics/a-1.jpg");
    taken.insert("/pics/a-1.jpg");
    EXPECT_EQ(free_path("a-1.jpg"), "/pics/a-1-2.jpg");
    taken.insert("/pics/a-1-2.jpg");
    taken.insert("/pics/a-1-3.jpg");
    EXPECT_EQ(free_path("a-1.jpg"), "/pics/a-1-4.jpg");
    taken.insert("/pics/plain");
    EXPECT_EQ(free_path("plain"), "/pics/plain-2");
}

// A folder whose names cannot be looked up ends the search with the look-up's text instead of
// counting every failure as a name taken, and a folder that has every name the suffixes make
// ends it too: the search never goes on without end.
TEST(ShareRules, TheNameSearchEndsOnAFailedLookUpAndIsBounded) {
    struct Case {
        std::string what;
        unsigned fails_at;  // the look-up that fails (1 the plain name), 0 none
        std::string expected;
    } cases[] = {
        {"folder not searchable", 1, "error: Permission denied"},
        {"fails after two clashes", 3, "error: Permission denied"},
        {"every name taken", 0,
         "error: every name from a-1.jpg to a-1-" + std::to_string(kClashSuffixLimit) + ".jpg is taken in /pics"},
    };
    for (const Case& c : cases) {
        unsigned asked = 0;
        auto lookup = [&](const std::string&) -> Result<bool> {
            ++asked;
            if (asked == c.fails_at) return make_error(std::strerror(EACCES));
            return true;  // taken
        };
        Result<std::string> r = unclashed_path("/pics", "a-1.jpg", lookup);
        EXPECT_EQ(r.ok() ? *r : "error: " + r.error(), c.expected) << c.what;
        EXPECT_EQ(asked, c.fails_at ? c.fails_at : kClashSuffixLimit) << c.what;
    }
}

TEST(ShareRules, SaveAsNamesAndExtensions) {
    EXPECT_EQ(export_dialog_name("My trip: day 2!", ExportFormat::Png), "My trip: day 2!-velunatrix.png");
    EXPECT_EQ(export_dialog_name("Untitled", ExportFormat::Jpeg), "Untitled-velunatrix.jpg");
    struct Case {
        std::string chosen;
        ExportFormat selected;
        std::string expected;
    } cases[] = {
        {"/x/scan.tiff", ExportFormat::Jpeg, "/x/scan.jpg"},     {"/x/scan.PNG", ExportFormat::Jpeg, "/x/scan.PNG"},
        {"/x/holiday.bmp", ExportFormat::Png, "/x/holiday.png"}, {"/x/holiday", ExportFormat::Webp, "/x/holiday.webp"},
        {"/x/pic.webp", ExportFormat::Jpeg, "/x/pic.webp"},      {"/x/pic.jpeg", ExportFormat::Png, "/x/pic.jpeg"},
        {"/x.d/name", ExportFormat::Png, "/x.d/name.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(export_path_with_format(c.chosen, c.selected), c.expected) << c.chosen;
}

class ShareFlow : public test::ShellTest {
protected:
    void SetUp() override {
        test::ShellTest::SetUp();
        save_dir_ = root() / "Pictures out";
        env_.emplace("VELUNATRIX_SAVE_DIR", save_dir_.c_str());
    }
    void TearDown() override {
        env_.reset();
        test::ShellTest::TearDown();
    }
    static LaunchOptions args(std::vector<std::string> a) { return parse_arguments(a).options; }
    static void use_document(App& app, std::uint32_t w, std::uint32_t h, std::string name) {
        start_document(app, Document::new_filled(w, h, Rgba{10, 120, 200, 255}), std::move(name));
        app.screen = Screen::Share;
    }
    static std::size_t files_in(const fs::path& dir) {
        if (!fs::exists(dir)) return 0;
        return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    // A job that never answers: its sender is kept so the channel stays open.
    static void await_job(App& app, std::optional<Channel<JobResult>::Sender>& keep) {
        auto [tx, rx] = Channel<JobResult>::make();
        keep.emplace(std::move(tx));
        app.job = PendingJob{std::move(rx), "Applying at full resolution", app.now()};
    }
    fs::path save_dir_;
    std::optional<test::ScopedEnv> env_;
};

// The real look-up: only "no such file" makes a name free; a dangling link or a folder takes it,
// and a path the file system cannot look up is an error with its text (as root too).
TEST_F(ShareFlow, PathTakenTellsAFreeNameFromAFailedLookUp) {
    std::ofstream(root() / "file.jpg") << "x";
    fs::create_symlink(root() / "gone.jpg", root() / "dangling.jpg");
    fs::create_directories(root() / "folder.jpg");
    struct Case {
        fs::path path;
        std::string expected;
    } cases[] = {
        {root() / "free.jpg", "free"},
        {root() / "file.jpg", "taken"},
        {root() / "dangling.jpg", "taken"},
        {root() / "folder.jpg", "taken"},
        {root() / "file.jpg" / "inside.jpg", std::strerror(ENOTDIR)},              // its folder is a file
        {root() / (std::string(300, 'n') + ".jpg"), std::strerror(ENAMETOOLONG)},  // a name too long
    };
    for (const Case& c : cases) {
        Result<bool> r = path_taken(c.path.string());
        EXPECT_EQ(!r.ok() ? r.error() : *r ? "taken" : "free", c.expected) << c.path;
    }
}

TEST_F(ShareFlow, SaveToDeviceWritesTheSizedCopyAndNeverOverwrites) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    use_document(app, 2000, 1000, "Summer: beach!");
    app.export_size = 3;  // 1080
    auto first = save_to_device(app);
    ASSERT_TRUE(first) << app.status_text;
    EXPECT_EQ(app.status_text, "Saved to " + *first);
    EXPECT_EQ(app.last_saved_picture, first);
    // "{name}-{base36 time}.jpg"; the second may tick over between the save and this check.
    EXPECT_EQ(fs::path(*first).parent_path(), save_dir_);
    EXPECT_TRUE(fs::path(*first).filename().string().starts_with("Summer-beach-"));
    EXPECT_EQ(fs::path(*first).extension(), ".jpg");
    auto pic = load_image_file(*first);
    ASSERT_TRUE(pic.ok()) << pic.error();
    EXPECT_EQ(pic->width, 1080u);
    EXPECT_EQ(pic->height, 540u);
    EXPECT_EQ(app.document.width, 2000u);  // the document itself is untouched

    // Two saves within one second keep both pictures.
    const auto before = fs::file_size(*first);
    app.export_size = 0;
    app.export_format = ExportFormat::Png;
    auto a = save_to_device(app);
    auto b = save_to_device(app);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(fs::file_size(*first), before);
    auto full = load_image_file(*b);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->width, 2000u);
    EXPECT_EQ(files_in(save_dir_), 3u);  // no temporary file left behind
}

TEST_F(ShareFlow, SaveToDeviceFailures) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    use_document(app, 40, 30, "Untitled");
    // The save folder would have to be made inside a file.
    std::ofstream(root() / "plain-file") << "x";
    test::ScopedEnv blocked("VELUNATRIX_SAVE_DIR", (root() / "plain-file" / "sub").c_str());
    EXPECT_FALSE(save_to_device(app));
    EXPECT_TRUE(app.status_text.starts_with("Cannot create " + (root() / "plain-file" / "sub").string() + ": "))
        << app.status_text;
    EXPECT_FALSE(app.last_saved_picture);
}

// A save folder that is there but whose entries cannot be looked up ends the save with the
// reason at once (before, every failed look-up counted as a name taken and the search for a
// free name never ended, hanging the window with every edit unsaved). The folder's entries
// are made unsearchable in two ways: its mode 000 (for a user other than root; a test run as
// root takes another user's identity for the save), and a folder so deep that no name fits
// in the longest path the system takes.
TEST_F(ShareFlow, SaveToDeviceStopsWhenTheFolderCannotBeLookedInto) {
    HeadlessHarness h(args({}));
    App& app = h.app();

    // Deep enough that the folder fits in a path and the picture's name no longer does.
    fs::path deep = root() / "deep";
    while (deep.string().size() < 3800) deep /= std::string(200, 'd');
    deep /= std::string(4000 - deep.string().size() - 1, 'e');
    ASSERT_EQ(deep.string().size(), 4000u);
    fs::create_directories(deep);
    const fs::path locked = root() / "locked";
    fs::create_directories(locked);

    struct Case {
        std::string what;
        fs::path folder;
        std::string document;
        bool as_other_user;
        std::string reason;
    } cases[] = {
        {"names past the longest path", deep, std::string(200, 'a'), false, std::strerror(ENAMETOOLONG)},
        {"mode 000", locked, "Untitled", true, std::strerror(EACCES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_document(app, 40, 30, c.document);
        app.set_status("");
        test::ScopedEnv dir("VELUNATRIX_SAVE_DIR", c.folder.c_str());
        std::optional<std::string> saved;
        if (c.as_other_user) {
            ASSERT_EQ(::chmod(c.folder.c_str(), 0), 0);
            const bool root_user = ::geteuid() == 0;
            if (root_user && ::seteuid(65534) != 0) {  // "nobody" for the save alone
                ::chmod(c.folder.c_str(), 0755);
                GTEST_SKIP() << "this system lets root take no other user's identity";
            }
            saved = save_to_device(app);
            if (root_user) {
                ASSERT_EQ(::seteuid(0), 0);
            }
            ASSERT_EQ(::chmod(c.folder.c_str(), 0755), 0);
        } else {
            saved = save_to_device(app);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(app.status_text, "Save failed: " + c.reason);
        EXPECT_FALSE(app.last_saved_picture);
        EXPECT_EQ(files_in(c.folder), 0u);
        EXPECT_EQ(app.screen, Screen::Share);  // the document and the screen stay
        EXPECT_EQ(app.document.width, 40u);
    }
}

TEST_F(ShareFlow, NothingIsWrittenWhileAJobIsAwaited) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    use_document(app, 40, 30, "Untitled");
    std::optional<Channel<JobResult>::Sender> keep;
    await_job(app, keep);
    EXPECT_FALSE(save_to_device(app));
    EXPECT_EQ(app.status_text, kFinishRenderingFirst);
    bool asked = false;
    app.set_status("");
    save_picture_as(app, [&](auto, auto, auto, auto) {
        asked = true;
        return std::optional<std::string>((root() / "x.png").string());
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(app.status_text, kFinishRenderingFirst);
    EXPECT_EQ(files_in(save_dir_), 0u);
    EXPECT_FALSE(fs::exists(root() / "x.png"));
}

TEST_F(ShareFlow, AnOpenToolIsAppliedBeforeSaving) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    use_document(app, 40, 30, "Untitled");
    app.tool = Tool::Adjust;
    auto path = save_to_device(app);
    ASSERT_TRUE(path) << app.status_text;
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_TRUE(fs::exists(*path));
}

TEST_F(ShareFlow, OpenFolderCreatesTheSaveFolderAndNamesAMissingHelper) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    // No real file manager may start from a test: only a stand-in, or nothing, is on this PATH.
    const fs::path bin = root() / "bin";
    fs::create_directories(bin);
    test::ScopedEnv path("PATH", bin.c_str());
    const fs::path folder = root() / "new" / "saved pictures";
    test::ScopedEnv dir("VELUNATRIX_SAVE_DIR", folder.c_str());
    open_save_folder(app);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(app.status_text, "Could not run xdg-open: it is not installed");

    // With the helper there it gets the folder, and nothing is said.
    app.set_status("");
    const fs::path opened = root() / "opened";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part'\n/bin/mv '"
                                    << opened.string() << ".part' '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    open_save_folder(app);
    for (int i = 0; i < 2000 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(slurp(opened), folder.string());
    EXPECT_EQ(app.status_text, "");

    // A folder that cannot be made is ignored without a word.
    std::ofstream(root() / "plain-file") << "x";
    test::ScopedEnv blocked("VELUNATRIX_SAVE_DIR", (root() / "plain-file" / "sub").c_str());
    open_save_folder(app);
    EXPECT_FALSE(fs::exists(root() / "plain-file" / "sub"));
    EXPECT_EQ(app.status_text, "");
}

TEST_F(ShareFlow, SaveAsFollowsTheChosenName) {
    HeadlessHarness h(args({}));
    App& app = h.app();
    use_document(app, 64, 48, "My trip: day 2!");
    app.export_size = 3;  // ignored by Save as…
    struct Asked {
        std::string title, proposed, filter, extension;
    } asked;
    std::optional<std::string> answer;
    auto chooser = [&](std::string_view t, std::string_view p, std::string_view f, std::string_view e) {
        asked = Asked{std::string(t), std::string(p), std::string(f), std::string(e)};
        return answer;
    };

    // Cancelled: nothing happens and nothing is said.
    app.set_status("before");
    save_picture_as(app, chooser);
    EXPECT_EQ(asked.title, "Export image");
    EXPECT_EQ(asked.proposed, "My trip: day 2!-velunatrix.jpg");
    EXPECT_EQ(asked.filter, "JPEG");
    EXPECT_EQ(asked.extension, "jpg");
    EXPECT_EQ(app.status_text, "before");

    struct Case {
        std::string chosen, written;
        std::array<std::uint8_t, 4> magic;
    } cases[] = {
        {"scan.tiff", "scan.jpg", {0xFF, 0xD8, 0xFF, 0}},
        {"scan.PNG", "scan.PNG", {0x89, 'P', 'N', 'G'}},
        {"lossless.webp", "lossless.webp", {'R', 'I', 'F', 'F'}},
    };
    for (const Case& c : cases) {
        answer = (root() / c.chosen).string();
        save_picture_as(app, chooser);
        const fs::path out = root() / c.written;
        EXPECT_EQ(app.status_text, "Exported " + out.string());
        std::ifstream in(out, std::ios::binary);
        std::array<char, 4> head{};
        in.read(head.data(), 4);
        for (int i = 0; i < (c.magic[3] ? 4 : 3); ++i) EXPECT_EQ(std::uint8_t(head[i]), c.magic[i]) << c.chosen;
        auto pic = load_image_file(out.string());
        ASSERT_TRUE(pic.ok()) << c.chosen;
        EXPECT_EQ(pic->width, 64u);  // full size, whatever the preset
    }
    EXPECT_EQ(app.export_format, ExportFormat::Jpeg);  // a .webp name does not change the choice
    EXPECT_FALSE(app.last_saved_picture);

    answer = (root() / "no such folder" / "x.png").string();
    save_picture_as(app, chooser);
    EXPECT_TRUE(app.status_text.starts_with("Export failed: ")) << app.status_text;
}

// The save dialogs answer on a later frame; the answer goes where the dialog was opened for:
// "Save as…" exports the picture, "Save project" writes the project (and from the discard
// dialog its step waits for the save); a cancelled dialog does nothing and says nothing.
TEST_F(ShareFlow, SaveDialogAnswersGoWhereTheDialogWasOpenedFor) {
    struct Case {
        const char* name;
        SaveDialogFor purpose;
        std::optional<std::string> chosen;  // the dialog's answer, relative to the test folder
        std::string written;                // the file that must exist after it, or none
        std::string status;
    } cases[] = {
        {"picture", SaveDialogFor::Picture, "shot.png", "shot.png", "Exported "},
        {"picture, cancelled", SaveDialogFor::Picture, std::nullopt, "", "before"},
        {"project", SaveDialogFor::Project, "plan", "plan.vnp", "Project saved"},
        {"project, cancelled", SaveDialogFor::Project, std::nullopt, "", "before"},
        {"project from the discard dialog", SaveDialogFor::ProjectThenContinue, "kept.vnp", "kept.vnp",
         "Project saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHarness h(args({}));
        App& app = h.app();
        use_document(app, 64, 48, "Trip");
        app.unsaved = true;
        if (c.purpose == SaveDialogFor::ProjectThenContinue) app.sheet = Sheet::Discard;
        app.set_status("before");
        const std::size_t files = files_in(root());
        SaveDialogAnswer answer;
        if (c.chosen) answer.path = (root() / *c.chosen).string();
        take_save_dialog_answer(app, c.purpose, answer);
        if (app.saving) ASSERT_TRUE(h.finish_save());
        EXPECT_EQ(app.status_text.rfind(c.status, 0), 0u) << app.status_text;
        if (!c.written.empty()) {
            EXPECT_TRUE(fs::exists(root() / c.written));
        } else {
            EXPECT_EQ(files_in(root()), files);
        }
        if (c.purpose == SaveDialogFor::ProjectThenContinue) {
            EXPECT_EQ(app.sheet, Sheet::None);  // the discard dialog's step went on
            EXPECT_EQ(app.screen, Screen::Home);
        }
    }
}

TEST_F(ShareFlow, ScreenDrawsAndItsTopBarLeaves) {
    HeadlessHarness h(args({"--demo", "--screen", "share"}));
    App& app = h.app();
    ASSERT_EQ(app.screen, Screen::Share);
    for (ExportFormat f : {ExportFormat::Jpeg, ExportFormat::Png, ExportFormat::Webp}) {
        app.export_format = f;
        h.run_frames(2);
    }
    EXPECT_TRUE(app.canvas.canvas_texture);  // the preview shows the canvas texture
    // Back (left end of the 56-high bar) returns to the editor with the document untouched.
    const std::uint64_t layer = app.document.layers.front().id;
    h.click_at(28, 26);
    h.run_frames(3);
    EXPECT_EQ(app.screen, Screen::Editor);
    EXPECT_EQ(app.document.layers.front().id, layer);

    // Done (right end) goes Home when nothing is unsaved, else asks first.
    app.screen = Screen::Share;
    app.unsaved = true;
    h.click_at(532, 26);
    h.run_frames(3);
    EXPECT_EQ(app.screen, Screen::Share);
    EXPECT_EQ(app.sheet, Sheet::Discard);
    app.sheet = Sheet::None;
    app.unsaved = false;
    h.run_frames(20);
    h.click_at(532, 26);
    h.run_frames(3);
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_EQ(app.home_tab, HomeTab::Home);
}

}  // namespace
}  // namespace vx
