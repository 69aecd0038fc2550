// The application record: the whole state of the running program, the editor context the tools
// and the framework see (framework/editor_context.hpp) and what only the screens read beside
// it, filled at start-up from the settings files and the command line (program/program.hpp,
// whose per-frame update routes every screen over it). Every choice the user made and
// everything the program shows comes from the App. The widgets keep only what Dear ImGui keeps
// for them (hover, focus, scroll positions, a row's width in the previous frame), the nesting
// of the groups open within one frame and reused scratch buffers. Beside it, the document
// actions of start-up, dropped files, the picker and the discard dialog.
//
// Only the interface thread touches an App. Background work hands results back over channels.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/framework/canvas.hpp"
#include "app/framework/canvas_gesture.hpp"
#include "app/framework/editor_context.hpp"
#include "app/framework/job_runner.hpp"
#include "app/framework/layer_actions.hpp"
#include "app/framework/picture_files.hpp"
#include "app/framework/tool_catalogue.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/framework/tool_settings.hpp"
#include "app/room/app_fwd.hpp"
#include "app/room/project_save.hpp"
#include "app/shell/cli.hpp"
#include "app/shell/clock.hpp"
#include "app/shell/file_association.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/frame.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/texture.hpp"
#include "app/widgets/icons.hpp"
#include "engine/document/document.hpp"
#include "engine/document/history.hpp"
#include "engine/draw/brush.hpp"
#include "engine/io/export.hpp"
#include "engine/pixel/filters.hpp"

namespace vx {

// A picture the picker offers: a file or one of the built-in samples.
struct ImageSource {
    enum class Kind : std::uint8_t { File, Sample };
    Kind kind = Kind::File;
    std::string path;
    std::size_t sample = 0;
};

// The picture-folder scan and the thumbnail threads (screens/picker.hpp), freed beside their
// type.
class SampleLoader;
struct SampleLoaderDelete {
    void operator()(SampleLoader* loader) const;
};

// The layers rail's tile being dragged: its layer and the pointer's height below its slot's top
// at the press.
struct RailDrag {
    std::uint64_t layer = 0;
    float grab_offset = 0.0f;
    // An undo or redo ended the drag while the button is still held: the tile is back in its
    // row and the release reorders nothing.
    bool ended = false;
};

// One card of the Home feed: the tool it shows and its texture, freed with the card
// (screens/tool_previews.hpp makes them).
struct ToolPreview {
    Tool tool = Tool::None;
    Texture texture;
};

// What a save dialog was opened for: "Save as…" of the picture, "Save project", or the discard
// dialog's "Save project", whose step waits for the save.
enum class SaveDialogFor : std::uint8_t { Picture, Project, ProjectThenContinue };

class App : public EditorContext {
public:
    App() = default;
    ~App();

    // Acts on the answer of the "Discard changes?" dialog.
    void apply_discard_answer(Frame& frame, DiscardAnswer answer);

    // ---- document
    std::string document_name = "Untitled";
    std::optional<std::string> project_path;

    // ---- screens and sheets
    HomeTab home_tab = HomeTab::Home;
    Sheet sheet_shown = Sheet::None;
    bool sheet_closing = false;
    float sheet_progress = 0.0f;
    double tool_panel_since = -10.0;
    bool layers_rail_open = false;
    std::optional<RailDrag> rail_drag;  // the rail's tile being dragged
    LayerThumbCache layer_thumbs;       // the rail's layer thumbnails; emptied with each new document
    Tool tool_shown = Tool::None;
    bool show_about = false;
    std::optional<MonoTime> about_opened;
    // About's third-party notices page in place of the card, and the piece whose full notice
    // text it shows (none: the list of pieces).
    bool about_notices = false;
    std::optional<std::size_t> about_notice_piece;
    // Why a web address of Me or About could not be opened (xdg-open missing), shown as a toast
    // there: the Home screens show no status.
    std::string link_notice;
    MonoTime link_notice_time;
    bool close_pending = false;
    // A file to open once the discard dialog has been answered with Discard or a successful save.
    std::optional<std::string> open_pending;

    // ---- window
    bool fullscreen = false;
    std::optional<WindowGeometry> window_geometry;
    std::optional<bool> window_icon_light;
    std::uint64_t frame_count = 0;
    std::optional<MonoTime> frame_stamp;

    // ---- recent files
    std::vector<std::string> recent_files;

    // ---- background work beside the context's jobs
    std::optional<ProjectSave> saving;  // the project being written (project_save.hpp)
    // What the save dialog showing was opened for; its answer goes there (frame_save_dialog).
    std::optional<SaveDialogFor> save_dialog_for;

    // ---- automation
    bool screenshot_requested = false;
    std::optional<Channel<RgbaBitmap>::Receiver> screenshot_receiver;
    std::optional<MonoTime> screenshot_requested_at;
    bool autostroke_running = false;

    // ---- textures and caches
    std::array<Texture, 4> brand_textures;
    std::vector<ToolPreview> tool_previews;  // built on the first Home frame, kept for the run

    // ---- picker
    PickerMode picker_mode = PickerMode::Open;
    Screen picker_return = Screen::Home;
    std::optional<Tool> picker_then_tool;  // opened on the photo the picker opens
    std::vector<ImageSource> picked;
    std::optional<std::string> album_name;  // the album the picker shows; none: "Recents"
    bool albums_open = false;               // the album sheet is over the picker
    std::uint32_t albums_generation = 0;    // counts openings; keys the sheet's appear animation
    bool picker_dialog_open = false;        // a file dialog of the picker awaits its answer
    // The picture-folder scan and the thumbnail threads (picker.hpp); present from the App constructor on.
    std::unique_ptr<SampleLoader, SampleLoaderDelete> sample_loader;

    // ---- share screen (the choices last for the run and are never saved)
    ExportFormat export_format = ExportFormat::Jpeg;
    std::uint8_t export_quality = 92;
    std::size_t export_size = 0;  // index into kExportSizes (share.hpp)

    // ---- home screen
    Texture home_hero_texture;
    std::string search_text;                   // the Discover query, kept for the run
    AssociationRun association;                // Me's "Open .vnp files with Velunatrix"
    std::optional<double> home_feed_shown_at;  // toolkit time of the feed's first frame

    MonoTime started_at;
};

// ---- document actions used by start-up, dropped files and the discard dialog
void start_document(App& app, Document document, std::string name);
void open_path(App& app, const std::string& path);
// open_path for a file the user chose while a document is open: with unsaved changes or a tool
// open, the discard dialog asks first and the file opens only after Discard or a saved project.
void request_open_path(App& app, const std::string& path);
// kPartlyReadPicture (picture_files.hpp) is the status after opening a picture whose data ended
// early: what was read is shown.
// load_image_file for a picture the user opens; a partly read one sets the status above.
Result<RgbaBitmap> load_picture_noting_damage(App& app, const std::string& path);
void add_photo_layer(App& app, RgbaBitmap picture, std::string name);
void open_picker(App& app, PickerMode mode);
// Saves the project: settles where (the project's own path or VELUNATRIX_PROJECT_OUT, else the
// save dialog) and starts writing it on a job; true when the save started now. With the dialog
// the frames go on while it shows and the save starts when its answer comes (and, with
// then_continue, the discard dialog's step waits for it). Its end is reported when
// frame_project_save takes it.
bool save_project_dialog(App& app, bool save_as, bool then_continue = false);
// The save dialog of "Save project": the title, the proposed name and the project filters,
// starting in the folder of the project being saved when it has one there, else in the save
// folder.
SaveDialogRequest project_save_request(const App& app);
// Early in every frame: the answer of the save dialog showing, once it has come, goes where the
// dialog was opened for (take_save_dialog_answer); a dialog that is no longer showing is
// forgotten.
void frame_save_dialog(App& app);
// A save dialog's answer for what it was opened for: nothing when cancelled; else "Save as…"
// exports the picture to the path, and "Save project" starts writing the project there.
void take_save_dialog_answer(App& app, SaveDialogFor purpose, const SaveDialogAnswer& answer);
// The discard dialog's step after Discard, or after its save was written: the window closes,
// or the waiting file opens, or the Home screen comes.
void continue_after_discard(App& app, Frame& frame, bool closing, std::optional<std::string> opening);

// The window title for the App's screen and document.
std::string window_title(const App& app);

// About panel size for a screen of w x h points.
std::array<float, 2> about_panel_size(float w, float h);

}  // namespace vx
