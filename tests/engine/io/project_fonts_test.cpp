// Fonts in project archives: the writer stores the registered fonts its text layers name; an
// open for editing registers the stored fonts once the whole open has succeeded (a thumbnail
// open or a failed open registers nothing), never replacing a font already registered; and a
// text layer drawn with a stored font renders the same pixels after the project is reopened.
// Opens that register run in child processes, so each starts from an empty registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/io/project.hpp"
#include "engine/io/project_json.hpp"
#include "engine/io/zip_archive.hpp"
#include "engine/text/embedded_fonts.hpp"
#include "engine/text/font_registry.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Documents with text layers are saved to project archives and opened again, and the tests look at
// the archive's entries, the font registry and the drawn pixels. The registry belongs to the
// process, so a registration made in one test would spoil a check for absence in another; steps
// that need a clean registry therefore run in child processes that report through their exit code.
// Files pass between parent and child by a folder whose name travels in the environment.
// face_bytes copies an embedded face, and different index numbers serve as different fonts.
Bytes face_bytes(std::size_t i) {
    std::span<const std::uint8_t> b = embedded_face(i).bytes;
    return {b.begin(), b.end()};
}

// A folder of the test process's own, passed to its child processes through the environment.
std::string temp_path(const std::string& name) {
    // Set up once per process. A child finds the variable already set and uses its parent's
    // folder; without that it would make a folder of its own and miss the files written for it.
    static const std::string dir = [] {
        if (const char* d = std::getenv("VX_PROJECT_FONTS_TEST_DIR")) return std::string(d);
        std::string made = (fs::temp_directory_path() / "vx-fonts-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string's own buffer. If it fails, the
        // general temporary folder is used.
        if (!::mkdtemp(made.data())) made = fs::temp_directory_path().string();
        ::setenv("VX_PROJECT_FONTS_TEST_DIR", made.c_str(), 1);
        return made;
    }();
    std::error_code ec;
    // Needed on later calls too: remove_temp deletes the folder once it is empty, while the name
    // stays stored in dir.
    fs::create_directories(dir, ec);
    return dir + "/" + name;
}

void remove_temp(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // Removing a folder that still holds files fails, and the error code keeps that from throwing,
    // so the folder goes with its last file.
    fs::remove(fs::path(path).parent_path(), ec);  // once empty
}

// The bitmap is drawn here with the fonts registered at this moment, and the spec is stored beside
// it so that the layer can be drawn again later and compared.
Layer text_layer(const TextSpec& spec) {
    Layer l = new_layer_from_image("Text", LayerKind::Text, render_text_layer(spec), 10, 20);
    l.text = spec;
    return l;
}

// Outline, curve and a run with another font, bold and underline are set together, so a comparison
// of pixels also notices the loss of one of these settings. The run covers the six letters of the
// first word.
TextSpec styled_spec(const std::string& font) {
    TextSpec spec = default_text_spec();
    spec.text = "Stored font\nsecond line";
    spec.font_name = font;
    spec.size = 48.0f;
    spec.outline = 3.0f;
    spec.curve = 0.3f;
    spec.runs = {TextRun{0, 6, std::string("app:4"), Rgba{255, 80, 0, 255}, true, true}};
    return spec;
}

// The archive's entries by name.
std::vector<std::string> entry_names(const Bytes& archive) {
    // The result is used without a check, so the caller must pass a valid archive.
    auto zip = ZipReader::open(archive);
    std::vector<std::string> names;
    for (const ZipEntry& e : zip->entries()) names.push_back(e.name);
    return names;
}

void write_bytes(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(ProjectFonts, WriterStoresRegisteredFontsOnce) {
    // This registration stays for the rest of the process, so the name must not be one that
    // another test expects to be absent.
    ASSERT_TRUE(register_font("Archive Serif", face_bytes(2)));
    Document d = Document::new_filled(64, 64, {255, 255, 255, 255});
    d.layers.push_back(text_layer(styled_spec("Archive Serif")));
    // The second layer's own font is not registered, so it adds no entry. The registered font
    // turns up again in one of its runs and must share the entry the first layer made.
    TextSpec other = styled_spec("Not Registered Anywhere");
    other.runs.push_back(TextRun{1, 3, std::string("Archive Serif"), std::nullopt, false, false});
    d.layers.push_back(text_layer(other));
    auto bytes = write_project_archive(d);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const std::vector<std::string> names = entry_names(*bytes);
    EXPECT_EQ(std::count(names.begin(), names.end(), "fonts/0001.ttf"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "fonts/0002.ttf"), 0);
    auto zip = ZipReader::open(*bytes);
    // The stored bytes must equal the registered ones exactly, not merely be a font that loads.
    auto font = zip->read(*zip->find("fonts/0001.ttf"), 16u << 20);
    EXPECT_EQ(*font, face_bytes(2));
}

TEST(ProjectFonts, ReopenedTextRendersTheSamePixels) {
    // Each stage in a process of its own: the second starts without the font registered.
    const std::string path = temp_path("reopen.vnp");
    // In this style the child runs the test binary afresh and does not copy the parent's memory,
    // so it starts with no registered fonts. The child repeats the code of the test that comes
    // before its statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 1 means the font was not registered and 2 that saving failed. Code 0 leaves the
    // finished file behind for the next child.
    EXPECT_EXIT(
        {
            if (!register_font("Reopen Mono", face_bytes(3))) std::exit(1);
            Document d = Document::new_filled(300, 200, {20, 30, 40, 255});
            d.layers.push_back(text_layer(styled_spec("Reopen Mono")));
            std::exit(save_project(d, path).ok() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    // The first check proves that the font is absent before the open, so finding it afterwards
    // must be the work of open_project. Layer 1 is the text layer above the filled background.
    // Codes 2 to 5 tell a failed open or wrong font, changed pixels on redrawing, a failed second
    // save, and changed pixels after the second open.
    EXPECT_EXIT(
        {
            if (find_font("Reopen Mono")) std::exit(1);
            auto opened = open_project(path);
            if (!opened.ok() || !find_font("Reopen Mono") || *find_font("Reopen Mono") != face_bytes(3)) std::exit(2);
            const Layer& l = opened->document.layers.at(1);
            if (render_text_layer(*l.text) != *l.bitmap) std::exit(3);
            // Saved again and reopened, the layer's pixels stay the same.
            const std::string again = path + ".again.vnp";
            if (!save_project(opened->document, again).ok()) std::exit(4);
            auto reopened = open_project(again);
            fs::remove(again);
            if (!reopened.ok() || *reopened->document.layers.at(1).bitmap != *l.bitmap) std::exit(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Reached in the parent alone, as the children leave through std::exit.
    remove_temp(path);
}

TEST(ProjectFonts, OnlyACompleteEditingOpenRegisters) {
    // One archive that opens, and one whose second layer names a missing picture.
    const std::string good = temp_path("good.vnp"), broken = temp_path("broken.vnp");
    {
        // This block runs in the parent and again in the child, which repeats the test up to its
        // own statement. It must therefore not register the font, or the child's checks for
        // absence would fail.
        Document d = Document::new_filled(32, 32, {255, 255, 255, 255});
        Layer l = text_layer(styled_spec("Open Only Serif"));
        d.layers.push_back(l);
        // The font bytes come from this callback instead of the registry, so the archive can hold
        // a font that no process has registered.
        auto bytes = write_project_archive(d, [](std::string_view name) -> FontBytes {
            return name == "Open Only Serif" ? std::make_shared<const Bytes>(face_bytes(2)) : nullptr;
        });
        ASSERT_TRUE(bytes.ok());
        write_bytes(good, *bytes);

        // The manifest is read out of the good archive, changed in one place and written back, so
        // the two archives differ in nothing else that matters to the open.
        Manifest m = *read_manifest([&] {
            auto zip = ZipReader::open(*bytes);
            auto text = zip->read(*zip->find("manifest.json"), 16u << 20);
            return std::string(text->begin(), text->end());
        }());
        // The font entry stays intact. The open fails on the picture of layer 1, which shows that
        // a readable font is not enough for it to be registered.
        m.layers[1].file = "layers/missing.png";
        ZipWriter zip;
        auto src = ZipReader::open(*bytes);
        for (std::size_t i = 0; i < src->entries().size(); ++i) {
            const std::string& name = src->entries()[i].name;
            // The old manifest is left out because the changed one is added after the loop under
            // the same name.
            if (name == "manifest.json") continue;
            ASSERT_TRUE(zip.add(name, *src->read(i, 16u << 20), ZipMethod::Stored).ok());
        }
        const std::string text = write_manifest(m);
        // The braces make a view of the text's bytes, so text must live until add returns.
        ASSERT_TRUE(zip.add("manifest.json", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                            ZipMethod::Deflated)
                        .ok());
        write_bytes(broken, *zip.finish());
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order matters: the failed open and the thumbnail open come first, since the full open
    // registers the font for the rest of the process and would hide a wrong registration by the
    // others.
    EXPECT_EXIT(
        {
            auto failed = open_project(broken);
            if (failed.ok() || find_font("Open Only Serif")) std::exit(1);
            auto thumb = open_project(good, OpenPurpose::Thumbnail);
            if (!thumb.ok() || find_font("Open Only Serif")) std::exit(2);
            auto opened = open_project(good);
            if (!opened.ok() || !find_font("Open Only Serif")) std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    remove_temp(good);
    remove_temp(broken);
}

TEST(ProjectFonts, AStoredFontNeverReplacesARegisteredOne) {
    const std::string path = temp_path("swap.vnp");
    {
        // The archive holds face 3, while the child registers face 0 under the same name, so a
        // replacement would show in the bytes.
        Document d = Document::new_filled(32, 32, {255, 255, 255, 255});
        d.layers.push_back(text_layer(styled_spec("Users Own Font")));
        auto bytes = write_project_archive(d, [](std::string_view name) -> FontBytes {
            return name == "Users Own Font" ? std::make_shared<const Bytes>(face_bytes(3)) : nullptr;
        });
        ASSERT_TRUE(bytes.ok());
        write_bytes(path, *bytes);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Code 2 also covers the font list: the stored font is still reported by the open, one entry,
    // even though the registry keeps its own. Code 3 means that the registered bytes were
    // replaced.
    EXPECT_EXIT(
        {
            if (!register_font("Users Own Font", face_bytes(0))) std::exit(1);
            auto opened = open_project(path);
            if (!opened.ok() || opened->fonts.size() != 1) std::exit(2);
            std::exit(*find_font("Users Own Font") == face_bytes(0) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    remove_temp(path);
}

}  // namespace
}  // namespace vx
