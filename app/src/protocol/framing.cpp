#include "app/src/protocol/framing.h"

#include "zarn-base/src/unicode_text.h"

namespace vantorell {

namespace {
zarn::Result<std::string> checked(std::string line, bool had_lf) {
  if (had_lf && !line.empty() && line.back() == '\r') line.pop_back();
  if (!zarn::utf8_valid(line)) return zarn::error("stream did not contain valid UTF-8");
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
