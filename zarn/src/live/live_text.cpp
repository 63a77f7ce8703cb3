/*
 * Keeps a string as the shared payload of a live value: writers swap in a new immutable string,
 * and readers hold a reference to the one they got.
 */
#include "zarn/src/live/live_text.h"

#include <mutex>
#include <optional>
#include <utility>

namespace zarn {

namespace {

std::shared_ptr<const std::string> text_of(const LivePayload& p) {
  return std::static_pointer_cast<const std::string>(p.ref);
}

}  // namespace

std::shared_ptr<LiveValue> live_text_new(std::string text) {
  auto v = std::make_shared<LiveValue>();
  // No lock is needed before the value is shared. The version stays 0, yet a fresh read cache
  // holds no version, so the first read still delivers this text.
  v->payload.ref = std::make_shared<const std::string>(std::move(text));
  return v;
}

void live_text_set(LiveValue& live, std::string text) {
  live_value_set(live, LivePayload{std::make_shared<const std::string>(std::move(text)), 0});
}

std::string live_text_current(LiveValue& live) {
  std::lock_guard guard(live.lock);
  const std::shared_ptr<const std::string> t = text_of(live.payload);
  return t ? *t : std::string();
}

std::shared_ptr<const std::string> live_text_read(LiveGlyphSource& source) {
  if (!source.value) return nullptr;
  const std::optional<LivePayload> p = live_value_get(*source.value, source.seen);
  if (!p) return nullptr;
  const std::shared_ptr<const std::string> t = text_of(*p);
  // A null payload becomes an empty string, because nullptr here means unchanged.
  return t ? t : std::make_shared<const std::string>();
}

}  // namespace zarn
