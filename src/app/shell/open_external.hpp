// Handing a folder or a web address to the desktop: the program starts `xdg-open` with an
// argument list of its own (never through a shell) and does not wait for it: an intermediate
// process starts it and leaves at once, so the system reaps it and no thread of ours waits.
// Only two kinds of target are ever handed over: an existing folder named by an absolute path,
// and the fixed web addresses of the About card. Anything else is refused before a process is
// started, so no text from a file name or a document can reach a command line.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace vx {

// The web addresses the program may open, all on the product's site.
inline constexpr std::string_view kWebsiteAddress = "https://velunatrix.app";
inline constexpr std::string_view kPrivacyAddress = "https://velunatrix.app/privacy";
inline constexpr std::string_view kCreditAddress = "https://velunatrix.app/team";
inline constexpr std::array<std::string_view, 3> kKnownWebAddresses{kWebsiteAddress, kPrivacyAddress, kCreditAddress};

enum class ExternalTarget : unsigned char { Folder, WebAddress };

// The argument list that opens the target (program first), or why it is refused: a folder
// must be absolute and exist as a folder; a web address must be one of kKnownWebAddresses.
Result<std::vector<std::string>> external_open_argv(ExternalTarget kind, std::string_view target);

// "Could not run xdg-mime: it is not installed", for the helpers named (in their order;
// "A and B: they are not installed" for more than one).
std::string helpers_missing_message(const std::vector<std::string>& helpers);

// Starts argv[0] (searched on PATH) with exactly these arguments, without a shell and without
// waiting; the system reaps the child, no thread waits for it. An error when it could not be
// started, naming the helper when it is not installed.
Status spawn_detached(const std::vector<std::string>& argv);

// external_open_argv, then spawn_detached.
Status open_external(ExternalTarget kind, std::string_view target);

}  // namespace vx
