// Crop's cut of a large document on a job, and its hand-over to the document.
#include "app/tools/crop_cut.hpp"

#include <utility>

#include "app/framework/creative_preview.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/jobs.hpp"
#include "app/tools/crop.hpp"

namespace vx {
namespace {

constexpr const char* kCropJobLabel = "Cropping";

bool same_rect(const CropRect& a, const CropRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The document has the canvas and the layer pixels and places the cut was made from (names,
// opacity and the like may have changed since: the cut leaves them as they are).
bool cut_from(const Document& doc, const Document& from) {
    if (doc.width != from.width || doc.height != from.height || doc.layers.size() != from.layers.size()) return false;
    for (std::size_t i = 0; i < doc.layers.size(); ++i) {
        const Layer &a = doc.layers[i], &b = from.layers[i];
        if (a.id != b.id || a.bitmap != b.bitmap || a.x != b.x || a.y != b.y ||
            a.text.has_value() != b.text.has_value() || a.is_transformed() != b.is_transformed())
            return false;
    }
    return true;
}

// What Document::crop changes, taken from the cut.
void take_cut(Document& doc, const Document& made) {
    for (std::size_t i = 0; i < doc.layers.size(); ++i) {
        Layer& l = doc.layers[i];
        const Layer& m = made.layers[i];
        l.bitmap = m.bitmap;
        l.x = m.x;
        l.y = m.y;
        if (l.shape && m.shape) {
            l.shape->a = m.shape->a;
            l.shape->b = m.shape->b;
        }
    }
    doc.width = made.width;
    doc.height = made.height;
}

}  // namespace

bool crop_now_or_on_job(EditorContext& app) {
    if (apply_after_open_tool_job(app)) return false;
    const CropRect rect = app.tools.working<CropWorking>().rect;
    std::optional<CropCut>& cut = app.tools.working<CropWorking>().cut;
    Document& doc = app.document;
    if (cut && same_rect(cut->rect, rect) && cut_from(doc, *cut->from)) {
        take_cut(doc, *cut->made);
        cut.reset();
        return true;
    }
    cut.reset();
    if (creative_preview_at_once(doc.width, doc.height)) {
        doc.crop(rect);
        return true;
    }
    auto from = std::make_shared<const Document>(Document{doc.layers, doc.width, doc.height});
    start_preview_job(app, kCropJobLabel, [rect, from]() -> PreviewLanding {
        auto made = std::make_shared<Document>(*from);
        made->crop(rect);
        return [rect, from, made](EditorContext& app) {
            app.tools.working<CropWorking>().cut = CropCut{rect, from, made};
        };
    });
    app.tools.apply_when_job_lands = true;
    return false;
}

}  // namespace vx
