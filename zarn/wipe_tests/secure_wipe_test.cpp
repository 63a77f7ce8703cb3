// A secure field's text never stays behind in freed memory: every block the program frees while
// the check is armed is scanned for the secret before it goes back to the allocator. Its own
// executable, since it replaces the global allocation functions.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/input.h"
#include "zarn/src/edit/insertion.h"

namespace {

bool armed = false;
char secret[32] = {};
size_t secret_len = 0;
size_t freed_with_secret = 0;

void scan(void* p) {
  if (!armed || !p || secret_len == 0) return;
  const size_t n = malloc_usable_size(p);
  if (memmem(p, n, secret, secret_len)) ++freed_with_secret;
}

}  // namespace

void* operator new(size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  scan(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace zarn::secure_wipe_test {
namespace {

KeyEvent typed(std::string_view s) { return KeyEvent{key::Text{WipingString(s)}, {}}; }
KeyEvent backspace() { return KeyEvent{key::Backspace{}, {}}; }

struct Armed {
  explicit Armed(std::string_view s) {
    memcpy(secret, s.data(), s.size());
    secret_len = s.size();
    freed_with_secret = 0;
    armed = true;
  }
  ~Armed() { armed = false; }
};

TEST(SecureWipe, TypingEditingAndDroppingASecretLeavesNoCopyInFreedMemory) {
  size_t found = 0;
  {
    Armed check("hunter2-zq9");
    {
      EditState e;
      e.secure = 1;
      e.line_mode = kLineSingle;
      for (char c : std::string_view("hunter2-zq9x")) edit_input(e, typed(std::string_view(&c, 1)), nullptr);
      edit_input(e, backspace(), nullptr);
      EditState copy = edit_state_snapshot(e);  // the element's working copy
      edit_paste_text(copy, "!");
      edit_set_text(e, "other");  // a whole-text replacement wipes the old one
      EditState multi = copy;
      multi.line_mode = kLineMulti;  // the fixed mask
      edit_input(multi, typed("a"), nullptr);
    }
    found = freed_with_secret;
  }
  EXPECT_EQ(found, 0u) << "freed blocks held the secret";
}

TEST(SecureWipe, TheCheckSeesAnUnwipedCopy) {
  size_t found = 0;
  {
    Armed check("plain-copy-77");
    auto* leak = new std::string(std::string_view("plain-copy-77 with room to live on the heap"));
    asm volatile("" : : "g"(leak) : "memory");  // kept: the compiler may not drop the copy
    delete leak;
    found = freed_with_secret;
  }
  EXPECT_GT(found, 0u);
}

}  // namespace
}  // namespace zarn::secure_wipe_test
