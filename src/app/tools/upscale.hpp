// Upscale's record, kept between uses. Upscale works on the document itself.
#pragma once

#include "engine/smart/upscale.hpp"

namespace vx {

struct UpscaleChoices {
    UpscaleParams params;  // factor 2 or 4, sharpen, edge detail
};

}  // namespace vx
