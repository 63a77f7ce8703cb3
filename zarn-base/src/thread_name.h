#pragma once
// Names the calling thread. Linux keeps at most 15 bytes of a thread's name and refuses
// longer ones outright, so longer names are cut (at a character boundary) rather than lost.
#include <string>
#include <string_view>

namespace zarn {

inline constexpr size_t kThreadNameMax = 15;

// The name as the system will hold it.
std::string thread_name_fit(std::string_view name);

void set_current_thread_name(std::string_view name);

}  // namespace zarn
