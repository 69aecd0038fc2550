// The photo picker: its background feed and its screen.
//
// The feed is the picture-folder scan and the three thumbnail threads, all jobs of the App's job
// runner (so they are stopped and joined when the App goes), handing their results to the
// interface thread, where sample_loader_step turns them into the entry and album lists and into
// "pick-…" textures. Every source is decoded at most once per run; a request never waits.
//
// The screen is drawn every frame from App fields: the header with the album title and "Next",
// the grid of photos of the chosen album, the tray of picked photos, the album sheet and the
// file dialogs. Its rules (columns, which entries an album shows, pick numbering, the dialog's
// picks) are plain functions, tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/framework/job_runner.hpp"
#include "app/room/app.hpp"
#include "app/shell/texture.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/core/bitmap.hpp"

namespace vx {

bool operator==(const ImageSource& a, const ImageSource& b);
struct ImageSourceHash {
    std::size_t operator()(const ImageSource& s) const;
};
ImageSource file_source(std::string path);
ImageSource sample_source(std::size_t index);
// The variant and its value: File("path") or Sample(3).
std::string image_source_text(const ImageSource& s);

struct PhotoEntry {
    std::string album;
    ImageSource source;
    std::uint64_t modified = 0;  // seconds since 1970; 0 for samples
};

struct Album {
    std::string name;
    std::uint64_t count = 0;
};

inline constexpr const char* kSampleAlbum = "Velunatrix samples";
inline constexpr int kThumbnailThreads = 3;
inline constexpr int kThumbnailUploadsPerFrame = 25;

// The eight built-in samples as entries, in sample order.
std::vector<PhotoEntry> sample_loader_slots();
// Albums in the order of their first entry, counting entries with exactly that name.
std::vector<Album> build_albums(const std::vector<PhotoEntry>& entries);

struct ThumbnailResult {
    ImageSource source;
    std::optional<RgbaBitmap> image;  // 280 x 280; none when the picture did not decode
};

// Where thumbnail threads get their work: a blocking queue shared by all of them.
class ThumbnailRequests;
class ThumbnailResults;

// Decodes a source and makes its thumbnail (what a thumbnail thread does with one request).
std::optional<RgbaBitmap> thumbnail_for(const ImageSource& source);

class SampleLoader {
public:
    // Starts the thumbnail threads as jobs of the runner, which must outlive the loader; with
    // decode given, they use it instead of thumbnail_for.
    explicit SampleLoader(JobRunner& runner, std::function<std::optional<RgbaBitmap>(const ImageSource&)> decode = {});
    ~SampleLoader();
    SampleLoader(const SampleLoader&) = delete;
    SampleLoader& operator=(const SampleLoader&) = delete;

    std::vector<PhotoEntry> photos;
    std::vector<Album> albums;
    std::unordered_map<ImageSource, Texture, ImageSourceHash> thumbs;
    std::unordered_set<ImageSource, ImageSourceHash> requested;
    std::unordered_set<ImageSource, ImageSourceHash> failed;  // answered without a picture
    std::uint64_t pending = 0;
    bool scanned = false;
    std::optional<Channel<std::vector<PhotoEntry>>::Receiver> scan;

    // Threads that could be started (a machine out of threads gets fewer, possibly none).
    int thumbnail_threads() const { return threads_started_; }
    // Thumbnails decoded and waiting for the next sample_loader_step.
    std::size_t finished_thumbnails() const;

private:
    friend std::optional<TextureId> request_thumbnail(SampleLoader& loader, const ImageSource& source);
    friend void sample_loader_step(SampleLoader& loader);
    friend void start_photo_scan(SampleLoader& loader, std::optional<std::vector<std::string>> folders);
    friend void rescan_photos(SampleLoader& loader, std::optional<std::vector<std::string>> folders);
    JobRunner* runner_;
    std::vector<JobTicket> thumbnail_jobs_;
    JobTicket scan_job_ = JobTicket::None;
    std::shared_ptr<ThumbnailRequests> requests_;
    std::shared_ptr<ThumbnailResults> results_;
    int threads_started_ = 0;
};

std::unique_ptr<SampleLoader, SampleLoaderDelete> start_sample_loader(JobRunner& runner);

// Starts the scan job unless a scan ran already or is running. With folders given, those are
// walked instead of picture_folders().
void start_photo_scan(SampleLoader& loader, std::optional<std::vector<std::string>> folders = std::nullopt);
// "Rescan photos": forgets the last scan and any scan still running, and starts a new one.
void rescan_photos(SampleLoader& loader, std::optional<std::vector<std::string>> folders = std::nullopt);

// Once a frame: takes a finished scan and up to 25 thumbnails (the rest in the next frame).
void sample_loader_step(SampleLoader& loader);

// The thumbnail texture of the source, or nothing while it is on its way (or never decoded);
// asks for it the first time.
std::optional<TextureId> request_thumbnail(SampleLoader& loader, const ImageSource& source);

// What a tile shows of a source: its thumbnail, or, once the source turned out not to decode,
// the broken-picture mark; neither while the thumbnail is on its way. Asks for it the first time.
struct TileThumbnail {
    TextureId texture = nullptr;
    bool broken = false;
};
TileThumbnail tile_thumbnail(SampleLoader& loader, const ImageSource& source);

// No thumbnail pending and no scan running (the scripted screenshot waits for this).
bool sample_loader_idle(const SampleLoader& loader);

// ================================================================ the picker screen

inline constexpr std::size_t kMaxPicked = 9;  // "Pick up to 9"
inline constexpr float kPickerBarHeight = 56.0f;
inline constexpr float kPickerTrayHeight = 92.0f;
inline constexpr float kPickerSpacing = 3.0f;

// Grid columns for a width: floor(width / 128) within 3..8.
std::size_t picker_columns(float width);
// The side of one tile: floor((width - 3 (c - 1)) / c).
float picker_tile_side(float width, std::size_t columns);

// Indices into the entry list of what the grid shows for an album filter (none: "Recents").
// An album shows the entries of exactly that name; "Recents" shows the files, or the samples
// when no entry at all is a file. Project files are never shown.
std::vector<std::size_t> picker_items(const std::vector<PhotoEntry>& photos, const std::optional<std::string>& album);

// The 1-based position of the source among the picked ones; 0 when it is not picked.
std::size_t pick_number(const std::vector<ImageSource>& picked, const ImageSource& source);
// A grid tap in collage mode: unpicks a picked source (the later ones move up), else picks it
// while fewer than nine are picked. False when nothing changed.
bool toggle_pick(std::vector<ImageSource>& picked, const ImageSource& source);
// The answer of "Choose photos": each path not yet picked is appended while fewer than nine are.
void add_chosen_files(std::vector<ImageSource>& picked, const std::vector<std::string>& paths);

// One row of the album sheet: "Recents" (no filter) first, then every album in list order.
struct AlbumRow {
    std::optional<std::string> filter;
    std::string name;
    std::uint64_t count = 0;
    std::optional<ImageSource> cover;
};
std::vector<AlbumRow> album_rows(const std::vector<PhotoEntry>& photos, const std::vector<Album>& albums);

// Where the picker's back button goes: the screen it was opened from, Home for the picker.
Screen picker_back_screen(Screen opened_from);

// The picked number's badge radius for a selection value: max(selection, 0.3) x 11.
float pick_badge_radius(float selection);

// The square photo tile of every photo grid, at the cursor, under the current id scope (callers
// push an id per tile). While its thumbnail is on its way it pulses; a broken one shows the
// broken-picture mark and stays still; the number is drawn only when selected.
Response picker_tile(TileThumbnail thumbnail, float side, bool selected, std::size_t number,
                     std::uint8_t corner_radius);

// The parts of the screen, each inside the panel or area the frame gives it.
struct PickerFlags {
    bool back = false;
    bool next = false;
    bool browse = false;
};
void picker_header(App& app, PickerFlags& flags);
// The row of picked photos, drawn from a copy so that a tap removes from the App's list at once.
void picked_photos_tray(App& app, const std::vector<ImageSource>& picked);
void photo_picker_grid(App& app, PickerFlags& flags);
// The album list; returns the tapped row's filter (the outer optional is empty without a tap).
std::optional<std::optional<std::string>> album_list_sheet(App& app, float width, float max_height);
Response album_row(App& app, const std::optional<ImageSource>& cover, std::string_view name, std::uint64_t count);

// The whole picker screen for one frame: panels, album sheet, then the flags in order.
void picker_screen(App& app);

// The picture and display name of a source: a sample and its title, or a decoded file and its
// stem, and whether the file's data ended early (what was read is kept); nothing for a file that
// does not decode.
struct PickedPhoto {
    RgbaBitmap picture;
    std::string name;
    bool partial = false;
};
std::optional<PickedPhoto> picked_photo_image(const ImageSource& source);
// Opens the picked photos as picker_mode says: a new document (mode Open), a collage, or layers
// of the open document. "Could not open that photo" when none of them loads; the damaged-file
// status when one of them was read only in part.
void open_picked_photos(App& app, const std::vector<ImageSource>& sources);
// What the picker does with a file dialog's answer (the chosen paths; empty when cancelled).
void apply_picker_dialog_answer(App& app, const std::vector<std::string>& paths);

}  // namespace vx
