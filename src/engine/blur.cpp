// The box-pass blur: running-sum box passes on float buffers and the bitmap blur built on them.
//
// Three horizontal and three vertical running-sum passes, in that alternating order. Each
// running sum is carried from the first sample of its row or column to the last, so a value's
// exact bits depend on everything before it in that row or column; the fast path keeps every
// one of those sums and their order, and only changes where the intermediate rows live:
//
// Instead of six passes over full-size float buffers, the rows stream through three small ring
// buffers, a band of rows at a time. A horizontal pass needs only its own row; a vertical pass
// needs the rows from r above to r + 1 below, so each stage trails the one before it by r + 1
// rows. In each step all horizontal work (H1 on new input rows, H2 and H3 in place on the rows
// the vertical stages made in the step before) runs as one parallel loop over rows, then all
// vertical work (V1, V2, V3) as one parallel loop over 64-column strips, each strip keeping its
// running sums. Everything stays in cache and no full-size scratch is ever touched.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/parallel.hpp"
#include "engine/util.hpp"

namespace vx {

namespace {

using v4 = float __attribute__((vector_size(16)));

inline v4 load4(const float* p) {
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

// Radii past this are no blur a picture can show any more (the result is flat long before);
// the cap keeps a stray huge sigma from turning the edge sums into a hang.
constexpr std::uint32_t kMaxRadius = 1u << 16;

// Vertical passes work in strips of this many columns.
constexpr std::size_t kStripColumns = 64;

// One horizontal running-sum pass over a row: s -> d, which must not overlap.
void h_pass_row(const float* s, float* d, std::uint32_t width, std::uint32_t ch, std::int64_t r, float w) {
    const std::int64_t last = std::int64_t(width) - 1;
    if (ch == 4) {
        v4 sum = {0, 0, 0, 0};
        for (std::int64_t k = -r; k <= r; ++k) sum += load4(s + std::clamp<std::int64_t>(k, 0, last) * 4);
        const v4 wv = {w, w, w, w};
        for (std::int64_t x = 0; x <= last; ++x) {
            store4(d + x * 4, wv * sum);
            const std::int64_t xa = std::min(x + r + 1, last), xs = std::max<std::int64_t>(x - r, 0);
            sum += load4(s + xa * 4) - load4(s + xs * 4);
        }
        return;
    }
    for (std::size_t c = 0; c < ch; ++c) {
        float sum = 0.0f;
        for (std::int64_t k = -r; k <= r; ++k) sum += s[std::clamp<std::int64_t>(k, 0, last) * ch + c];
        for (std::int64_t x = 0; x <= last; ++x) {
            d[x * ch + c] = w * sum;
            sum += s[std::min(x + r + 1, last) * ch + c] - s[std::max<std::int64_t>(x - r, 0) * ch + c];
        }
    }
}

// out[i] = w * sums[i]; sums[i] += add[i] - sub[i], over n floats.
inline void v_step(float* out, float* sums, const float* add, const float* sub, std::size_t n, float w) {
    std::size_t i = 0;
    const v4 wv = {w, w, w, w};
    for (; i + 4 <= n; i += 4) {
        const v4 sv = load4(sums + i);
        store4(out + i, wv * sv);
        store4(sums + i, sv + (load4(add + i) - load4(sub + i)));
    }
    for (; i < n; ++i) {
        out[i] = w * sums[i];
        sums[i] += add[i] - sub[i];
    }
}

struct Ring {
    HugeVec<float> data;
    std::size_t rows = 0;
    std::size_t row_len = 0;
    float* row(std::size_t y) { return data.data() + (y % rows) * row_len; }
};

// A row's scratch that lives as long as its worker thread.
float* row_scratch(std::size_t n) {
    thread_local std::vector<float> buf;
    if (buf.size() < n) buf.resize(n);
    return buf.data();
}

// Streams the six passes through ring buffers (see the top of the file). load(y, scratch)
// returns input row y (w * ch floats, in scratch or elsewhere); store(y, e0, e1, seg) receives
// floats e0..e1 of result row y. Rows of the input are read before any result row at or below
// them is stored, so input and output may be the same buffer.
template <class Load, class Store>
void box_pipeline(std::uint32_t width, std::uint32_t height, std::uint32_t ch, std::uint32_t radius,
                  std::size_t band, Load&& load, Store&& store) {
    const std::size_t h = height;
    const std::size_t row_len = std::size_t(width) * ch;
    const std::int64_t r = radius;
    const float w = 1.0f / float(2 * std::uint64_t(radius) + 1);
    const std::size_t cap = std::min<std::size_t>(2 * band + 2 * std::size_t(radius) + 2, h);

    Ring rings[3];
    for (Ring& ring : rings) {
        ring.rows = cap;
        ring.row_len = row_len;
        ring.data.resize(cap * row_len);
    }
    HugeVec<float> sums[3];
    for (auto& s : sums) s.resize(row_len);

    // Rows finished by H1, V1, H2, V2, H3, V3.
    std::size_t done[6] = {0, 0, 0, 0, 0, 0};
    // How many output rows a vertical stage may make once its input has `avail` rows.
    auto v_limit = [&](std::size_t avail) -> std::size_t {
        if (avail >= h) return h;
        return avail > std::size_t(r) + 1 ? avail - std::size_t(r) - 1 : 0;
    };
    const std::size_t strip_len = kStripColumns * ch;
    const std::size_t strips = (row_len + strip_len - 1) / strip_len;

    while (done[5] < h) {
        // Horizontal phase.
        const std::size_t h_from[3] = {done[0], done[2], done[4]};
        const std::size_t h_to[3] = {std::min(done[0] + band, h), done[1], done[3]};
        const std::size_t h_count[3] = {h_to[0] - h_from[0], h_to[1] - h_from[1], h_to[2] - h_from[2]};
        const std::size_t h_items = h_count[0] + h_count[1] + h_count[2];
        parallel_rows(h_items, [&](std::size_t i0, std::size_t i1) {
            float* scratch = row_scratch(row_len);
            for (std::size_t i = i0; i < i1; ++i) {
                std::size_t stage = 0, k = i;
                while (k >= h_count[stage]) k -= h_count[stage++];
                const std::size_t y = h_from[stage] + k;
                if (stage == 0) {
                    h_pass_row(load(y, scratch), rings[0].row(y), width, ch, r, w);
                } else {
                    float* row = rings[stage].row(y);
                    std::memcpy(scratch, row, row_len * sizeof(float));
                    h_pass_row(scratch, row, width, ch, r, w);
                }
            }
        });
        done[0] = h_to[0];
        done[2] = h_to[1];
        done[4] = h_to[2];

        // Vertical phase: V1 reads ring 0 into ring 1, V2 ring 1 into ring 2, V3 ring 2 into
        // the result.
        std::size_t v_from[3], v_to[3];
        for (int s = 0; s < 3; ++s) {
            v_from[s] = done[2 * s + 1];
            v_to[s] = std::min(v_from[s] + band, v_limit(done[2 * s]));
        }
        std::size_t v_active[3], n_active = 0;
        for (int s = 0; s < 3; ++s) {
            if (v_to[s] > v_from[s]) v_active[n_active++] = std::size_t(s);
        }
        parallel_rows(n_active * strips, [&](std::size_t i0, std::size_t i1) {
            float* seg = row_scratch(strip_len);
            for (std::size_t i = i0; i < i1; ++i) {
                const std::size_t s = v_active[i / strips];
                const std::size_t e0 = (i % strips) * strip_len;
                const std::size_t e1 = std::min(e0 + strip_len, row_len);
                const std::size_t n = e1 - e0;
                Ring& in = rings[s];
                float* S = sums[s].data() + e0;
                if (v_from[s] == 0) {
                    std::fill(S, S + n, 0.0f);
                    for (std::int64_t k = -r; k <= r; ++k) {
                        const float* row = in.row(std::size_t(std::clamp<std::int64_t>(k, 0, std::int64_t(h) - 1))) + e0;
                        for (std::size_t j = 0; j < n; ++j) S[j] += row[j];
                    }
                }
                for (std::size_t y = v_from[s]; y < v_to[s]; ++y) {
                    const float* add = in.row(std::min<std::size_t>(y + std::size_t(r) + 1, h - 1)) + e0;
                    const float* sub = in.row(y > std::size_t(r) ? y - std::size_t(r) : 0) + e0;
                    if (s < 2) {
                        v_step(rings[s + 1].row(y) + e0, S, add, sub, n, w);
                    } else {
                        v_step(seg, S, add, sub, n, w);
                        store(y, e0, e1, static_cast<const float*>(seg));
                    }
                }
            }
        });
        for (int s = 0; s < 3; ++s) done[2 * s + 1] = v_to[s];
    }
}

// Ring buffers pay off while they are smaller than the two full-size buffers of the plain
// passes; past that (radii near the picture's height) the plain passes are used.
bool rings_fit(std::uint32_t height, std::uint32_t radius, std::size_t band) {
    return 3 * (2 * band + 2 * std::size_t(radius) + 2) < 2 * std::size_t(height);
}

std::size_t band_rows(std::uint32_t width, std::uint32_t ch) {
    // About 2 MiB of floats per band row group keeps a step's rows in cache.
    const std::size_t row_bytes = std::size_t(width) * ch * sizeof(float);
    return std::clamp<std::size_t>((std::size_t(2) << 20) / std::max<std::size_t>(row_bytes, 1), 8, 64);
}

}  // namespace

std::uint32_t box_blur_radius(float sigma) {
    if (!(sigma >= 0.3f)) return 0;
    const float r = std::round(std::sqrt(12.0f * sigma * sigma / 3.0f + 1.0f) * 0.5f - 0.5f);
    if (!(r < float(kMaxRadius))) return kMaxRadius;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(r));
}

void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t channels, std::uint32_t radius,
                   bool horizontal) {
    const std::size_t n = std::size_t(width) * height * channels;
    if (n == 0 || src.size() < n || dst.size() < n) return;
    if (radius == 0) {
        std::memcpy(dst.data(), src.data(), n * sizeof(float));
        return;
    }
    radius = std::min(radius, kMaxRadius);
    const float w = 1.0f / float(2 * std::uint64_t(radius) + 1);
    const std::int64_t r = radius;
    const std::size_t ch = channels;
    const std::size_t stride = std::size_t(width) * ch;
    if (horizontal) {
        parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                h_pass_row(src.data() + y * stride, dst.data() + y * stride, width, channels, r, w);
            }
        });
        return;
    }
    // Each strip works into a buffer of its own, copied into place when all are done.
    const std::int64_t last = std::int64_t(height) - 1;
    const std::size_t strip_len = kStripColumns * ch;
    const std::size_t strips = (stride + strip_len - 1) / strip_len;
    HugeVec<float> parts(n);
    parallel_rows(strips, [&](std::size_t s0, std::size_t s1) {
        std::vector<float> sums(strip_len);
        for (std::size_t strip = s0; strip < s1; ++strip) {
            const std::size_t e0 = strip * strip_len;
            const std::size_t len = std::min(e0 + strip_len, stride) - e0;
            float* part = parts.data() + e0 * height;
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (std::int64_t k = -r; k <= r; ++k) {
                const float* row = src.data() + std::clamp<std::int64_t>(k, 0, last) * stride + e0;
                for (std::size_t i = 0; i < len; ++i) sums[i] += row[i];
            }
            for (std::int64_t y = 0; y <= last; ++y) {
                const float* add = src.data() + std::min(y + r + 1, last) * stride + e0;
                const float* sub = src.data() + std::max<std::int64_t>(y - r, 0) * stride + e0;
                v_step(part + std::size_t(y) * len, sums.data(), add, sub, len, w);
            }
        }
    });
    parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            for (std::size_t e0 = 0; e0 < stride; e0 += strip_len) {
                const std::size_t len = std::min(e0 + strip_len, stride) - e0;
                std::memcpy(dst.data() + y * stride + e0, parts.data() + e0 * height + y * len, len * sizeof(float));
            }
        }
    });
}

void box_blur_passes_in_place(std::span<float> buffer, std::uint32_t width, std::uint32_t height,
                              std::uint32_t channels, float sigma) {
    const std::size_t n = std::size_t(width) * height * channels;
    const std::uint32_t r = box_blur_radius(sigma);
    if (n == 0 || r == 0 || buffer.size() < n) return;
    const std::size_t row_len = std::size_t(width) * channels;
    const std::size_t band = band_rows(width, channels);
    if (!rings_fit(height, r, band)) {
        HugeVec<float> other(n);
        for (int i = 0; i < 3; ++i) {
            box_blur_pass(buffer, other, width, height, channels, r, true);
            box_blur_pass(other, buffer, width, height, channels, r, false);
        }
        return;
    }
    float* data = buffer.data();
    box_pipeline(
        width, height, channels, r, band,
        [&](std::size_t y, float*) -> const float* { return data + y * row_len; },
        [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
            std::memcpy(data + y * row_len + e0, seg, (e1 - e0) * sizeof(float));
        });
}

HugeVec<float> box_blur_passes(std::span<const float> buffer, std::uint32_t width,
                               std::uint32_t height, std::uint32_t channels, float sigma) {
    HugeVec<float> out(buffer.size());
    if (!buffer.empty()) std::memcpy(out.data(), buffer.data(), buffer.size() * sizeof(float));
    box_blur_passes_in_place(out, width, height, channels, sigma);
    return out;
}

namespace {

// Bytes to floats with colour premultiplied by alpha, over n pixels.
inline void premultiply_row(const std::uint8_t* s, float* d, std::size_t n) {
    for (std::size_t p = 0; p < n; ++p) {
        const float a = byte_to_float(s[p * 4 + 3]);
        for (int c = 0; c < 3; ++c) d[p * 4 + c] = byte_to_float(s[p * 4 + c]) * a;
        d[p * 4 + 3] = a;
    }
}

// Colour divided back by alpha (where alpha is above 0.00001), then to bytes, over n pixels.
inline void unpremultiply_row(const float* v, std::uint8_t* o, std::size_t n) {
    for (std::size_t p = 0; p < n; ++p) {
        const float a = v[p * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            const float x = v[p * 4 + c];
            o[p * 4 + c] = float_to_byte(a > 0.00001f ? x / a : x);
        }
        o[p * 4 + 3] = float_to_byte(a);
    }
}

}  // namespace

RgbaBitmap blur(const RgbaBitmap& src, float sigma) {
    RgbaBitmap out = RgbaBitmap::uninitialized(src.width, src.height);
    if (src.empty()) return out;
    const std::uint32_t r = box_blur_radius(sigma);
    const std::size_t row_len = std::size_t(src.width) * 4;
    const std::size_t band = band_rows(src.width, 4);
    if (r != 0 && rings_fit(src.height, r, band)) {
        box_pipeline(
            src.width, src.height, 4, r, band,
            [&](std::size_t y, float* scratch) -> const float* {
                premultiply_row(src.row(std::uint32_t(y)), scratch, src.width);
                return scratch;
            },
            [&](std::size_t y, std::size_t e0, std::size_t e1, const float* seg) {
                unpremultiply_row(seg, out.row(std::uint32_t(y)) + e0, (e1 - e0) / 4);
            });
        return out;
    }
    // No blur, or a radius near the picture's height: whole-buffer passes.
    HugeVec<float> buf(src.byte_size());
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) premultiply_row(src.row(std::uint32_t(y)), buf.data() + y * row_len, src.width);
    });
    box_blur_passes_in_place(buf, src.width, src.height, 4, sigma);
    parallel_rows(src.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) unpremultiply_row(buf.data() + y * row_len, out.row(std::uint32_t(y)), src.width);
    });
    return out;
}

}  // namespace vx
