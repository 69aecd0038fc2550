// Edit Layer's border and shadow on a large layer: drawn on a job, one job at a time, put into
// the layer as one step when it lands unless the layer changed meanwhile, and waited for by Apply.
#include "app/tools/layeredit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/framework/layer_edit_actions.hpp"
#include "app/program/headless.hpp"
#include "app/room/app.hpp"
#include "tests/app/shell/shell_env.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;

class LayerEditBorder : public test::ShellTest {};

// 2.6 megapixels: past what is drawn in the slider's own frame.
RgbaBitmap large_photo() { return RgbaBitmap::filled(2000, 1300, {40, 90, 160, 255}); }

void finish_jobs(HeadlessHarness& h) {
    for (int i = 0; i < 5000 && h.app().job; ++i) {
        std::this_thread::sleep_for(2ms);
        h.run_frames(1);
    }
    ASSERT_FALSE(h.app().job);
}

struct Opened {
    std::uint64_t id = 0;
    SharedBitmap before;
};

Opened open_border(App& app) {
    app.document = Document::from_image(large_photo(), "Photo");
    app.selected_layer = app.document.layers[0].id;
    open_tool(app, Tool::LayerEdit);
    layer_edit_strip_tap(app, "border");
    return {app.document.layers[0].id, app.document.layers[0].bitmap};
}

TEST_F(LayerEditBorder, ALargeLayersBorderIsDrawnOnOneJobAndLandsAsOneStep) {
    HeadlessHarness h({});
    App& app = h.app();
    const Opened o = open_border(app);
    const std::size_t steps = app.tools.tool_undo.size();
    app.tools.working<LayerEditWorking>().border_size = 5.0f;
    apply_layer_shadow(app, o.id);
    ASSERT_TRUE(app.job);
    const JobTicket first = app.job->ticket;
    EXPECT_EQ(app.document.layers[0].bitmap, o.before);        // nothing changes until it lands
    app.tools.working<LayerEditWorking>().border_size = 9.0f;  // the slider moves on meanwhile
    apply_layer_shadow(app, o.id);
    EXPECT_EQ(app.job->ticket, first);  // no second job while the first works
    finish_jobs(h);
    // What lands is the last value's border, as one step of the slider's drag.
    const LayerEditState& st = app.tools.working<LayerEditWorking>();
    const DecoratedPicture want =
        decorate_layer(Layer(*app.document.layer_by_id(o.id)), *st.kept, st, app.document.width, app.document.height);
    EXPECT_EQ(app.document.layers[0].bitmap->pixels, want.bitmap.pixels);
    EXPECT_EQ(app.document.layers[0].x, want.x);
    EXPECT_EQ(app.tools.tool_undo.size(), steps + 1);
}

TEST_F(LayerEditBorder, AMoveWhileTheBorderIsDrawnDropsItAndApplyWaitsForTheJob) {
    HeadlessHarness h({});
    App& app = h.app();
    const Opened o = open_border(app);
    app.tools.working<LayerEditWorking>().border_size = 5.0f;
    apply_layer_shadow(app, o.id);
    ASSERT_TRUE(app.job);
    app.document.layers[0].x += 10;  // the layer moved before the job landed
    finish_jobs(h);
    EXPECT_EQ(app.document.layers[0].bitmap, o.before);
    // Apply pressed while the border is drawn closes the tool once it has landed.
    apply_layer_shadow(app, o.id);
    ASSERT_TRUE(app.job);
    apply_tool(app);
    EXPECT_EQ(app.tool, Tool::LayerEdit);
    finish_jobs(h);
    EXPECT_EQ(app.tool, Tool::None);
    EXPECT_GT(app.document.layers[0].width(), 2000u);
    EXPECT_EQ(app.history.undo_label().value_or(""), "Edit Layer");
}

}  // namespace
}  // namespace vx
