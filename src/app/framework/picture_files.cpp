// Pictures loaded from files with the words the user is told about them.
#include "app/framework/picture_files.hpp"

#include <utility>

#include "app/framework/editor_context.hpp"
#include "engine/core/parallel.hpp"
#include "engine/io/image_io.hpp"

namespace vx {

// Loads pictures and pairs each with the message for the user. load_picture_saying_why does the
// work for one file; the batch loader runs it on the pool, and load_picture_telling passes its
// message on to the editor's status.
LoadedPicture load_picture_saying_why(const std::string& path) {
    LoadedPicture out;
    out.path = path;
    bool partial = false;
    Result<RgbaBitmap> r = load_image_file(path, &partial);
    if (!r.ok()) {
        out.message = "Could not open: " + r.error();
        return out;
    }
    // A partly read file carries both a picture and a message, so a message alone does not mean
    // failure.
    if (partial) out.message = std::string(kPartlyReadPicture);
    out.picture = std::move(r.value());
    return out;
}

std::vector<LoadedPicture> load_pictures_saying_why(const std::vector<std::string>& paths, std::atomic<float>* done) {
    std::vector<LoadedPicture> out(paths.size());
    std::atomic<std::size_t> finished{0};
    parallel_rows(paths.size(), [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) {
            // The result was sized beforehand and each index is written by one block, so the order
            // of paths holds without a lock.
            out[i] = load_picture_saying_why(paths[i]);
            const std::size_t n = finished.fetch_add(1, std::memory_order_relaxed) + 1;
            if (done) done->store(float(n) / float(paths.size()), std::memory_order_relaxed);
        }
    });
    return out;
}

std::optional<RgbaBitmap> load_picture_telling(EditorContext& app, const std::string& path) {
    LoadedPicture loaded = load_picture_saying_why(path);
    if (!loaded.message.empty()) app.set_status(loaded.message);
    // A member is not moved implicitly on return; without std::move the bitmap would be copied.
    return std::move(loaded.picture);
}

}  // namespace vx
