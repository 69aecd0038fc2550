// The picker's feed (sources and their texture names, the thumbnail jobs with their shared
// request queue, the scan job, the per-frame hand-over) and the picker screen.
#include "app/screens/picker.hpp"

#include "app/room/app.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <utility>

#include "app/framework/tool_lifecycle.hpp"
#include "app/room/document_actions.hpp"
#include "app/room/status_toast.hpp"
#include "app/screens/home.hpp"
#include "app/screens/samples.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/repaint.hpp"
#include "app/shell/settings.hpp"
#include "app/widgets/flat_panel.hpp"
#include "app/widgets/panel_section.hpp"
#include "engine/io/image_io.hpp"
#include "engine/io/picture_scan.hpp"
#include "engine/io/project.hpp"

namespace vx {

// ---- sources

bool operator==(const ImageSource& a, const ImageSource& b) {
    // Only the field that belongs to the kind is compared, so a leftover path in a sample or a
    // leftover index in a file makes no difference. ImageSourceHash must read the same field, or
    // equal sources could land in different buckets of the thumbnail maps.
    if (a.kind != b.kind) return false;
    return a.kind == ImageSource::Kind::File ? a.path == b.path : a.sample == b.sample;
}

// Hashes the one field that equality looks at for this kind. The constant is mixed into every
// sample's hash alike, so equal samples still hash the same.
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

// Used as part of a thumbnail's texture name, so different sources must give different texts.
// Quotes and backslashes in a path are escaped for that: the path a"b becomes File("a\"b").
std::string image_source_text(const ImageSource& s) {
    if (s.kind == ImageSource::Kind::Sample) return "Sample(" + std::to_string(s.sample) + ")";
    std::string out = "File(\"";
    for (char c : s.path) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\")";
}

// One entry per sample in index order, with a modification time of 0. The loader starts with these
// alone, and sample_loader_step adds them again behind each scanned list.
std::vector<PhotoEntry> sample_loader_slots() {
    std::vector<PhotoEntry> out;
    for (std::size_t i = 0; i < kSampleCount; ++i) out.push_back(PhotoEntry{kSampleAlbum, sample_source(i), 0});
    return out;
}

// Albums come out in the order in which their first entry appears, not sorted. Entries of albums
// A, B, A give A with 2 and B with 1.
std::vector<Album> build_albums(const std::vector<PhotoEntry>& entries) {
    std::vector<Album> albums;
    std::unordered_map<std::string, std::size_t> index;
    for (const PhotoEntry& e : entries) {
        // albums.size() is the position a new album is about to take, so the map must be given it
        // before the push_back below. For a known name try_emplace leaves the stored position
        // alone.
        auto [it, fresh] = index.try_emplace(e.album, albums.size());
        if (fresh) albums.push_back(Album{e.album, 0});
        ++albums[it->second].count;
    }
    return albums;
}

// Runs on the thumbnail threads unless the loader was given a decoder of its own. No value means
// the picture could not be had, which the tile later shows as broken.
std::optional<RgbaBitmap> thumbnail_for(const ImageSource& source) {
    if (source.kind == ImageSource::Kind::File) return load_thumbnail(source.path);
    // The index wraps round the table, so an index of kSampleCount gives the first sample again.
    std::optional<RgbaBitmap> picture = sample_by_index(source.sample % kSampleCount);
    if (!picture || picture->empty()) return std::nullopt;
    return thumbnail_image(*picture);
}

// ---- the queues between the interface and the thumbnail threads

class ThumbnailRequests {
public:
    // A request made after close() is dropped without a word, as no worker would take it.
    void push(ImageSource s) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return;
            items_.push_back(std::move(s));
        }
        // The lock is already released by the inner block, so the woken worker does not run
        // straight into a held mutex.
        ready_.notify_one();
    }
    // Waits for a request; nothing once the queue is closed or the job is asked to stop.
    std::optional<ImageSource> pop(const std::stop_token& stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait gives back the condition's own value, so false means that a stop was asked for
        // while the queue was open and empty. Testing the condition under the lock also covers
        // false wake-ups.
        if (!ready_.wait(lock, stop, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
        // Closing ends the wait as well, with the queue emptied, so this test must come before
        // front(), which needs an item.
        if (closed_) return std::nullopt;
        ImageSource s = std::move(items_.front());
        items_.pop_front();
        return s;
    }
    // Throws away what is still queued and wakes every waiting worker, since all of them have to
    // leave their loops. A closed queue cannot be opened again.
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
    // The _any variant is needed because a plain std::condition_variable has no wait that takes a
    // stop token.
    std::condition_variable_any ready_;
    std::deque<ImageSource> items_;
    bool closed_ = false;
};

// The way back from the workers to the interface. There is no waiting here: the interface asks
// with try_pop and gets nothing when the queue is empty, so a frame never stands still for a
// decode.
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

// The loop of one thumbnail thread, which ends when pop gives nothing. Each request taken gets
// exactly one result, with or without an image, because the loader's pending count only goes down
// when a result arrives.
void thumbnail_worker(const std::shared_ptr<ThumbnailRequests>& requests,
                      const std::shared_ptr<ThumbnailResults>& results, const Decoder& decode,
                      const std::stop_token& stop) {
    while (std::optional<ImageSource> source = requests->pop(stop)) {
        // The source is copied, not moved, because the decoder still needs it below and the result
        // must say which picture it belongs to.
        ThumbnailResult r{*source, std::nullopt};
        try {
            r.image = decode ? decode(*source) : thumbnail_for(*source);
        } catch (...) {
            // A picture that cannot be decoded, for whatever reason, simply has no thumbnail.
            r.image.reset();
        }
        // The result goes in before the repaint is asked for. The other way round, the woken frame
        // could find the queue empty and nothing would call for another.
        results->push(std::move(r));
        request_repaint_from_any_thread();
    }
}

// Without a list of folders it scans those from picture_folders(). The finished list goes over the
// channel in one piece, so the interface never sees half a scan.
void scan_photos_worker(const std::optional<std::vector<std::string>>& folders,
                        Channel<std::vector<PhotoEntry>>::Sender& sender, const std::stop_token& stop) {
    const std::vector<ScannedPicture> found = scan_picture_folders(folders ? *folders : picture_folders());
    // A stopped scan sends nothing. Its sender goes with the job's body, and the receiver then
    // sees a closed channel instead of a list.
    if (stop.stop_requested()) return;
    std::vector<PhotoEntry> entries;
    // Room is also kept for the samples that sample_loader_step appends to this list.
    entries.reserve(found.size() + kSampleCount);
    for (const ScannedPicture& p : found) entries.push_back(PhotoEntry{p.album, file_source(p.path), p.modified});
    sender.send(std::move(entries));
    request_repaint_from_any_thread();
}

}  // namespace

// ---- the loader

SampleLoader::SampleLoader(JobRunner& runner, Decoder decode)
    : photos(sample_loader_slots()),
      albums(build_albums(photos)),
      runner_(&runner),
      requests_(std::make_shared<ThumbnailRequests>()),
      results_(std::make_shared<ThumbnailResults>()) {
    // Each job holds its own shared pointers to the two queues and its own copy of the decoder, so
    // a worker still busy with a picture never touches a destroyed loader or queue.
    for (int i = 0; i < kThumbnailThreads; ++i) {
        JobRunner::Started job = runner.start([requests = requests_, results = results_, decode](JobSender sender) {
            thumbnail_worker(requests, results, decode, sender.stop_token());
        });
        // A job whose thread could not start has closed its channel at once; a running one holds
        // it open until the loader goes. Fewer threads decode more slowly; none leaves the tiles
        // on their placeholders.
        JobResult ignored;
        if (job.receiver.try_receive(ignored) == Channel<JobResult>::Poll::Disconnected) continue;
        thumbnail_jobs_.push_back(job.ticket);
        // request_thumbnail reads this count to tell whether anyone will answer a request.
        ++threads_started_;
    }
}

SampleLoader::~SampleLoader() {
    // The queue is closed before the jobs are stopped. Closing empties it and wakes the waiting
    // workers, so each one finishes at most the picture in hand instead of working through the
    // backlog.
    requests_->close();
    for (JobTicket t : thumbnail_jobs_) runner_->stop(t);
    runner_->stop(scan_job_);
}

std::unique_ptr<SampleLoader, SampleLoaderDelete> start_sample_loader(JobRunner& runner) {
    return std::unique_ptr<SampleLoader, SampleLoaderDelete>(new SampleLoader(runner));
}

void SampleLoaderDelete::operator()(SampleLoader* loader) const { delete loader; }

void start_photo_scan(SampleLoader& loader, std::optional<std::vector<std::string>> folders) {
    // Makes the call cheap enough to repeat in every frame, as picker_screen does: nothing starts
    // while a scan runs (scan holds its receiver) or after one has ended.
    if (loader.scanned || loader.scan) return;
    auto [sender, receiver] = Channel<std::vector<PhotoEntry>>::make();
    loader.scan = std::move(receiver);
    // The body owns the sending end: when it ends, or never starts, the channel closes.
    auto task =
        std::make_shared<std::pair<std::optional<std::vector<std::string>>, Channel<std::vector<PhotoEntry>>::Sender>>(
            std::move(folders), std::move(sender));
    JobRunner::Started job = loader.runner_->start([task = std::move(task)](JobSender js) mutable {
        // Moves the sending end out of the closure into this call, so the channel closes when the
        // body returns and not whenever the runner lets go of the closure.
        auto mine = std::move(task);
        scan_photos_worker(mine->first, mine->second, js.stop_token());
    });
    loader.scan_job_ = job.ticket;
}

// Both marks that start_photo_scan tests are cleared first, or it would return at once. Dropping
// the old receiver also means that a late list from the old scan cannot replace the new one. The
// old photos and albums stay in place until the new list arrives.
void rescan_photos(SampleLoader& loader, std::optional<std::vector<std::string>> folders) {
    loader.scanned = false;
    loader.scan.reset();
    // Must come before the new start, which overwrites scan_job_ with the ticket of the new job.
    loader.runner_->stop(loader.scan_job_);
    start_photo_scan(loader, std::move(folders));
}

// Brings finished work from the threads into the loader's own data: first the scanned list, then a
// limited number of thumbnails. The workers touch only the queues and the channel, so photos,
// thumbs, failed and pending need no lock as long as they are used from the thread that runs this
// step.
void sample_loader_step(SampleLoader& loader) {
    if (loader.scan) {
        std::vector<PhotoEntry> list;
        const auto polled = loader.scan->try_receive(list);
        if (polled == Channel<std::vector<PhotoEntry>>::Poll::Value) {
            // The samples go behind the scanned files, so the first entry, which is also the cover
            // of "Recents", is a file whenever the scan found one.
            for (PhotoEntry& e : sample_loader_slots()) list.push_back(std::move(e));
            // The albums have to be counted before the next line moves the list away.
            loader.albums = build_albums(list);
            loader.photos = std::move(list);
            loader.scanned = true;
            loader.scan.reset();
        } else if (polled == Channel<std::vector<PhotoEntry>>::Poll::Disconnected) {
            // The scan ended without a list (its thread did not start, or it failed): the
            // picker shows what it had, and "Rescan photos" can try again.
            loader.scanned = true;
            loader.scan.reset();
        }
    }
    // With 60 results waiting and 25 allowed, three frames take 25, 25 and 10.
    for (int taken = 0; taken < kThumbnailUploadsPerFrame; ++taken) {
        std::optional<ThumbnailResult> r = loader.results_->try_pop();
        // Leaves the whole function, so the repaint request at the end is made only when the limit
        // was used up and more results may be waiting.
        if (!r) return;
        if (loader.pending > 0) --loader.pending;
        Texture texture;
        if (r->image)
            texture = create_texture("pick-" + image_source_text(r->source), *r->image, AlphaMode::Straight, true);
        // True when there was no image and also when the texture could not be made. Both count as
        // failed, and the tile shows the broken picture instead of pulsing for ever.
        if (!texture) {
            loader.failed.insert(r->source);
            continue;
        }
        loader.thumbs.insert_or_assign(r->source, std::move(texture));
    }
    // Twenty-five a frame keeps a frame short; the rest comes in the next one.
    request_repaint_from_any_thread();
}

// Called again in each frame for each tile laid out, so it must be cheap and must ask only once:
// the requested set lets just the first call for a source reach the queue. It returns nothing both
// while the picture is on its way and after it failed; tile_thumbnail tells the two apart.
std::optional<TextureId> request_thumbnail(SampleLoader& loader, const ImageSource& source) {
    if (auto it = loader.thumbs.find(source); it != loader.thumbs.end()) return it->second.id();
    // Without a thumbnail thread nothing would ever answer, so nothing is counted as pending.
    if (loader.requested.insert(source).second && loader.threads_started_ > 0) {
        // The count goes up here and down in sample_loader_step when the result is taken, so it
        // covers queued requests, pictures being decoded and results not yet collected.
        ++loader.pending;
        loader.requests_->push(source);
    }
    return std::nullopt;
}

// Gives one of three states: a texture; no texture and not broken, which draws the pulsing
// placeholder; or no texture and broken, which draws the cracked picture.
TileThumbnail tile_thumbnail(SampleLoader& loader, const ImageSource& source) {
    if (const std::optional<TextureId> t = request_thumbnail(loader, source)) return {*t, false};
    return {nullptr, loader.failed.contains(source)};
}

std::size_t SampleLoader::finished_thumbnails() const { return results_->size(); }

// Idle means that no answer is outstanding, not that every thumbnail exists: failed pictures count
// as answered.
bool sample_loader_idle(const SampleLoader& loader) { return loader.pending == 0 && !loader.scan; }

// ================================================================ the picker's rules

std::size_t picker_columns(float width) {
    // One column for each full 128 points: a width of 700 gives 5. The limits below turn 300
    // points (2) into 3 columns and 2000 points (15) into 8.
    const float c = std::floor(std::max(width, 0.0f) / 128.0f);
    // A width that is not a number passes through max and floor unchanged, and clamp would let it
    // through too. Converting it to an integer is undefined, so it is turned into 0 first and ends
    // as 3 columns.
    return std::size_t(std::clamp(std::isnan(c) ? 0.0f : c, 3.0f, 8.0f));
}

float picker_tile_side(float width, std::size_t columns) {
    const float c = float(std::max<std::size_t>(columns, 1));
    // The gaps lie only between tiles, so 4 columns lose 3 gaps before the division. Rounding down
    // keeps a row from growing wider than the grid, and the lower limit of 1 keeps the side
    // positive when there is no room.
    return std::max(std::floor((width - kPickerSpacing * (c - 1)) / c), 1.0f);
}

namespace {

bool is_file(const PhotoEntry& e) { return e.source.kind == ImageSource::Kind::File; }
bool is_project_entry(const PhotoEntry& e) { return is_file(e) && is_project_path(e.source.path); }

}  // namespace

// Returns positions in photos, not copies, so the result holds only as long as that list is not
// replaced; the grid works it out anew in each frame. Without an album the files alone are shown,
// and the samples step in only when the list has no file at all.
std::vector<std::size_t> picker_items(const std::vector<PhotoEntry>& photos, const std::optional<std::string>& album) {
    std::vector<std::size_t> out;
    const bool any_file = std::any_of(photos.begin(), photos.end(), is_file);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const PhotoEntry& e = photos[i];
        // Left out before the album is looked at, so project files appear neither in an album nor
        // in "Recents".
        if (is_project_entry(e)) continue;
        const bool shown = album ? e.album == *album : (is_file(e) || !any_file);
        if (shown) out.push_back(i);
    }
    return out;
}

// Counts from 1 so that 0 can mean "not picked": with A and B picked, B gives 2. The grid uses the
// same value as the badge number and, compared with 0, as the selected state.
std::size_t pick_number(const std::vector<ImageSource>& picked, const ImageSource& source) {
    const auto it = std::find(picked.begin(), picked.end(), source);
    return it == picked.end() ? 0 : std::size_t(it - picked.begin()) + 1;
}

// Taking out a pick moves the later ones up, so with A, B, C picked, removing A makes B number 1
// and C number 2. False means only that the list was full and nothing changed.
bool toggle_pick(std::vector<ImageSource>& picked, const ImageSource& source) {
    if (const auto it = std::find(picked.begin(), picked.end(), source); it != picked.end()) {
        picked.erase(it);
        return true;
    }
    // Tested after the removal above, so a full list can still be reduced by tapping a picked
    // photo.
    if (picked.size() >= kMaxPicked) return false;
    picked.push_back(source);
    return true;
}

void add_chosen_files(std::vector<ImageSource>& picked, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        ImageSource s = file_source(path);
        // A duplicate is skipped before the limit is tested. Because picked grows during the loop,
        // a path given twice in the same answer is caught as well.
        if (pick_number(picked, s) != 0) continue;
        // The files left over once the list is full are dropped; those already added stay.
        if (picked.size() >= kMaxPicked) break;
        picked.push_back(std::move(s));
    }
}

// The first row stands for all photos and has no filter; the others follow in album order, each
// filtered by its own name. The sheet relies on there being exactly one row more than there are
// albums when it works out its height.
std::vector<AlbumRow> album_rows(const std::vector<PhotoEntry>& photos, const std::vector<Album>& albums) {
    std::vector<AlbumRow> rows;
    rows.reserve(albums.size() + 1);
    AlbumRow recents{std::nullopt, "Recents", 0, std::nullopt};
    recents.count = std::uint64_t(std::count_if(photos.begin(), photos.end(), is_file));
    // The first entry may be a sample, so "Recents" can have a cover while its count, which takes
    // in files only, is 0.
    if (!photos.empty()) recents.cover = photos.front().source;
    rows.push_back(std::move(recents));
    for (const Album& a : albums) {
        AlbumRow row{a.name, a.name, a.count, std::nullopt};
        const auto first =
            std::find_if(photos.begin(), photos.end(), [&](const PhotoEntry& e) { return e.album == a.name; });
        if (first != photos.end()) row.cover = first->source;
        rows.push_back(std::move(row));
    }
    return rows;
}

// A picker opened from the picker would lead back to itself and could not be left, so that case
// goes home.
Screen picker_back_screen(Screen opened_from) { return opened_from == Screen::Picker ? Screen::Home : opened_from; }

// The badge never starts from nothing: its radius runs from 3.3 at a selection of 0.3 or less up
// to 11 at 1, with 5.5 at one half.
float pick_badge_radius(float selection) { return std::max(selection, 0.3f) * 11.0f; }

// ================================================================ opening picked photos

std::optional<PickedPhoto> picked_photo_image(const ImageSource& source) {
    // The title's index is wrapped, so an index beyond the table still finds a name.
    if (source.kind == ImageSource::Kind::Sample)
        return PickedPhoto{sample_by_index(source.sample),
                           std::string(kSamplePhotos[source.sample % kSampleCount].title)};
    PickedPhoto photo;
    // The loader reports a picture read only in part through the pointer. The mark stays with the
    // photo until open_picked_photos turns it into a message.
    auto r = load_image_file(source.path, &photo.partial);
    if (!r.ok()) return std::nullopt;
    photo.picture = std::move(r.value());
    photo.name = path_stem_label(source.path);
    return photo;
}

// Sources that cannot be read are passed over, and the rest open in the order they were picked.
// Only when none is left does it give up, with the screen and the picks unchanged.
void open_picked_photos(App& app, const std::vector<ImageSource>& sources) {
    std::vector<PickedPhoto> loaded;
    bool partial = false;
    for (const ImageSource& s : sources)
        if (auto p = picked_photo_image(s)) {
            partial |= p->partial;
            loaded.push_back(std::move(*p));
        }
    if (loaded.empty()) {
        app.set_status("Could not open that photo");
        return;
    }
    switch (app.picker_mode) {
        case PickerMode::Collage: {
            std::vector<SharedBitmap> pictures;
            pictures.reserve(loaded.size());
            // Each picture is moved out of loaded rather than copied, so loaded must not be used
            // for its pictures after this.
            for (PickedPhoto& p : loaded) pictures.push_back(share_bitmap(std::move(p.picture)));
            start_collage(app, std::move(pictures));
            break;
        }
        case PickerMode::AddPhoto:
            app.screen = Screen::Editor;
            for (PickedPhoto& p : loaded) add_photo_layer(app, std::move(p.picture), std::move(p.name));
            break;
        case PickerMode::Open: {
            // In this mode the callers here pass a single source, so the first source and the
            // first loaded photo are the same picture. The read has already succeeded by now, so a
            // file that failed never enters the recent list.
            if (sources.front().kind == ImageSource::Kind::File) save_recent(app.recent_files, sources.front().path);
            PickedPhoto& first = loaded.front();
            // A copy of its own, because the name is also handed to from_image in the same call,
            // where the order in which arguments are evaluated is not fixed.
            std::string title = first.name;
            start_document(app, Document::from_image(std::move(first.picture), first.name), std::move(title));
            // The document was made from a picture, so no project file belongs to it.
            app.project_path.reset();
            // Takes the waiting tool out and clears it in one step, so it opens for this photo
            // only and not again for the next one.
            const std::optional<Tool> then = std::exchange(app.picker_then_tool, std::nullopt);
            if (then) open_tool(app, *then);
            break;
        }
    }
    // Said last, so the message of a tool that opened on the photo does not hide it.
    if (partial) app.set_status(std::string(kPartlyReadPicture));
}

namespace {

const std::vector<FileFilter>& image_filters() {
    static const std::vector<FileFilter> f{{"Images", {"png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff"}}};
    return f;
}

const std::vector<FileFilter>& open_photo_filters() {
    static const std::vector<FileFilter> f{image_filters().front(), {"Velunatrix project (.vnp)", {"vnp", "vxproj"}}};
    return f;
}

}  // namespace

// An empty answer changes nothing. A collage adds the files to its picks and stays in the picker;
// the other modes use the first path alone and open it at once.
void apply_picker_dialog_answer(App& app, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (app.picker_mode == PickerMode::Collage) {
        add_chosen_files(app.picked, paths);
        return;
    }
    const std::string& path = paths.front();
    if (opens_as_project(path)) request_open_path(app, path);
    else open_picked_photos(app, {file_source(path)});
}

// ================================================================ drawing

namespace {

constexpr Color kCardDark = rgb(46, 41, 52), kCardLight = rgb(236, 230, 220);
constexpr PillColors kNextColors{rgb(45, 91, 227), rgb(58, 102, 234), rgb(36, 80, 204)};

// Shrinks or grows about the centre, so a pressed or picked tile stays in the middle of its cell.
ImRect scaled_rect(const ImRect& r, float s) {
    const ImVec2 c = r.GetCenter();
    const float hw = r.GetWidth() * 0.5f * s, hh = r.GetHeight() * 0.5f * s;
    return ImRect(c.x - hw, c.y - hh, c.x + hw, c.y + hh);
}

ImU32 straight(Color c, float opacity) {
    // Only the alpha is scaled; red, green and blue stay as they are. An alpha of 97 at opacity
    // 0.5 becomes 48, and the clamp keeps an opacity above 1 within one byte.
    return IM_COL32(c.r, c.g, c.b, int(std::clamp(float(c.a) * opacity, 0.0f, 255.0f)));
}

// What a tile shows, apart from where it is.
struct TileLook {
    TextureId thumbnail = nullptr;
    bool broken = false;  // the picture did not decode
    float corner = 0;
    float hover = 0;      // eased
    float selection = 0;  // eased
    // The progress before easing. It sets the strength of the glow and outline and decides when
    // the number appears, while the eased value sizes the badge and shrinks the tile.
    float selection_raw = 0;
    // The state as of now, while the progress runs behind it: on unpicking, the badge goes at once
    // and the glow fades out.
    bool selected = false;
    std::size_t number = 0;
};

// A picture frame with a mountain, split by a crack, in the muted text colour: the tile's
// picture could not be read.
void paint_broken_picture(ImDrawList* dl, const ImRect& R) {
    // About a third of the shorter side within limits: a 52 point cover gives roughly 17.7, a 120
    // point tile would give 40.8 and is held at 30.
    const float s = std::clamp(std::min(R.GetWidth(), R.GetHeight()) * 0.34f, 10.0f, 30.0f);
    const ImVec2 c = R.GetCenter();
    const ImU32 ink = im_color(fade_color(muted_text_color(), 0.8f));
    const float w = std::max(1.5f, s / 14.0f);
    const ImVec2 a(c.x - s / 2, c.y - s * 0.4f), b(c.x + s / 2, c.y + s * 0.4f);
    // The frame, its right half shifted down along the crack.
    const float mid = c.x + s * 0.05f, drop = s * 0.08f;
    dl->AddPolyline(
        std::array{ImVec2(mid, a.y), ImVec2(a.x, a.y), ImVec2(a.x, b.y), ImVec2(mid - s * 0.1f, b.y)}.data(), 4, ink, 0,
        w);
    dl->AddPolyline(std::array{ImVec2(mid + s * 0.04f, a.y + drop), ImVec2(b.x, a.y + drop), ImVec2(b.x, b.y + drop),
                               ImVec2(mid - s * 0.02f, b.y + drop)}
                        .data(),
                    4, ink, 0, w);
    // The crack starts and ends exactly at the two open ends of the left half, so a change to
    // those points has to be made in both places.
    dl->AddPolyline(std::array{ImVec2(mid, a.y), ImVec2(mid - s * 0.12f, c.y - s * 0.05f),
                               ImVec2(mid + s * 0.06f, c.y + s * 0.1f), ImVec2(mid - s * 0.1f, b.y)}
                        .data(),
                    4, ink, 0, w);
    // The mountain and the sun of the picture on the left half.
    dl->AddPolyline(std::array{ImVec2(a.x + s * 0.08f, b.y - s * 0.12f), ImVec2(a.x + s * 0.25f, c.y),
                               ImVec2(mid - s * 0.12f, b.y - s * 0.2f)}
                        .data(),
                    3, ink, 0, w);
    dl->AddCircle(ImVec2(a.x + s * 0.2f, a.y + s * 0.22f), s * 0.07f, ink, 12, w);
}

void paint_tile(ImDrawList* dl, const ImRect& R, const TileLook& t) {
    dl->AddRectFilled(R.Min, R.Max, im_color(lerp_color(kCardDark, kCardLight)), t.corner);
    if (t.broken) {
        paint_broken_picture(dl, R);
    } else if (!t.thumbnail) {
        const float time = float(ImGui::GetTime());
        // A faint pulse between 8 and 14 out of 255, rising and falling about once a second, since
        // the absolute sine at three radians a second repeats every 1.05 seconds.
        const auto v = std::uint8_t(std::clamp(std::fabs(std::sin(3.0f * time)) * 6.0f + 8.0f, 0.0f, 255.0f));
        dl->AddRectFilled(R.Min, R.Max, im_color(Color{v, v, v, v}), t.corner);
        // The pulse moves only if frames keep coming. Once the tile has its texture or is marked
        // broken, this branch no longer runs and the requests end.
        request_repaint();
    } else {
        dl->AddImageRounded(t.thumbnail, R.Min, R.Max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, t.corner);
    }
    if (!t.selected && t.hover > 0.01f)
        dl->AddRect(R.Min, R.Max, IM_COL32(255, 255, 255, int(std::min(255.0f, 120.0f * t.hover))), t.corner, 0, 2.0f);
    // Tests the progress and not the selected state, so the glow can still be drawn fading after
    // the photo is unpicked.
    const float m = t.selection_raw;
    if (m > 0.01f) {
        // The glow's alpha goes from 97 at a theme blend of 0 to 62 at 1; halfway it is 79.5,
        // rounded to 80.
        const float glow = std::round(97.0f + (62.0f - 97.0f) * theme_blend());
        dl->AddRectFilled(R.Min, R.Max, straight(Color{45, 91, 227, std::uint8_t(glow)}, std::min(1.0f, 0.8f * m)),
                          t.corner);
        dl->AddRect(R.Min, R.Max, straight(lerp_color(rgb(108, 151, 253), rgb(45, 91, 227)), std::min(1.0f, m)),
                    t.corner, 0, 2.0f);
    }
    if (t.selected) {
        // The badge's centre lies 14 points in from the top right corner. With a full radius of 11
        // and the second circle set off by 1.5, both stay inside the tile.
        const ImVec2 c(R.Max.x - 14.0f, R.Min.y + 14.0f);
        const float r = pick_badge_radius(t.selection);
        dl->AddCircleFilled(ImVec2(c.x + 1.5f, c.y + 1.5f), r, im_color(Color{221, 105, 86, 230}), 32);
        dl->AddCircleFilled(c, r, IM_COL32(45, 91, 227, 255), 32);
        dl->AddCircle(c, r, IM_COL32_WHITE, 32, 1.5f);
        // The number waits until the progress is past half, so it does not stand in a badge that
        // is still small.
        if (m > 0.5f) {
            char digits[24];
            std::snprintf(digits, sizeof digits, "%zu", t.number);
            const FontId f = display_font(12);
            const ImVec2 ts = measure_text(f, digits);
            paint_text(dl, f, ImVec2(std::round(c.x - ts.x / 2), std::round(c.y - ts.y / 2)), kWhite, digits);
        }
    }
}

void hand_cursor_when(bool hovered) {
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Text wider than the space starts at the left edge instead of sticking out to the left. The
// cursor's x is put back afterwards, so the next item is not indented.
void centred_text(FontId f, Color colour, std::string_view text, float width) {
    const float w = measure_text(f, text).x;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(p.x + std::round(std::max(width - w, 0.0f) / 2), p.y));
    outer_text(f, colour, text);
    ImGui::SetCursorScreenPos(ImVec2(p.x, ImGui::GetCursorScreenPos().y));
}

// Draws an arc of 4.4 radians, about 250 degrees, that turns once in roughly 1.3 seconds. It takes
// no room in the layout, so the caller has to reserve the space itself.
void spinner(ImVec2 centre, float radius) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float t = float(ImGui::GetTime());
    const float a0 = t * 5.0f;
    dl->PathArcTo(centre, radius, a0, a0 + 4.4f, 32);
    dl->PathStroke(im_color(accent_color()), 0, 2.5f);
    request_repaint();
}

// A soft shadow under a card: rounded rectangles widening by `blur` and fading out.
void paint_soft_shadow(ImDrawList* dl, const ImRect& r, float radius, ImVec2 offset, float blur, float alpha) {
    // Ten rectangles lie over one another, so the shadow is darkest where all of them overlap and
    // thins out to a single layer. With a blur of 28 and an alpha of 120 they reach from 14 down
    // to 1.4 points beyond the card, each with an alpha of 10.
    constexpr int kSteps = 10;
    for (int i = kSteps; i >= 1; --i) {
        const float grow = blur * float(i) / kSteps * 0.5f;
        const float a = alpha / kSteps * 0.9f;
        dl->AddRectFilled(ImVec2(r.Min.x + offset.x - grow, r.Min.y + offset.y - grow),
                          ImVec2(r.Max.x + offset.x + grow, r.Max.y + offset.y + grow), IM_COL32(0, 0, 0, int(a)),
                          radius + grow);
    }
}

}  // namespace

// The button's name is the same for every tile, so callers must push an ID of their own around the
// call; otherwise tiles would share their clicks and animations.
Response picker_tile(TileThumbnail thumbnail, float side, bool selected, std::size_t number,
                     std::uint8_t corner_radius) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("tile", ImVec2(side, side));
    Response r;
    r.id = ImGui::GetItemID();
    // The full cell, although the picture may be painted smaller. Layout and tap area therefore
    // stay still while the tile is pressed or picked.
    r.rect = ImRect(pos, ImVec2(pos.x + side, pos.y + side));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.clicked = clicked;
    if (!ImGui::IsItemVisible()) return r;
    const float press = press_scale(r.id, r.held);
    TileLook look;
    look.thumbnail = thumbnail.texture;
    look.broken = thumbnail.broken;
    look.corner = float(corner_radius);
    look.hover = hover_amount(r.id, r.hovered);
    // A key derived from the tile's ID keeps this animation apart from the press and hover ones,
    // which use the ID itself.
    look.selection_raw = animate_value(ImHashStr("pick-selection", 0, r.id), selected, 0.22f, 0.154f);
    look.selection = ease_out_quint(look.selection_raw);
    look.selected = selected;
    look.number = number;
    // A fully picked tile is 6 percent smaller: a side of 120 is painted at 112.8 when it is not
    // pressed.
    paint_tile(ImGui::GetWindowDrawList(), scaled_rect(r.rect, press * (1.0f - 0.06f * look.selection)), look);
    hand_cursor_when(r.hovered);
    return r;
}

// Taps on back, next and browse are only noted in flags; picker_screen acts on them after all
// panels are drawn, so the screen never changes in the middle of a frame. The title's tap is the
// exception and switches the album sheet directly.
void picker_header(App& app, PickerFlags& flags) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect inner = window->InnerRect;
    const float left = inner.Min.x + 8.0f, right = inner.Max.x - 8.0f;
    const float mid = std::round((inner.Min.y + inner.Max.y) / 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    ImGui::SetCursorScreenPos(ImVec2(left, mid - 20));
    ImGui::PushID("picker-back");
    if (tapped(icon_button(icon_plain(app.icons, "back", 22, 22), 22, true))) flags.back = true;
    ImGui::PopID();

    // The title and its chevron are one tap target.
    const std::string_view title = app.album_name ? std::string_view(*app.album_name) : std::string_view("Recents");
    const FontId tf = display_font(18);
    const ImVec2 ts = measure_text(tf, title);
    const float tx = left + 40 + 8;
    ImGui::SetCursorScreenPos(ImVec2(tx, mid - 20));
    // The width covers the text, a gap of 4 and the chevron's 20 points, so it must follow any
    // change to where the chevron is painted.
    const bool clicked = ImGui::InvisibleButton("picker-title", ImVec2(ts.x + 4 + 20, 40));
    const bool title_tap = tapped_last_item(clicked);
    hand_cursor_when(ImGui::IsItemHovered());
    paint_text(dl, tf, ImVec2(tx, std::round(mid - ts.y / 2)), text_color(), title);
    paint_image(dl, icon_plain(app.icons, "chevron_down", 16, 16),
                ImRect(tx + ts.x + 4, mid - 10, tx + ts.x + 24, mid + 10), kWhite);
    if (title_tap) {
        app.albums_open = !app.albums_open;
        // A new number for each opening gives album_sheet a fresh animation key, so the sheet
        // slides in every time and not just the first.
        if (app.albums_open) ++app.albums_generation;
    }

    // From the right: "Next (n)" or "Pick up to 9" in collage mode, then the folder button.
    float x = right;
    if (app.picker_mode == PickerMode::Collage) {
        if (!app.picked.empty()) {
            char label[32];
            std::snprintf(label, sizeof label, "Next (%zu)", app.picked.size());
            x -= 104;
            ImGui::SetCursorScreenPos(ImVec2(x, mid - 18));
            if (tapped(pill_button(label, 104, 36, kNextColors, kWhite, display_font(15)))) flags.next = true;
        } else {
            const FontId f{13};
            const ImVec2 hs = measure_text(f, "Pick up to 9");
            x -= hs.x;
            paint_text(dl, f, ImVec2(x, std::round(mid - hs.y / 2)), muted_text_color(), "Pick up to 9");
        }
        x -= 8;
    }
    x -= 40;
    ImGui::SetCursorScreenPos(ImVec2(x, mid - 20));
    ImGui::PushID("picker-browse");
    const Response browse = icon_button(icon_plain(app.icons, "folder", 22, 22), 22, true);
    ImGui::PopID();
    hover_tooltip(browse, "Browse files\u2026");
    if (tapped(browse)) flags.browse = true;
}

void picked_photos_tray(App& app, const std::vector<ImageSource>& picked) {
    panel_section("tray", [&](std::string_view) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
        for (std::size_t i = 0; i < picked.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            ImGui::PushID(int(i));
            // The tray's tiles are passed as not selected, so they carry no glow and no number;
            // the order from left to right is the pick order.
            const Response r = picker_tile(tile_thumbnail(*app.sample_loader, picked[i]), 70, false, 0, 10);
            hover_tooltip(r, "Tap to remove");
            ImGui::PopID();
            // This changes app.picked while the loop still runs over picked, so the two must be
            // separate vectors. picker_screen passes a copy for this reason.
            if (tapped(r)) std::erase(app.picked, picked[i]);
        }
        ImGui::PopStyleVar();
    });
}

void photo_picker_grid(App& app, PickerFlags& flags) {
    SampleLoader& loader = *app.sample_loader;
    const float width = ImGui::GetContentRegionAvail().x;
    // While a scan is open the spinner takes the place of the whole grid, even though the loader
    // already holds the samples or an earlier list.
    if (!loader.scanned) {
        ImGui::Dummy(ImVec2(width, 40));
        const ImVec2 p = ImGui::GetCursorScreenPos();
        spinner(ImVec2(p.x + width / 2, p.y + 14), 12);
        ImGui::Dummy(ImVec2(width, 36));
        centred_text(FontId{14}, muted_text_color(), "Looking for photos\u2026", width);
        return;
    }
    const std::vector<std::size_t> items = picker_items(loader.photos, app.album_name);
    if (items.empty()) {
        ImGui::Dummy(ImVec2(width, 60));
        centred_text(FontId{14}, muted_text_color(), "No photos in this album", width);
        ImGui::Dummy(ImVec2(width, 12));
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(p.x + std::round((width - 180) / 2), p.y));
        if (tapped(text_button("Browse files\u2026", 180, 40))) flags.browse = true;
        return;
    }
    const std::size_t columns = picker_columns(width);
    const float side = picker_tile_side(width, columns);
    // Rounds up so that a partly filled last row counts: 10 photos in 4 columns give 3 rows.
    const int rows = int((items.size() + columns - 1) / columns);
    const bool collage = app.picker_mode == PickerMode::Collage;

    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const bool open =
        ImGui::BeginChild("picker-scroll", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
    // The padding is read when the child window begins, so it can be taken back here and does not
    // reach anything inside.
    ImGui::PopStyleVar();
    // The tap is only remembered in the loop. Acting at once would renumber the picks or change
    // the screen while the clipper and the child window are still open.
    std::optional<std::size_t> taken;
    if (open) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kPickerSpacing, kPickerSpacing));
        // Only the rows in view are laid out; the clipper keeps the scroll height of all of them.
        ImGuiListClipper clipper;
        // The height given must equal what a row really takes, tile plus spacing, or the clipper's
        // scroll position and the rows would drift apart.
        clipper.Begin(rows, side + kPickerSpacing);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                for (std::size_t col = 0; col < columns; ++col) {
                    const std::size_t k = std::size_t(row) * columns + col;
                    // The last row may be short: with 10 photos in 4 columns, row 2 ends after
                    // index 9.
                    if (k >= items.size()) break;
                    if (col > 0) ImGui::SameLine();
                    const ImageSource& source = loader.photos[items[k]].source;
                    const std::size_t number = collage ? pick_number(app.picked, source) : 0;
                    ImGui::PushID(int(k));
                    // The thumbnail is asked for here, so only photos in the rows laid out are
                    // ever decoded, and scrolling decides what comes next.
                    const Response r = picker_tile(tile_thumbnail(loader, source), side, number != 0, number, 2);
                    ImGui::PopID();
                    if (tapped(r)) taken = items[k];
                }
            }
        }
        clipper.End();
        ImGui::PopStyleVar();
    }
    // Dear ImGui needs EndChild even when BeginChild returned false, which is why it stands
    // outside the test.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (!taken) return;
    const ImageSource source = loader.photos[*taken].source;
    if (collage) toggle_pick(app.picked, source);
    else open_picked_photos(app, {source});
}

Response album_row(App& app, const std::optional<ImageSource>& cover, std::string_view name, std::uint64_t count) {
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("album-row", ImVec2(width, 52));
    Response r;
    r.id = ImGui::GetItemID();
    r.rect = ImRect(pos, ImVec2(pos.x + width, pos.y + 52));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.clicked = clicked;
    // Rows scrolled out of view stop here, before the cover is requested, so a long album list
    // does not decode all its covers at once.
    if (!ImGui::IsItemVisible()) return r;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = hover_amount(r.id, r.hovered);
    // The highlight reaches 3 points above and below the row, which fits into the gap of 8 between
    // rows without touching the neighbours.
    if (h > 0.01f)
        dl->AddRectFilled(ImVec2(pos.x - 6, pos.y - 3), ImVec2(pos.x + width + 6, pos.y + 55),
                          im_color(fade_color(surface_hover_color(), h)), 12.0f);
    TileLook look;
    look.corner = 8;
    if (cover) {
        const TileThumbnail t = tile_thumbnail(*app.sample_loader, *cover);
        look.thumbnail = t.texture;
        look.broken = t.broken;
    }
    paint_tile(dl, ImRect(pos, ImVec2(pos.x + 52, pos.y + 52)), look);
    const FontId nf = medium_font(14), cf{11.5f};
    char photos[48];
    std::snprintf(photos, sizeof photos, "%llu photos", static_cast<unsigned long long>(count));
    const float nh = measure_text(nf, name).y, ch = measure_text(cf, photos).y;
    // Centres the two lines and the 2 points between them as one block: heights of 17 and 14 leave
    // 19 of the 52 points, so the name starts 9.5 below the top before rounding.
    const float ty = std::round(pos.y + (52 - nh - 2 - ch) / 2);
    paint_text(dl, nf, ImVec2(pos.x + 52 + 14, ty), text_color(), name);
    paint_text(dl, cf, ImVec2(pos.x + 52 + 14, ty + nh + 2), muted_text_color(), photos);
    hand_cursor_when(r.hovered);
    return r;
}

// The result has two levels: an empty outer value means that no row was tapped, while an outer
// value holding an empty inner one means that "Recents" was chosen. Testing just the inner one
// would mix them up.
std::optional<std::optional<std::string>> album_list_sheet(App& app, float width, float max_height) {
    SampleLoader& loader = *app.sample_loader;
    outer_text(display_font(16), text_color(), "Albums");
    ImGui::Dummy(ImVec2(width, 6));
    const std::vector<AlbumRow> rows = album_rows(loader.photos, loader.albums);
    constexpr float kRowGap = 8.0f;
    // There is one gap fewer than there are rows: 3 rows take 3 * 60 - 8 = 172 points. Beyond
    // max_height the list scrolls inside the child window.
    const float list_h = std::min(float(rows.size()) * (52 + kRowGap) - kRowGap, max_height);
    std::optional<std::optional<std::string>> chosen;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("album-list", ImVec2(width, std::max(list_h, 1.0f)), false, ImGuiWindowFlags_NoBackground)) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, kRowGap));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ImGui::PushID(int(i));
            if (tapped(album_row(app, rows[i].cover, rows[i].name, rows[i].count))) chosen = rows[i].filter;
            ImGui::PopID();
        }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return chosen;
}

namespace {

// The album sheet over the picker while it is open.
void album_sheet(App& app, ImVec2 ds) {
    const std::uint32_t generation = app.albums_generation;
    // The opening's number goes into the key, so each opening counts as a new appearance and
    // starts the animation from zero.
    const ImGuiID appear_id = ImHashData(&generation, sizeof generation, ImHashStr("album-sheet"));
    const float e = ease_out_emphasized(animate_appear(appear_id, 0.32f));
    if (e < 1.0f) mark_animating();
    const auto alpha = std::uint8_t(std::clamp(150.0f * e, 0.0f, 255.0f));
    // A tap beside the sheet closes it. The return comes before any window or style is begun, so
    // there is nothing to undo.
    if (scrim("album-scrim", ImRect(ImVec2(0, 0), ds), alpha)) {
        app.albums_open = false;
        return;
    }
    const float w = std::min(ds.x, 560.0f);
    const float list_max = 0.6f * ds.y;
    // Repeats the row count and height that album_list_sheet uses, because the window's size must
    // be set before its content is laid out. A change to the row height, the gap or the extra
    // "Recents" row has to be made in both.
    const std::size_t rows = app.sample_loader->albums.size() + 1;
    const float list_h = std::min(float(rows) * 60.0f - 8.0f, list_max);
    // Margins, heading, its 6 px, the list; each of the two items before the list adds a spacing.
    const float h =
        14 + measure_text(display_font(16), "Albums").y + 6 + list_h + 14 + 2 * ImGui::GetStyle().ItemSpacing.y;
    // The sheet slides down into place: it starts 24 points higher and comes to rest at the lower
    // edge of the header bar.
    const ImVec2 pos(std::round((ds.x - w) / 2), kPickerBarHeight - 24.0f * (1.0f - e));
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(ImVec2(w, h));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(e, 0.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("album-sheet", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    // Done in every frame, so the sheet stays above the scrim and the picker's panels, which are
    // windows of their own.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect frame(pos, ImVec2(pos.x + w, pos.y + h));
    // The shadow falls outside the window and would be cut off at its edge. It reaches at most 14
    // points to the sides and 24 below, well inside this wider area, and the false keeps it from
    // being cut back to the window.
    dl->PushClipRect(ImVec2(frame.Min.x - 40, frame.Min.y - 40), ImVec2(frame.Max.x + 40, frame.Max.y + 60), false);
    paint_soft_shadow(dl, frame, 22.0f, ImVec2(0, 10), 28.0f, 120.0f * e);
    // Colours given straight to the draw list do not follow the style's alpha, so the fade is
    // applied here, and to the shadow above, by hand.
    dl->AddRectFilled(frame.Min, frame.Max, straight(sheet_color(), e), 22.0f);
    dl->PopClipRect();
    const auto chosen = album_list_sheet(app, w - 28, list_max);
    ImGui::End();
    ImGui::PopStyleVar(3);
    // Taken over only after the window has ended and the styles are back. An empty inner value is
    // stored as it is and makes the picker show "Recents".
    if (chosen) {
        app.album_name = *chosen;
        app.albums_open = false;
    }
}

}  // namespace

void picker_screen(App& app) {
    start_photo_scan(*app.sample_loader);  // the first visit scans; later ones find it done
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    PickerFlags flags;
    if (begin_flat_panel("picker-header", ImVec2(0, 0), ImVec2(ds.x, kPickerBarHeight), background_color(),
                         ImVec2(8, 6)))
        picker_header(app, flags);
    ImGui::End();
    float bottom = ds.y;
    if (app.picker_mode == PickerMode::Collage && !app.picked.empty()) {
        // The grid ends where the tray begins. On a very low screen the lower limit keeps the tray
        // from sliding up over the header.
        bottom = std::max(ds.y - kPickerTrayHeight, kPickerBarHeight);
        const std::vector<ImageSource> copy = app.picked;
        if (begin_flat_panel("picker-tray", ImVec2(0, bottom), ImVec2(ds.x, kPickerTrayHeight), sheet_color(),
                             ImVec2(12, 10)))
            picked_photos_tray(app, copy);
        ImGui::End();
    }
    if (begin_flat_panel("picker-grid", ImVec2(0, kPickerBarHeight),
                         ImVec2(ds.x, std::max(bottom - kPickerBarHeight, 0.0f)), background_color(), ImVec2(4, 0)))
        photo_picker_grid(app, flags);
    ImGui::End();
    if (app.albums_open) album_sheet(app, ds);
    // The distance grows by the tray's height when the tray is there, so the message stays 24
    // points above it instead of covering the picks.
    status_toast(app, kScreenToastSeconds, ds.y - bottom + 24.0f);

    // A dialog of the picker is showing: the screen waits under a veil, still drawing.
    if (app.picker_dialog_open) {
        scrim("picker-dialog-veil", ImRect(ImVec2(0, 0), ds), 90);
        // Asked once a frame, so the interface keeps drawing while the dialog is open. The flag is
        // lowered before the answer is used, as that may open a document and leave this screen.
        if (std::optional<std::vector<std::string>> answer = poll_open_dialog()) {
            app.picker_dialog_open = false;
            apply_picker_dialog_answer(app, *answer);
        } else if (!open_dialog_showing()) {
            // The dialog has gone without leaving an answer; without this the picker would stay
            // under the veil for good.
            app.picker_dialog_open = false;
        }
        // Taps noted in flags during this frame are dropped, so nothing behind the veil takes
        // effect.
        return;
    }
    // At most one action is carried out per frame, and going back comes first.
    if (flags.back) {
        app.screen = picker_back_screen(app.picker_return);
    } else if (flags.next) {
        // Works on a copy, so the list being read stays whole even if app.picked changes while the
        // photos open.
        open_picked_photos(app, std::vector<ImageSource>(app.picked));
    } else if (flags.browse) {
        const bool collage = app.picker_mode == PickerMode::Collage;
        // The flag takes the call's result, so if no dialog could be opened the veil does not
        // appear.
        app.picker_dialog_open = collage ? begin_open_dialog("Choose photos", image_filters(), true)
                                         : begin_open_dialog("Open photo", open_photo_filters(), false);
    }
}

}  // namespace vx
