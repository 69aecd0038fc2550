// The picker's feed: sources and their texture names, the thumbnail threads with their shared
// request queue, the scan thread, and the per-frame hand-over.
#include "app/screens/picker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/screens/samples.hpp"
#include "engine/io/picture_scan.hpp"
#include "app/shell/repaint.hpp"

namespace vx {

// ---- sources

bool operator==(const ImageSource& a, const ImageSource& b) {
    if (a.kind != b.kind) return false;
    return a.kind == ImageSource::Kind::File ? a.path == b.path : a.sample == b.sample;
}

std::size_t ImageSourceHash::operator()(const ImageSource& s) const {
    if (s.kind == ImageSource::Kind::File) return std::hash<std::string>()(s.path);
    return std::hash<std::size_t>()(s.sample) ^ 0x9e3779b97f4a7c15ull;
}

ImageSource file_source(std::string path) {
    ImageSource s;
    s.kind = ImageSource::Kind::File;
    s.path = std::move(path);
    return s;
}

ImageSource sample_source(std::size_t index) {
    ImageSource s;
    s.kind = ImageSource::Kind::Sample;
    s.sample = index;
    return s;
}

std::string image_source_text(const ImageSource& s) {
    if (s.kind == ImageSource::Kind::Sample) return "Sample(" + std::to_string(s.sample) + ")";
    std::string out = "File(\"";
    for (char c : s.path) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\")";
}

std::vector<PhotoEntry> sample_loader_slots() {
    std::vector<PhotoEntry> out;
    for (std::size_t i = 0; i < kSampleCount; ++i) out.push_back(PhotoEntry{kSampleAlbum, sample_source(i), 0});
    return out;
}

std::vector<Album> build_albums(const std::vector<PhotoEntry>& entries) {
    std::vector<Album> albums;
    std::unordered_map<std::string, std::size_t> index;
    for (const PhotoEntry& e : entries) {
        auto [it, fresh] = index.try_emplace(e.album, albums.size());
        if (fresh) albums.push_back(Album{e.album, 0});
        ++albums[it->second].count;
    }
    return albums;
}

std::optional<RgbaBitmap> thumbnail_for(const ImageSource& source) {
    std::optional<RgbaBitmap> picture;
    if (source.kind == ImageSource::Kind::Sample) picture = sample_by_index(source.sample % kSampleCount);
    else picture = load_thumbnail_source(source.path);
    if (!picture || picture->empty()) return std::nullopt;
    return thumbnail_image(*picture);
}

// ---- the queues between the interface and the thumbnail threads

class ThumbnailRequests {
public:
    void push(ImageSource s) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return;
            items_.push_back(std::move(s));
        }
        ready_.notify_one();
    }
    // Waits for a request; nothing once the queue is closed.
    std::optional<ImageSource> pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (closed_) return std::nullopt;
        ImageSource s = std::move(items_.front());
        items_.pop_front();
        return s;
    }
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ImageSource> items_;
    bool closed_ = false;
};

class ThumbnailResults {
public:
    void push(ThumbnailResult r) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(r));
    }
    std::optional<ThumbnailResult> try_pop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return std::nullopt;
        ThumbnailResult r = std::move(items_.front());
        items_.pop_front();
        return r;
    }
    std::size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

private:
    std::mutex mutex_;
    std::deque<ThumbnailResult> items_;
};

namespace {

using Decoder = std::function<std::optional<RgbaBitmap>(const ImageSource&)>;

void thumbnail_worker(std::shared_ptr<ThumbnailRequests> requests, std::shared_ptr<ThumbnailResults> results,
                      Decoder decode) {
    while (std::optional<ImageSource> source = requests->pop()) {
        ThumbnailResult r{*source, std::nullopt};
        try {
            r.image = decode ? decode(*source) : thumbnail_for(*source);
        } catch (...) {
            // A picture that cannot be decoded, for whatever reason, simply has no thumbnail.
            r.image.reset();
        }
        results->push(std::move(r));
        request_repaint_from_any_thread();
    }
}

void scan_photos_worker(std::optional<std::vector<std::string>> folders,
                        Channel<std::vector<PhotoEntry>>::Sender sender) {
    const std::vector<ScannedPicture> found = scan_picture_folders(folders ? *folders : picture_folders());
    std::vector<PhotoEntry> entries;
    entries.reserve(found.size() + kSampleCount);
    for (const ScannedPicture& p : found) entries.push_back(PhotoEntry{p.album, file_source(p.path), p.modified});
    sender.send(std::move(entries));
    request_repaint_from_any_thread();
}

}  // namespace

// ---- the loader

SampleLoader::SampleLoader(Decoder decode)
    : photos(sample_loader_slots()),
      albums(build_albums(photos)),
      requests_(std::make_shared<ThumbnailRequests>()),
      results_(std::make_shared<ThumbnailResults>()) {
    for (int i = 0; i < kThumbnailThreads; ++i) {
        try {
            std::thread(thumbnail_worker, requests_, results_, decode).detach();
            ++threads_started_;
        } catch (...) {
            // Fewer threads decode more slowly; none leaves the tiles on their placeholders.
        }
    }
}

SampleLoader::~SampleLoader() {
    requests_->close();
}

std::unique_ptr<SampleLoader> start_sample_loader() { return std::make_unique<SampleLoader>(); }

void start_photo_scan(SampleLoader& loader, std::optional<std::vector<std::string>> folders) {
    if (loader.scanned || loader.scan) return;
    auto [sender, receiver] = Channel<std::vector<PhotoEntry>>::make();
    loader.scan = std::move(receiver);
    try {
        auto task = std::make_unique<std::pair<std::optional<std::vector<std::string>>, Channel<std::vector<PhotoEntry>>::Sender>>(
            std::move(folders), std::move(sender));
        std::thread([t = std::move(task)]() mutable {
            try {
                scan_photos_worker(std::move(t->first), std::move(t->second));
            } catch (...) {
                // The scan ends without a list; "Rescan photos" can try again.
            }
        }).detach();
    } catch (...) {
        // No thread: the channel is closed, as for a scan that ended without a list.
    }
}

void rescan_photos(SampleLoader& loader, std::optional<std::vector<std::string>> folders) {
    loader.scanned = false;
    loader.scan.reset();
    start_photo_scan(loader, std::move(folders));
}

void sample_loader_step(SampleLoader& loader) {
    if (loader.scan) {
        std::vector<PhotoEntry> list;
        if (loader.scan->try_receive(list) == Channel<std::vector<PhotoEntry>>::Poll::Value) {
            for (PhotoEntry& e : sample_loader_slots()) list.push_back(std::move(e));
            loader.albums = build_albums(list);
            loader.photos = std::move(list);
            loader.scanned = true;
            loader.scan.reset();
        }
    }
    for (int taken = 0; taken < kThumbnailUploadsPerFrame; ++taken) {
        std::optional<ThumbnailResult> r = loader.results_->try_pop();
        if (!r) return;
        if (loader.pending > 0) --loader.pending;
        if (!r->image) continue;
        Texture texture = create_texture("pick-" + image_source_text(r->source), *r->image, AlphaMode::Straight, true);
        if (!texture) continue;
        loader.thumbs.insert_or_assign(r->source, std::move(texture));
    }
    // Twenty-five a frame keeps a frame short; the rest comes in the next one.
    request_repaint_from_any_thread();
}

std::optional<TextureId> request_thumbnail(SampleLoader& loader, const ImageSource& source) {
    if (auto it = loader.thumbs.find(source); it != loader.thumbs.end()) return it->second.id();
    // Without a thumbnail thread nothing would ever answer, so nothing is counted as pending.
    if (loader.requested.insert(source).second && loader.threads_started_ > 0) {
        ++loader.pending;
        loader.requests_->push(source);
    }
    return std::nullopt;
}

std::size_t SampleLoader::finished_thumbnails() const { return results_->size(); }

bool sample_loader_idle(const SampleLoader& loader) { return loader.pending == 0 && !loader.scan; }

}  // namespace vx
