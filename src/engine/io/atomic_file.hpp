// Whole-file reading with a size cap, and atomic replacement of a file through an exclusive
// temporary file in the target's folder: after any failure the old file is untouched and no
// temporary file is left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/io/codec.hpp"

namespace vx {

inline constexpr std::string_view kDataTooLarge = "Project data exceeds the supported import size";

// Reads a regular file whole. A file the file system says is over `limit` bytes fails with
// too_big; one that grows past it while read fails with kDataTooLarge; anything but a regular
// file (FIFO, device, folder) fails with not_regular, found before it is opened.
Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::uint64_t limit,
                                                    std::string_view too_big,
                                                    std::string_view not_regular = "Not a file");

// Writes bytes to path through ".velunatrix-{pid}-{n}.tmp" in the same folder. Such files left
// there by a process that no longer runs (a save killed mid-write), ours and untouched for five
// minutes, are removed first. A path that is a symbolic link (or a chain of them) is written
// through: the file at the end of the chain is replaced, or made when the last link dangles,
// with the temporary file in that file's folder, and the links stay as they were.
Status write_file_atomic(const std::string& path, std::span<const std::uint8_t> bytes);

// The same steps, with the content produced straight into the open temporary file.
Status write_file_atomic_with(const std::string& path, const std::function<Status(codec::ByteSink&)>& produce);

// The name of the temporary file for a counter value (exposed for tests).
std::string temporary_file_name(std::uint64_t counter);

// Reads the temporary-file counter's next value without taking it (for tests).
std::uint64_t peek_temporary_counter();

}  // namespace vx
