/*
 * Cuts a title at its separator, one piece per call, and lays out and measures that piece. The
 * walk's state lives in the caller's record, which only views the title and separator, so both
 * texts must outlive it.
 */
#include "zarn/src/text/window_title.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "zarn/src/text/run.h"

namespace zarn {
namespace {

std::string upper(std::string_view s) {
  std::string out;
  // Case mapping can change the length: "ß" becomes "SS".
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size()))).toUpper().toUTF8String(out);
  return out;
}

}  // namespace

TitlePieces title_pieces(std::string_view title, std::string_view separator) {
  TitlePieces p;
  p.rest = title;
  p.separator = separator;
  return p;
}

std::optional<TitlePiece> window_title_layout(TextState& state, TitlePieces& pieces, const TitleStyle& look) {
  if (pieces.done) return std::nullopt;
  std::string_view piece = pieces.rest;
  // An empty separator would match at 0 without advancing, so it leaves the title whole.
  const size_t at = pieces.separator.empty() ? std::string_view::npos : pieces.rest.find(pieces.separator);
  if (at == std::string_view::npos) {
    pieces.done = true;
  } else {
    piece = pieces.rest.substr(0, at);
    // A title that ends in the separator still yields a last, empty piece.
    pieces.rest.remove_prefix(at + pieces.separator.size());
  }
  const std::string shown = look.upper_case ? upper(piece) : std::string(piece);
  TextLayoutRequest q;
  q.text = shown;
  q.style = look.style;
  q.scale = look.scale;
  TitlePiece out;
  out.layout = build_text_layout(state, q);
  const float s = std::fmax(look.scale, 1e-4f);
  out.width = std::fmax(2 * look.padding + std::ceil(out.layout->width / s), look.min_width);
  pieces.widest = std::fmax(pieces.widest, out.width);
  return out;
}

}  // namespace zarn
