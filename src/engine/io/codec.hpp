// The per-format picture codecs behind image_io and export. Each decoder reads its header,
// hands the size to the caller's gate (limits and budget) before any pixel is decoded, and
// returns 8-bit straight-alpha RGBA plus the EXIF orientation it found (1 when none).
// Encoders write through a ByteSink so exports stream straight into the open file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/bitmap.hpp"
#include "engine/core/result.hpp"

namespace vx::codec {

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t decoded_bytes = 0;  // in the picture's own pixel format
    // What the decode will hold at its peak when it is less than or more than the RGBA output
    // of width x height (a reduced JPEG; a progressive one with its coefficients); 0 otherwise.
    std::uint64_t working_bytes = 0;
};

// Called once the header is known; an error stops the decode before pixels are allocated.
using HeaderGate = std::function<Status(const Header&)>;

struct Decoded {
    RgbaBitmap bitmap;
    int orientation = 1;   // EXIF orientation 1..8 as stored, 1 when absent or unreadable
    bool partial = false;  // some data was missing or corrupt; those pixels are the decoder's filler
};

// The memory a decoder may allocate for itself besides the output pixels.
inline constexpr std::uint64_t kDecoderMemory = 512ull << 20;

Result<Decoded> decode_png(std::span<const std::uint8_t> bytes, const HeaderGate& gate);
// With min_side above 0 the picture comes out reduced by libjpeg's scaling (1/2, 1/4 or 1/8)
// as far as its shorter side stays at least min_side; the gate still sees the full size.
Result<Decoded> decode_jpeg(std::span<const std::uint8_t> bytes, const HeaderGate& gate, std::uint32_t min_side = 0);
Result<Decoded> decode_webp(std::span<const std::uint8_t> bytes, const HeaderGate& gate);
Result<Decoded> decode_gif(std::span<const std::uint8_t> bytes, const HeaderGate& gate);
Result<Decoded> decode_bmp(std::span<const std::uint8_t> bytes, const HeaderGate& gate);
Result<Decoded> decode_tiff(std::span<const std::uint8_t> bytes, const HeaderGate& gate);

// The orientation tag of an EXIF block ("Exif\0\0" prefix optional), or 1.
int exif_orientation(std::span<const std::uint8_t> exif);

// Destination of encoded bytes; write returns false with a reason in error().
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual std::string error() const { return "Write failed"; }
    // Writes size bytes over bytes already written, `offset` from the first; false where the
    // destination cannot go back (the default).
    virtual bool write_at(std::uint64_t offset, const void* data, std::size_t size) { return false; }
};

class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
    bool write(const void* data, std::size_t size) override {
        auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
        return true;
    }

private:
    std::vector<std::uint8_t>& out_;
};

// 8-bit RGBA PNG with libpng's default (adaptive) row filters, deflated at level 6 unless told
// otherwise (libdeflate's level of that number for adaptive filters, zlib's for the others).
inline constexpr int kPngDefaultLevel = 6;
// How rows are filtered and deflated: libpng's adaptive choice of the five filters with zlib's
// usual matching, or every row Sub-filtered and deflated with run-length matches only (zlib's
// Z_RLE), which is what OpenCV's imwrite does by default: on a 20-megapixel photograph about a
// third of the work of adaptive filters at level 2 for a file about as large (34.5 against
// 34.2 MB).
enum class PngFilters : std::uint8_t { Adaptive, SubRunLengths };
// Exports take the fast settings. `progress`, when given, hears the share of the rows written so
// far (0..1] as the bands go out, from the pool's threads, one call at a time.
inline constexpr int kPngExportLevel = 1;
inline constexpr PngFilters kPngExportFilters = PngFilters::SubRunLengths;
Status encode_png(const RgbaBitmap& bitmap, ByteSink& sink, int level = kPngDefaultLevel,
                  PngFilters filters = PngFilters::Adaptive, const std::function<void(float)>& progress = {});
// The Adler-32 checksum of a zlib stream carried on over n more bytes (zlib's adler32, with
// vector sums where the processor has AVX2).
std::uint32_t adler32_of(std::uint32_t adler, const std::uint8_t* p, std::size_t n);
// Baseline RGB JPEG of the colour channels (alpha ignored), 4:2:0, quality clamped to 1..100.
// A picture taller than 128 rows restarts its scan every 128 rows (bands encoded in parallel).
Status encode_jpeg(const RgbaBitmap& bitmap, int quality, ByteSink& sink);
// Lossless RGBA WebP at the encoder's default effort.
Status encode_webp_lossless(const RgbaBitmap& bitmap, ByteSink& sink);

}  // namespace vx::codec
