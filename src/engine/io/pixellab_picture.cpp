// Picture operations of the PixelLab import. Row loops run on the pool; every pixel depends on
// the input alone, so results never depend on the thread count.
#include "engine/io/pixellab_picture.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"
#include "engine/pixel/resample.hpp"
#include "engine/text/plain_text.hpp"

namespace vx {

namespace {

// An edge of the crop record in pixels: rounded, negatives and NaN 0, capped at the side.
std::uint32_t crop_edge(double fraction, std::uint32_t side) {
    double v = std::round(fraction * double(side));
    if (!(v > 0.0)) return 0;
    return v >= double(side) ? side : std::uint32_t(v);
}

RgbaBitmap copy_rect(const RgbaBitmap& src, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    RgbaBitmap out = RgbaBitmap::uninitialized(w, h);
    parallel_rows(h, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y)
            std::copy_n(src.at(x0, std::uint32_t(y0 + y)), std::size_t(w) * 4, out.row(std::uint32_t(y)));
    });
    return out;
}

void mirror_rows(RgbaBitmap& p) {
    if (p.width == 0) return;
    parallel_rows(p.height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            std::uint8_t* r = p.row(std::uint32_t(y));
            for (std::uint32_t i = 0, j = p.width - 1; i < j; ++i, --j)
                std::swap_ranges(r + i * 4, r + i * 4 + 4, r + std::size_t(j) * 4);
        }
    });
}

void mirror_columns(RgbaBitmap& p) {
    for (std::uint32_t i = 0, j = p.height - 1; p.height > 0 && i < j; ++i, --j)
        std::swap_ranges(p.row(i), p.row(i) + p.stride(), p.row(j));
}

void elliptical_fade(RgbaBitmap& p) {
    const float hw = float(p.width) / 2.0f, hh = float(p.height) / 2.0f;
    const float shorter = float(std::min(p.width, p.height));
    parallel_rows(p.height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            std::uint8_t* r = p.row(std::uint32_t(y));
            const float dy = (float(y) + 0.5f - hh) / hh;
            for (std::uint32_t x = 0; x < p.width; ++x) {
                const float dx = (float(x) + 0.5f - hw) / hw;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float m = std::clamp((1.0f - d) * shorter * 0.5f + 0.5f, 0.0f, 1.0f);
                r[x * 4 + 3] = std::uint8_t(std::clamp(float(r[x * 4 + 3]) * m, 0.0f, 255.0f));
            }
        }
    });
}

// The pieces of a "/" list that parse; others are left out.
template <class T, class Parse>
std::vector<T> slash_list(std::string_view text, Parse parse) {
    std::vector<T> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('/', start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto v = parse(piece)) out.push_back(*v);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::optional<float> parse_f32_piece(std::string_view piece) {
    auto v = parse_decimal(piece);
    if (!v) return std::nullopt;
    return float(*v);
}

std::optional<std::int64_t> parse_i64_piece(std::string_view piece) {
    std::string_view t = piece;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t[0] == '+') return std::nullopt;
    std::int64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

std::uint8_t clamp_byte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

RgbaBitmap pixellab_crop_image(const RgbaBitmap& picture, const JsonValue& crop) {
    const double l = json_f32(crop, "cropInfoPorLeft").value_or(0.0) / 100000.0;
    const double t = json_f32(crop, "cropInfoPorTop").value_or(0.0) / 100000.0;
    const double r = json_f32(crop, "cropInfoPorRight").value_or(100000.0) / 100000.0;
    const double b = json_f32(crop, "cropInfoPorBottom").value_or(100000.0) / 100000.0;
    const std::uint32_t x0 = crop_edge(l, picture.width), y0 = crop_edge(t, picture.height);
    const std::uint32_t x1 = crop_edge(r, picture.width), y1 = crop_edge(b, picture.height);
    const bool whole = x0 == 0 && y0 == 0 && x1 >= picture.width && y1 >= picture.height;
    RgbaBitmap out = x1 > x0 + 1 && y1 > y0 + 1 && !whole ? copy_rect(picture, x0, y0, x1 - x0, y1 - y0) : picture;
    out = rotate_quarter_turns(out, 1440.0 + json_f32(crop, "cropInfRot").value_or(0.0));
    if (json_bool(crop, "mHbGHc")) mirror_rows(out);
    if (json_bool(crop, "n7gV4v")) mirror_columns(out);
    if (json_bool(crop, "cropInfCirc") && !out.empty()) elliptical_fade(out);
    return out;
}

RgbaBitmap rotate_quarter_turns(const RgbaBitmap& picture, double degrees) {
    const std::int64_t turn = ((saturating_i64(std::round(degrees)) % 360) + 360) % 360;
    if (turn != 90 && turn != 180 && turn != 270) return picture;
    const std::uint32_t w = picture.width, h = picture.height;
    RgbaBitmap out = turn == 180 ? RgbaBitmap::uninitialized(w, h) : RgbaBitmap::uninitialized(h, w);
    parallel_rows(out.height, [&](std::size_t a, std::size_t b) {
        for (std::size_t oy = a; oy < b; ++oy) {
            std::uint8_t* dst = out.row(std::uint32_t(oy));
            for (std::uint32_t ox = 0; ox < out.width; ++ox) {
                std::uint32_t sx, sy;
                if (turn == 90) {  // clockwise: the left column becomes the top row
                    sx = std::uint32_t(oy);
                    sy = h - 1 - ox;
                } else if (turn == 180) {
                    sx = w - 1 - ox;
                    sy = h - 1 - std::uint32_t(oy);
                } else {
                    sx = w - 1 - std::uint32_t(oy);
                    sy = ox;
                }
                std::copy_n(picture.at(sx, sy), 4, dst + std::size_t(ox) * 4);
            }
        }
    });
    return out;
}

RgbaBitmap fit_picture_to_size(const RgbaBitmap& picture, std::uint32_t width, std::uint32_t height) {
    if (picture.width == width && picture.height == height) return picture;
    RgbaBitmap pre = picture;
    parallel_rows(pre.height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            std::uint8_t* p = pre.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < pre.width; ++x, p += 4)
                for (int c = 0; c < 3; ++c) p[c] = std::uint8_t((unsigned(p[c]) * p[3] + 127) / 255);
        }
    });
    const ResizeFilter filter = width < picture.width / 2 ? ResizeFilter::Triangle : ResizeFilter::Lanczos3;
    RgbaBitmap out = resize_image(pre, std::max(width, 1u), std::max(height, 1u), filter, AlphaMode::Premultiplied);
    parallel_rows(out.height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            std::uint8_t* p = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < out.width; ++x, p += 4) {
                const unsigned al = p[3];
                if (al == 0) continue;
                for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::min((al / 2 + unsigned(p[c]) * 255) / al, 255u));
            }
        }
    });
    return out;
}

std::optional<RgbaBitmap> render_pixellab_gradient(std::string_view gradient, std::uint32_t width,
                                                   std::uint32_t height) {
    const std::vector<std::string_view> fields = split_lines(gradient, U';');
    if (fields.size() < 5) return std::nullopt;
    const std::vector<float> axis = slash_list<float>(fields[2], parse_f32_piece);
    const std::vector<std::int64_t> argb = slash_list<std::int64_t>(fields[3], parse_i64_piece);
    const std::vector<float> stops = slash_list<float>(fields[4], parse_f32_piece);
    if (axis.size() < 4 || argb.size() < 2 || stops.size() != argb.size()) return std::nullopt;
    std::vector<Rgba> colours;
    for (std::int64_t c : argb) colours.push_back(argb_colour(double(std::uint32_t(std::uint64_t(c)))));

    const float fw = float(width), fh = float(height);
    const float sx = axis[0] / 100.0f * fw, sy = axis[1] / 100.0f * fh;
    const float dx = axis[2] / 100.0f * fw - sx, dy = axis[3] / 100.0f * fh - sy;
    const float len = std::max(dx * dx + dy * dy, 0.001f);
    const std::size_t n = colours.size();
    RgbaBitmap out = RgbaBitmap::uninitialized(width, height);
    parallel_rows(height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            std::uint8_t* p = out.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < width; ++x, p += 4) {
                const float t = std::clamp(((float(x) - sx) * dx + (float(y) - sy) * dy) / len, 0.0f, 1.0f);
                std::size_t i = n - 2;
                for (std::size_t k = 0; k + 1 < n; ++k)
                    if (t <= stops[k + 1]) {
                        i = k;
                        break;
                    }
                const float u = std::clamp((t - stops[i]) / std::max(stops[i + 1] - stops[i], 0.0001f), 0.0f, 1.0f);
                const Rgba c = lerp_rgba(colours[i], colours[i + 1], u);
                std::copy_n(c.data(), 4, p);
            }
        }
    });
    return out;
}

Rgba lerp_rgba(const Rgba& a, const Rgba& b, float t) {
    Rgba out;
    for (int c = 0; c < 4; ++c) out[c] = clamp_byte(float(a[c]) + (float(b[c]) - float(a[c])) * t);
    return out;
}

RgbaBitmap draw_plain_shape(std::uint32_t width, std::uint32_t height, Rgba colour, std::string_view shape) {
    if (shape != "oval" && shape != "circle" && shape != "ellipse") return RgbaBitmap::filled(width, height, colour);
    RgbaBitmap out(width, height);
    parallel_rows(height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            const float v = (float(y) + 0.5f) / float(height) * 2.0f - 1.0f;
            for (std::uint32_t x = 0; x < width; ++x) {
                const float u = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
                if (u * u + v * v <= 1.0f) out.set_pixel(x, std::uint32_t(y), colour);
            }
        }
    });
    return out;
}

void remove_key_colour(RgbaBitmap& picture, const JsonArray& remove_colour) {
    std::optional<double> key = remove_colour.empty() ? std::nullopt : json_number(remove_colour[0]);
    const Rgba k = key ? argb_colour(*key) : Rgba{255, 255, 255, 255};
    std::optional<double> tol = remove_colour.size() > 1 ? json_number(remove_colour[1]) : std::nullopt;
    const float threshold = env_f32("VX_RTK", 0.4f) * std::clamp(float(tol.value_or(50.0)), 0.0f, 255.0f);
    parallel_rows(picture.height, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            std::uint8_t* p = picture.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < picture.width; ++x, p += 4) {
                int d = 0;
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - int(k[c])));
                const float fd = float(d);
                if (fd <= threshold) p[3] = 0;
                else if (fd < threshold + 12.0f) p[3] = clamp_byte(float(p[3]) * (fd - threshold) / 12.0f);
            }
        }
    });
}

void overlay_colour(RgbaBitmap& picture, Rgba colour) {
    const float a = float(colour[3]) / 255.0f;
    parallel_rows(picture.height, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = picture.row(std::uint32_t(y));
            for (std::uint32_t x = 0; x < picture.width; ++x, p += 4)
                for (int c = 0; c < 3; ++c) p[c] = clamp_byte(float(p[c]) * (1.0f - a) + float(colour[c]) * a);
        }
    });
}

std::optional<std::array<std::uint32_t, 2>> warp_box_size(const std::array<WarpPoint, 4>& corners) {
    for (const WarpPoint& c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || std::fabs(c.x) > 32768.0f || std::fabs(c.y) > 32768.0f)
            return std::nullopt;
    float minx = corners[0].x, maxx = minx, miny = corners[0].y, maxy = miny;
    for (const WarpPoint& c : corners) {
        minx = std::min(minx, c.x);
        maxx = std::max(maxx, c.x);
        miny = std::min(miny, c.y);
        maxy = std::max(maxy, c.y);
    }
    const std::uint32_t w = std::max(saturating_u32(std::ceil(maxx - minx)), 1u);
    const std::uint32_t h = std::max(saturating_u32(std::ceil(maxy - miny)), 1u);
    if (!check_import_dimensions(w, h).ok()) return std::nullopt;
    return std::array<std::uint32_t, 2>{w, h};
}

WarpedPicture warp_text_quad(const RgbaBitmap& picture, const std::array<WarpPoint, 4>& corners) {
    const auto size = warp_box_size(corners);
    if (!size) return {picture, 0.0f, 0.0f};
    float minx = corners[0].x, miny = corners[0].y;
    for (const WarpPoint& c : corners) {
        minx = std::min(minx, c.x);
        miny = std::min(miny, c.y);
    }
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = double(corners[std::size_t(i)].x) - double(minx);
        y[i] = double(corners[std::size_t(i)].y) - double(miny);
    }
    // Unit square onto the quadrilateral: X = (a u + b v + c) / (g u + h v + 1), likewise Y.
    double a, b, c, d, e, f, g = 0.0, h = 0.0;
    const double sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
    if (std::fabs(sx) < 1e-6 && std::fabs(sy) < 1e-6) {
        a = x[1] - x[0], b = x[2] - x[1], c = x[0];
        d = y[1] - y[0], e = y[2] - y[1], f = y[0];
    } else {
        const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
        const double den = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        a = x[1] - x[0] + g * x[1], b = x[3] - x[0] + h * x[3], c = x[0];
        d = y[1] - y[0] + g * y[1], e = y[3] - y[0] + h * y[3], f = y[0];
    }
    // The inverse: the adjugate over the determinant, all zero for a degenerate map.
    double inv[9] = {e - f * h,     c * h - b,     b * f - c * e, f * g - d,    a - c * g,
                     c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    const double det = a * inv[0] + b * inv[3] + c * inv[6];
    for (double& v : inv) v = std::fabs(det) < 1e-12 ? 0.0 : v / det;

    const std::uint32_t ow = (*size)[0], oh = (*size)[1];
    const double srcw = double(picture.width), srch = double(picture.height);
    RgbaBitmap out(ow, oh);
    auto alpha_at = [&](long px, long py) -> double {
        if (px < 0 || py < 0 || px >= long(picture.width) || py >= long(picture.height)) return 0.0;
        return double(picture.at(std::uint32_t(px), std::uint32_t(py))[3]);
    };
    parallel_rows(oh, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t oy = y0; oy < y1; ++oy) {
            for (std::uint32_t ox = 0; ox < ow; ++ox) {
                const double X = double(ox) + 0.5, Y = double(oy) + 0.5;
                const double w = inv[6] * X + inv[7] * Y + inv[8];
                if (!(std::fabs(w) >= 1e-9)) continue;
                const double u = (inv[0] * X + inv[1] * Y + inv[2]) / w;
                const double v = (inv[3] * X + inv[4] * Y + inv[5]) / w;
                if (!(u >= -0.01 && u <= 1.01 && v >= -0.01 && v <= 1.01)) continue;
                const double spx = u * srcw - 0.5, spy = v * srch - 0.5;
                if (spx < -1.0 || spx > srcw || spy < -1.0 || spy > srch) continue;
                const double fx0 = std::floor(spx), fy0 = std::floor(spy);
                const long px = long(fx0), py = long(fy0);
                const double fx = spx - fx0, fy = spy - fy0;
                const double wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                const long nx[4] = {px, px + 1, px, px + 1}, ny[4] = {py, py, py + 1, py + 1};
                double coverage = 0.0, sum[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const double al = alpha_at(nx[k], ny[k]);
                    if (al == 0.0) continue;
                    const std::uint8_t* s = picture.at(std::uint32_t(nx[k]), std::uint32_t(ny[k]));
                    coverage += wts[k] * al;
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += wts[k] * al / 255.0 * double(s[ch]);
                }
                if (coverage <= 0.01) continue;
                std::uint8_t* o = out.at(ox, std::uint32_t(oy));
                for (int ch = 0; ch < 3; ++ch)
                    o[ch] = std::uint8_t(std::clamp(sum[ch] / (coverage / 255.0), 0.0, 255.0));
                o[3] = std::uint8_t(std::clamp(coverage, 0.0, 255.0));
            }
        }
    });
    return {std::move(out), minx, miny};
}

}  // namespace vx
