// Project files end to end: archive and legacy round trips, the archive's byte layout, the open
// dispatch, every archive limit with a crafted zip, the best-effort path, and saves refused
// before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/parallel.hpp"
#include "engine/document/composite.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/project.hpp"
#include "engine/io/project_json.hpp"
#include "engine/io/zip_archive.hpp"
#include "engine/pixel/resample.hpp"
#include "tests/engine/io/temp_folder_fixture.hpp"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Red, green and alpha vary across the picture and the seed shifts red and blue. Alpha wraps: at x
// = 56 it is 200 + 56 = 256, stored as 0, so wide pictures run through all alpha values.
RgbaBitmap pattern(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    RgbaBitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.set_pixel(
                x, y,
                {std::uint8_t(x * 13 + seed), std::uint8_t(y * 29), std::uint8_t(seed * 3), std::uint8_t(200 + x)});
    return b;
}

// Three layers whose positions the tests rely on: layers[0] is the filled canvas, layers[1] the
// text with all its extras, layers[2] the hidden, locked star. A layer put in between would shift
// the indices and the entry names other tests expect.
Document sample_document() {
    Document d = Document::new_filled(8, 6, {255, 255, 255, 255});
    Layer text = new_layer_from_image("Title", LayerKind::Text, pattern(5, 4, 1), 2, -3);
    TextSpec spec;
    spec.text = "Hello \"world\"";
    spec.font_name = "Inter";
    // The run covers the first five letters, `Hello`, and names a second font, so a save of this
    // document has two fonts to store.
    spec.runs = {TextRun{0, 5, std::string("Outfit"), Rgba{1, 2, 3, 4}, true, true}};
    text.text = spec;
    // The only original in the document: it accounts for the single entry under originals/ in the
    // layout test.
    text.original = share_bitmap(pattern(5, 4, 9));
    text.edits = {"{\"tool\":\"adjust\",\"params\":{\"brightness\":0.5}}", "{\"tool\":\"blur\"}"};
    text.raw = "{\"source\":\"x\"}";
    text.opacity = 0.75f;
    d.layers.push_back(std::move(text));
    Layer shape = new_layer_from_image("Star", LayerKind::Shape, pattern(3, 3, 5), -1, 1);
    shape.shape = ShapeSpec{ShapeKind::Star, {9, 9, 9, 255}, 2.0f, true, {0.0f, 1.0f}, {2.5f, 3.0f}};
    shape.sx = 1.5f;
    shape.sy = -0.5f;
    shape.rotation = 33.0f;
    shape.visible = false;
    shape.locked = true;
    shape.blend = BlendMode::Multiply;
    d.layers.push_back(std::move(shape));
    return d;
}

// Stands in for a font lookup and gives null for a name it does not know. The bytes are no real
// fonts; they are stored and must come back as they are.
FontBytes fake_font(std::string_view name) {
    if (name == "Inter") return std::make_shared<const Bytes>(Bytes(3000, 'I'));
    if (name == "Outfit") return std::make_shared<const Bytes>(Bytes{'O', 'T', 'F'});
    return nullptr;
}

class Project : public test::TempFolderTest {
protected:
    // Puts raw bytes in the test's folder. Binary mode keeps the platform from translating line
    // ends, which would damage a zip or a PNG.
    void write(const std::string& name, const Bytes& b) {
        std::ofstream f(dir_ / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    static Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
};

// `archive` says which kind of file b came from: an archive must also bring back edits, raw and
// original, while a legacy file must leave them empty.
void expect_same_layers(const Document& a, const Document& b, bool archive) {
    // Fatal, since the loop indexes both lists by a's count.
    ASSERT_EQ(a.layers.size(), b.layers.size());
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const Layer &x = a.layers[i], &y = b.layers[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.sx, y.sx);
        EXPECT_EQ(x.sy, y.sy);
        EXPECT_EQ(x.rotation, y.rotation);
        EXPECT_EQ(x.opacity, y.opacity);
        EXPECT_EQ(x.visible, y.visible);
        EXPECT_EQ(x.locked, y.locked);
        EXPECT_EQ(x.blend, y.blend);
        EXPECT_EQ(x.text, y.text);
        EXPECT_EQ(x.shape, y.shape);
        EXPECT_EQ(*x.bitmap, *y.bitmap);
        // Opening hands out new layer ids, so equal ids would mean that b is not a freshly read
        // document.
        EXPECT_NE(x.id, y.id);
        if (archive) {
            EXPECT_EQ(x.edits, y.edits);
            EXPECT_EQ(x.raw, y.raw);
            // Compares presence before content. In the sample only the text layer has an original,
            // and a null on one side alone must stop here, before the dereference below.
            ASSERT_EQ(bool(x.original), bool(y.original));
            if (x.original) {
                EXPECT_EQ(*x.original, *y.original);
            }
        } else {
            EXPECT_TRUE(y.edits.empty());
            EXPECT_FALSE(y.raw);
            EXPECT_FALSE(y.original);
        }
    }
}

TEST_F(Project, ArchiveKeepsEveryLayerRecordAndStoredFont) {
    Document d = sample_document();
    ASSERT_TRUE(save_project(d, path("p.vnp"), fake_font).ok());
    auto opened = open_project(path("p.vnp"));
    ASSERT_TRUE(opened.ok()) << opened.error();
    // status is a note for the user about a file that was opened in some special way; one of our
    // own archives carries none.
    EXPECT_FALSE(opened->status);
    expect_same_layers(d, opened->document, true);
    // The fonts come back in the order the text first names them: the spec's own font, then the
    // run's.
    ASSERT_EQ(opened->fonts.size(), 2u);
    EXPECT_EQ(opened->fonts[0].name, "Inter");
    EXPECT_EQ(*opened->fonts[0].bytes, *fake_font("Inter"));
    EXPECT_EQ(opened->fonts[1].name, "Outfit");

    // Opening for a thumbnail leaves the stored fonts out of the result.
    auto thumb = open_project(path("p.vnp"), OpenPurpose::Thumbnail);
    ASSERT_TRUE(thumb.ok());
    EXPECT_TRUE(thumb->fonts.empty());
}

TEST_F(Project, LegacyKeepsWhatItHolds) {
    Document d = sample_document();
    // The upper-case extension must still choose the legacy format, which the leading `{` below
    // confirms.
    ASSERT_TRUE(save_project(d, path("p.VXPROJ")).ok());
    Bytes b;
    {
        std::ifstream f(path("p.VXPROJ"), std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Fatal, because b[0] and b.back() are undefined on an empty vector.
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0], '{');
    EXPECT_NE(b.back(), '\n');
    auto opened = open_project(path("p.VXPROJ"));
    ASSERT_TRUE(opened.ok()) << opened.error();
    expect_same_layers(d, opened->document, false);

    // A name ending in .vxproj.bak is an archive.
    ASSERT_TRUE(save_project(d, path("p.vxproj.bak")).ok());
    std::ifstream f(path("p.vxproj.bak"), std::ios::binary);
    // A zip archive begins with the letters PK; a legacy file would begin with `{`.
    EXPECT_EQ(f.get(), 'P');
}

// One entry as its local header states it, read from the raw bytes. ZipReader is left out so that
// the layout test does not lean on the code that opens archives.
struct LocalEntry {
    std::string name;
    std::uint16_t version, flags, method, time, date, extra;
    Bytes data;
};

// Walks the archive from its first byte, each header starting right where the previous entry's
// data ends, and stops at the first signature that is not a local header's. It relies on the sizes
// being in the local headers; a writer that put them after the data would break the walk.
std::vector<LocalEntry> local_entries(const Bytes& z) {
    // Zip numbers are little-endian, so the low byte comes first.
    auto rd16 = [&](std::size_t p) { return std::uint16_t(z[p] | z[p + 1] << 8); };
    auto rd32 = [&](std::size_t p) { return std::uint32_t(rd16(p) | std::uint32_t(rd16(p + 2)) << 16); };
    std::vector<LocalEntry> out;
    std::size_t p = 0;
    // 30 bytes is the fixed part of a local header; the bound keeps the reads of its fields inside
    // the buffer.
    while (p + 30 <= z.size() && rd32(p) == 0x04034b50) {
        LocalEntry e;
        e.version = rd16(p + 4);
        e.flags = rd16(p + 6);
        e.method = rd16(p + 8);
        e.time = rd16(p + 10);
        e.date = rd16(p + 12);
        std::uint32_t csize = rd32(p + 18);
        std::uint16_t nlen = rd16(p + 26);
        e.extra = rd16(p + 28);
        e.name.assign(reinterpret_cast<const char*>(&z[p + 30]), nlen);
        // The name and the extra field lie between the fixed part and the data. For `mimetype` at
        // offset 0 the data starts at 30 + 8 + 0 = 38, and its 32 bytes put the next header at 70.
        std::size_t data = p + 30 + nlen + e.extra;
        e.data.assign(z.begin() + std::ptrdiff_t(data), z.begin() + std::ptrdiff_t(data + csize));
        out.push_back(std::move(e));
        p = data + csize;
    }
    return out;
}

// A saved file has its first layer written band by band as it is made, its header's checksum
// and sizes filled in afterwards: the file is the archive built in memory up to the manifest,
// byte for byte, and every entry reads back whole with its checksum.
TEST_F(Project, FileWrittenAsItIsMadeIsTheArchive) {
    // 4.2 MB of rows: five bands.
    Document d = Document::from_image(pattern(700, 1500, 4), "Tall");
    // The original is as large as the layer's picture, so large pictures of both sorts go through
    // the file save.
    d.layers[0].original = share_bitmap(pattern(700, 1500, 8));
    d.layers.push_back(new_layer_from_image("Small", LayerKind::Photo, pattern(30, 20, 6), 5, 5));
    const auto memory = write_project_archive(d, fake_font);
    ASSERT_TRUE(memory.ok());
    ASSERT_TRUE(save_project(d, path("streamed.vnp"), fake_font).ok());
    std::ifstream saved_file(path("streamed.vnp"), std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(saved_file)), std::istreambuf_iterator<char>());

    auto opened = ZipReader::open(saved);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto in_memory = ZipReader::open(*memory);
    ASSERT_TRUE(in_memory.ok());
    ASSERT_EQ(opened->entries().size(), in_memory->entries().size());
    // Offset of the manifest's local header in the saved file. Entries before it must sit at the
    // same place in both archives.
    const std::size_t manifest_at = std::size_t(opened->entries()[*opened->find("manifest.json")].local_offset);
    for (std::size_t i = 0; i < opened->entries().size(); ++i) {
        const ZipEntry& e = opened->entries()[i];
        // The 1 GiB limit is far above the sizes here, so a failure means damaged data and not a
        // limit reached. The manifest is read too, before it is skipped below.
        auto bytes = opened->read(i, 1u << 30);
        ASSERT_TRUE(bytes.ok()) << e.name << ": " << bytes.error();
        if (e.name == "manifest.json") continue;
        EXPECT_EQ(e.crc, in_memory->entries()[i].crc) << e.name;
        // The manifest holds the second of its save, deflated: two saves a second apart may
        // differ in its compressed size, and so in where the entries after it start.
        if (e.local_offset < manifest_at)
            EXPECT_EQ(e.local_offset, in_memory->entries()[i].local_offset) << e.name;
    }
    // Compares the raw bytes, headers included, which the entry checks above do not: flags, times
    // and names have to agree as well.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + std::ptrdiff_t(manifest_at), memory->begin()));
    auto reopened = open_project(path("streamed.vnp"));
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(*reopened->document.layers[0].bitmap, *d.layers[0].bitmap);
    EXPECT_EQ(*reopened->document.layers[0].original, *d.layers[0].original);
}

TEST_F(Project, ArchiveByteLayout) {
    Document d = sample_document();
    // A layer without text, shape or original, fourth in the list: it must yield layers/0004.png
    // and nothing under originals/.
    Layer plain = new_layer_from_image("Plain", LayerKind::Photo, pattern(2, 2, 3), 0, 0);
    d.layers.push_back(plain);
    // Deflated in several bands, beside the other pictures.
    d.layers.push_back(new_layer_from_image("Tall", LayerKind::Photo, pattern(700, 1200, 7), 0, 0));
    auto bytes = write_project_archive(d, fake_font);
    ASSERT_TRUE(bytes.ok());
    auto entries = local_entries(*bytes);
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(e.name);
    // Pictures are numbered by the layer's place counted from 1, so the text layer's original is
    // 0002 and no 0001 exists beside it. Fonts have a count of their own. The manifest follows the
    // pictures and fonts, and the preview comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "layers/0001.png", "layers/0002.png", "originals/0002.png",
                                               "layers/0003.png", "layers/0004.png", "layers/0005.png",
                                               "fonts/0001.ttf", "fonts/0002.ttf", "manifest.json", "thumbnail.png"}));
    for (auto& e : entries) {
        // Method 8 is deflate and 0 is stored. PNG data is already compressed, so pictures are
        // stored; fonts and the manifest are deflated.
        bool deflated = e.name.rfind("fonts/", 0) == 0 || e.name == "manifest.json";
        EXPECT_EQ(e.method, deflated ? 8 : 0) << e.name;
        // A fixed DOS date in place of the clock: year field 0, month 1 and day 1 give 1 << 5 | 1
        // = 33 = 0x21. A real time here would make two saves of one document differ in each
        // header.
        EXPECT_EQ(e.date, 0x0021) << e.name;
        EXPECT_EQ(e.time, 0) << e.name;
        EXPECT_EQ(e.extra, 0) << e.name;
        EXPECT_EQ(e.flags, 0) << e.name;
    }
    // The type stands first and uncompressed, so a program can recognise the file from its opening
    // bytes without inflating anything.
    EXPECT_EQ(std::string(entries[0].data.begin(), entries[0].data.end()), "application/x-velunatrix-project");
    // The end record closes the file with no comment.
    const Bytes& z = *bytes;
    // An end record without a comment is 22 bytes: it begins with 0x50, the P of its signature,
    // and its last two bytes are the comment's length, 0.
    ASSERT_GE(z.size(), 22u);
    EXPECT_EQ(z[z.size() - 22], 0x50);
    EXPECT_EQ(z[z.size() - 2] | z[z.size() - 1] << 8, 0);

    // Stored entries are the PNG bytes themselves.
    ImportBudget budget;
    // entries[0] is the mimetype, so entries[1] is the picture of d.layers[0].
    auto layer1 = decode_archive_image(entries[1].data, budget);
    ASSERT_TRUE(layer1.ok());
    EXPECT_EQ(*layer1, *d.layers[0].bitmap);

    ImportBudget tall_budget;
    // entries[6] is layers/0005.png, the tall picture. The original at entries[3] moves the later
    // layers one place on, so entry and layer numbers no longer differ by just one.
    auto tall = decode_archive_image(entries[6].data, tall_budget);
    ASSERT_TRUE(tall.ok()) << tall.error();
    EXPECT_EQ(*tall, *d.layers[4].bitmap);

    // A second save, on one thread, differs only in the manifest's time; so does the file a
    // save writes piece by piece.
    Result<Bytes> again = make_error("");
    // The first save ran under the normal thread limit. Equal bytes show that neither the split
    // into bands nor their order in the file depends on the number of threads.
    with_thread_limit(1, [&] { again = write_project_archive(d, fake_font); });
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(save_project(d, path("saved.vnp"), fake_font).ok());
    std::ifstream saved_file(path("saved.vnp"), std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(saved_file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ZipReader::open(saved).ok());
    // The cast gives both list elements one type: &*again is a Bytes* and &saved a const Bytes*,
    // and the list's type could not be deduced from the two.
    for (const Bytes* other : {static_cast<const Bytes*>(&*again), &saved}) {
        auto entries2 = local_entries(*other);
        ASSERT_EQ(entries2.size(), entries.size());
        // Matches entries by position; the size check above keeps the index in range. The preview
        // is compared as well, so it too must come out the same each time.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name != "manifest.json") {
                EXPECT_EQ(entries[i].data, entries2[i].data) << entries[i].name;
            }
    }
}

// The stored preview is the flattened canvas reduced by area averaging, whether an opaque top
// layer stands in for the flatten or the layers are composited: with a rotated Multiply layer on
// top, under an opaque photograph, and that photograph alone.
TEST_F(Project, PreviewIsTheFlattenedCanvasReduced) {
    // Opaque throughout and larger than the preview: 900 x 610 shrinks to 512 x 347, so the
    // reduction really takes place in all three documents.
    RgbaBitmap photo(900, 610);
    for (std::uint32_t y = 0; y < photo.height; ++y)
        for (std::uint32_t x = 0; x < photo.width; ++x)
            photo.set_pixel(x, y, {std::uint8_t(x * 3 + y), std::uint8_t(x ^ y), std::uint8_t(y * 5), 255});
    Document alone = Document::from_image(photo, "photo");
    Document under = alone;
    const std::uint64_t id = under.add_image_layer("mark", LayerKind::Photo, pattern(300, 200, 4), 1.0f);
    // Rotation and Multiply make the result depend on compositing: reducing the layers one by one
    // and blending them afterwards would give other pixels.
    under.layer_by_id(id)->rotation = 30.0f;
    under.layer_by_id(id)->blend = BlendMode::Multiply;
    Document over = under;
    // The opaque cover hides what lies below, so the expected preview shows only the photograph.
    over.layers.push_back(new_layer_from_image("cover", LayerKind::Photo, photo, 0, 0));
    for (const Document* d : {&alone, &under, &over}) {
        auto bytes = write_project_archive(*d, fake_font);
        ASSERT_TRUE(bytes.ok());
        const auto entries = local_entries(*bytes);
        ASSERT_EQ(entries.back().name, "thumbnail.png");
        auto [pw, ph] = project_preview_size(d->width, d->height);
        // Flatten first, then reduce, then encode. The comparison is of PNG bytes, so the encoder
        // has to give the same output for the same pixels.
        auto want = encode_png(resize_area(flatten_document(*d), pw, ph));
        ASSERT_TRUE(want.ok());
        // The layer count names the failing document: 1 is alone, 2 is under, 3 is over.
        EXPECT_EQ(entries.back().data, *want) << d->layers.size();
    }
}

TEST_F(Project, PreviewSizesAndBackgroundRule) {
    struct Size {
        std::uint32_t w, h, pw, ph;
    };
    // The longer side is brought down to 512 and smaller canvases keep their size. The other side
    // is cut, not rounded: 1080 * 512 / 1350 = 409.6 gives 409. 564 gives 511 because the product
    // in floating point falls just short of 512. 3000 x 2 would give 0 and is held at 1.
    for (Size s :
         {Size{512, 300, 512, 300}, Size{1080, 1080, 512, 512}, Size{1920, 1080, 512, 288}, Size{1080, 1350, 409, 512},
          Size{4000, 3000, 512, 384}, Size{564, 564, 511, 511}, Size{3000, 2, 512, 1}}) {
        auto [pw, ph] = project_preview_size(s.w, s.h);
        EXPECT_EQ(pw, s.pw) << s.w << "x" << s.h;
        EXPECT_EQ(ph, s.ph) << s.w << "x" << s.h;
    }
    // With no layers there is no colour to report.
    Document empty;
    EXPECT_FALSE(project_background(empty));
    Document grad = Document::from_image(pattern(4, 4, 0), "p");
    EXPECT_FALSE(project_background(grad));
    // Only the kind changes, and the same uneven picture now has a background: a Background layer
    // answers with its first pixel, whereas another kind must be of one colour throughout.
    grad.layers[0].kind = LayerKind::Background;
    EXPECT_EQ(project_background(grad), grad.layers[0].bitmap->pixel(0, 0));
    Document flat = Document::from_image(RgbaBitmap::filled(3, 3, {1, 2, 3, 4}), "p");
    EXPECT_EQ(project_background(flat), (Rgba{1, 2, 3, 4}));
    Document hollow;
    // A Background layer with an empty picture has no first pixel, so the rule must give nothing
    // and not read past the end.
    hollow.layers.push_back(new_layer_from_image("e", LayerKind::Background, RgbaBitmap(), 0, 0));
    EXPECT_FALSE(project_background(hollow));
}

TEST_F(Project, OpenDispatchAndLegacyMessages) {
    Document d = sample_document();
    ASSERT_TRUE(save_project(d, path("a.vnp")).ok());
    // An archive under the legacy extension, then a legacy file under the archive's: the content
    // decides over the name in both directions.
    fs::copy_file(path("a.vnp"), path("archive.vxproj"));
    auto arch = open_project(path("archive.vxproj"));
    ASSERT_TRUE(arch.ok()) << arch.error();
    EXPECT_EQ(arch->document.layers.size(), 3u);

    ASSERT_TRUE(save_project(d, path("l.vxproj")).ok());
    fs::copy_file(path("l.vxproj"), path("legacy.vnp"));
    EXPECT_TRUE(open_project(path("legacy.vnp")).ok());

    std::ifstream in(path("l.vxproj"), std::ios::binary);
    std::string legacy((std::istreambuf_iterator<char>(in)), {});
    // A leading space hides the `{` a legacy file is known by, so under .vnp the file is not
    // recognised at all.
    write("spaced.vnp", text_bytes(" " + legacy));
    write("empty.vnp", {});
    write("empty.vxproj", {});
    write("trail.vxproj", text_bytes(legacy + " x"));
    // Changes the first match only. If `from` is not in the text, find gives npos and replace
    // throws, so a change in the writer's output fails the test instead of leaving the file
    // unaltered.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = legacy;
        s.replace(s.find(from), from.size(), to);
        return text_bytes(s);
    };
    write("format7.vxproj", replace("\"format\":2", "\"format\":7"));
    write("formatstr.vxproj", replace("\"format\":2", "\"format\":\"2\""));
    write("case.vxproj", replace("\"app\":\"Velunatrix\"", "\"app\":\"velunatrix\""));
    write("nodev.vxproj", replace("\"developer\":\"" + std::string(kDeveloperCredit) + "\",", ""));
    // Turns the third character of the first layer's picture into a space, hence symbol 32 at
    // offset 2 in the message below.
    write("badb64.vxproj", replace("\"png\":\"iVBO", "\"png\":\"iV O"));
    // `start` is only the beginning of the message, since some messages go on to a line and column
    // that depend on the saved text.
    struct Case {
        const char* file;
        std::string start;
    };
    for (const Case& c : std::vector<Case>{
             {"spaced.vnp", "Not a Velunatrix project, and not a format Velunatrix can read"},
             {"empty.vnp", "Not a Velunatrix project, and not a format Velunatrix can read"},
             {"empty.vxproj", "Not a Velunatrix project: EOF while parsing a value at line 1 column 0"},
             {"trail.vxproj", "Not a Velunatrix project: trailing characters at line 1 column "},
             {"formatstr.vxproj", "Not a Velunatrix project: invalid type: string \"2\", expected u32"},
             {"case.vxproj", "Not a Velunatrix project"},
             {"nodev.vxproj", "Not a Velunatrix project: missing field `developer`"},
             {"badb64.vxproj", "Invalid symbol 32, offset 2."},
             {"missing.vxproj", "No such file or directory"},
         }) {
        auto r = open_project(path(c.file));
        ASSERT_FALSE(r.ok()) << c.file;
        EXPECT_EQ(r.error().substr(0, c.start.size()), c.start) << c.file << ": " << r.error();
        // This message is also the beginning of longer ones in the table, so the prefix check
        // alone would accept a parse error here.
        if (std::string(c.file) == "case.vxproj") {
            EXPECT_EQ(r.error(), c.start);
        }
    }
    // A legacy format number of 7 still opens, while the string "2" was refused above: the field's
    // type is checked, but this higher value is no reason to refuse.
    EXPECT_TRUE(open_project(path("format7.vxproj")).ok());

    // Far too many layer records: refused by count, with every record still type-checked.
    std::string many = "{\"app\":\"Velunatrix\",\"format\":2,\"developer\":\"\",\"width\":1,\"height\":1,\"layers\":[";
    // The records are written as arrays, with values in member order: name, kind, x, y, opacity,
    // visible, blend, text, png. The members after png may be left out.
    for (int i = 0; i < 20000; ++i)
        many += std::string(i ? "," : "") + "[\"a\",\"Photo\",0,0,1,true,\"Normal\",null,\"\"]";
    write("many.vxproj", text_bytes(many + "]}"));
    auto refused = open_project(path("many.vxproj"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Project contains too many layers");
    // The last record holds 1 where visible belongs. It comes after 20000 good ones, and its type
    // error must win over the complaint about the count, so reading cannot stop at the limit.
    write("bad.vxproj", text_bytes(many + ",[\"a\",\"Photo\",0,0,1,1]]}"));
    auto bad = open_project(path("bad.vxproj"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("Not a Velunatrix project: invalid type: integer `1`, expected a boolean", 0), 0u);
}

TEST_F(Project, Base64IsStrict) {
    struct Case {
        const char* text;
        const char* result;  // decoded text, or the error
        bool ok;
    };
    // Each refusal has its own cause. `Zg=` and `Zm9v\n` are not a multiple of four long, and
    // `Z=g=` has padding in the middle. In `Zh==` the h is 33, binary 100001; one byte uses only
    // its top two bits, and the rest must be zero, as they are in g, 32.
    for (Case c :
         {Case{"Zg==", "f", true}, Case{"Zm8=", "fo", true}, Case{"Zm9v", "foo", true}, Case{"", "", true},
          Case{"Zg=", "Invalid input length", false}, Case{"Zh==", "Invalid last symbol 104, offset 1.", false},
          Case{"Zm9v\n", "Invalid input length", false}, Case{"Z=g=", "Invalid padding", false}}) {
        auto r = base64_decode(c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(std::string(r->begin(), r->end()), c.result);
        else EXPECT_EQ(r.error(), c.result) << c.text;
    }
    // All byte values once. 256 is 85 groups of three and one byte over, so the text also ends in
    // padding.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
    EXPECT_EQ(*base64_decode(base64_encode(all)), all);
}

// ---- crafted archives

Bytes make_zip(const std::vector<std::pair<std::string, Bytes>>& entries, ZipMethod method = ZipMethod::Stored) {
    // A failed add is reported, but the archive is still finished. Names are passed on as given,
    // in order, and the tests rely on that order.
    ZipWriter z;
    for (auto& [name, data] : entries) EXPECT_TRUE(z.add(name, data, method).ok());
    return *z.finish();
}

// Rewrites the uncompressed size both headers state for one entry.
void patch_stated_size(Bytes& z, const std::string& name, std::uint32_t size) {
    // Only the stated uncompressed size changes; the data, its compressed size and its checksum
    // stay. memcpy uses the machine's byte order, so the values match the zip's on a little-endian
    // machine.
    auto rd16 = [&](std::size_t p) { return std::uint32_t(z[p] | z[p + 1] << 8); };
    auto put32 = [&](std::size_t p, std::uint32_t v) { std::memcpy(&z[p], &v, 4); };
    // Tries each byte position instead of following offsets. The name must match along with the
    // signature, so a chance signature inside the data is not patched.
    for (std::size_t p = 0; p + 46 < z.size(); ++p) {
        std::uint32_t sig;
        std::memcpy(&sig, &z[p], 4);
        // Local header: name length at 26, name at 30, uncompressed size at 22.
        if (sig == 0x04034b50 && std::string(reinterpret_cast<char*>(&z[p + 30]), rd16(p + 26)) == name)
            put32(p + 22, size);
        // Central directory header: name length at 28, name at 46, uncompressed size at 24. Both
        // copies must change, or the two headers would disagree.
        if (sig == 0x02014b50 && std::string(reinterpret_cast<char*>(&z[p + 46]), rd16(p + 28)) == name)
            put32(p + 24, size);
    }
}

Bytes png_bytes(std::uint32_t w, std::uint32_t h, std::uint8_t seed = 0) { return *encode_png(pattern(w, h, seed)); }

// Builds a minimal manifest with a 4 x 4 canvas; developer, saved_unix and fonts are left out, and
// it still reads. `extra` goes in after the layers and must bring its own leading comma, as in
// `,"fonts":[...]`.
std::string manifest_with(const std::string& layers, const std::string& extra = "", std::uint32_t version = 1,
                          const std::string& app = "Velunatrix") {
    return "{\"app\":\"" + app + "\",\"format\":\"vnp\",\"version\":" + std::to_string(version) +
           ",\"canvas\":{\"width\":4,\"height\":4},\"layers\":[" + layers + "]" + extra + "}";
}

// `original` is inserted as JSON, so a name needs its quotes inside the string: "\"gone.png\"".
// Scale, opacity and the other members are left to their initial values.
std::string layer_json(const std::string& file, int x = 0, const std::string& original = "null") {
    return "{\"name\":\"L\",\"kind\":\"Photo\",\"file\":\"" + file + "\",\"x\":" + std::to_string(x) +
           ",\"y\":0,\"original\":" + original + "}";
}

Bytes text_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives "ok" for an archive that opens, so a table can list successes and refusals in one column.
std::string open_error(const Bytes& zip) {
    auto r = read_project_archive(zip);
    return r.ok() ? "ok" : r.error();
}

TEST(ProjectArchiveLimits, CraftedArchivesGetTheirMessages) {
    std::vector<std::pair<std::string, Bytes>> many;
    for (int i = 0; i < 2049; ++i) many.emplace_back("e" + std::to_string(i), Bytes{});
    EXPECT_EQ(open_error(make_zip(many)), "Project archive contains too many entries");
    // 2048 entries pass the count check. The archive still fails, as it has no manifest or
    // picture, so the test asks only for a different message.
    many.pop_back();
    EXPECT_NE(open_error(make_zip(many)), "Project archive contains too many entries");

    Bytes big = make_zip({{"manifest.json", text_of(manifest_with(""))}, {"x", Bytes(10)}});
    // The entry really holds 10 bytes. It is refused on the stated 600 MiB alone, before its data
    // is read.
    patch_stated_size(big, "x", 600u << 20);
    EXPECT_EQ(open_error(big), "A project archive entry exceeds the supported import size");
    Bytes two = make_zip({{"a", Bytes(10)}, {"b", Bytes(10)}});
    // Neither 400 MiB entry breaks the limit for a single one, as the different message shows;
    // their sum of 800 MiB is what is refused.
    patch_stated_size(two, "a", 400u << 20);
    patch_stated_size(two, "b", 400u << 20);
    EXPECT_EQ(open_error(two), "Total project archive data exceeds the supported import size");

    // A manifest whose directory understates it is cut off one byte past the stated size and
    // called damaged.
    std::string huge = manifest_with("") + std::string(20u << 20, ' ');
    Bytes under = make_zip({{"manifest.json", text_of(huge)}}, ZipMethod::Deflated);
    patch_stated_size(under, "manifest.json", 10);
    EXPECT_EQ(open_error(under), "manifest.json: " + std::string(kZipEntrySizeMismatch));
    Bytes over = make_zip({{"manifest.json", text_of(manifest_with(""))}});
    // One byte over 16 MiB. The stated size is also wrong for the data, so getting this message
    // shows that the limit is tested before the entry is read.
    patch_stated_size(over, "manifest.json", (16u << 20) + 1);
    EXPECT_EQ(open_error(over), "Project entry exceeds the supported import size");

    // The manifest object is depth 1, so the 127th bracket of the member is depth 128.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    // find counts from 0 and columns from 1, so the first bracket is at column find + 1 and the
    // 127th at find + 127.
    std::string deep_manifest = manifest_with("", ",\"deep\":" + deep);
    EXPECT_EQ(open_error(make_zip({{"manifest.json", text_of(deep_manifest)}})),
              "Broken project manifest: recursion limit exceeded at line 1 column " +
                  std::to_string(deep_manifest.find(deep) + 127));

    std::string layers513;
    // The layers name a file the archive does not have. The count is therefore checked before
    // pictures are looked up, or the message would be about the missing file.
    for (int i = 0; i < 513; ++i) layers513 += (i ? "," : "") + layer_json("nothing");
    EXPECT_EQ(open_error(make_zip({{"manifest.json", text_of(manifest_with(layers513))}})),
              "Project contains too many layers or fonts");
    std::string fonts33 = ",\"fonts\":[";
    for (int i = 0; i < 33; ++i) fonts33 += std::string(i ? "," : "") + "{\"name\":\"f\",\"file\":\"f\"}";
    EXPECT_EQ(open_error(make_zip({{"manifest.json", text_of(manifest_with("", fonts33 + "]"))}})),
              "Project contains too many layers or fonts");

    // The same picture goes into each archive below, so a case fails because of its manifest and
    // not for want of l.png.
    Bytes layer = png_bytes(4, 4);
    struct Case {
        std::string manifest;
        std::string message;
    };
    // Some cases sit next to a limit: version 2 is refused as newer while 0 opens, and -1000001 is
    // one past the lowest position. In `{"app":1}` the value is the eighth character, hence column
    // 8.
    std::vector<Case> cases = {
        {manifest_with(layer_json("l.png"), "", 2),
         "This project was saved by a newer Velunatrix (format v2). Please update."},
        {manifest_with(layer_json("l.png"), "", 1, "velunatrix"), "Not a Velunatrix project"},
        {manifest_with(layer_json("l.png", -1000001)),
         "A layer position or transform exceeds the supported import range"},
        {manifest_with(layer_json("l.png", 0, "\"gone.png\"")), "gone.png: specified file not found in archive"},
        {manifest_with(layer_json("l.png"), "", 0), "ok"},
        {"{\"app\":\"Velunatrix\",\"format\":\"vnp\",\"version\":1,\"canvas\":{\"width\":0,\"height\":100},\"layers\":[]}",
         "Image or canvas dimensions 0 \u00d7 100 exceed the supported import limits"},
        {"{\"app\":1}", "Broken project manifest: invalid type: integer `1`, expected a string at line 1 column 8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(open_error(make_zip({{"manifest.json", text_of(c.manifest)}, {"l.png", layer}})), c.message)
            << c.manifest;

    // Fonts: a missing or oversized entry is skipped; the project still opens.
    Bytes fonts = make_zip({{"manifest.json", text_of(manifest_with(layer_json("l.png"),
                                                                    ",\"fonts\":[{\"name\":\"A\",\"file\":\"a.ttf\"},"
                                                                    "{\"name\":\"B\",\"file\":\"none.ttf\"},"
                                                                    "{\"name\":\"C\",\"file\":\"c.ttf\"}]"))},
                            {"l.png", layer},
                            {"a.ttf", Bytes(16u << 20, 'a')},
                            {"c.ttf", Bytes((16u << 20) + 1, 'c')}});
    auto f = read_project_archive(fonts);
    ASSERT_TRUE(f.ok()) << f.error();
    // A has exactly 16 MiB and is kept, C is one byte larger and is dropped, and B names no entry.
    // Only A is left, and a font that cannot be had does not fail the open.
    ASSERT_EQ(f->fonts.size(), 1u);
    EXPECT_EQ(f->fonts[0].name, "A");
    EXPECT_EQ(f->fonts[0].bytes->size(), 16u << 20);
    // A failed open hands over no fonts at all: the result is only the message.
    Bytes failing = make_zip(
        {{"manifest.json",
          text_of(manifest_with(layer_json("missing.png"), ",\"fonts\":[{\"name\":\"A\",\"file\":\"a.ttf\"}]"))},
         {"a.ttf", Bytes(10, 'a')}});
    EXPECT_EQ(open_error(failing), "missing.png: specified file not found in archive");
}

TEST(ProjectArchiveLimits, EntriesInflateNoFurtherThanTheirStatedSize) {
    // Deflated zeros that state 1 KB: the reader stops one byte past it, long before the
    // caller's limit, and refuses the entry whatever its checksum says.
    Bytes zeros(64u << 20, 0);
    struct Case {
        std::uint32_t stated;
        bool ok;
    };
    // The data is 64 MiB. One byte less and one byte more are refused just as 1024 is, so the
    // stated size has to match exactly.
    for (Case c :
         {Case{1024, false}, Case{(64u << 20) - 1, false}, Case{(64u << 20) + 1, false}, Case{64u << 20, true}}) {
        // Built anew for each case, because the patch changes the archive in place.
        Bytes zip = make_zip({{"bomb", zeros}}, ZipMethod::Deflated);
        patch_stated_size(zip, "bomb", c.stated);
        auto reader = ZipReader::open(zip);
        ASSERT_TRUE(reader.ok()) << reader.error();
        // The caller allows 512 MiB, well above the real size, so a refusal can come only from the
        // stated size.
        auto r = reader->read(0, 512u << 20);
        ASSERT_EQ(r.ok(), c.ok) << c.stated;
        if (!c.ok) {
            EXPECT_EQ(r.error(), kZipEntrySizeMismatch) << c.stated;
        }
    }
    // A stored entry whose two sizes differ is damaged as well.
    Bytes stored = make_zip({{"s", Bytes(100, 7)}});
    // The compressed size still says 100. For a stored entry the two must be equal, since nothing
    // is inflated.
    patch_stated_size(stored, "s", 99);
    auto reader = ZipReader::open(stored);
    ASSERT_TRUE(reader.ok());
    auto r = reader->read(0, 1000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kZipEntrySizeMismatch);
}

TEST(ProjectArchiveLimits, RepeatedEntriesCountAgainstOneOpen) {
    // A 1 x 1 PNG padded with a 64 MiB ancillary chunk, named by 13 layers: the 13th read would
    // take the open past 768 MiB of entry data.
    Bytes png = png_bytes(1, 1);
    // The head of a PNG chunk: four bytes for the length, filled in below, then its type. The
    // lower-case first letter marks it as ancillary, so a decoder that does not know it may skip
    // it.
    Bytes pad = {0, 0, 0, 0, 'v', 'x', 'P', 'd'};
    const std::uint32_t len = 64u << 20;
    // PNG lengths are big-endian: 64 << 20 is 0x04000000, giving the bytes 4, 0, 0, 0.
    for (int i = 0; i < 4; ++i) pad[std::size_t(i)] = std::uint8_t(len >> (24 - 8 * i));
    pad.resize(8 + len, 0);
    pad.insert(pad.end(), 4, 0);  // a wrong CRC of an ancillary chunk is only a warning
    // Offset 33 is the end of the header chunk: 8 bytes of signature, then 4 length, 4 type, 13
    // data and 4 checksum. IHDR has to stay the first chunk.
    png.insert(png.begin() + 33, pad.begin(), pad.end());
    std::string layers;
    // The archive holds the picture once, but each layer that names it counts it again: 13 x 64
    // MiB is 832 MiB.
    for (int i = 0; i < 13; ++i) layers += (i ? "," : "") + layer_json("big.png");
    Bytes zip = make_zip({{"manifest.json", text_of(manifest_with(layers))}, {"big.png", png}});
    EXPECT_EQ(open_error(zip), "Project data exceeds the supported import size");
}

TEST(ProjectArchiveBestEffort, PicturesOfForeignArchives) {
    Bytes zip = make_zip({{"a/b/c.png", png_bytes(2, 2, 1)},
                          {"big.png", png_bytes(6, 5, 2)},
                          {"Thumbnails/Cover.PNG", png_bytes(3, 3, 3)},
                          {"folder/", {}},
                          {"notes.txt", text_of("hello")},
                          {"broken.jpg", text_of("not a jpeg")}});
    auto r = read_project_archive(zip);
    ASSERT_TRUE(r.ok()) << r.error();
    const Document& d = r->document;
    // The 3 counts the picture entries other than the preview by name, broken.jpg included. That
    // file cannot be decoded, so only two of them become layers.
    EXPECT_EQ(*r->status, "Opened another app's .vnp best-effort: preview + 3 embedded image(s) as hidden layers.");
    ASSERT_EQ(d.layers.size(), 3u);
    // The preview is chosen by its name, in spite of the larger big.png, and becomes the bottom
    // layer with its full path as name. Its 3 x 3 size sets the canvas.
    EXPECT_EQ(d.layers[0].name, "Thumbnails/Cover.PNG");
    EXPECT_EQ(d.width, 3u);
    // The other pictures carry only the last part of their path and follow in archive order,
    // hidden.
    EXPECT_EQ(d.layers[1].name, "c.png");
    EXPECT_FALSE(d.layers[1].visible);
    EXPECT_EQ(d.layers[2].name, "big.png");
    // A 6 x 5 picture on a 3 x 3 canvas is scaled by the smaller of 3/6 and 3/5, so its width
    // becomes 3.
    EXPECT_EQ(d.layers[2].width(), 3u);  // shrunk to fit the canvas

    // Neither name suggests a preview and both pictures are 2 x 2; the later entry is then taken
    // as the bottom layer.
    auto equal = read_project_archive(make_zip({{"x.png", png_bytes(2, 2)}, {"y.png", png_bytes(2, 2, 7)}}));
    ASSERT_TRUE(equal.ok());
    EXPECT_EQ(equal->document.layers[0].name, "y.png");

    // The data.plab entry alone changes the wording of the note. Its content, a lone brace, is not
    // valid JSON and does not stop the open.
    auto plab = read_project_archive(make_zip({{"data.plab", text_of("{")}, {"res/p.png", png_bytes(2, 2)}}));
    ASSERT_TRUE(plab.ok());
    EXPECT_EQ(plab->status->rfind("Opened PixelLab .vnp best-effort (", 0), 0u) << *plab->status;

    EXPECT_EQ(
        open_error(make_zip({{"only/", {}}, {"t.txt", text_of("x")}})),
        "Unknown project without readable images \u2014 its layout file is undocumented, so it can't be imported");

    std::vector<std::pair<std::string, Bytes>> hundred;
    for (int i = 0; i < 100; ++i) hundred.emplace_back("p" + std::to_string(i) + ".png", png_bytes(1, 1));
    auto many = read_project_archive(make_zip(hundred));
    ASSERT_TRUE(many.ok());
    // The layers stop at 40, the preview among them, while the note still counts the 99 other
    // pictures.
    EXPECT_EQ(many->document.layers.size(), 40u);
    EXPECT_EQ(*many->status, "Opened another app's .vnp best-effort: preview + 99 embedded image(s) as hidden layers.");
}

TEST_F(Project, PlainPicturesAndNonZipBytes) {
    // The name says project but the content is a PNG, so it is opened as a picture, with a note
    // and the plain layer name `Image`.
    write("pic.vnp", png_bytes(3, 2));
    auto r = open_project(path("pic.vnp"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r->status, "This .vnp is a plain image \u2014 opened as a photo.");
    ASSERT_EQ(r->document.layers.size(), 1u);
    EXPECT_EQ(r->document.layers[0].name, "Image");
    // Beginning with PK is not enough: these bytes are no zip archive and no picture, and get the
    // message for unknown content.
    EXPECT_EQ(open_error(text_of("PK garbage")), "Not a Velunatrix project, and not a format Velunatrix can read");
}

// A save reports its share of the work as it goes, never backwards, and ends at 1 only once
// the file is written; a save that fails never reaches 1.
TEST_F(Project, SaveProgressRisesToOneWhenWritten) {
    Document d = sample_document();
    // 1500 x 1200 pixels are 7.2 MB of rows, enough work for the save to report several times
    // while it encodes.
    d.layers.push_back(new_layer_from_image("Big", LayerKind::Photo, pattern(1500, 1200, 4), 0, 0));
    for (const char* name : {"p.vnp", "p.vxproj"}) {
        std::vector<float> heard;
        ASSERT_TRUE(save_project(d, path(name), fake_font, [&](float f) { heard.push_back(f); }).ok()) << name;
        ASSERT_FALSE(heard.empty()) << name;
        // Repeated values are allowed; only a step back fails.
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << name;
        EXPECT_GE(heard.front(), 0.0f);
        // An exact comparison, because the final report has to be 1 itself and not a sum of shares
        // that comes close to it.
        EXPECT_EQ(heard.back(), 1.0f) << name;
        if (std::string(name) == "p.vnp") {
            // At least three reports must lie strictly between 0 and 0.95; a save that jumped from
            // 0 to the end would pass the other checks.
            EXPECT_GT(std::count_if(heard.begin(), heard.end(), [](float f) { return f > 0 && f < 0.95f; }), 2)
                << "the layers' encoding moves the bar";
        }
    }
    std::vector<float> heard;
    // The folder `missing` does not exist, so the file cannot be written, however far the encoding
    // gets.
    EXPECT_FALSE(save_project(d, path("missing/p.vnp"), fake_font, [&](float f) { heard.push_back(f); }).ok());
    // Both outcomes are allowed: failing before the first report, or after some of them, as long
    // as 1 was not announced.
    EXPECT_TRUE(heard.empty() || heard.back() < 1.0f);
}

// A file opens as a project by its extension or by beginning as a zip archive does, whatever
// its name; other files, folders and missing files are no projects.
TEST_F(Project, OpensAsProjectByNameOrContent) {
    // The same zip under an unrelated extension and under none: only the content can identify
    // these two.
    write("pixellab.plp", make_zip({{"data.plab", text_of("{}")}}));
    write("pixellab", make_zip({{"data.plab", text_of("{}")}}));
    write("photo.png", png_bytes(2, 2));
    write("empty.vnp", {});
    // A single P is the beginning of a zip signature but too short to be one.
    write("p", text_of("P"));
    fs::create_directories(path("folder.d"));
    // empty.vnp has no content to go by, and none.VXPROJ does not exist: for these the extension
    // is enough, in either case of letters.
    for (const char* yes : {"pixellab.plp", "pixellab", "empty.vnp", "none.VXPROJ"})
        EXPECT_TRUE(opens_as_project(path(yes))) << yes;
    for (const char* no : {"photo.png", "p", "folder.d", "missing.png"}) EXPECT_FALSE(opens_as_project(path(no))) << no;
}

TEST_F(Project, SavesTheReaderWouldRefuseAreNotWritten) {
    // Both targets exist beforehand, so a refused save that emptied or replaced its target would
    // show in the comparison with `old`.
    write("keep.vnp", text_of("old"));
    write("keep.vxproj", text_of("old"));
    // Gives exactly n layers for n of at least 1: new_filled makes the first, so the loop starts
    // at 1.
    auto with_layers = [](std::size_t n) {
        Document d = Document::new_filled(2, 2, {0, 0, 0, 255});
        for (std::size_t i = 1; i < n; ++i) d.layers.push_back(d.layers[0]);
        return d;
    };
    Document nan = sample_document();
    // Each of these documents has one wrong value, so the message can be traced to it. layers[1]
    // is the text layer and layers[2] the star.
    nan.layers[1].opacity = std::nanf("");
    Document far = sample_document();
    // One past the limit of -1000000, the same bound the reader applies to a crafted manifest.
    far.layers[1].x = -1000001;
    Document inf_text = sample_document();
    inf_text.layers[1].text->size = INFINITY;
    Document hollow = sample_document();
    // The layer has a picture, but of 0 x 0 pixels, which is why the message speaks of dimensions.
    hollow.layers[2].bitmap = share_bitmap(RgbaBitmap());
    struct Case {
        Document doc;
        const char* file;
        std::string message;
    };
    std::vector<Case> cases;
    // The same 513 layers go to both formats, and each answers with its own wording.
    cases.push_back({with_layers(513), "keep.vnp", "Project contains too many layers or fonts"});
    cases.push_back({with_layers(513), "keep.vxproj", "Project contains too many layers"});
    cases.push_back({nan, "keep.vnp", "A layer holds a value that is not a finite number"});
    cases.push_back({inf_text, "keep.vxproj", "A layer holds a value that is not a finite number"});
    cases.push_back({far, "keep.vnp", "A layer position or transform exceeds the supported import range"});
    cases.push_back({hollow, "keep.vnp", "Image or canvas dimensions 0 \u00d7 0 exceed the supported import limits"});
    for (const Case& c : cases) {
        Status s = save_project(c.doc, path(c.file));
        ASSERT_FALSE(s.ok()) << c.message;
        EXPECT_EQ(s.error(), c.message);
        // Read after the refusal: the earlier file has to be there still, with its content
        // unchanged.
        std::ifstream f(path(c.file));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old");
    }
    // 512 layers is the most a save accepts, and what it accepts must open again.
    EXPECT_TRUE(save_project(with_layers(512), path("ok.vnp")).ok());
    EXPECT_TRUE(open_project(path("ok.vnp")).ok());
    // The root has no file name or parent folder to write into, and is refused with a message of
    // its own.
    Status none = save_project(sample_document(), "/");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Missing destination directory");
}

}  // namespace
}  // namespace vx
