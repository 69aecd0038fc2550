// Import limits, sniffing and the guarded picture decoders. The header of a picture is read
// first; its size is checked against the limits and taken from the import's budget before any
// pixel memory is committed, so a hostile header costs nothing.
#include "engine/io/image_io.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/ascii_case.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/atomic_file.hpp"
#include "engine/io/codec.hpp"

namespace vx {

namespace {

// Loads pictures from memory or files under fixed limits, and holds the PNG and path helpers
// beside them. Each loader ends in decode_format with a gate from limited_gate, which the codec
// calls with the header's size. The gate draws on an ImportBudget: the caller's own in
// decode_image_limited and decode_archive_image, a fresh one in the other loaders. File loaders
// first go through read_picture_file for the bytes and format. Orientation is applied last, to the
// decoded bitmap.
constexpr std::uint64_t kMaxPictureFileBytes = 768ull << 20;
constexpr std::string_view kUnknownFormat = "Unsupported or unrecognised picture format";

// Rotates and mirrors so that a picture stored with EXIF orientation o shows upright.
RgbaBitmap apply_orientation(RgbaBitmap&& in, int o) {
    // Orientation 1 is already upright, and values outside 1 to 8 are treated the same; the bitmap
    // is moved, not copied.
    if (o < 2 || o > 8) return std::move(in);
    const std::uint32_t W = in.width, H = in.height;
    // Orientations 5 to 8 exchange the axes: a stored 4000 by 3000 picture comes out 3000 by 4000.
    const bool swap = o >= 5;
    RgbaBitmap out = RgbaBitmap::uninitialized(swap ? H : W, swap ? W : H);
    // Each pixel moves as one 32-bit word, so the channel order does not matter.
    const auto* src = reinterpret_cast<const std::uint32_t*>(in.pixels.data());
    auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    const std::uint32_t OW = out.width;
    // The loop goes over output pixels and looks up the source of each. Every output pixel is thus
    // written, which the uninitialized bitmap needs, and rows depend only on the unchanging input,
    // so they can run in parallel.
    parallel_rows(
        out.height,
        [&](std::size_t y0, std::size_t y1) {
            for (std::size_t yy = y0; yy < y1; ++yy) {
                const std::uint32_t y = std::uint32_t(yy);
                std::uint32_t* row = dst + std::size_t(y) * OW;
                for (std::uint32_t x = 0; x < OW; ++x) {
                    std::uint32_t sx, sy;
                    switch (o) {
                        case 2:
                            sx = W - 1 - x;
                            sy = y;
                            break;
                        case 3:
                            sx = W - 1 - x;
                            sy = H - 1 - y;
                            break;
                        case 4:
                            sx = x;
                            sy = H - 1 - y;
                            break;
                        case 5:
                            sx = y;
                            sy = x;
                            break;
                        // A quarter turn clockwise. With W = 4 and H = 3, output (0, 0) reads
                        // source (0, 2), the bottom left corner, and output (2, 0) reads (0, 0).
                        case 6:
                            sx = y;
                            sy = H - 1 - x;
                            break;
                        case 7:
                            sx = W - 1 - y;
                            sy = H - 1 - x;
                            break;
                        // A quarter turn anticlockwise: with W = 4, output (0, 0) reads source (3,
                        // 0), the top right corner.
                        default:
                            sx = W - 1 - y;
                            sy = x;
                            break;  // 8
                    }
                    row[x] = src[std::size_t(sy) * W + sx];
                }
            }
        },
        16);
    return out;
}

}  // namespace

namespace codec {

// Walks the first directory of the EXIF data's TIFF structure for the orientation tag. Missing,
// malformed or out-of-range data gives 1, so bad metadata never fails a decode.
int exif_orientation(std::span<const std::uint8_t> e) {
    // The prefix is optional here. It has to go because the offsets inside count from the
    // byte-order mark after it.
    if (e.size() >= 6 && std::memcmp(e.data(), "Exif\0\0", 6) == 0) e = e.subspan(6);
    if (e.size() < 8) return 1;
    bool le;
    if (e[0] == 'I' && e[1] == 'I') le = true;
    else if (e[0] == 'M' && e[1] == 'M') le = false;
    else return 1;
    // Neither reader checks its range; each use below must first make sure that the bytes exist.
    auto u16 = [&](std::size_t p) -> std::uint32_t { return le ? (e[p] | e[p + 1] << 8) : (e[p] << 8 | e[p + 1]); };
    auto u32 = [&](std::size_t p) -> std::uint32_t {
        return le ? (u16(p) | u16(p + 2) << 16) : (u16(p) << 16 | u16(p + 2));
    };
    if (u16(2) != 42) return 1;
    std::uint32_t ifd = u32(4);
    // The first test keeps the subtraction from wrapping; the second leaves room for the two-byte
    // entry count.
    if (ifd > e.size() || e.size() - ifd < 2) return 1;
    std::uint32_t count = u16(ifd);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the two-byte count: with ifd = 8 they start at 10,
        // 22, 34.
        std::size_t p = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (p + 12 > e.size()) return 1;
        if (u16(p) == 0x0112) {
            std::uint32_t type = u16(p + 2);
            // A short sits in the first two bytes of the four-byte value field, so the width read
            // must follow the type. Big-endian 00 06 00 00 is 6 as a short but 393216 as a long.
            // Other types give 0, which ends as 1.
            std::uint32_t v = type == 3 ? u16(p + 8) : type == 4 ? u32(p + 8) : 0;
            return (v >= 1 && v <= 8) ? int(v) : 1;
        }
    }
    return 1;
}

}  // namespace codec

ImageFormat sniff_image_format(std::span<const std::uint8_t> b) {
    // The length is passed in because some signatures contain zero bytes, where strlen would stop
    // short.
    auto starts = [&](const char* sig, std::size_t n) { return b.size() >= n && std::memcmp(b.data(), sig, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
    if (starts("\xff\xd8\xff", 3)) return ImageFormat::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::Gif;
    // RIFF is a container shared with other kinds of file, so the form type at byte 8 has to match
    // too.
    if (b.size() >= 12 && starts("RIFF", 4) && std::memcmp(b.data() + 8, "WEBP", 4) == 0) return ImageFormat::Webp;
    // Both byte orders, each with version 42 ('*') for classic TIFF and 43 ('+') for BigTIFF.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return ImageFormat::Tiff;
    if (starts("BM", 2)) return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

ImageFormat format_from_extension(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // A name such as ".png" is a hidden file without an extension.
    if (dot == std::string_view::npos || dot == 0) return ImageFormat::Unknown;
    std::string_view ext = name.substr(dot + 1);
    if (equal_ignoring_ascii_case(ext, "png")) return ImageFormat::Png;
    if (equal_ignoring_ascii_case(ext, "jpg") || equal_ignoring_ascii_case(ext, "jpeg") ||
        equal_ignoring_ascii_case(ext, "jpe") || equal_ignoring_ascii_case(ext, "jfif"))
        return ImageFormat::Jpeg;
    if (equal_ignoring_ascii_case(ext, "webp")) return ImageFormat::Webp;
    if (equal_ignoring_ascii_case(ext, "gif")) return ImageFormat::Gif;
    if (equal_ignoring_ascii_case(ext, "bmp") || equal_ignoring_ascii_case(ext, "dib")) return ImageFormat::Bmp;
    if (equal_ignoring_ascii_case(ext, "tif") || equal_ignoring_ascii_case(ext, "tiff")) return ImageFormat::Tiff;
    return ImageFormat::Unknown;
}

Result<std::uint64_t> check_import_dimensions(std::uint32_t width, std::uint32_t height) {
    // Two 32-bit factors always fit in 64 bits, so the product is exact even for sizes about to be
    // refused.
    std::uint64_t px = std::uint64_t(width) * height;
    if (width == 0 || height == 0 || width > kMaxImportSide || height > kMaxImportSide || px > kMaxImportPixels)
        return make_error("Image or canvas dimensions " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
                          " exceed the supported import limits");
    return px;
}

// Takes amount off the budget, or fails and leaves the budget as it was. Comparing first keeps the
// unsigned subtraction from wrapping.
Status spend_budget(std::uint64_t& budget, std::uint64_t amount, std::string_view message) {
    if (amount > budget) return make_error(std::string(message));
    budget -= amount;
    return ok_status();
}

// Only the JPEG decoder receives jpeg_min_side; the other formats ignore it.
Result<codec::Decoded> decode_format(std::span<const std::uint8_t> bytes, ImageFormat format,
                                     const codec::HeaderGate& gate, std::uint32_t jpeg_min_side) {
    switch (format) {
        case ImageFormat::Png: return codec::decode_png(bytes, gate);
        case ImageFormat::Jpeg: return codec::decode_jpeg(bytes, gate, jpeg_min_side);
        case ImageFormat::Webp: return codec::decode_webp(bytes, gate);
        case ImageFormat::Gif: return codec::decode_gif(bytes, gate);
        case ImageFormat::Bmp: return codec::decode_bmp(bytes, gate);
        case ImageFormat::Tiff: return codec::decode_tiff(bytes, gate);
        case ImageFormat::Unknown: break;
    }
    return make_error(std::string(kUnknownFormat));
}

namespace {

// The import limits and the budget, then the caller's own admission, before any pixel.
codec::HeaderGate limited_gate(ImportBudget& budget, const codec::HeaderGate* admit) {
    // The budget is held by reference and admit by pointer, so both must outlive the gate. The
    // loaders here use it only within the call that creates it.
    return [&budget, admit](const codec::Header& h) -> Status {
        auto px = check_import_dimensions(h.width, h.height);
        VX_TRY(px);
        if (h.decoded_bytes > kMaxDecodedBytes) return make_error("Decoded image exceeds the supported import size");
        // The budget counts pixels, not bytes. It is spent before the caller's admission is asked,
        // and a refusal there or a later decoding failure does not give it back.
        VX_TRY(spend_budget(budget.remaining, *px, "Total decoded project layers exceed the supported import size"));
        // A null pointer and an empty function both mean that the caller has no condition of its
        // own.
        return admit && *admit ? (*admit)(h) : ok_status();
    };
}

}  // namespace

Result<RgbaBitmap> decode_image_limited(std::span<const std::uint8_t> bytes, ImageFormat format, ImportBudget& budget,
                                        bool apply_orient, bool* partial) {
    Result<codec::Decoded> d = decode_format(bytes, format, limited_gate(budget, nullptr));
    VX_TRY(d);
    // Written only when decoding succeeded; after an error the caller's flag keeps its old value.
    if (partial) *partial = d->partial;
    if (apply_orient) return apply_orientation(std::move(d->bitmap), d->orientation);
    return std::move(d->bitmap);
}

Result<RgbaBitmap> decode_archive_image(std::span<const std::uint8_t> bytes, ImportBudget& budget) {
    // The stored orientation is ignored here, so the pixels come back as they lie in the file. The
    // format rests on the signature alone, as there is no file name to fall back on.
    return decode_image_limited(bytes, sniff_image_format(bytes), budget, false);
}

Result<RgbaBitmap> load_image_memory(std::span<const std::uint8_t> bytes) {
    ImportBudget budget;
    return decode_image_limited(bytes, sniff_image_format(bytes), budget, true);
}

namespace {

// A picture file's bytes and its format: the signature's, else the extension's.
Result<std::pair<std::vector<std::uint8_t>, ImageFormat>> read_picture_file(const std::string& path) {
    auto bytes = read_regular_file(path, kMaxPictureFileBytes, "Image file exceeds the supported import size");
    VX_TRY(bytes);
    if (bytes->empty()) return make_error("The file is empty");
    // Content wins over the name, so a JPEG renamed to .png still decodes. If both are unknown,
    // decode_format reports the error.
    ImageFormat format = sniff_image_format(*bytes);
    if (format == ImageFormat::Unknown) format = format_from_extension(path);
    return std::make_pair(std::move(*bytes), format);
}

}  // namespace

Result<RgbaBitmap> load_image_file(const std::string& path, bool* partial) {
    auto file = read_picture_file(path);
    VX_TRY(file);
    ImportBudget budget;
    return decode_image_limited(file->first, file->second, budget, true, partial);
}

Result<RgbaBitmap> load_image_file_reduced(const std::string& path, std::uint32_t min_side,
                                           const codec::HeaderGate& admit) {
    auto file = read_picture_file(path);
    VX_TRY(file);
    ImportBudget budget;
    // min_side and the admission both see the picture as stored, before orientation may exchange
    // its sides.
    Result<codec::Decoded> d = decode_format(file->first, file->second, limited_gate(budget, &admit), min_side);
    VX_TRY(d);
    return apply_orientation(std::move(d->bitmap), d->orientation);
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaBitmap& bitmap, const std::function<void(float)>& progress) {
    std::vector<std::uint8_t> out;
    // A starting capacity, not a limit; it saves repeated reallocation while the output grows.
    out.reserve(bitmap.byte_size() / 2 + 1024);
    codec::VectorSink sink(out);
    VX_TRY(codec::encode_png(bitmap, sink, codec::kPngDefaultLevel, codec::PngFilters::Adaptive, progress));
    return out;
}

bool is_project_path(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "..") return false;
    std::size_t dot = name.rfind('.');
    // With trailing separators already stripped, "art.vnp/" counts as a project, while a bare
    // ".vnp" does not.
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = name.substr(dot + 1);
    return equal_ignoring_ascii_case(ext, "vnp") || equal_ignoring_ascii_case(ext, "vxproj");
}

}  // namespace vx
