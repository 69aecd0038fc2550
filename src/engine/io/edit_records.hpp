// Edit records: the one-line JSON texts that the colour tools (Curves, Adjust, Effects) append
// to a layer's edit log when an apply changed its pixels. Projects store them verbatim; nothing
// reads them back, so the exact text is all there is to them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/document/document.hpp"

namespace vx {

// The colour tools that leave a record.
enum class EditTool : std::uint8_t { Curves, Adjust, Effects };

// The adjustment object: the fourteen sliders, then the four curves, compact.
std::string adjust_params_json(const AdjustParams& params);

// {"tool":"curves"|"adjust","params":{...}}
std::string adjust_edit_record(EditTool tool, const AdjustParams& params);

// {"tool":"effects","effect":"<variant>","strength":S,"setting":T}, S and T in plain decimals.
std::string effect_edit_record(std::uint8_t effect_index, float strength, float setting);

// The shortest decimal that reads back to the same float, never with an exponent, and whole
// numbers without a decimal point ("1", "0.25"); "null" when not finite.
std::string plain_f32(float v);

}  // namespace vx
