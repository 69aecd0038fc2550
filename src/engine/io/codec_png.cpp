// PNG decoding over libpng and encoding of 8-bit RGBA. libpng reports faults by longjmp, so
// every call into it happens inside one function whose C++ state lives in a record made before
// the setjmp. The encoder is our own: it applies libpng's default filter choice and deflates at
// level 6, but filters and deflates bands of rows in parallel. Adaptive bands are deflated with
// libdeflate (1.25, from third_party/), which at the same level takes about a quarter of zlib's
// time on a photograph for a file 2 % smaller. Export's Sub-filtered bands are deflated by zlib
// with run lengths where they hold long runs of one byte, and with Huffman codes alone where
// they hardly do: there, as in most of a photograph, the short runs the run-length search finds
// cost more bits than they save, and the search itself is most of the time.
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <optional>

#include <tbb/enumerable_thread_specific.h>

#include "engine/core/cpu.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/codec.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vx::codec {

namespace {

struct PngRead {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    const HeaderGate* gate = nullptr;
    std::string error;
    Status gate_status = ok_status();
    bool gate_failed = false;
    bool gated = false;
    Decoded out;
    std::vector<png_bytep> rows;
};

void png_error_fn(png_structp png, png_const_charp msg) {
    auto* st = static_cast<PngRead*>(png_get_error_ptr(png));
    if (st && st->error.empty()) st->error = msg ? msg : "unknown error";
    png_longjmp(png, 1);
}

void png_warning_fn(png_structp, png_const_charp) {}

void png_read_fn(png_structp png, png_bytep data, png_size_t len) {
    auto* st = static_cast<PngRead*>(png_get_io_ptr(png));
    if (len > st->bytes.size() - st->pos) png_error(png, "Read Error: file is truncated");
    std::memcpy(data, st->bytes.data() + st->pos, len);
    st->pos += len;
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The IHDR is read by hand so that its size reaches the gate even when nothing follows it.
bool gate_from_ihdr(PngRead& st) {
    const std::span<const std::uint8_t> b = st.bytes;
    if (b.size() < 8 + 8 + 13 || be32(b.data() + 8) != 13 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return true;
    const std::uint8_t* h = b.data() + 16;
    std::uint32_t w = be32(h), ht = be32(h + 4);
    int depth = h[8], color = h[9];
    std::uint64_t channels = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
    st.gate_status = (*st.gate)(Header{w, ht, std::uint64_t(w) * ht * channels * (depth == 16 ? 2 : 1)});
    st.gated = true;
    st.gate_failed = !st.gate_status.ok();
    return !st.gate_failed;
}

// The most a chunk libpng reads for us may hold: the EXIF block (JPEG caps it at 64 KB).
constexpr std::uint32_t kMaxMetadataChunk = 4u << 20;
// Chunks libpng would otherwise read whole into memory though the editor uses none of them;
// they are skipped without being held.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0iCCP\0";

// Every chunk up to the end of the picture data must fit in the bytes left: a chunk that
// claims more cannot be whole, and libpng would first allocate what a metadata chunk claims
// (up to 2 GB) to find that out. Past the picture data libpng reads nothing, so a broken chunk
// there changes nothing. *big_exif tells whether an EXIF chunk is larger than the editor reads.
bool chunks_fit(std::span<const std::uint8_t> b, bool* big_exif) {
    bool in_data = false;
    for (std::size_t pos = 8; pos + 8 <= b.size();) {
        const std::uint64_t len = be32(b.data() + pos);
        const std::uint8_t* type = b.data() + pos + 4;
        const bool data = std::memcmp(type, "IDAT", 4) == 0;
        if (in_data && !data) return true;
        if (len + 4 > b.size() - pos - 8) return false;  // the data and its checksum
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        if (std::memcmp(type, "eXIf", 4) == 0 && len > kMaxMetadataChunk) *big_exif = true;
        in_data = in_data || data;
        pos += 12 + len;
    }
    return true;  // a file that ends between chunks fails in libpng's own read
}

bool run_png_read(PngRead& st, png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (!gate_from_ihdr(st)) return false;
    bool big_exif = false;
    if (!chunks_fit(st.bytes, &big_exif)) png_error(png, "Read Error: file is truncated");
    png_set_read_fn(png, &st, png_read_fn);
    // Our own dimension check gives the fixed message, so libpng's side limit stays out of
    // its way; the chunks it still reads whole are small.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, kMaxMetadataChunk);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, int(sizeof kSkippedChunks / 5));
    if (big_exif)
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, reinterpret_cast<png_const_bytep>("eXIf"), 1);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    std::uint64_t channels = png_get_channels(png, info);
    Header hdr{w, h, std::uint64_t(w) * h * channels * (depth == 16 ? 2 : 1)};
    if (!st.gated) {
        st.gate_status = (*st.gate)(hdr);
        if (!st.gate_status.ok()) {
            st.gate_failed = true;
            return false;
        }
    }

    png_uint_32 exif_len = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exif_len, &exif) && exif && exif_len)
        st.out.orientation = exif_orientation({exif, exif_len});

    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row layout");

    st.out.bitmap = RgbaBitmap::uninitialized(w, h);
    st.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = st.out.bitmap.row(y);
    png_read_image(png, st.rows.data());
    return true;
}

// One row with the filter libpng's default heuristic picks: of None, Sub, Up, Average and Paeth,
// the one whose output has the smallest sum of magnitudes taken as signed bytes (the first of
// equal sums). `prev` is the row above, all zeros above the first row.
void filter_row_scalar(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::uint8_t* out,
                       std::vector<std::uint8_t> (&trial)[5]) {
    constexpr std::size_t bpp = 4;
    std::uint8_t* none = trial[0].data();
    std::uint8_t* sub = trial[1].data();
    std::uint8_t* up = trial[2].data();
    std::uint8_t* avg = trial[3].data();
    std::uint8_t* paeth = trial[4].data();
    std::memcpy(none, row, n);
    for (std::size_t i = 0; i < n; ++i) {
        int a = i >= bpp ? row[i - bpp] : 0;
        int b = prev[i];
        int c = i >= bpp ? prev[i - bpp] : 0;
        sub[i] = std::uint8_t(row[i] - a);
        up[i] = std::uint8_t(row[i] - b);
        avg[i] = std::uint8_t(row[i] - ((a + b) >> 1));
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        paeth[i] = std::uint8_t(row[i] - pred);
    }
    auto cost = [](const std::uint8_t* p, std::size_t len) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < len; ++i) sum += p[i] < 128 ? p[i] : 256 - p[i];
        return sum;
    };
    int best = 0;
    std::uint64_t best_cost = cost(none, n);
    for (int f = 1; f < 5; ++f) {
        std::uint64_t c = cost(trial[f].data(), n);
        if (c < best_cost) {
            best_cost = c;
            best = f;
        }
    }
    out[0] = std::uint8_t(best);
    std::memcpy(out + 1, trial[best].data(), n);
}

#if defined(__x86_64__)
// filter_row_scalar 32 bytes a step: the same five rows and sums, so the same choice and bytes.
// Paeth's distances need nine bits and are worked in 16-bit lanes.
__attribute__((target("avx2"))) void filter_row_avx2(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                                                     std::uint8_t* out, std::vector<std::uint8_t> (&trial)[5]) {
    constexpr std::size_t bpp = 4;
    std::uint8_t* t[5] = {trial[0].data(), trial[1].data(), trial[2].data(), trial[3].data(), trial[4].data()};
    std::uint64_t sums[5] = {};
    auto magnitude = [](int v) { return std::uint64_t(v < 128 ? v : 256 - v); };
    // The first pixel has no left neighbour; the tail past the last whole step goes byte by byte.
    auto one = [&](std::size_t i) {
        const int x = row[i], a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        const std::uint8_t v[5] = {std::uint8_t(x), std::uint8_t(x - a), std::uint8_t(x - b),
                                   std::uint8_t(x - ((a + b) >> 1)), std::uint8_t(x - pred)};
        for (int f = 0; f < 5; ++f) {
            t[f][i] = v[f];
            sums[f] += magnitude(v[f]);
        }
    };
    std::size_t i = 0;
    for (; i < std::min(n, bpp); ++i) one(i);
    const __m256i zero = _mm256_setzero_si256(), one8 = _mm256_set1_epi8(1);
    __m256i acc[5] = {zero, zero, zero, zero, zero};
    auto add_cost = [&](int f, __m256i v) __attribute__((target("avx2"))) {
        acc[f] = _mm256_add_epi64(acc[f], _mm256_sad_epu8(_mm256_abs_epi8(v), zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t[f] + i), v);
    };
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - bpp));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - bpp));
        // avg_epu8 rounds up; the filter rounds down.
        const __m256i mean = _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one8));
        auto predict = [&](__m256i a16, __m256i b16, __m256i c16) __attribute__((target("avx2"))) {
            const __m256i bc = _mm256_sub_epi16(b16, c16), ac = _mm256_sub_epi16(a16, c16);
            const __m256i pa = _mm256_abs_epi16(bc), pb = _mm256_abs_epi16(ac),
                          pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
            const __m256i least = _mm256_min_epi16(pa, _mm256_min_epi16(pb, pc));
            const __m256i pick = _mm256_blendv_epi8(c16, b16, _mm256_cmpeq_epi16(pb, least));
            return _mm256_blendv_epi8(pick, a16, _mm256_cmpeq_epi16(pa, least));
        };
        const __m256i lo =
            predict(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(c, zero));
        const __m256i hi =
            predict(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(c, zero));
        const __m256i pred = _mm256_packus_epi16(lo, hi);
        add_cost(0, x);
        add_cost(1, _mm256_sub_epi8(x, a));
        add_cost(2, _mm256_sub_epi8(x, b));
        add_cost(3, _mm256_sub_epi8(x, mean));
        add_cost(4, _mm256_sub_epi8(x, pred));
    }
    for (int f = 0; f < 5; ++f) {
        alignas(32) std::uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc[f]);
        sums[f] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    for (; i < n; ++i) one(i);
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best]) best = f;
    out[0] = std::uint8_t(best);
    std::memcpy(out + 1, t[best], n);
}
#endif

void filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::uint8_t* out,
                std::vector<std::uint8_t> (&trial)[5]) {
#if defined(__x86_64__)
    if (cpu_has(CpuLevel::Avx2)) return filter_row_avx2(row, prev, n, out, trial);
#endif
    filter_row_scalar(row, prev, n, out, trial);
}

// One row Sub-filtered: each byte less the byte of the pixel to its left.
void sub_filter_row(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
    constexpr std::size_t bpp = 4;
    out[0] = 1;  // Sub
    std::uint8_t* o = out + 1;
    for (std::size_t i = 0; i < std::min(n, bpp); ++i) o[i] = row[i];
    for (std::size_t i = bpp; i < n; ++i) o[i] = std::uint8_t(row[i] - row[i - bpp]);
}

// Whether a band has enough long runs of one byte for run lengths to pay: at least 3 % of its
// bytes lie in 16-byte blocks (counted from the band's start) that hold a single value. Below
// that the Huffman codes alone come out no larger, within a fraction of a percent, on the
// photographs and pictures tried; above it flat areas are worth their runs.
bool has_long_runs(const std::uint8_t* p, std::size_t n) {
    std::size_t flat = 0;
    std::size_t i = 0;
#if defined(__x86_64__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        flat += _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(p[i])))) == 0xFFFF;
    }
#else
    for (; i + 16 <= n; i += 16) {
        bool same = true;
        for (std::size_t k = 1; k < 16; ++k) same = same && p[i + k] == p[i];
        flat += same;
    }
#endif
    return flat * 16 * 100 >= 3 * n;
}

// libdeflate always ends what it writes with a final block. A band that is not the picture's
// last is made to end as zlib's sync flush ends one instead: the final bit of its last block
// cleared, then an empty stored block, which ends on a byte boundary, so the next band's blocks
// follow on. Where that block lies the compressor tells (our copy of libdeflate records it).
bool end_without_final_block(std::vector<std::uint8_t>& out, const libdeflate_compressor* compressor) {
    std::uint64_t last_start = 0, end = 0;
    if (!libdeflate_deflate_final_block(compressor, &last_start, &end)) return false;
    if (last_start >= end || (end + 7) / 8 != out.size()) return false;
    out[std::size_t(last_start / 8)] &= std::uint8_t(~(1u << (last_start % 8)));
    out.resize(std::size_t((end + 7) / 8));
    if (end % 8) out.back() &= std::uint8_t((1u << (end % 8)) - 1);
    // The stored block's three header bits fit in what is left of the last byte, or spill into
    // one more; either way the block's lengths start on the next byte boundary.
    const unsigned room = unsigned((8 - end % 8) % 8);
    if (room < 3) out.push_back(0);
    for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) out.push_back(b);
    return true;
}

#if defined(__x86_64__)
// Adler-32 over n bytes, 32 a step: s1 gains the bytes' sum, s2 gains 32 s1 plus the bytes
// weighted 32 down to 1. Blocks short enough that no 32-bit lane can overflow before the
// modulo; what is left of a block's multiple of 32 goes to zlib.
__attribute__((target("avx2"))) std::uint32_t adler32_avx2(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
    constexpr std::uint32_t kBase = 65521;
    constexpr std::size_t kBlock = 32 * 160;  // 5120 bytes: below zlib's 5552
    std::uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    auto sum8 = [](__m256i v) __attribute__((target("avx2"))) {
        __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
        x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
        return std::uint32_t(_mm_cvtsi128_si32(x));
    };
    while (n >= 32) {
        const std::size_t len = std::min(n, kBlock) & ~std::size_t(31);
        __m256i vs1 = zero, vs2 = zero, vprev = zero;
        for (std::size_t i = 0; i < len; i += 32) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            vprev = _mm256_add_epi32(vprev, vs1);
            vs1 = _mm256_add_epi32(vs1, _mm256_sad_epu8(d, zero));
            vs2 = _mm256_add_epi32(vs2, _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones));
        }
        const std::uint64_t block_s1 = sum8(vs1);
        const std::uint64_t block_s2 = 32 * std::uint64_t(sum8(vprev)) + sum8(vs2);
        s2 = std::uint32_t((s2 + std::uint64_t(s1) * len + block_s2) % kBase);
        s1 = std::uint32_t((s1 + block_s1) % kBase);
        p += len;
        n -= len;
    }
    return std::uint32_t(adler32_z((s2 << 16) | s1, p, n));
}
#endif

// What one task of the encoder reuses from band to band.
struct BandScratch {
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> trial[5];
    std::vector<std::uint8_t> no_row;  // the zeros above the first row
    std::vector<std::uint8_t> deflated;
    libdeflate_compressor* compressor = nullptr;
    BandScratch() = default;
    BandScratch(const BandScratch&) = delete;
    BandScratch& operator=(const BandScratch&) = delete;
    ~BandScratch() {
        if (compressor) libdeflate_free_compressor(compressor);
    }
};

}  // namespace

std::uint32_t adler32_of(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
    if (cpu_has(CpuLevel::Avx2)) return adler32_avx2(adler, p, n);
#endif
    return std::uint32_t(adler32_z(adler, p, n));
}

Result<Decoded> decode_png(std::span<const std::uint8_t> bytes, const HeaderGate& gate) {
    PngRead st;
    st.bytes = bytes;
    st.gate = &gate;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, png_error_fn, png_warning_fn);
    if (!png) return make_error("Could not decode PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return make_error("Could not decode PNG: out of memory");
    }
    bool ok = run_png_read(st, png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (st.gate_failed) return make_error(st.gate_status.error());
    if (!ok) return make_error("Could not decode PNG: " + st.error);
    return std::move(st.out);
}

Status encode_png(const RgbaBitmap& bitmap, ByteSink& sink, int level, PngFilters filters,
                  const std::function<void(float)>& progress) {
    if (bitmap.empty()) return make_error("PNG encoding failed: the picture has no pixels");
    const std::size_t stride = bitmap.stride();
    // The zlib header's level hint as zlib itself writes it (RFC 1950 FLEVEL).
    const std::uint8_t level_hint = level >= 7 ? 0xda : level == 6 || level < 0 ? 0x9c : level >= 2 ? 0x5e : 0x01;
    // Bands of about 1 MiB of rows are filtered and deflated on their own, in parallel. The
    // band size depends only on the row length, so the bytes never depend on the thread count.
    const std::size_t band_rows = std::max<std::size_t>(1, (1u << 20) / (stride + 1));
    const std::size_t bands = (bitmap.height + band_rows - 1) / band_rows;
    // Every thread takes the next band not yet taken, so bands finish about in order, and each
    // is written out, under a lock, as soon as all before it are: only a few bands' compressed
    // data wait at a time, and no thread waits for a batch to end.
    std::vector<std::vector<std::uint8_t>> packed(bands);
    std::vector<uLong> adlers(bands);
    std::vector<std::size_t> raw_sizes(bands);
    std::vector<int> failures(bands, 0);
    std::vector<std::uint32_t> crcs(bands);
    const std::uint8_t zlib_header[2] = {0x78, level_hint};

    auto encode_band = [&](std::size_t band, BandScratch& scratch) {
        std::vector<std::uint8_t>& filtered = scratch.filtered;
        auto& trial = scratch.trial;
        std::vector<std::uint8_t>& no_row = scratch.no_row;
        const std::uint32_t y0 = std::uint32_t(band * band_rows);
        const std::uint32_t y1 = std::uint32_t(std::min<std::size_t>(bitmap.height, y0 + band_rows));
        filtered.resize((y1 - y0) * (stride + 1));
        if (filters == PngFilters::SubRunLengths) {
            for (std::uint32_t y = y0; y < y1; ++y)
                sub_filter_row(bitmap.row(y), stride, filtered.data() + std::size_t(y - y0) * (stride + 1));
        } else {
            for (auto& t : trial) t.resize(stride);
            if (y0 == 0) no_row.assign(stride, 0);
            for (std::uint32_t y = y0; y < y1; ++y)
                filter_row(bitmap.row(y), y ? bitmap.row(y - 1) : no_row.data(), stride,
                           filtered.data() + std::size_t(y - y0) * (stride + 1), trial);
        }
        raw_sizes[band] = filtered.size();
        adlers[band] = adler32_of(1, filtered.data(), filtered.size());
        // Deflated into the thread's buffer, which has room for the worst case, then kept at
        // its size: a batch holds only what its bands came to.
        std::vector<std::uint8_t>& out = scratch.deflated;
        // Bands but the last end on a byte boundary without the final-block bit, so their
        // streams join into one.
        const bool last = band + 1 == bands;
        if (filters == PngFilters::Adaptive) {
            if (!scratch.compressor) scratch.compressor = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
            if (!scratch.compressor) {
                failures[band] = 1;
                return;
            }
            out.resize(libdeflate_deflate_compress_bound(scratch.compressor, filtered.size()) + 8);
            out.resize(libdeflate_deflate_compress(scratch.compressor, filtered.data(), filtered.size(), out.data(),
                                                   out.size()));
            failures[band] = out.empty() || (!last && !end_without_final_block(out, scratch.compressor));
        } else {
            z_stream zs{};
            const int strategy = has_long_runs(filtered.data(), filtered.size()) ? Z_RLE : Z_HUFFMAN_ONLY;
            if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
                failures[band] = 1;
                return;
            }
            out.resize(deflateBound(&zs, uLong(filtered.size())) + 16);
            zs.next_in = filtered.data();
            zs.avail_in = uInt(filtered.size());
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            failures[band] = rc != (last ? Z_STREAM_END : Z_OK);
            out.resize(zs.total_out);
            deflateEnd(&zs);
        }
        // The chunk's checksum over its type, the zlib header (first band) and the data; the
        // last band's stream checksum is added once every band's is known.
        std::uint32_t crc = libdeflate_crc32(0, "IDAT", 4);
        if (band == 0) crc = libdeflate_crc32(crc, zlib_header, 2);
        crcs[band] = libdeflate_crc32(crc, out.data(), out.size());
        packed[band].assign(out.begin(), out.end());
    };

    // A chunk of the parts a and b whose checksum so far (over the type and the parts) is crc.
    auto put_chunk_summed = [&](const char* type, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                std::uint32_t crc) {
        std::uint8_t head[8];
        std::uint32_t len = std::uint32_t(a.size() + b.size());
        head[0] = std::uint8_t(len >> 24);
        head[1] = std::uint8_t(len >> 16);
        head[2] = std::uint8_t(len >> 8);
        head[3] = std::uint8_t(len);
        std::memcpy(head + 4, type, 4);
        std::uint8_t tail[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                                std::uint8_t(crc)};
        return sink.write(head, 8) && (a.empty() || sink.write(a.data(), a.size())) &&
               (b.empty() || sink.write(b.data(), b.size())) && sink.write(tail, 4);
    };
    auto put_chunk = [&](const char* type, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
        // crc32_z restarts on a null buffer, so empty parts are skipped.
        if (!a.empty()) crc = crc32_z(crc, a.data(), a.size());
        if (!b.empty()) crc = crc32_z(crc, b.data(), b.size());
        return put_chunk_summed(type, a, b, std::uint32_t(crc));
    };
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = std::uint8_t(bitmap.width >> (24 - 8 * i));
        ihdr[4 + i] = std::uint8_t(bitmap.height >> (24 - 8 * i));
    }
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 6;  // RGBA
    if (!(sink.write(kSignature, 8) && put_chunk("IHDR", ihdr, {}))) return make_error(sink.error());

    uLong adler = adler32(0L, Z_NULL, 0);
    // Each thread keeps its buffers and compressor from band to band.
    tbb::enumerable_thread_specific<BandScratch> scratches;
    std::atomic<std::size_t> next_band{0};
    std::atomic<bool> stopped{false};
    std::mutex write_lock;
    std::vector<char> ready(bands, 0);
    std::size_t written = 0;
    Status status = ok_status();
    // The bands from `written` on that are ready, in order; called with the lock held.
    auto write_ready = [&] {
        for (; written < bands && ready[written] && status.ok(); ++written) {
            const std::size_t band = written;
            if (failures[band]) {
                status = make_error("PNG encoding failed: the compressor failed");
                break;
            }
            adler = adler32_combine(adler, adlers[band], z_off_t(raw_sizes[band]));
            std::span<const std::uint8_t> pre =
                band == 0 ? std::span<const std::uint8_t>(zlib_header, 2) : std::span<const std::uint8_t>();
            std::uint32_t crc = crcs[band];
            if (band + 1 == bands) {
                std::uint8_t trailer[4] = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
                                           std::uint8_t(adler >> 8), std::uint8_t(adler)};
                packed[band].insert(packed[band].end(), trailer, trailer + 4);
                crc = libdeflate_crc32(crc, trailer, 4);
            }
            if (!put_chunk_summed("IDAT", pre, packed[band], crc)) {
                status = make_error(sink.error());
                break;
            }
            std::vector<std::uint8_t>().swap(packed[band]);
            if (progress) progress(float(band + 1) / float(bands));
        }
        if (!status.ok()) stopped = true;
    };
    const std::size_t workers = std::min<std::size_t>(bands, std::size_t(std::max(1, current_thread_count())));
    parallel_rows(workers, [&](std::size_t, std::size_t) {
        BandScratch& scratch = scratches.local();
        for (std::size_t band; !stopped && (band = next_band++) < bands;) {
            encode_band(band, scratch);
            std::lock_guard<std::mutex> lock(write_lock);
            ready[band] = 1;
            write_ready();
        }
    });
    VX_TRY(status);
    if (written != bands) return make_error("PNG encoding failed: a band was not written");
    if (!put_chunk("IEND", {}, {})) return make_error(sink.error());
    return ok_status();
}

}  // namespace vx::codec
