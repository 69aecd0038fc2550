// GIF decoding over giflib: the first frame only, drawn onto the logical screen, which starts
// transparent. Later frames are never read.
#include <gif_lib.h>

#include <cstring>

#include "engine/io/codec.hpp"

namespace vx::codec {

namespace {

// Feeds an in-memory file to giflib through a read callback and walks its records until the first
// image. Extensions met on the way can set the transparent index, which the drawing step then
// leaves unpainted. The frame is decoded line by line, and each line is clipped to the screen as
// it is drawn. The GifSource must outlive the giflib handle, which keeps a pointer to it.
struct GifSource {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

int gif_read(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    // Near the end this hands over fewer bytes than asked for, and then 0, which is how giflib
    // learns that the data has run out.
    std::size_t n = std::min<std::size_t>(std::size_t(len < 0 ? 0 : len), src->bytes.size() - src->pos);
    std::memcpy(buf, src->bytes.data() + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

std::string gif_message(int code) {
    const char* s = GifErrorString(code);
    return std::string("Could not decode GIF: ") + (s ? s : "damaged data");
}

// Closes the handle on every return path of the decoder, early errors included.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

}  // namespace

Result<Decoded> decode_gif(std::span<const std::uint8_t> bytes, const HeaderGate& gate) {
    GifSource src;
    src.bytes = bytes;
    int err = 0;
    GifFileType* gif = DGifOpen(&src, gif_read, &err);
    if (!gif) return make_error(gif_message(err));
    GifCloser closer{gif};

    std::uint32_t sw = std::uint32_t(gif->SWidth), sh = std::uint32_t(gif->SHeight);
    bool gated = false;
    if (sw > 0 && sh > 0) {
        VX_TRY(gate({sw, sh, std::uint64_t(sw) * sh}));
        gated = true;
    }

    // Palette indices are never negative, so -1 matches no pixel and means no transparency.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return make_error(gif_message(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return make_error("Could not decode GIF: the file holds no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return make_error(gif_message(gif->Error));
            // ext[0] is the block's length, bit 0 of ext[1] says a transparent index is present,
            // and ext[4] holds it.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
            // The remaining sub-blocks must be consumed, or the next record type would be read
            // from the middle of the extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return make_error(gif_message(gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR) return make_error(gif_message(gif->Error));
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return make_error("Could not decode GIF: the frame has no pixels");
        if (!gated) {
            // Without a usable screen size, the screen reaches to the frame's far edges: Left 10
            // and Width 20 give 30.
            sw = std::uint32_t(d.Left + d.Width);
            sh = std::uint32_t(d.Top + d.Height);
            VX_TRY(gate({sw, sh, std::uint64_t(sw) * sh}));
        }
        // The frame's own colour table takes precedence over the file's shared one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors) return make_error("Could not decode GIF: the picture has no colour table");

        Decoded out;
        out.bitmap = RgbaBitmap(sw, sh);
        // Sized by the frame, not the screen, because giflib decodes whole frame lines even where
        // they get clipped.
        std::vector<GifPixelType> line(std::size_t(d.Width));
        auto put_line = [&](int row) {
            std::int64_t y = std::int64_t(d.Top) + row;
            if (y < 0 || y >= std::int64_t(sh)) return;
            std::uint8_t* dst = out.bitmap.row(std::uint32_t(y));
            for (int i = 0; i < d.Width; ++i) {
                std::int64_t x = std::int64_t(d.Left) + i;
                if (x >= std::int64_t(sw)) break;
                int idx = line[std::size_t(i)];
                if (idx == transparent) continue;
                std::uint8_t* p = dst + x * 4;
                if (idx < map->ColorCount) {
                    const GifColorType& c = map->Colors[idx];
                    p[0] = c.Red;
                    p[1] = c.Green;
                    p[2] = c.Blue;
                } else {
                    // An index beyond the colour table is drawn as opaque black.
                    p[0] = p[1] = p[2] = 0;
                }
                p[3] = 255;
            }
        };
        if (d.Interlace) {
            // Interlaced lines are stored in four passes. For height 10 they arrive as rows 0, 8,
            // then 4, then 2, 6, then 1, 3, 5, 7, 9.
            static constexpr int kStart[4] = {0, 4, 2, 1};
            static constexpr int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
                    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return make_error(gif_message(gif->Error));
                    put_line(row);
                }
            }
        } else {
            for (int row = 0; row < d.Height; ++row) {
                // Lines come from one sequential stream, so those outside the screen are decoded
                // too; a failed line drops the whole picture.
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return make_error(gif_message(gif->Error));
                put_line(row);
            }
        }
        return out;
    }
}

}  // namespace vx::codec
