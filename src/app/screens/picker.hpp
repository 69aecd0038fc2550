// The photo picker's background feed: the picture-folder scan thread and the three thumbnail
// threads, both handing their results to the interface thread, where sample_loader_step turns
// them into the entry and album lists and into "pick-…" textures. The picker screens themselves
// read this record; they live in their own module.
//
// Every source is decoded at most once per run; a request never waits. The threads own what
// they compute and touch nothing of the App; results nobody awaits any more are dropped.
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

#include "app/shell/app.hpp"
#include "app/shell/texture.hpp"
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
    // Starts the thumbnail threads; with decode given, they use it instead of thumbnail_for.
    explicit SampleLoader(std::function<std::optional<RgbaBitmap>(const ImageSource&)> decode = {});
    ~SampleLoader();
    SampleLoader(const SampleLoader&) = delete;
    SampleLoader& operator=(const SampleLoader&) = delete;

    std::vector<PhotoEntry> photos;
    std::vector<Album> albums;
    std::unordered_map<ImageSource, Texture, ImageSourceHash> thumbs;
    std::unordered_set<ImageSource, ImageSourceHash> requested;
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
    std::shared_ptr<ThumbnailRequests> requests_;
    std::shared_ptr<ThumbnailResults> results_;
    int threads_started_ = 0;
};

std::unique_ptr<SampleLoader> start_sample_loader();

// Starts the scan thread unless a scan ran already or is running. With folders given, those are
// walked instead of picture_folders().
void start_photo_scan(SampleLoader& loader, std::optional<std::vector<std::string>> folders = std::nullopt);
// "Rescan photos": forgets the last scan and any scan still running, and starts a new one.
void rescan_photos(SampleLoader& loader, std::optional<std::vector<std::string>> folders = std::nullopt);

// Once a frame: takes a finished scan and up to 25 thumbnails (the rest in the next frame).
void sample_loader_step(SampleLoader& loader);

// The thumbnail texture of the source, or nothing while it is on its way (or never decoded);
// asks for it the first time.
std::optional<TextureId> request_thumbnail(SampleLoader& loader, const ImageSource& source);

// No thumbnail pending and no scan running (the scripted screenshot waits for this).
bool sample_loader_idle(const SampleLoader& loader);

}  // namespace vx
