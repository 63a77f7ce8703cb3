#pragma once
// Window titles as the platform gets them. Titles can carry names that came from outside
// (a machine name, a folder); a NUL would cut the title short and other control characters
// show as boxes or confuse the window manager's own title handling.
#include <string>
#include <string_view>

namespace zarn {

// The title without NUL and other control characters (C0, DEL, C1); bytes that are not
// UTF-8 become U+FFFD.
std::string window_title_clean(std::string_view title);

}  // namespace zarn
