// The ToolState's records: made, moved and reset as a whole here, where their types are whole,
// so the tool framework holds them without knowing any tool's fields.
#include "app/editor/tools/tool_records.hpp"

#include <memory>

#include "app/framework/tool_lifecycle.hpp"

namespace vx {

ToolState::ToolState() : records_(std::make_unique<ToolRecords>()) {}
ToolState::~ToolState() = default;
ToolState::ToolState(ToolState&&) noexcept = default;
ToolState& ToolState::operator=(ToolState&&) noexcept = default;
ToolChoices& ToolState::kept() { return records_->kept; }
ToolWorking& ToolState::working() { return records_->working; }
const ToolChoices& ToolState::kept() const { return records_->kept; }
const ToolWorking& ToolState::working() const { return records_->working; }
void ToolState::reset_working() { records_->working = {}; }

}  // namespace vx
