// The project archive (.vnp): the writer that builds the whole zip in memory (its pictures
// encoded side by side; a save to a file writes its first layer as it is made), and the reader
// with its four paths (plain picture, own manifest, PixelLab hand-over, best effort).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/ascii_case.hpp"
#include "engine/core/parallel.hpp"
#include "engine/document/flatten.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/pixellab_import.hpp"
#include "engine/io/project.hpp"
#include "engine/io/project_json.hpp"
#include "engine/io/zip_archive.hpp"

namespace vx {

namespace {

// Turns a document into a zip and back. Saving encodes the pictures on the thread pool, then adds
// the entries one after another from the calling thread, with the manifest after the pictures and
// fonts whose entry names it lists. Opening checks the zip directory before it reads an entry,
// then looks for manifest.json: with it the project is rebuilt layer by layer, without it the
// PixelLab import is tried on a matching archive, and its failure leads on to the best-effort
// reading. The manifest and best-effort paths decode their pictures against one shared
// ImportBudget, and fonts are registered only once nothing more can fail.
constexpr std::size_t kMaxArchiveEntries = 2048;
constexpr std::uint64_t kMaxEntryBytes = 512ull << 20;
constexpr std::uint64_t kMaxArchiveTotal = 768ull << 20;
constexpr std::uint64_t kMaxManifestBytes = 16ull << 20;
constexpr std::size_t kMaxBestEffortPictures = 40;
constexpr std::uint32_t kPreviewSide = 512;
// A 512 x 512 RGBA PNG at its least compressible, with room to spare.
constexpr std::uint64_t kMaxPreviewEntryBytes = 4ull << 20;

// Pads the number to four digits, so n = 7 in "layers/" with ".png" gives "layers/0007.png". A
// number above 9999 just takes more digits, and the buffer has room for the longest size_t.
std::string numbered(std::string_view folder, std::size_t n, std::string_view ext) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04zu", n);
    return std::string(folder) + buf + std::string(ext);
}

// A clock set before 1970 gives a negative count, which becomes 0 here instead of wrapping to a
// huge unsigned time.
std::uint64_t now_unix() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    return secs < 0 ? 0 : std::uint64_t(secs);
}

}  // namespace

// Works from the directory's stated sizes alone, so an oversized archive is refused before
// anything is inflated. The reads that follow pass their own limit again, because a stated size
// need not match the data.
Status check_archive_directory(const ZipReader& zip) {
    if (zip.entries().size() > kMaxArchiveEntries) return make_error("Project archive contains too many entries");
    // Counts down from the total instead of summing up, so no set of stated sizes can overflow it.
    // Entries of 500 MiB and 300 MiB each pass the 512 MiB entry limit, but the first leaves 268
    // MiB and the second is refused.
    std::uint64_t left = kMaxArchiveTotal;
    for (std::size_t i = 0; i < zip.entries().size(); ++i) {
        VX_TRY(zip.check_entry(i));
        std::uint64_t size = zip.entries()[i].size;
        if (size > kMaxEntryBytes) return make_error("A project archive entry exceeds the supported import size");
        if (size > left) return make_error("Total project archive data exceeds the supported import size");
        left -= size;
    }
    return ok_status();
}

namespace {

// Looks the entry up by its exact name and applies the limit twice: to the stated size before
// reading, and inside the read to what really comes out.
Result<std::vector<std::uint8_t>> read_archive_entry(ZipReader& zip, const std::string& name) {
    auto idx = zip.find(name);
    if (!idx) return make_error(name + ": specified file not found in archive");
    // The manifest has a much lower limit than a picture entry. The writer checks its manifest
    // against the same constant.
    std::uint64_t limit = name == "manifest.json" ? kMaxManifestBytes : kMaxEntryBytes;
    if (zip.entries()[*idx].size > limit) return make_error("Project entry exceeds the supported import size");
    auto bytes = zip.read(*idx, limit);
    if (!bytes.ok()) {
        // Size faults keep their fixed message; reader faults name the entry.
        if (bytes.error() == kDataTooLarge) return bytes;
        return make_error(name + ": " + bytes.error());
    }
    return bytes;
}

// Rebuilds a project from its manifest. A fault in the manifest, the canvas size or a layer ends
// the whole open, while a font that cannot be read is only left out.
Result<OpenedProject> read_manifest_path(ZipReader& zip, ImportBudget& budget, OpenPurpose purpose) {
    auto mbytes = read_archive_entry(zip, "manifest.json");
    VX_TRY(mbytes);
    auto manifest = read_manifest(std::string_view(reinterpret_cast<const char*>(mbytes->data()), mbytes->size()));
    if (!manifest.ok()) return make_error("Broken project manifest: " + manifest.error());
    // Swapping with an empty vector gives the JSON text's memory back before the pictures are
    // decoded; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(*mbytes);
    Manifest& m = *manifest;
    // The application name is checked before the version, so a foreign manifest with a high
    // version number is not reported as a newer Velunatrix project.
    if (m.app != "Velunatrix") return make_error("Not a Velunatrix project");
    if (m.version > 1)
        return make_error("This project was saved by a newer Velunatrix (format v" + std::to_string(m.version) +
                          "). Please update.");
    auto dims = check_import_dimensions(m.canvas.width, m.canvas.height);
    VX_TRY(dims);
    // The manifest reader keeps up to 4096 records of each list, well above both limits here, so a
    // list that is too long still shows as too long at this point.
    if (m.layers.size() > kMaxProjectLayers || m.fonts.size() > kMaxProjectFonts)
        return make_error("Project contains too many layers or fonts");

    OpenedProject out;
    if (purpose == OpenPurpose::Edit) {
        // Read now, registered only once the whole open has succeeded.
        std::uint64_t font_bytes_left = kMaxOpenFontBytes;
        // Each font that is missing, too large or unreadable is skipped and the open goes on,
        // since every layer brings its own finished picture.
        for (const VnpFont& f : m.fonts) {
            auto idx = zip.find(f.file);
            if (!idx || zip.entries()[*idx].size > kMaxFontEntryBytes) continue;
            auto bytes = zip.read(*idx, kMaxFontEntryBytes);
            // Skips the one font and does not end the loop, so a smaller one later may still fit:
            // with 8 MiB left a 12 MiB font is passed over and a following 5 MiB font is kept.
            if (!bytes.ok() || bytes->size() > font_bytes_left) continue;
            font_bytes_left -= bytes->size();
            out.fonts.push_back({f.name, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))});
        }
    }

    Document& doc = out.document;
    doc.width = m.canvas.width;
    doc.height = m.canvas.height;
    doc.layers.reserve(m.layers.size());
    for (VnpLayer& vl : m.layers) {
        // Runs before the layer's entry is read, so a placement out of range costs no decoding.
        VX_TRY(check_layer_transform(vl.x, vl.y, vl.sx, vl.sy, vl.rotation));
        auto png = read_archive_entry(zip, vl.file);
        VX_TRY(png);
        auto picture = decode_archive_image(*png, budget);
        VX_TRY(picture);
        // Frees the compressed bytes before the original is read, so the PNG data of the two is
        // not held at the same time.
        std::vector<std::uint8_t>().swap(*png);
        SharedBitmap original;
        // A layer may have no original, but one that is named must be readable or the open fails.
        if (vl.original) {
            auto obytes = read_archive_entry(zip, *vl.original);
            VX_TRY(obytes);
            auto orig = decode_archive_image(*obytes, budget);
            VX_TRY(orig);
            original = share_bitmap(std::move(*orig));
        }
        // Takes the record's contents away, so vl must not be read after this call.
        Layer l = layer_from_vnp(std::move(vl), std::move(*picture), std::move(original));
        doc.layers.push_back(std::move(l));
    }
    // The registry keeps the first font of a name: these never replace fonts already in use.
    for (const StoredFont& f : out.fonts) (void)register_font(f.name, f.bytes);
    return out;
}

// Makes a document from whatever pictures can be decoded. One picture becomes the visible layer
// and the others are added hidden, in archive order.
Result<OpenedProject> read_best_effort(ZipReader& zip, const std::vector<std::string>& names, bool pixellab,
                                       const std::optional<std::string>& reason, ImportBudget& budget) {
    std::vector<std::pair<std::string, RgbaBitmap>> pictures;
    for (const std::string& name : names) {
        if (pictures.size() >= kMaxBestEffortPictures) break;
        if (name.ends_with("/")) continue;
        auto bytes = read_archive_entry(zip, name);
        // Entries that fail to read or decode are passed over. This is also how layout files,
        // fonts and other data drop out, as nothing sorts them by type beforehand.
        if (!bytes.ok()) continue;
        auto picture = decode_archive_image(*bytes, budget);
        if (!picture.ok()) continue;
        pictures.emplace_back(name, std::move(*picture));
    }
    if (pictures.empty())
        return make_error(
            std::string(pixellab ? "PixelLab" : "Unknown") +
            " project without readable images \u2014 its layout file is undocumented, so it can't be imported");

    // An index equal to the size means that no preview is chosen yet, which also stops the loop at
    // its first match. The whole path is searched, so "thumbs/a.png" counts as well as
    // "a_thumb.png".
    std::size_t preview = pictures.size();
    for (std::size_t i = 0; i < pictures.size() && preview == pictures.size(); ++i) {
        std::string lower = lower_ascii(pictures[i].first);
        if (lower.find("thumb") != std::string::npos || lower.find("preview") != std::string::npos) preview = i;
    }
    if (preview == pictures.size()) {
        // With no telling name the largest picture is taken, and of equal ones the last: areas of
        // 100, 400 and 400 choose index 2.
        std::uint64_t best = 0;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            std::uint64_t area = pictures[i].second.pixel_count();
            if (preview == pictures.size() || area >= best) {
                best = area;
                preview = i;
            }
        }
    }
    OpenedProject out;
    out.document = Document::from_image(std::move(pictures[preview].second), pictures[preview].first);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The preview's pixels have already been moved into the document, so its slot must not be
        // used again.
        if (i == preview) continue;
        const std::string& full = pictures[i].first;
        // The layer is named by the last part of the path: "images/cat.png" becomes "cat.png", and
        // a name without a slash is used whole.
        std::size_t slash = full.rfind('/');
        std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
        std::uint64_t id = out.document.add_image_layer(base, LayerKind::Photo, std::move(pictures[i].second), 1.0f);
        if (Layer* l = out.document.layer_by_id(id)) l->visible = false;
    }
    std::size_t picture_names = 0;
    for (const std::string& name : names) {
        std::string lower = lower_ascii(name);
        if (lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg") || lower.ends_with(".webp"))
            ++picture_names;
    }
    // One is taken off for the preview. The test for zero keeps the unsigned number from wrapping
    // when no name has one of these extensions.
    std::size_t n = picture_names > 0 ? picture_names - 1 : 0;
    out.status = std::string("Opened ") + (pixellab ? "PixelLab" : "another app's") + " .vnp best-effort" +
                 (reason ? " (" + *reason + ")" : std::string()) + ": preview + " + std::to_string(n) +
                 " embedded image(s) as hidden layers.";
    return out;
}

// Works from the raw bytes, as the PixelLab reader opens the archive itself. An error here is not
// final: read_project_archive keeps its text as the reason shown by the best-effort status.
Result<OpenedProject> read_pixellab_project(std::span<const std::uint8_t> bytes, OpenPurpose purpose) {
    auto entries = read_pixellab_archive(bytes);
    VX_TRY(entries);
    auto imported = import_pixellab(*entries);
    VX_TRY(imported);
    // The warnings are printed and the status is built while the import is still whole; the moves
    // below empty it.
    for (const std::string& w : imported->warnings) std::fputs(pixellab_warning_line(w).c_str(), stderr);
    OpenedProject out;
    out.status = pixellab_import_status(*imported);
    out.warnings = std::move(imported->warnings);
    out.document = std::move(imported->document);
    if (purpose == OpenPurpose::Edit) {
        // Only now that the whole import has succeeded; the registry keeps the first font of a
        // name, so none of these replaces a font already in use.
        for (FontEntry& f : imported->fonts) {
            (void)register_font(f.name, f.bytes);
            // The name and the bytes are moved only after registration has used them.
            out.fonts.push_back({std::move(f.name), std::move(f.bytes)});
        }
    }
    return out;
}

}  // namespace

// Scales both sides by one factor that brings the longer side to 512: 4096 x 1024 gives 512 x 128.
// A canvas already within 512 keeps its size, and a zero canvas returns early to avoid dividing by
// zero.
std::pair<std::uint32_t, std::uint32_t> project_preview_size(std::uint32_t w, std::uint32_t h) {
    std::uint32_t longer = std::max(w, h);
    if (longer == 0) return {w, h};
    float s = float(kPreviewSide) / float(longer);
    if (s >= 1.0f) return {w, h};
    // Rounds down but never to 0, so a very thin canvas still has a preview: 4096 x 4 would give a
    // height of 0.5 and gets 1.
    auto side = [s](std::uint32_t v) {
        float p = float(v) * s;
        std::uint32_t t = std::uint32_t(p);
        return t == 0 ? 1u : t;
    };
    return {side(w), side(h)};
}

std::optional<Rgba> project_background(const Document& doc) {
    if (doc.layers.empty()) return std::nullopt;
    const Layer& bottom = doc.layers.front();
    // A bottom layer without pixels has no colour to report.
    if (!bottom.bitmap || bottom.bitmap->empty()) return std::nullopt;
    const RgbaBitmap& b = *bottom.bitmap;
    Rgba first = b.pixel(0, 0);
    // A Background layer is taken at its first pixel without a scan. A layer of any other kind
    // counts only if all its pixels equal the first one, alpha included.
    if (bottom.kind == LayerKind::Background) return first;
    const std::uint8_t* p = b.pixels.data();
    for (std::size_t i = 0, n = b.pixel_count(); i < n; ++i, p += 4)
        if (std::memcmp(p, first.data(), 4) != 0) return std::nullopt;
    return first;
}

// Keeps the order of first use and drops repeats: a layer in A with runs in B and A, then a layer
// in C, gives A, B, C. The writer numbers its font entries in this order.
std::vector<std::string> project_font_names(const Document& doc) {
    std::vector<std::string> names;
    auto collect = [&](const std::optional<std::string>& n) {
        if (n && std::find(names.begin(), names.end(), *n) == names.end()) names.push_back(*n);
    };
    for (const Layer& l : doc.layers) {
        if (!l.text) continue;
        collect(l.text->font_name);
        for (const TextRun& r : l.text->runs) collect(r.font_name);
    }
    return names;
}

namespace {

// The whole archive in memory, its pictures' PNGs held as they came out of the encoder; or,
// given a file to go to, with the first layer's PNG written there as it is made, while the
// other pictures are made beside it.
Result<ZipWriter> build_project_archive(const Document& doc, const FontLookup& lookup, const SaveProgress& progress,
                                        codec::ByteSink* file = nullptr) {
    // Every layer's and original's PNG and the preview are made side by side on the pool (each
    // PNG deflates its bands in parallel too), then laid out in the archive's order. The work
    // is counted in pixels encoded, the preview, which may flatten the canvas, as a tenth of
    // its pixels.
    static const RgbaBitmap kEmpty;
    struct Picture {
        const RgbaBitmap* bitmap = nullptr;  // none: the preview
        double weight = 0;
        // Starts as an error, so a picture that was never encoded fails the save instead of being
        // stored empty. The streamed first layer keeps this error, and its result is not looked
        // at.
        Result<std::vector<std::uint8_t>> png = make_error("");
    };
    // The order is each layer, directly followed by its original if it has one, then the preview.
    // The loop that fills the zip walks the same order with one index, so the two must change
    // together.
    std::vector<Picture> pictures;
    for (const Layer& l : doc.layers) {
        // A layer without pixels points to the shared empty bitmap, because a null pointer marks
        // the preview.
        const RgbaBitmap* b = l.bitmap ? l.bitmap.get() : &kEmpty;
        pictures.push_back({b, double(b->pixel_count())});
        if (l.original) pictures.push_back({l.original.get(), double(l.original->pixel_count())});
    }
    pictures.push_back({nullptr, 0.1 * double(doc.width) * double(doc.height)});
    double total = 0;
    for (const Picture& p : pictures) total += p.weight;
    std::mutex progress_lock;
    std::vector<double> done(pictures.size(), 0.0);
    double reported = 0;
    // Pictures report from several threads; the share heard only grows.
    auto report = [&](std::size_t i, float f) {
        // The total is zero when the layers and the canvas have no pixels, and dividing by it
        // would give no valid share.
        if (!progress || total <= 0) return;
        std::lock_guard<std::mutex> lock(progress_lock);
        // Replaces the picture's earlier amount and does not add to it, so repeated reports are
        // not counted twice. With weights 100 and 300, the first done and the second at half, the
        // share is 250 / 400 = 0.625.
        done[i] = double(f) * pictures[i].weight;
        double sum = 0;
        for (double d : done) sum += d;
        if (sum > reported) {
            reported = sum;
            progress(float(sum / total));
        }
    };
    ZipWriter zip;
    auto as_bytes = [](std::string_view s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    // Comes first and uncompressed, so the type can be read near the start of the file without
    // inflating anything.
    VX_TRY(zip.add("mimetype", as_bytes(kProjectMimetype), ZipMethod::Stored));
    // Must be the same name as the fill loop makes for its first layer, since the manifest records
    // that one while the entry is written under this one.
    const std::string first_layer = numbered("layers/", 1, ".png");
    // The first layer's entry goes straight to the file: the mimetype and its header, then its
    // PNG band by band. Nothing else touches the writer until every picture is made.
    const bool streamed = file && !doc.layers.empty();
    // Set by the one worker that gets index 0 and read only after parallel_rows has returned, so
    // it needs no lock.
    Status streamed_status = ok_status();
    parallel_rows(pictures.size(), [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            Picture& p = pictures[i];
            if (i == 0 && streamed) {
                streamed_status = zip.add_stored_streamed(first_layer, *file, [&](codec::ByteSink& sink) {
                    return codec::encode_png(*p.bitmap, sink, codec::kPngDefaultLevel, codec::PngFilters::Adaptive,
                                             [&](float f) { report(0, f); });
                });
            } else if (p.bitmap) {
                p.png = encode_png(*p.bitmap, [&, i](float f) { report(i, f); });
            } else {
                // The preview is flattened straight to its reduced size and reports once, when it
                // is encoded.
                auto [pw, ph] = project_preview_size(doc.width, doc.height);
                p.png = encode_png(flatten_reduced(doc, pw, ph));
                report(i, 1.0f);
            }
        }
    });

    // A worker cannot return from this function, so a failed stream is noticed here, before the
    // manifest is built.
    VX_TRY(streamed_status);

    Manifest m;
    m.app = "Velunatrix";
    m.format = "vnp";
    m.version = 1;
    m.developer = std::string(kDeveloperCredit);
    m.saved_unix = now_unix();
    m.canvas = {doc.width, doc.height, project_background(doc)};
    // The archive takes each PNG over as it is, so the pictures are held once.
    std::size_t next = 0;
    for (std::size_t i = 0; i < doc.layers.size(); ++i) {
        const Layer& l = doc.layers[i];
        std::string file = numbered("layers/", i + 1, ".png");
        // The index also moves on for the streamed layer, whose slot holds nothing useful; without
        // that, all later pictures would shift by one.
        Result<std::vector<std::uint8_t>> png = std::move(pictures[next++].png);
        if (i == 0 && streamed) {
            // The streamed size is known only to the writer. It is still the last entry here,
            // because no other has been added since.
            if (zip.last_entry_size() > kMaxEntryBytes)
                return make_error("Project entry exceeds the supported import size");
        } else {
            VX_TRY(png);
            if (png->size() > kMaxEntryBytes) return make_error("Project entry exceeds the supported import size");
            VX_TRY(zip.add_stored(file, std::move(*png)));
        }
        std::optional<std::string> original_file;
        if (l.original) {
            // Numbered after its layer and not by a count of its own, so the third layer's
            // original is "originals/0003.png" even when the first two have none.
            std::string oname = numbered("originals/", i + 1, ".png");
            Result<std::vector<std::uint8_t>> opng = std::move(pictures[next++].png);
            VX_TRY(opng);
            VX_TRY(zip.add_stored(oname, std::move(*opng)));
            original_file = std::move(oname);
        }
        m.layers.push_back(vnp_layer_of(l, std::move(file), std::move(original_file)));
    }

    for (const std::string& name : project_font_names(doc)) {
        // An empty lookup function or an unknown name stores no font. The layer still keeps the
        // font's name and its finished picture.
        FontBytes bytes = lookup ? lookup(name) : nullptr;
        if (!bytes) continue;
        // Counts the fonts stored so far, so a skipped one leaves no gap in the numbers.
        std::string file = numbered("fonts/", m.fonts.size() + 1, ".ttf");
        VX_TRY(zip.add(file, *bytes, ZipMethod::Deflated));
        m.fonts.push_back({name, file});
    }

    std::string manifest = write_manifest(m);
    // The reader refuses a larger manifest, so such a project would never open again.
    if (manifest.size() > kMaxManifestBytes) return make_error("Project entry exceeds the supported import size");
    // The manifest is text and gains from deflating, while the PNGs are already compressed and are
    // added as stored.
    VX_TRY(zip.add("manifest.json", as_bytes(manifest), ZipMethod::Deflated));

    // After all layers and originals the index stands at the last slot, the preview.
    Result<std::vector<std::uint8_t>>& thumb = pictures[next].png;
    VX_TRY(thumb);
    VX_TRY(zip.add_stored("thumbnail.png", std::move(*thumb)));
    if (progress) progress(1.0f);
    return zip;
}

}  // namespace

Result<std::vector<std::uint8_t>> write_project_archive(const Document& doc, const FontLookup& lookup,
                                                        const SaveProgress& progress) {
    Result<ZipWriter> zip = build_project_archive(doc, lookup, progress);
    VX_TRY(zip);
    return zip->finish();
}

Status write_project_archive_file(const Document& doc, const std::string& path, const FontLookup& lookup,
                                  const SaveProgress& progress) {
    // The first layer is written as it is made; the rest of the file is the last share of the
    // work. A failure on the way leaves the target as it was.
    return write_file_atomic_with(path, [&](codec::ByteSink& sink) -> Status {
        // The build reports 0..1 and is scaled to leave the last twentieth for writing the file:
        // half built is heard as 0.475.
        Result<ZipWriter> zip = build_project_archive(
            doc, lookup,
            [&](float f) {
                if (progress) progress(0.95f * f);
            },
            &sink);
        VX_TRY(zip);
        // The reader refuses a larger file, so the size is worked out and checked before the
        // remaining entries are written.
        if (zip->finished_size() > kMaxProjectFileBytes)
            return make_error("Project file exceeds the supported import size");
        // Must go to the sink that already holds the first layer, since this writes only what
        // comes after it.
        return zip->finish_into(sink);
    });
}

std::optional<RgbaBitmap> read_project_preview(std::span<const std::uint8_t> bytes) {
    auto opened = ZipReader::open(bytes);
    if (!opened.ok()) return std::nullopt;
    ZipReader& zip = *opened;
    // The manifest's presence marks the archive as one of ours. It is not parsed, so a broken
    // manifest can still show its preview.
    if (!check_archive_directory(zip).ok() || !zip.find("manifest.json")) return std::nullopt;
    const auto idx = zip.find("thumbnail.png");
    if (!idx || zip.entries()[*idx].size > kMaxPreviewEntryBytes) return std::nullopt;
    auto png = zip.read(*idx, kMaxPreviewEntryBytes);
    if (!png.ok()) return std::nullopt;
    // The writer never stores more than 512 x 512 pixels; a header claiming more is refused.
    ImportBudget budget;
    // Lowers the budget to 512 x 512 = 262144 pixels for this one picture.
    budget.remaining = std::uint64_t(kPreviewSide) * kPreviewSide;
    auto picture = decode_archive_image(*png, budget);
    if (!picture.ok() || picture->empty()) return std::nullopt;
    return std::move(*picture);
}

Result<OpenedProject> read_project_archive(std::span<const std::uint8_t> bytes, OpenPurpose purpose) {
    if (bytes.size() > kMaxProjectFileBytes) return make_error("Project file exceeds the supported import size");
    ImportBudget budget;
    auto opened = ZipReader::open(bytes);
    // Bytes that do not open as a zip get one more chance as a plain picture; the error is given
    // only when both fail.
    if (!opened.ok()) {
        auto picture = decode_archive_image(bytes, budget);
        if (!picture.ok()) return make_error("Not a Velunatrix project, and not a format Velunatrix can read");
        OpenedProject out;
        out.document = Document::from_image(std::move(*picture), "Image");
        out.status = "This .vnp is a plain image \u2014 opened as a photo.";
        return out;
    }
    ZipReader& zip = *opened;
    VX_TRY(check_archive_directory(zip));
    if (zip.find("manifest.json")) return read_manifest_path(zip, budget, purpose);

    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip.entries().size(); ++i) {
        // Such names are left out of both the PixelLab test and the best-effort reading.
        if (!zip.check_method(i).ok()) continue;  // entries we cannot open
        names.push_back(zip.entries()[i].name);
    }
    bool pixellab = is_pixellab_archive(names);
    std::optional<std::string> reason;
    // A failed PixelLab import does not end the open: its error is kept for the status, and the
    // archive's pictures are tried next.
    if (pixellab) {
        auto imported = read_pixellab_project(bytes, purpose);
        if (imported.ok()) return imported;
        reason = imported.error();
    }
    return read_best_effort(zip, names, pixellab, reason, budget);
}

}  // namespace vx
