/*
 * Records the pills and a keyed text hash of a written copy, and later compares a paste against
 * them. Both sides read their HTML through copied_pills, so the positions compared come from the
 * same parser.
 */
#include "zarn/src/clipboard/own_copy.h"

#include <sys/random.h>

#include <span>

#include "zarn-base/src/log.h"
#include "zarn-base/src/siphash.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/edit/html_paste.h"

namespace zarn {
namespace {

constexpr std::string_view kPillSpan = "<span data-pill=";

// The end of the text counts as a boundary. In "é" (C3 A9) position 1 does not, as A9 continues
// the character.
bool char_boundary(std::string_view t, uint64_t p) { return p >= t.size() || (uint8_t(t[p]) & 0xC0) != 0x80; }

uint64_t text_hash(const OwnCopyMemory& m, std::string_view text) {
  // A closing byte that UTF-8 never holds keeps "ab" and "a" + more apart in every framing.
  std::string framed(text);
  framed.push_back(char(0xFF));
  const uint64_t h = siphash13(m.k0, m.k1, std::span(reinterpret_cast<const uint8_t*>(framed.data()), framed.size()));
  // The framed copy may hold a secret, so it is overwritten before its memory is freed.
  std::fill(framed.begin(), framed.end(), '\0');
  return h;
}

}  // namespace

uint64_t own_copy_text_hash(const OwnCopyMemory& m, std::string_view text) { return text_hash(m, text); }

OwnCopyMemory own_copy_memory_new() {
  OwnCopyMemory m;
  uint64_t key[2] = {0, 0};
  // A short read counts as failure too, so no record is ever made with a partly filled key.
  if (getrandom(key, sizeof key, 0) != ssize_t(sizeof key)) fatal("clipboard: no random key for the copy record");
  m.k0 = key[0];
  m.k1 = key[1];
  return m;
}

std::vector<CopiedPill> copied_pills(std::string_view html) {
  std::vector<CopiedPill> out;
  const EditState doc = edit_paste_html(html);
  const std::string_view t = doc.text.view();
  for (const EditMark& mk : doc.marks) {
    if (mk.kind.tag != EditMarkTag::Pill || !(mk.start < mk.end) || mk.end > t.size()) continue;
    if (!char_boundary(t, mk.start) || !char_boundary(t, mk.end)) continue;
    if (t.substr(mk.start, mk.end - mk.start).find('\n') != std::string_view::npos) continue;
    out.push_back({mk.start, mk.end, mk.kind.value});
  }
  return out;
}

void own_copy_note_write(OwnCopyMemory& m, const ClipboardContent& written) {
  // Resetting first means a copy without pills also ends the previous record.
  m.last.reset();
  // The plain search spares the full parse for HTML that has no pill span.
  if (!written.html || written.html->find(kPillSpan) == std::string::npos) return;
  std::vector<CopiedPill> pills = copied_pills(*written.html);
  if (pills.empty()) return;
  m.last = LastCopyPills{std::move(pills), text_hash(m, written.text)};
}

// k0 and k1 stay, since an owned copy's hash taken earlier must remain comparable.
void own_copy_forget(OwnCopyMemory& m) { m.last.reset(); }

bool own_copy_recognised(const OwnCopyMemory& m, const ClipboardContent& pasted) {
  if (!m.last || !pasted.html) return false;
  return copied_pills(*pasted.html) == m.last->pills && text_hash(m, pasted.text) == m.last->text_hash;
}

}  // namespace zarn
