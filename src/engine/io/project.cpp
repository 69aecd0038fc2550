// Opening and saving projects: the dispatcher that picks the archive or the legacy reader, and
// the save path, which refuses documents the readers would refuse before writing anything.
#include "engine/io/project.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/ascii_case.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/image_io.hpp"

namespace vx {

namespace {

bool has_extension(std::string_view path, std::string_view ext) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
    return equal_ignoring_ascii_case(name.substr(dot + 1), ext);
}

bool finite_text(const TextSpec& t) {
    auto ok = [](float v) { return std::isfinite(v); };
    return ok(t.size) && ok(t.outline) && ok(t.letter_spacing) && ok(t.line_height) && ok(t.curve) &&
           ok(t.line_extra) && (!t.max_width || ok(*t.max_width));
}

bool finite_shape(const ShapeSpec& s) {
    return std::isfinite(s.width) && std::isfinite(s.a[0]) && std::isfinite(s.a[1]) && std::isfinite(s.b[0]) &&
           std::isfinite(s.b[1]);
}

// The checks the readers make, applied before a save: a save that succeeds always opens again.
Status check_savable(const Document& doc, bool archive) {
    auto dims = check_import_dimensions(doc.width, doc.height);
    VX_TRY(dims);
    if (doc.layers.size() > kMaxProjectLayers)
        return make_error(archive ? "Project contains too many layers or fonts" : "Project contains too many layers");
    std::uint64_t budget = kImportBudgetPixels;
    auto spend = [&](const SharedBitmap& b) -> Status {
        auto px = check_import_dimensions(b ? b->width : 0, b ? b->height : 0);
        VX_TRY(px);
        return spend_budget(budget, *px, "Total decoded project layers exceed the supported import size");
    };
    for (const Layer& l : doc.layers) {
        VX_TRY(check_layer_transform(l.x, l.y, l.sx, l.sy, l.rotation));
        if (!std::isfinite(l.opacity) || (l.text && !finite_text(*l.text)) || (l.shape && !finite_shape(*l.shape)))
            return make_error("A layer holds a value that is not a finite number");
        VX_TRY(spend(l.bitmap));
        if (archive && l.original) {
            VX_TRY(spend(l.original));
        }
    }
    return ok_status();
}

}  // namespace

Status check_layer_transform(std::int32_t x, std::int32_t y, float sx, float sy, float rotation) {
    auto mag = [](std::int32_t v) { return v < 0 ? std::uint32_t(0) - std::uint32_t(v) : std::uint32_t(v); };
    const char* msg = "A layer position or transform exceeds the supported import range";
    if (std::max(mag(x), mag(y)) > 1'000'000u) return make_error(msg);
    for (float v : {sx, sy, rotation})
        if (!std::isfinite(v) || std::fabs(v) > 1'000'000.0f) return make_error(msg);
    return ok_status();
}

bool opens_as_project(const std::string& path) {
    if (is_project_path(path)) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;  // never a FIFO's blocking read
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {0, 0};
    return in.read(magic, 2) && magic[0] == 'P' && magic[1] == 'K';
}

Result<OpenedProject> open_project(const std::string& path, OpenPurpose purpose) {
    auto bytes = read_regular_file(path, kMaxProjectFileBytes, "Project file exceeds the supported import size");
    VX_TRY(bytes);
    const std::vector<std::uint8_t>& b = *bytes;
    bool zip_magic = b.size() >= 2 && b[0] == 'P' && b[1] == 'K';
    if (zip_magic || (has_extension(path, "vnp") && (b.empty() || b[0] != '{')))
        return read_project_archive(b, purpose);
    auto doc = read_legacy_project(b);
    VX_TRY(doc);
    OpenedProject out;
    out.document = std::move(*doc);
    return out;
}

Status save_project(const Document& doc, const std::string& path, const FontLookup& lookup,
                    const SaveProgress& progress) {
    bool legacy = has_extension(path, "vxproj");
    VX_TRY(check_savable(doc, !legacy));
    if (!legacy) {
        std::size_t stored = 0;
        for (const std::string& name : project_font_names(doc))
            if (lookup && lookup(name)) ++stored;
        if (stored > kMaxProjectFonts) return make_error("Project contains too many layers or fonts");
    }
    Status written = ok_status();
    if (legacy) {
        Result<std::vector<std::uint8_t>> bytes = write_legacy_project(doc);
        VX_TRY(bytes);
        if (progress) progress(0.95f);
        written = write_file_atomic(path, *bytes);
    } else {
        written = write_project_archive_file(doc, path, lookup, progress);
    }
    if (written.ok() && progress) progress(1.0f);
    return written;
}

}  // namespace vx
