// VX_ASSERT: a check of what the code itself guarantees (an index the caller computed, a
// catalogue row that must exist). A failed check is a bug in the program, never bad input:
// debug builds stop there with the condition and its place; release builds (NDEBUG) compile the
// check out without evaluating it. Bad input is answered with a Result, never with an assert.
#pragma once

namespace vx {

// Prints "file:line: check failed: condition" to stderr and aborts.
[[noreturn]] void assert_failed(const char* condition, const char* file, int line) noexcept;

}  // namespace vx

#ifdef NDEBUG
#define VX_ASSERT(cond) ((void)sizeof(!(cond)))
#else
#define VX_ASSERT(cond) ((cond) ? (void)0 : ::vx::assert_failed(#cond, __FILE__, __LINE__))
#endif
