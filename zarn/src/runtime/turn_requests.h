#pragma once
// What an application callback asks of the runtime during a turn; the runtime carries it out
// when the callback returns.
#include <cstdint>
#include <string>
#include <vector>

#include "zarn/src/runtime/cx.h"

namespace zarn {

inline constexpr uint8_t kWindowRequestQuit = 1;
inline constexpr uint8_t kWindowRequestRestart = 2;

struct UrlRequest {
  std::string address;
  bool flag = false;  // travels with the address; nothing reads it yet
  bool operator==(const UrlRequest&) const = default;
};

struct TurnRequests {
  std::vector<UrlRequest> urls;
  // kWindowRequestNone, or close (hide) the window, quit, quit and start again.
  uint8_t window_request = kWindowRequestNone;
};

// Two requests meet: the larger code wins, none counting as nothing, so a close never
// swallows a quit and a quit never swallows a restart.
inline uint8_t merge_window_request(uint8_t pending, uint8_t incoming) {
  if (pending == kWindowRequestNone) return incoming;
  if (incoming == kWindowRequestNone) return pending;
  return pending > incoming ? pending : incoming;
}

inline void raise_window_request(TurnRequests& requests, uint8_t code) {
  requests.window_request = merge_window_request(requests.window_request, code);
}

}  // namespace zarn
