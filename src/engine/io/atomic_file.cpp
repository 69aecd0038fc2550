// Bounded whole-file reads and the atomic temporary-file write. The temporary file is created
// exclusively (a leftover of a crashed run only makes us skip its name, and is removed once its
// process is gone), synced to disk before it is renamed over the target (the file a link names,
// never the link), and the folder is synced after the rename so the new name survives a power
// cut.
#include "engine/io/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

namespace vx {

namespace {

std::atomic<std::uint64_t> g_temp_counter{0};

// Name clashes use up one counter value each; past this many something is wrong with the folder.
constexpr int kMaxNameClashes = 100000;

std::string errno_text(int e) { return std::strerror(e); }

class FdSink final : public codec::ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) { buf_.reserve(kBuffer); }
    bool write(const void* data, std::size_t size) override {
        if (err_) return false;
        auto* p = static_cast<const std::uint8_t*>(data);
        if (buf_.size() + size <= kBuffer) {
            buf_.insert(buf_.end(), p, p + size);
            return true;
        }
        if (!flush()) return false;
        if (size >= kBuffer) return write_all(p, size);
        buf_.insert(buf_.end(), p, p + size);
        return true;
    }
    bool flush() {
        if (err_) return false;
        if (buf_.empty()) return true;
        bool ok = write_all(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }
    std::string error() const override { return errno_text(err_ ? err_ : EIO); }
    int error_code() const { return err_; }
    bool write_at(std::uint64_t offset, const void* data, std::size_t size) override {
        return flush() && write_all(static_cast<const std::uint8_t*>(data), size, &offset);
    }

private:
    static constexpr std::size_t kBuffer = 1 << 20;
    // At the file's position, or at *offset (moved on) when given.
    bool write_all(const std::uint8_t* p, std::size_t n, std::uint64_t* offset = nullptr) {
        while (n > 0) {
            ssize_t w = offset ? ::pwrite(fd_, p, n, off_t(*offset)) : ::write(fd_, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                err_ = errno;
                return false;
            }
            if (w == 0) {
                err_ = EIO;
                return false;
            }
            p += w;
            n -= std::size_t(w);
            if (offset) *offset += std::uint64_t(w);
        }
        return true;
    }
    int fd_;
    int err_ = 0;
    std::vector<std::uint8_t> buf_;
};

struct SplitPath {
    std::string folder;  // never empty: "." for a bare name
};

bool split_destination(const std::string& path, SplitPath& out) {
    std::size_t last = path.find_last_not_of('/');
    if (path.empty() || last == std::string::npos) return false;  // empty, or the root alone
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) out.folder = ".";
    else if (slash == 0) out.folder = "/";
    else out.folder = path.substr(0, slash);
    return true;
}

// How many links a path may pass through before it ends in a file, as the kernel allows.
constexpr int kMaxLinkHops = 40;

// The file a path names once its chain of symbolic links is followed, so that a save over a link
// replaces the file the link points to and leaves the link itself in place. A link's relative
// target is read from the link's own folder. A path that is no link, or a dangling link's last
// target, is returned as it is; `error` is set (ELOOP for a cycle, or what reading a link gave)
// when the chain cannot be followed.
std::string follow_links(std::string path, int& error) {
    error = 0;
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hop >= kMaxLinkHops) {
            error = ELOOP;
            return path;
        }
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) {
                error = errno;
                return path;
            }
            if (std::size_t(n) < target.size()) {
                target.resize(std::size_t(n));
                break;
            }
            target.resize(target.size() * 2);  // the link changed meanwhile and grew
        }
        if (target.empty()) {
            error = ENOENT;
            return path;
        }
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
}

void sync_folder(const std::string& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// How long a leftover temporary file must have lain untouched before it is removed. A save
// writes to its file all along; a folder shared with another machine can hold a live save
// whose process number means nothing here, and it is never that quiet for so long.
constexpr std::time_t kStaleTemporarySeconds = 5 * 60;

// The process number in a temporary file's name ".velunatrix-{pid}-{n}.tmp", or 0 when the
// name is not exactly of that form.
long temporary_file_owner(std::string_view name) {
    constexpr std::string_view kPrefix = ".velunatrix-", kSuffix = ".tmp";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10 || dash + 1 == name.size()) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dash) continue;
        if (name[i] < '0' || name[i] > '9') return 0;
        if (i < dash) pid = pid * 10 + (name[i] - '0');
    }
    return pid <= INT_MAX ? pid : 0;
}

// Removes what saves killed mid-write left in the folder: temporary files of our own whose
// process no longer runs, untouched for a while.
void remove_stale_temporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const long pid = temporary_file_owner(e->d_name);
        if (pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != ::geteuid() || now - st.st_mtime < kStaleTemporarySeconds) continue;
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::string temporary_file_name(std::uint64_t counter) {
    return ".velunatrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter) + ".tmp";
}

std::uint64_t peek_temporary_counter() { return g_temp_counter.load(); }

Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::uint64_t limit,
                                                    std::string_view too_big, std::string_view not_regular) {
    // Only a regular file is opened at all: opening a device can act on it. A FIFO put in its
    // place meanwhile cannot block the open (O_NONBLOCK) and is refused right after.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return make_error(errno_text(errno));
    if (!S_ISREG(named.st_mode)) return make_error(std::string(not_regular));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return make_error(errno_text(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return make_error(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return make_error(std::string(not_regular));
    if (std::uint64_t(st.st_size) > limit) return make_error(std::string(too_big));
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    std::vector<std::uint8_t> out;
    out.resize(std::size_t(st.st_size) + 1);  // one byte more shows growth past the stated size
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have > limit) return make_error(std::string(kDataTooLarge));
            out.resize(std::min<std::uint64_t>(limit + 1, std::uint64_t(out.size()) * 2 + 4096));
        }
        ssize_t r = ::read(fd, out.data() + have, out.size() - have);
        if (r < 0) {
            if (errno == EINTR) continue;
            return make_error(errno_text(errno));
        }
        if (r == 0) break;
        have += std::size_t(r);
        if (have > limit) return make_error(std::string(kDataTooLarge));
    }
    out.resize(have);
    return out;
}

Status write_file_atomic_with(const std::string& named, const std::function<Status(codec::ByteSink&)>& produce) {
    SplitPath sp;
    if (!split_destination(named, sp)) return make_error("Missing destination directory");
    // A save over a symbolic link writes the file it links to: the temporary file goes beside
    // that file and replaces it, and the link stays.
    int link_error = 0;
    const std::string path = follow_links(named, link_error);
    if (link_error != 0) return make_error(errno_text(link_error));
    if (!split_destination(path, sp)) return make_error("Missing destination directory");

    // Keep the permission bits of the file being replaced.
    mode_t mode = 0666;
    bool keep_mode = false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        keep_mode = true;
    }

    remove_stale_temporaries(sp.folder);
    std::string tmp;
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= kMaxNameClashes) return make_error("Could not create a temporary file: too many name clashes");
        std::uint64_t n = g_temp_counter.fetch_add(1);
        tmp = (sp.folder == "/" ? "/" : sp.folder + "/") + temporary_file_name(n);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) break;
        if (errno == EINTR) continue;
        if (errno != EEXIST) return make_error(errno_text(errno));
    }

    auto fail = [&](std::string message) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return make_error(std::move(message));
    };

    if (keep_mode && ::fchmod(fd, mode) != 0) return fail(errno_text(errno));
    FdSink sink(fd);
    Status produced = produce(sink);
    if (!produced.ok()) return fail(produced.error());
    if (!sink.flush()) return fail(sink.error());
    if (::fsync(fd) != 0) return fail(errno_text(errno));
    int c = ::close(fd);
    fd = -1;
    if (c != 0) return fail(errno_text(errno));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno_text(errno));
    sync_folder(sp.folder);
    return ok_status();
}

Status write_file_atomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    return write_file_atomic_with(path, [&](codec::ByteSink& sink) -> Status {
        if (!bytes.empty() && !sink.write(bytes.data(), bytes.size())) return make_error(sink.error());
        return ok_status();
    });
}

}  // namespace vx
