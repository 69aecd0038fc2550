// A small zip reader and writer over zlib for project archives. The writer lays entries out
// byte for byte as the project format fixes them (entry order, stored or deflated at level 6,
// the 1980-01-01 date, no extra fields, no zip64). The reader works on bytes in memory, never
// extracts anything to disk, and bounds every read: per entry by the size its directory states
// and the caller's limit, and per open by the total number of bytes it will inflate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/io/codec.hpp"

namespace vx {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflated = 8 };

struct ZipEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;  // uncompressed size as the directory states it
    std::uint64_t local_offset = 0;
};

// Total bytes one open of an archive may read out of its entries (inflated or stored),
// whatever its directory claims.
inline constexpr std::uint64_t kZipInflateBudget = 768ull << 20;

// An entry whose data holds more or fewer bytes than its directory states is damaged.
inline constexpr std::string_view kZipEntrySizeMismatch =
    "Invalid zip archive: damaged entry (its size differs from the directory)";

class ZipReader {
public:
    static Result<ZipReader> open(std::span<const std::uint8_t> bytes);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    std::optional<std::size_t> find(std::string_view name) const;
    // Locates the entry's data behind its local header without decompressing it.
    Status check_entry(std::size_t index) const;
    // Whether this reader can decode the entry at all (not encrypted, stored or deflated).
    Status check_method(std::size_t index) const;
    // The entry's bytes; more than limit bytes fail with the data-size message.
    Result<std::vector<std::uint8_t>> read(std::size_t index, std::uint64_t limit);

private:
    Result<std::span<const std::uint8_t>> entry_data(std::size_t index) const;
    std::span<const std::uint8_t> bytes_;
    std::vector<ZipEntry> entries_;
    std::uint64_t inflate_left_ = kZipInflateBudget;
};

class ZipWriter {
public:
    Status add(std::string_view name, std::span<const std::uint8_t> data, ZipMethod method);
    // A stored entry whose bytes the writer takes over rather than copies.
    Status add_stored(std::string_view name, std::vector<std::uint8_t>&& data);
    // A stored entry written to `sink` as `produce` makes it, never held whole: what the
    // archive holds so far goes out first, with the entry's local header; the header's checksum
    // and sizes, known once the bytes are, are then written over it (ByteSink::write_at). From
    // then on the archive goes to that sink (finish_into); finish fails.
    Status add_stored_streamed(std::string_view name, codec::ByteSink& sink,
                               const std::function<Status(codec::ByteSink&)>& produce);
    // The data size of the entry added last (0 when there is none).
    std::uint64_t last_entry_size() const { return entries_.empty() ? 0 : entries_.back().size; }
    // The size of the archive that finish will give (the streamed bytes counted).
    std::uint64_t finished_size() const;
    // The central directory and end record appended; the writer is spent afterwards.
    Result<std::vector<std::uint8_t>> finish();
    // The same archive written out piece by piece, never joined in memory; the writer is spent.
    Status finish_into(codec::ByteSink& sink);

private:
    Status add_header(std::string_view name, ZipMethod method, std::span<const std::uint8_t> data,
                      std::span<const std::uint8_t> body);
    Status close_directory();
    // The archive's bytes so far, those already written out included.
    std::uint64_t size_so_far() const { return sent_ + taken_ + out_.size(); }
    // Writes what the writer holds to `sink` and lets it go; it counts as sent.
    Status send_held(codec::ByteSink& sink);
    // The archive in order: pieces taken over whole, then what is being added to.
    std::vector<std::vector<std::uint8_t>> pieces_;
    std::vector<std::uint8_t> out_;
    std::uint64_t taken_ = 0;  // bytes in pieces_
    std::uint64_t sent_ = 0;   // bytes already written to a sink, before pieces_
    std::vector<ZipEntry> entries_;
};

}  // namespace vx
