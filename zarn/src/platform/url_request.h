#pragma once
// A page a turn asks to open when it ends.
#include <string>

namespace zarn {

struct UrlRequest {
  std::string address;
  bool flag = false;  // travels with the address; nothing reads it yet
  bool operator==(const UrlRequest&) const = default;
};

}  // namespace zarn
