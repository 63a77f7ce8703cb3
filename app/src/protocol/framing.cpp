#include "app/src/protocol/framing.h"

namespace vantorell {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    int len = b0 < 0xc2 ? 0 : b0 < 0xe0 ? 2 : b0 < 0xf0 ? 3 : b0 < 0xf5 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) return false;
    uint32_t cp = b0 & (0xff >> (len + 1));
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((b & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3f);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

namespace {
zarn::Result<std::string> checked(std::string line, bool had_lf) {
  if (had_lf && !line.empty() && line.back() == '\r') line.pop_back();
  if (!valid_utf8(line)) return zarn::error("stream did not contain valid UTF-8");
  return line;
}
}  // namespace

std::optional<zarn::Result<std::string>> LineSplitter::next_line() {
  size_t lf = pending_.find('\n', scanned_);
  if (lf == std::string::npos) {
    scanned_ = pending_.size();
    if (pending_.size() > kMaxReplyLine) return zarn::Result<std::string>(zarn::error("reply line too long"));
    return std::nullopt;
  }
  std::string line = pending_.substr(0, lf);
  pending_.erase(0, lf + 1);
  scanned_ = 0;
  if (line.size() > kMaxReplyLine) return zarn::Result<std::string>(zarn::error("reply line too long"));
  return checked(std::move(line), true);
}

std::optional<zarn::Result<std::string>> LineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string line = std::move(pending_);
  pending_.clear();
  scanned_ = 0;
  return checked(std::move(line), false);
}

}  // namespace vantorell
