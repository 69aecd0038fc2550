// The geometry and layout tools on a headless App: a crop box dragged on the canvas and applied
// as one "Crop" step, Flip/Rotate's document turns and layer previews, Fit's and the frames'
// previews that never stack, Grid's canvas presets and cancel, and Upscale's job with the
// sheet's settings, applied twice while it runs.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/room/document_actions.hpp"
#include "app/tools/collage.hpp"
#include "app/tools/crop.hpp"
#include "app/tools/fit.hpp"
#include "app/tools/fliprotate.hpp"
#include "app/tools/frame_band.hpp"
#include "app/tools/resize.hpp"
#include "app/tools/upscale.hpp"

#include "app/framework/jobs.hpp"
#include "app/framework/tool_hooks.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "app/widgets/geometry_rows.hpp"
#include "engine/document/composite.hpp"
#include "engine/document/geometry.hpp"
#include "tests/app/editor/pointer_drive.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::Pointer;

class GeometryTools : public test::ToolCanvasTest {
protected:
    void SetUp() override {
        ToolCanvasTest::SetUp();
        add_photo(RgbaBitmap::filled(40, 20, Rgba{10, 20, 30, 255}), 60, 30);
    }
    void finish_job() {
        for (int i = 0; i < 3000 && app().job; ++i) {
            std::this_thread::sleep_for(2ms);
            harness_->run_frames(1);
        }
        ASSERT_FALSE(app().job);
    }
};

TEST_F(GeometryTools, ADraggedCropBoxIsAppliedAsOneCropStep) {
    open(Tool::Crop);
    const CropWorking& c = app().tools.working<CropWorking>();
    EXPECT_FLOAT_EQ(c.rect.width, 200.0f);
    // The bottom-right corner (screen (400, 306)) dragged to image (150, 80).
    test::pointer_drag(app(), {400, 306}, {300, 266});
    EXPECT_FLOAT_EQ(c.rect.width, 150.0f);
    EXPECT_FLOAT_EQ(c.rect.height, 80.0f);
    EXPECT_FALSE(c.drag.active);
    // A press outside the box starts a new one from the first drag frame.
    test::pointer_drag(app(), {340, 126}, {360, 146});
    EXPECT_FLOAT_EQ(c.rect.x, 170.0f);
    EXPECT_FLOAT_EQ(c.rect.width, 10.0f);
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::None);
    EXPECT_EQ(app().document.width, 10u);
    ASSERT_EQ(app().history.undo_count(), 1u);
    EXPECT_EQ(app().history.undo_label(), "Crop");
}

// Past kCreativeAtOncePixels the cut is made on a job: Apply leaves the document as it is until the
// job lands, then records the same "Crop" step an instant cut records, with the same pixels. A
// change of a layer's look while the job works stays; a layer whose pixels changed meanwhile is
// cut again from its new pixels.
TEST_F(GeometryTools, ALargeCropIsCutOnAJobWithTheSamePixels) {
    RgbaBitmap photo = RgbaBitmap::uninitialized(2400, 1200);
    for (std::uint32_t y = 0; y < photo.height; ++y)
        for (std::uint32_t x = 0; x < photo.width; ++x)
            photo.set_pixel(x, y, Rgba{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255});
    const CropRect rect{301.4f, 122.0f, 1500.0f, 900.6f};
    enum class Meanwhile { Nothing, Dimmed, Repainted };
    for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Dimmed, Meanwhile::Repainted}) {
        SCOPED_TRACE(int(meanwhile));
        Document doc = Document::from_image(RgbaBitmap(photo), "Photo");
        const std::uint64_t sticker = doc.add_image_layer("Sticker", LayerKind::Sticker,
                                                          RgbaBitmap::filled(400, 300, Rgba{200, 10, 10, 255}), 1.0f);
        doc.layer_by_id(sticker)->x = 150;
        doc.layer_by_id(sticker)->y = 50;
        start_document(app(), std::move(doc), "Photo");
        open(Tool::Crop);
        app().tools.working<CropWorking>().rect = rect;
        apply_tool(app());
        ASSERT_TRUE(app().job);
        EXPECT_EQ(app().tool, Tool::Crop);
        EXPECT_EQ(app().document.width, 2400u);
        if (meanwhile == Meanwhile::Dimmed) app().document.layer_by_id(sticker)->opacity = 0.5f;
        if (meanwhile == Meanwhile::Repainted)
            app().document.layer_by_id(sticker)->bitmap =
                share_bitmap(RgbaBitmap::filled(400, 300, Rgba{0, 90, 200, 255}));
        Document expected = app().document;
        expected.crop(rect);
        finish_job();
        EXPECT_EQ(app().tool, Tool::None);
        ASSERT_EQ(app().document.width, expected.width);
        ASSERT_EQ(app().document.height, expected.height);
        const Layer& cut = *app().document.layer_by_id(sticker);
        EXPECT_EQ(cut.x, expected.layer_by_id(sticker)->x);
        EXPECT_EQ(cut.opacity, meanwhile == Meanwhile::Dimmed ? 0.5f : 1.0f);
        EXPECT_EQ(flatten_document(app().document), flatten_document(expected));
        ASSERT_EQ(app().history.undo_count(), 1u);
        EXPECT_EQ(app().history.undo_label(), "Crop");
        undo(app());
        EXPECT_EQ(app().document.width, 2400u);
    }
}

// Past kReducePreviewAbove the layout previews are made on a job: the frame that asks returns at
// once, the landed document is the one the interface thread made before, and an Apply pressed
// while the job works applies that document when it lands.
TEST_F(GeometryTools, LargeLayoutPreviewsLandFromAJobAndApplyWaitsForThem) {
    const RgbaBitmap picture = RgbaBitmap::filled(2400, 2000, Rgba{90, 140, 30, 255});
    Document expected = Document::from_image(RgbaBitmap(picture), "Photo");
    const FitRatio& ratio = fit_ratio(3);
    ASSERT_TRUE(fit_to_ratio(expected, ratio.a, ratio.b, FitBackground::blurred()));
    const struct {
        Tool tool;
        bool apply_early;
    } cases[] = {{Tool::Fit, false}, {Tool::Fit, true}, {Tool::Border, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.tool) * 10 + c.apply_early);
        start_document(app(), Document::from_image(RgbaBitmap(picture), "Photo"), "Photo");
        app().tools.kept<FitChoices>() = FitChoices{3, FitBackground::blurred()};
        open(c.tool);
        ASSERT_TRUE(app().job);
        EXPECT_EQ(app().document.width, 2400u);  // the photo as it was, until the job lands
        if (c.apply_early) {
            apply_tool(app());
            EXPECT_EQ(app().tool, c.tool);
        }
        finish_job();
        if (!c.apply_early) {
            EXPECT_EQ(app().tool, c.tool);
            apply_tool(app());
        }
        EXPECT_EQ(app().tool, Tool::None);
        ASSERT_EQ(app().history.undo_count(), 1u);
        EXPECT_EQ(app().history.undo_label(), tool_label(c.tool));
        if (c.tool != Tool::Fit) continue;
        ASSERT_EQ(app().document.width, expected.width);
        ASSERT_EQ(app().document.height, expected.height);
        EXPECT_EQ(flatten_document(app().document), flatten_document(expected));
    }
}

TEST_F(GeometryTools, FlipRotateTurnsTheSnapshotAndPreviewsTheLayer) {
    open(Tool::Transform);
    ASSERT_TRUE(flip_rotate_action(app(), FlipRotate::FlipH));
    EXPECT_EQ(app().document.layer_by_id(photo_)->x, 100);  // 200 - 40 - 60
    ASSERT_TRUE(flip_rotate_action(app(), FlipRotate::Right));
    EXPECT_EQ(app().tools.tool_opening_snapshot->width, 100u);
    EXPECT_EQ(app().document.width, 100u);
    EXPECT_EQ(app().history.undo_count(), 2u);
    EXPECT_EQ(app().history.undo_label(), "Rotate right");
    // The straighten target follows the turned document: the layer is 20 x 40 now.
    TransformWorking& t = app().tools.working<TransformWorking>();
    ASSERT_TRUE(t.source);
    const Layer& turned = *app().document.layer_by_id(photo_);
    EXPECT_EQ(t.source->centre_x, turned.x + 10);
    EXPECT_EQ(t.source->centre_y, turned.y + 20);
    const SharedBitmap before = turned.bitmap;
    t.layer_scale = 1.0005f;
    refresh_transform_preview(app());
    EXPECT_EQ(app().document.layer_by_id(photo_)->bitmap, before);
    t.layer_scale = 2.0f;
    refresh_transform_preview(app());
    const Layer& big = *app().document.layer_by_id(photo_);
    EXPECT_EQ(big.width(), 40u);
    EXPECT_EQ(big.x + std::int32_t(big.width() / 2), t.source->centre_x);
    apply_tool(app());
    EXPECT_EQ(app().history.undo_label(), "Flip/Rotate");
}

// The document a straightening of the snapshot by `degrees` gives, as the engine makes it.
Document straightened(const Document& snapshot, float degrees) {
    Document d = snapshot;
    EXPECT_TRUE(straighten_document(d, degrees).ok());
    return d;
}

void expect_same_layers(const Document& got, const Document& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    ASSERT_EQ(got.layers.size(), want.layers.size());
    for (std::size_t i = 0; i < got.layers.size(); ++i) {
        EXPECT_EQ(got.layers[i].x, want.layers[i].x) << i;
        EXPECT_EQ(got.layers[i].y, want.layers[i].y) << i;
        ASSERT_TRUE(got.layers[i].bitmap && want.layers[i].bitmap);
        EXPECT_TRUE(*got.layers[i].bitmap == *want.layers[i].bitmap) << i;
    }
}

// Straighten on a document past 4,000,000 pixels: every change is laid out on a job with a bar, the canvas
// keeping the last preview meanwhile; changes made while it works are laid out once after it;
// a turn made meanwhile leaves the older job's document unused; Apply waits for the job; the
// result is the engine's straightening of the snapshot, bit for bit.
TEST_F(GeometryTools, StraightenOnALargeDocumentRunsOnAJob) {
    RgbaBitmap photo(2050, 1960);
    for (std::size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = std::uint8_t(i * 31 % 251);
    app().document = Document::from_image(std::move(photo), "Photo");
    app().selected_layer = app().document.layers.front().id;
    open(Tool::Transform);
    const Document snapshot = *app().tools.tool_opening_snapshot;
    TransformWorking& t = app().tools.working<TransformWorking>();

    t.straighten = 10.0f;
    refresh_transform_preview(app());
    ASSERT_TRUE(app().job);
    EXPECT_EQ(app().job->label, kStraightenJobLabel);
    const std::shared_ptr<const std::atomic<float>> bar = app().job->progress;  // over a second on a photo
    ASSERT_TRUE(bar);
    const JobTicket first = app().job->ticket;
    expect_same_layers(app().document, snapshot);  // nothing laid out in the frame
    t.straighten = 12.5f;
    refresh_transform_preview(app());
    ASSERT_TRUE(app().job);
    EXPECT_EQ(app().job->ticket, first);  // one job at a time
    finish_job();
    EXPECT_FLOAT_EQ(bar->load(), 1.0f);
    expect_same_layers(app().document, straightened(snapshot, 12.5f));

    // A turn while a job works: that job's document is not shown; the turned one is.
    t.straighten = -7.0f;
    refresh_transform_preview(app());
    ASSERT_TRUE(app().job);
    ASSERT_TRUE(flip_rotate_action(app(), FlipRotate::Left));
    finish_job();
    Document turned = snapshot;
    turned.rotate_90(false);
    expect_same_layers(app().document, straightened(turned, -7.0f));

    // Apply while the job works: the tool stays open and applies once the job lands.
    t.straighten = 3.0f;
    refresh_transform_preview(app());
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::Transform);
    finish_job();
    EXPECT_EQ(app().tool, Tool::None);
    EXPECT_EQ(app().history.undo_label(), "Flip/Rotate");
    expect_same_layers(app().document, straightened(turned, 3.0f));

    // The slider back at 0 while a job works: that job is let go, the snapshot shows at once,
    // and an Apply that waited for the job goes on.
    open(Tool::Transform);
    const Document plain = *app().tools.tool_opening_snapshot;
    app().tools.working<TransformWorking>().straighten = 5.0f;
    refresh_transform_preview(app());
    ASSERT_TRUE(app().job);
    apply_tool(app());
    app().tools.working<TransformWorking>().straighten = 0.0f;
    refresh_transform_preview(app());
    EXPECT_FALSE(app().job);
    EXPECT_EQ(app().tool, Tool::None);
    expect_same_layers(app().document, plain);
}

// A small document is straightened in the frame, as before.
TEST_F(GeometryTools, StraightenOnASmallDocumentIsAtOnce) {
    open(Tool::Transform);
    const Document snapshot = *app().tools.tool_opening_snapshot;
    app().tools.working<TransformWorking>().straighten = 8.0f;
    refresh_transform_preview(app());
    EXPECT_FALSE(app().job);
    expect_same_layers(app().document, straightened(snapshot, 8.0f));
}

TEST_F(GeometryTools, LayoutPreviewsStartAgainFromTheSnapshot) {
    open(Tool::Fit);
    FitChoices& fit = app().tools.kept<FitChoices>();
    fit.ratio = 3;
    refresh_fit_preview(app());
    const std::uint32_t w = app().document.width, h = app().document.height;
    const std::size_t layers = app().document.layers.size();
    fit.ratio = 0;
    refresh_fit_preview(app());
    fit.ratio = 3;
    refresh_fit_preview(app());
    EXPECT_EQ(app().document.width, w);
    EXPECT_EQ(app().document.height, h);
    EXPECT_EQ(app().document.layers.size(), layers);
    cancel_tool(app());
    EXPECT_EQ(app().document.width, 200u);

    open(Tool::Frame);
    const std::size_t framed = app().document.layers.size();
    app().tools.kept<FrameChoices>().colour1 = Rgba{200, 0, 0, 255};
    refresh_frame_preview(app());
    EXPECT_EQ(app().document.layers.size(), framed);  // one frame, never two
    EXPECT_EQ(framed, 3u);
    apply_tool(app());
    EXPECT_EQ(app().history.undo_label(), "Frame");
}

TEST_F(GeometryTools, GridPresetsAndCancel) {
    open(Tool::Collage);
    ASSERT_TRUE(app().tools.working<CollageWorking>());
    app().tools.working<CollageWorking>()->canvas_preset = 2;
    refresh_collage_preview(app());
    EXPECT_EQ(app().document.width, 1215u);
    EXPECT_EQ(app().document.height, 2160u);
    EXPECT_EQ(app().selected_layer, app().document.layers.back().id);
    const std::string dir = ::testing::TempDir();
    add_collage_photos(app(), {dir + "/missing.png", dir + "/nothing.jpg"});
    finish_job();
    EXPECT_EQ(app().tools.working<CollageWorking>()->photos.size(), 1u);
    cancel_tool(app());
    EXPECT_EQ(app().document.width, 200u);
    EXPECT_EQ(app().document.layers.size(), 2u);
}

// "+ Photos" decodes the chosen files on a job and lays the collage out when they land, in the
// dialog's order; a file that is no picture, or is missing, or a JPEG cut short says so in the
// words the main open route uses, and the readable part of the damaged one is added.
TEST_F(GeometryTools, GridAddsPhotosOnAJobAndSaysWhatWasWrong) {
    const std::string a = picture("a.png", 30, 20), b = picture("b.png", 50, 20), cut = jpeg("cut.jpg", 64, 0.7);
    std::ofstream(root() / "text.png") << "not a picture";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::uint32_t> widths;  // of the photos added, in order
        std::string said;                   // the status, or its start
    } cases[] = {
        {"two pictures", {b, a}, {50, 30}, ""},
        {"a damaged JPEG", {a, cut}, {30, 64}, std::string(kPartlyReadPicture)},
        {"no picture", {(root() / "text.png").string(), a}, {30}, "Could not open: "},
        {"a missing file", {(root() / "gone.png").string()}, {}, "Could not open: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(Tool::Collage);
        ASSERT_TRUE(app().tools.working<CollageWorking>());
        app().set_status("");
        add_collage_photos(app(), c.files);
        ASSERT_TRUE(app().job);
        EXPECT_EQ(app().job->label, kAddPhotosJobLabel);
        EXPECT_EQ(app().tools.working<CollageWorking>()->photos.size(), 1u);  // nothing decoded in the frame
        finish_job();
        const std::vector<SharedBitmap>& photos = app().tools.working<CollageWorking>()->photos;
        ASSERT_EQ(photos.size(), 1 + c.widths.size());
        for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(photos[1 + i]->width, c.widths[i]) << i;
        EXPECT_EQ(app().status_text.rfind(c.said, 0), 0u) << app().status_text;
        if (c.said.empty()) {
            EXPECT_EQ(app().status_text, "");
        }
        // The collage laid out again with the photos that came.
        const CollageState& state = *app().tools.working<CollageWorking>();
        const Document laid = render_shared_collage(state.photos, collage_layout(state.layout), collage_params(state));
        ASSERT_EQ(app().document.layers.size(), laid.layers.size());
        for (std::size_t i = 0; i < laid.layers.size(); ++i)
            EXPECT_EQ(*app().document.layers[i].bitmap, *laid.layers[i].bitmap) << i;
        cancel_tool(app());
    }
    // A second choice made while the first is decoded follows it, in order.
    open(Tool::Collage);
    add_collage_photos(app(), {a});
    add_collage_photos(app(), {b});
    finish_job();
    const std::vector<SharedBitmap>& photos = app().tools.working<CollageWorking>()->photos;
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[1]->width, 30u);
    EXPECT_EQ(photos[2]->width, 50u);
}

// The frame that starts "+ Photos" hands Grid's photos to the job shared, copying no pixels:
// while the job decodes, it holds Grid's own photos; when it lands, Grid keeps those same photos
// and gains the new ones, and the collage shown is the one laid out from them.
TEST_F(GeometryTools, GridHandsItsPhotosToTheJobShared) {
    const std::string a = picture("a.png", 30, 20);
    open(Tool::Collage);
    ASSERT_TRUE(app().tools.working<CollageWorking>());
    add_collage_photos(app(), {a});
    finish_job();
    const std::vector<SharedBitmap> before = app().tools.working<CollageWorking>()->photos;
    ASSERT_EQ(before.size(), 2u);
    const std::vector<long> held_before{before[0].use_count(), before[1].use_count()};
    add_collage_photos(app(), {a});
    ASSERT_TRUE(app().job);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_GT(before[i].use_count(), held_before[i]) << i;  // the job's copy of the list holds them too
    finish_job();
    const CollageState& state = *app().tools.working<CollageWorking>();
    ASSERT_EQ(state.photos.size(), 3u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(state.photos[i], before[i]) << i;
    EXPECT_EQ(*state.photos[2], *state.photos[1]);
    const Document laid = render_shared_collage(state.photos, collage_layout(state.layout), collage_params(state));
    ASSERT_EQ(app().document.layers.size(), laid.layers.size());
    for (std::size_t i = 0; i < laid.layers.size(); ++i)
        EXPECT_EQ(*app().document.layers[i].bitmap, *laid.layers[i].bitmap) << i;
}

// On a large photo Grid's flatten and first layout come from a job; an Apply pressed before it
// lands applies the collage the interface thread would have made.
TEST_F(GeometryTools, GridOnALargePhotoLaysItOutOnAJob) {
    RgbaBitmap picture(2000, 1500);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            picture.set_pixel(x, y, Rgba{std::uint8_t(x * 7), std::uint8_t(y * 3), std::uint8_t((x ^ y) & 255), 255});
    start_document(app(), Document::from_image(RgbaBitmap(picture), "Photo"), "Photo");
    CollageState expected;
    expected.photos.push_back(share_bitmap(flatten_document(app().document)));
    const Document collage =
        render_shared_collage(expected.photos, collage_layout(expected.layout), collage_params(expected));
    open(Tool::Collage);
    ASSERT_TRUE(app().job);
    EXPECT_FALSE(app().tools.working<CollageWorking>());
    apply_tool(app());
    EXPECT_EQ(app().tool, Tool::Collage);
    finish_job();
    EXPECT_EQ(app().tool, Tool::None);
    ASSERT_EQ(app().document.layers.size(), collage.layers.size());
    EXPECT_EQ(app().document.width, collage.width);
    for (std::size_t i = 0; i < collage.layers.size(); ++i)
        EXPECT_EQ(*app().document.layers[i].bitmap, *collage.layers[i].bitmap);
}

TEST_F(GeometryTools, UpscaleRunsWithTheSheetsSettingsAndIgnoresASecondApply) {
    open(Tool::Upscale);
    app().tools.kept<UpscaleChoices>().params.factor = 4;
    apply_tool(app());
    ASSERT_TRUE(app().job);
    EXPECT_EQ(app().job->label, upscale_job_label(4));
    // Applying again while the job runs does nothing: no step, the tool stays open, and the
    // export screen waits too.
    apply_tool(app());
    open_export_screen(app());
    EXPECT_EQ(app().tool, Tool::Upscale);
    EXPECT_EQ(app().screen, Screen::Editor);
    EXPECT_EQ(app().history.undo_count(), 0u);
    finish_job();
    EXPECT_EQ(app().tool, Tool::None);
    EXPECT_EQ(app().document.width, 800u);
    ASSERT_EQ(app().history.undo_count(), 1u);
    EXPECT_EQ(app().history.undo_label(), "Upscale");
}

}  // namespace
}  // namespace vx
