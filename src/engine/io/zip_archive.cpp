// Zip reading and writing over zlib (raw deflate streams, CRC-32).
#include "engine/io/zip_archive.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/io/atomic_file.hpp"

namespace vx {

namespace {

// Reads and builds zip archives in memory, with a path that streams stored entries straight to a
// sink. Reading starts from the end record, turns the central directory into a list of entries,
// and finds an entry's bytes through its local header, charging the output to a total shared by
// the reads. Writing appends headers and data while recording the entries, and the directory is
// made from those records at the end. Offsets count from the archive's first byte, including bytes
// already sent, so one sink must receive the whole archive from its start. Zip64 is neither read
// nor written.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
// The day is in bits 0 to 4, the month in bits 5 to 8 and the years since 1980 above them: 0 << 9
// | 1 << 5 | 1. With a fixed date the output does not depend on the clock.
constexpr std::uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr std::uint16_t kDosTimeMidnight = 0x0000;
// A Unix mode (regular file, rw-r--r--) in the upper half of the external attributes; it is read
// that way because the directory names Unix as the maker.
constexpr std::uint32_t kRegularFileAttr = 0100644u << 16;

// Zip numbers are little-endian and may be unaligned, so they are put together byte by byte: 50 4b
// reads as 0x4b50. The caller must have checked that the bytes are there.
std::uint16_t rd16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t rd32(const std::uint8_t* p) { return std::uint32_t(rd16(p)) | std::uint32_t(rd16(p + 2)) << 16; }

void put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
    o.push_back(std::uint8_t(v));
    o.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    put16(o, v & 0xffff);
    put16(o, v >> 16);
}

// libdeflate's CRC-32 (the zip and zlib checksum) folds with carry-less multiplies where the
// processor has them: a tenth of zlib's time on a layer's PNG.
std::uint32_t crc_of(std::span<const std::uint8_t> d) { return libdeflate_crc32(0, d.data(), d.size()); }

Result<std::vector<std::uint8_t>> deflate_raw(std::span<const std::uint8_t> data) {
    z_stream zs{};
    // Negative window bits ask zlib for a bare deflate stream without its own header and checksum,
    // the form a zip entry holds; 15 means a 32 KiB window.
    if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return make_error("Could not start the zip compressor");
    // deflateBound covers the worst case for these settings, so one Z_FINISH call can end the
    // stream without a loop for more output space.
    std::vector<std::uint8_t> out(deflateBound(&zs, uLong(data.size())) + 64);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    std::size_t n = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return make_error("Zip compression failed");
    out.resize(n);
    return out;
}

}  // namespace

Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> b) {
    if (b.size() < 22) return make_error("Invalid zip archive: no end of central directory record");
    // The end record sits in the last 22 + 65535 bytes (its comment may be that long).
    std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    std::size_t eocd = std::size_t(-1);
    // Searches backwards, so the last signature in the range wins. p drops after the test: the
    // first position tried is size - 22, where a record without a comment sits, and the last is
    // lowest itself.
    for (std::size_t p = b.size() - 22 + 1; p-- > lowest;) {
        if (rd32(b.data() + p) == kEndSig) {
            eocd = p;
            break;
        }
    }
    if (eocd == std::size_t(-1)) return make_error("Invalid zip archive: no end of central directory record");
    const std::uint8_t* e = b.data() + eocd;
    if (rd16(e + 4) != 0 || rd16(e + 6) != 0) return make_error("Unsupported zip archive: spans several disks");
    std::uint32_t count = rd16(e + 10);
    std::uint32_t cd_size = rd32(e + 12);
    std::uint32_t cd_off = rd32(e + 16);
    // All ones in one of these fields means that the real value is in a zip64 record.
    if (count == 0xffff || cd_size == 0xffffffffu || cd_off == 0xffffffffu)
        return make_error("Unsupported zip archive: zip64");
    // Added in 64 bits so that the sum cannot wrap. A directory that ends at or before the end
    // record also keeps the reads below inside b.
    if (std::uint64_t(cd_off) + cd_size > eocd)
        return make_error("Invalid zip archive: central directory out of bounds");

    ZipReader z;
    z.bytes_ = b;
    z.entries_.reserve(count);
    std::size_t p = cd_off;
    const std::size_t cd_end = std::size_t(cd_off) + cd_size;
    for (std::uint32_t i = 0; i < count; ++i) {
        // p never passes cd_end, so the subtraction cannot wrap. 46 is the fixed part of a
        // directory entry, before its name, extra field and comment.
        if (cd_end - p < 46 || rd32(b.data() + p) != kCentralSig)
            return make_error("Invalid zip archive: bad central directory entry");
        const std::uint8_t* c = b.data() + p;
        ZipEntry ent;
        ent.flags = rd16(c + 8);
        ent.method = rd16(c + 10);
        ent.crc = rd32(c + 16);
        ent.compressed_size = rd32(c + 20);
        ent.size = rd32(c + 24);
        std::size_t name_len = rd16(c + 28), extra_len = rd16(c + 30), comment_len = rd16(c + 32);
        ent.local_offset = rd32(c + 42);
        if (ent.compressed_size == 0xffffffffu || ent.size == 0xffffffffu || ent.local_offset == 0xffffffffu)
            return make_error("Unsupported zip archive: zip64");
        if (cd_end - p - 46 < name_len + extra_len + comment_len)
            return make_error("Invalid zip archive: bad central directory entry");
        ent.name.assign(reinterpret_cast<const char*>(c + 46), name_len);
        p += 46 + name_len + extra_len + comment_len;
        z.entries_.push_back(std::move(ent));
    }
    return z;
}

// Linear search; among duplicate names the first in the directory wins.
std::optional<std::size_t> ZipReader::find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return i;
    return std::nullopt;
}

// Returns a view into the archive's bytes, not a copy, so those bytes must outlive it. The data is
// as stored, still compressed for a deflated entry. index is not checked here and must be below
// the entry count.
Result<std::span<const std::uint8_t>> ZipReader::entry_data(std::size_t index) const {
    const ZipEntry& ent = entries_[index];
    const std::uint64_t off = ent.local_offset;
    if (off > bytes_.size() || bytes_.size() - off < 30)
        return make_error("Invalid zip archive: truncated local header");
    const std::uint8_t* l = bytes_.data() + off;
    if (rd32(l) != kLocalSig) return make_error("Invalid zip archive: invalid local file header signature");
    // Uses the local header's own name and extra lengths, since its extra field may differ in
    // length from the directory's. The data size still comes from the directory.
    std::uint64_t start = off + 30 + rd16(l + 26) + rd16(l + 28);
    if (start > bytes_.size() || bytes_.size() - start < ent.compressed_size)
        return make_error("Invalid zip archive: entry data truncated");
    return bytes_.subspan(std::size_t(start), std::size_t(ent.compressed_size));
}

// Checks the local header and the data's bounds; the contents are neither inflated nor compared
// with the checksum.
Status ZipReader::check_entry(std::size_t index) const {
    auto d = entry_data(index);
    VX_TRY(d);
    return ok_status();
}

Status ZipReader::check_method(std::size_t index) const {
    const ZipEntry& ent = entries_[index];
    // Bit 0 of the flags marks encryption. Of the methods, 0 is stored and 8 is deflated.
    if (ent.flags & 1) return make_error("Unsupported zip entry: encrypted");
    if (ent.method != 0 && ent.method != 8)
        return make_error("Unsupported zip entry: compression method " + std::to_string(ent.method));
    return ok_status();
}

// Output is bounded by limit for this call and by inflate_left_ across calls, so reading the same
// entry again is charged again and can fail once the total is spent.
Result<std::vector<std::uint8_t>> ZipReader::read(std::size_t index, std::uint64_t limit) {
    const ZipEntry& ent = entries_[index];
    VX_TRY(check_method(index));
    auto data = entry_data(index);
    VX_TRY(data);

    std::vector<std::uint8_t> out;
    if (ent.method == 0) {
        // Stored bytes count against the open's total too, so a manifest that names one large
        // entry many times cannot make the reader copy it without end.
        if (data->size() > limit || data->size() > inflate_left_) return make_error(std::string(kDataTooLarge));
        if (data->size() != ent.size) return make_error(std::string(kZipEntrySizeMismatch));
        inflate_left_ -= data->size();
        out.assign(data->begin(), data->end());
    } else {
        // The directory's size bounds the output: one byte past it is enough to know the entry
        // is damaged, so a stream that inflates far beyond what it claims is never expanded.
        const bool stated_binds = ent.size < limit && ent.size < inflate_left_;
        // With limit 100, 80 left and a stated size of 50 the cap is 51, and a 51st byte proves
        // the mismatch. With a stated size of 200 the cap is 81, and an 81st byte means too much
        // data. The spare byte also gives a correct stream room to reach its end marker, and keeps
        // the buffer non-empty for an entry of size 0.
        const std::uint64_t cap = std::min({limit, inflate_left_, ent.size}) + 1;
        z_stream zs{};
        if (inflateInit2(&zs, -15) != Z_OK) return make_error("Could not start the zip decompressor");
        zs.next_in = const_cast<Bytef*>(data->data());
        zs.avail_in = uInt(std::min<std::size_t>(data->size(), 0xffffffffu));
        // zlib counts input in a uInt, so what does not fit waits in in_left and is handed over
        // once the first part is used up.
        std::size_t in_left = data->size() - zs.avail_in;
        // Start from what the compressed bytes can plausibly hold and grow towards the cap, so a
        // directory that overstates a size does not commit that memory either.
        const std::uint64_t first = std::max<std::uint64_t>(std::uint64_t(data->size()) * 4, 64u << 10);
        out.resize(std::size_t(std::min(cap, first)));
        int rc = Z_OK;
        for (;;) {
            if (zs.total_out == out.size()) {
                // A full buffer at the cap means that the output went past one of the bounds; the
                // checks after the loop decide which.
                if (out.size() >= cap) break;
                out.resize(std::size_t(std::min<std::uint64_t>(cap, std::uint64_t(out.size()) * 2)));
            }
            // Set anew on each round, because resize may have moved the buffer.
            zs.next_out = out.data() + zs.total_out;
            zs.avail_out = uInt(std::min<std::size_t>(out.size() - zs.total_out, 0xffffffffu));
            if (zs.avail_in == 0 && in_left) {
                zs.avail_in = uInt(std::min<std::size_t>(in_left, 0xffffffffu));
                in_left -= zs.avail_in;
            }
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) break;
            // No progress and no input left: the stream is cut short, and the check for
            // Z_STREAM_END below reports it. Otherwise Z_BUF_ERROR is not fatal, as the next round
            // supplies space or input.
            if (rc == Z_BUF_ERROR && zs.avail_in == 0 && in_left == 0) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        }
        std::uint64_t produced = zs.total_out;
        inflateEnd(&zs);
        if (produced > ent.size && stated_binds) {
            inflate_left_ -= std::min(produced, inflate_left_);
            return make_error(std::string(kZipEntrySizeMismatch));
        }
        if (produced > limit || produced > inflate_left_) {
            // Spends the whole allowance, so later reads that yield data fail too.
            inflate_left_ = 0;
            return make_error(std::string(kDataTooLarge));
        }
        inflate_left_ -= produced;
        if (rc != Z_STREAM_END) return make_error("Invalid zip archive: damaged deflate stream");
        // Excess output was refused above, so this catches a complete stream that is shorter than
        // the directory states.
        if (produced != ent.size) return make_error(std::string(kZipEntrySizeMismatch));
        out.resize(std::size_t(produced));
    }
    if (crc_of(out) != ent.crc) return make_error("Invalid zip archive: invalid checksum");
    return out;
}

Status ZipWriter::add(std::string_view name, std::span<const std::uint8_t> data, ZipMethod method) {
    std::vector<std::uint8_t> packed;
    std::span<const std::uint8_t> body = data;
    if (method == ZipMethod::Deflated) {
        auto d = deflate_raw(data);
        VX_TRY(d);
        packed = std::move(*d);
        body = packed;
    }
    // The header goes first, as it must precede the data and fixes the entry's offset. Its
    // checksum and size describe data, its compressed size describes body.
    VX_TRY(add_header(name, method, data, body));
    out_.insert(out_.end(), body.begin(), body.end());
    return ok_status();
}

Status ZipWriter::add_stored(std::string_view name, std::vector<std::uint8_t>&& data) {
    VX_TRY(add_header(name, ZipMethod::Stored, data, data));
    // Ends the current buffer, header included, as one piece and takes data over as the next
    // without copying it. The archive's order is therefore pieces_ and then out_. taken_ is
    // updated before data is moved away, while its size can still be read.
    pieces_.push_back(std::move(out_));
    out_.clear();
    taken_ += pieces_.back().size() + data.size();
    pieces_.push_back(std::move(data));
    return ok_status();
}

// The entry's local header, recorded for the directory; its data follows at the end.
Status ZipWriter::add_header(std::string_view name, ZipMethod method, std::span<const std::uint8_t> data,
                             std::span<const std::uint8_t> body) {
    if (name.size() > 0xffff) return make_error("Zip entry name too long");
    const std::uint64_t offset = size_so_far();
    // 0xffffffff itself is excluded too, because in these fields it is the zip64 marker, which
    // open refuses.
    if (data.size() >= 0xffffffffu || body.size() >= 0xffffffffu || offset >= 0xffffffffu)
        return make_error("Project archive too large (more than 4 GiB)");
    ZipEntry ent;
    ent.name = std::string(name);
    ent.method = std::uint16_t(method);
    ent.crc = crc_of(data);
    ent.compressed_size = body.size();
    ent.size = data.size();
    ent.local_offset = offset;
    // The version needed to extract, times ten: 2.0 for deflate, 1.0 for stored data.
    std::uint16_t version = method == ZipMethod::Deflated ? 20 : 10;
    put32(out_, kLocalSig);
    put16(out_, version);
    put16(out_, 0);  // flags
    put16(out_, std::uint16_t(method));
    put16(out_, kDosTimeMidnight);
    put16(out_, kDosDate1980);
    put32(out_, ent.crc);
    put32(out_, std::uint32_t(ent.compressed_size));
    put32(out_, std::uint32_t(ent.size));
    put16(out_, std::uint16_t(name.size()));
    put16(out_, 0);  // no extra field
    out_.insert(out_.end(), name.begin(), name.end());
    entries_.push_back(std::move(ent));
    return ok_status();
}

// The bytes a stored entry's producer writes, passed on and summed as they go.
class SummingSink final : public codec::ByteSink {
public:
    explicit SummingSink(codec::ByteSink& to) : to_(to) {}
    bool write(const void* data, std::size_t size) override {
        // Continues from the previous call's value, so the result is the CRC-32 of the whole
        // however the producer cuts its writes.
        crc_ = libdeflate_crc32(crc_, data, size);
        size_ += size;
        return to_.write(data, size);
    }
    std::string error() const override { return to_.error(); }
    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }

private:
    codec::ByteSink& to_;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
};

Status ZipWriter::add_stored_streamed(std::string_view name, codec::ByteSink& sink,
                                      const std::function<Status(codec::ByteSink&)>& produce) {
    // Checksum and sizes are unknown until produce has run, so the header starts with those of
    // empty data and is patched at the end. The sink must therefore allow writing at an earlier
    // position.
    VX_TRY(add_header(name, ZipMethod::Stored, {}, {}));
    const std::uint64_t header_at = entries_.back().local_offset;
    // Sends what is held, this header last, so that the produced bytes land right behind it.
    // Nothing is buffered afterwards and sent_ is the offset where the data starts.
    VX_TRY(send_held(sink));

    SummingSink summed(sink);
    VX_TRY(produce(summed));
    if (summed.size() >= 0xffffffffu || sent_ + summed.size() >= 0xffffffffu)
        return make_error("Project archive too large (more than 4 GiB)");
    ZipEntry& ent = entries_.back();
    ent.crc = summed.crc();
    ent.compressed_size = ent.size = summed.size();
    sent_ += summed.size();
    // The checksum and the two sizes sit 14 bytes into the local header.
    std::vector<std::uint8_t> fields;
    put32(fields, ent.crc);
    put32(fields, std::uint32_t(ent.compressed_size));
    put32(fields, std::uint32_t(ent.size));
    // 14 is the 4-byte signature plus five 2-byte fields. The 12 bytes written end at offset 26,
    // where the name length begins.
    if (!sink.write_at(header_at + 14, fields.data(), fields.size())) return make_error(sink.error());
    return ok_status();
}

// Must match what close_directory writes: 46 bytes and the name for each entry, then a 22-byte end
// record. Entries named "a" and "bc" add 47 + 48 + 22 = 117 bytes. Call it before closing, which
// empties entries_.
std::uint64_t ZipWriter::finished_size() const {
    std::uint64_t size = size_so_far() + 22;
    for (const ZipEntry& ent : entries_) size += 46 + ent.name.size();
    return size;
}

Status ZipWriter::close_directory() {
    // A count of 0xffff is the zip64 marker, so 65534 entries are the most that fit.
    if (entries_.size() >= 0xffff) return make_error("Project archive has too many entries for a zip file");
    std::uint64_t cd_off = size_so_far();
    for (const ZipEntry& ent : entries_) {
        std::uint16_t version = ent.method == 8 ? 20 : 10;
        put32(out_, kCentralSig);
        put16(out_, 3u << 8 | 20);  // made by: Unix, zip 2.0
        put16(out_, version);
        put16(out_, 0);
        put16(out_, ent.method);
        put16(out_, kDosTimeMidnight);
        put16(out_, kDosDate1980);
        put32(out_, ent.crc);
        put32(out_, std::uint32_t(ent.compressed_size));
        put32(out_, std::uint32_t(ent.size));
        put16(out_, std::uint16_t(ent.name.size()));
        put16(out_, 0);  // extra
        put16(out_, 0);  // comment
        put16(out_, 0);  // disk
        put16(out_, 0);  // internal attributes
        put32(out_, kRegularFileAttr);
        put32(out_, std::uint32_t(ent.local_offset));
        out_.insert(out_.end(), ent.name.begin(), ent.name.end());
    }
    // Taken before the end record is appended, so it covers the directory entries alone.
    std::uint64_t cd_size = size_so_far() - cd_off;
    if (size_so_far() >= 0xffffffffu) return make_error("Project archive too large (more than 4 GiB)");
    put32(out_, kEndSig);
    put16(out_, 0);
    put16(out_, 0);
    // Written twice: the entries on this disk and in total, equal in a single-disk archive.
    put16(out_, std::uint16_t(entries_.size()));
    put16(out_, std::uint16_t(entries_.size()));
    put32(out_, std::uint32_t(cd_size));
    put32(out_, std::uint32_t(cd_off));
    put16(out_, 0);  // no comment
    entries_.clear();
    return ok_status();
}

Result<std::vector<std::uint8_t>> ZipWriter::finish() {
    // Bytes sent to a sink are no longer held here, so the archive cannot be returned whole;
    // finish_into ends such an archive.
    if (sent_) return make_error("Zip archive already written in part to another destination");
    VX_TRY(close_directory());
    if (pieces_.empty()) return std::move(out_);
    std::vector<std::uint8_t> whole;
    whole.reserve(std::size_t(taken_ + out_.size()));
    for (std::vector<std::uint8_t>& p : pieces_) {
        whole.insert(whole.end(), p.begin(), p.end());
        // Frees each piece as soon as it is copied, so the pieces and the joined copy do not both
        // stay in memory in full.
        std::vector<std::uint8_t>().swap(p);
    }
    whole.insert(whole.end(), out_.begin(), out_.end());
    return whole;
}

Status ZipWriter::send_held(codec::ByteSink& sink) {
    for (const std::vector<std::uint8_t>& p : pieces_)
        if (!p.empty() && !sink.write(p.data(), p.size())) return make_error(sink.error());
    if (!out_.empty() && !sink.write(out_.data(), out_.size())) return make_error(sink.error());
    // Moves the cleared bytes' count into sent_, so that offsets of later entries go on from the
    // same position. This happens after every write has succeeded.
    sent_ += taken_ + out_.size();
    pieces_.clear();
    out_.clear();
    taken_ = 0;
    return ok_status();
}

// The directory is built in out_ first and leaves with whatever is still held, so this works with
// or without entries streamed earlier to the same sink.
Status ZipWriter::finish_into(codec::ByteSink& sink) {
    VX_TRY(close_directory());
    return send_held(sink);
}

}  // namespace vx
