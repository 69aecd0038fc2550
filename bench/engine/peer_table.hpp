// The rows of build/peer_table: each operation of ours beside the peer that does the same job,
// timed in one process, alternating ours and the peer every round. A file of rows registers its
// rows at start-up:
//
//     const int registered = bench::add_peer_row({"operation", "peer", setup, ours, peer});
//
// and is named bench/engine/peer_table_*.cpp so that the build links it into the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/bitmap.hpp"

namespace bench {

struct PeerRow {
    std::string operation;  // what is timed, as the table's first column says it
    std::string peer;       // the peer and what it runs; for a row without one, the budget's text
    // Runs once, the first time the row is timed (fixtures, the peer's reused buffers).
    std::function<void()> setup;
    std::function<void()> ours;
    std::function<void()> theirs;  // empty: ours alone, against budget_ms
    double budget_ms = 0.0;
    bool peer_single_threaded = false;  // the peer has no threads of its own (Cairo)
};

std::vector<PeerRow>& peer_rows();

// Adds a row at the end of the table; returns its index (so a file can register at namespace
// scope through a constant).
int add_peer_row(PeerRow row);

// Parts of the shared photograph (bench/engine/photo_fixture.hpp): its centre cut to w x h
// (at most the photograph's size), made once per size.
const vx::RgbaBitmap& photo_crop(std::uint32_t w, std::uint32_t h);

// The same pixels with red and blue swapped (the peers' BGRA order).
vx::RgbaBitmap swap_red_blue(const vx::RgbaBitmap& rgba);

}  // namespace bench
