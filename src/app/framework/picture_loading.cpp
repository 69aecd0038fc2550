// Loading a chosen picture file with its status. See picture_loading.hpp.
#include "app/framework/picture_loading.hpp"

#include "app/framework/editor_context.hpp"
#include "engine/io/image_io.hpp"

namespace vx {

// Loads one picture and reports trouble through the editor's status. A failed load sets the reason
// and returns none, a partial one sets the damage note and still returns the picture, and a full
// one leaves the status untouched.
std::string could_not_open_text(std::string_view reason) { return "Could not open: " + std::string(reason); }

std::optional<RgbaBitmap> load_picture_telling(EditorContext& app, const std::string& path) {
    bool partial = false;
    Result<RgbaBitmap> picture = load_image_file(path, &partial);
    if (!picture.ok()) {
        app.set_status(could_not_open_text(picture.error()));
        return std::nullopt;
    }
    if (partial) app.set_status(std::string(kPartlyReadPicture));
    return std::move(*picture);
}

}  // namespace vx
