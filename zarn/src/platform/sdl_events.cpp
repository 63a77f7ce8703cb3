#include "zarn/src/platform/sdl_events.h"

#include <string.h>

#include <cstring>
#include <string_view>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/platform/x11_monitors.h"

namespace zarn {
namespace {

using namespace window_event;

// Codes in the shell's order of the W3C key codes.
constexpr uint8_t kBackquote = 0, kBackslash = 1, kBracketLeft = 2, kBracketRight = 3, kComma = 4, kDigit0 = 5,
                  kEqual = 15, kIntlBackslash = 16, kIntlRo = 17, kIntlYen = 18, kKeyA = 19, kMinus = 45,
                  kPeriod = 46, kQuote = 47, kSemicolon = 48, kSlash = 49, kAltLeft = 50, kAltRight = 51,
                  kBackspace = 52, kCapsLock = 53, kContextMenu = 54, kControlLeft = 55, kControlRight = 56,
                  kEnter = 57, kSuperLeft = 58, kSuperRight = 59, kShiftLeft = 60, kShiftRight = 61, kSpace = 62,
                  kTab = 63, kDelete = 72, kEnd = 73, kHelp = 74, kHome = 75, kInsert = 76, kPageDown = 77,
                  kPageUp = 78, kArrowDown = 79, kArrowLeft = 80, kArrowRight = 81, kArrowUp = 82, kNumLock = 83,
                  kNumpad0 = 84, kNumpadAdd = 94, kNumpadComma = 98, kNumpadDecimal = 99, kNumpadDivide = 100,
                  kNumpadEnter = 101, kNumpadEqual = 102, kNumpadMultiply = 109, kNumpadSubtract = 113,
                  kEscape = 114, kPrintScreen = 117, kScrollLock = 118, kPause = 119, kF1 = 159, kF13 = 171;

void wipe(char* text, size_t n) { explicit_bzero(text, n); }

std::optional<NamedKey> named_of(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2: return NamedKey::Enter;
    case SDLK_BACKSPACE: return NamedKey::Backspace;
    case SDLK_DELETE: return NamedKey::Delete;
    case SDLK_LEFT: return NamedKey::ArrowLeft;
    case SDLK_RIGHT: return NamedKey::ArrowRight;
    case SDLK_UP: return NamedKey::ArrowUp;
    case SDLK_DOWN: return NamedKey::ArrowDown;
    case SDLK_HOME: return NamedKey::Home;
    case SDLK_END: return NamedKey::End;
    case SDLK_PAGEUP: return NamedKey::PageUp;
    case SDLK_PAGEDOWN: return NamedKey::PageDown;
    case SDLK_INSERT: return NamedKey::Insert;
    case SDLK_PRINTSCREEN: return NamedKey::PrintScreen;
    case SDLK_SCROLLLOCK: return NamedKey::ScrollLock;
    case SDLK_PAUSE: return NamedKey::Pause;
    case SDLK_ESCAPE: return NamedKey::Escape;
    case SDLK_TAB: return NamedKey::Tab;
    case SDLK_APPLICATION:
    case SDLK_MENU: return NamedKey::ContextMenu;
    case SDLK_SPACE: return NamedKey::Space;
    default: return std::nullopt;
  }
}

uint8_t function_number(SDL_Keycode k) {
  if (k >= SDLK_F1 && k <= SDLK_F12) return uint8_t(k - SDLK_F1 + 1);
  if (k >= SDLK_F13 && k <= SDLK_F24) return uint8_t(k - SDLK_F13 + 13);
  return 0;
}

// Keys SDL names that type nothing: modifiers, locks, media and system keys.
bool named_other(SDL_Keycode k) { return (k & SDLK_SCANCODE_MASK) != 0 || k == SDLK_CAPSLOCK; }

KeyboardInput key_of(const SDL_KeyboardEvent& k) {
  KeyboardInput in;
  in.physical = sdl_physical_key(k.keysym.scancode);
  in.pressed = k.type == SDL_KEYDOWN;
  in.repeat = k.repeat != 0;
  const SDL_Keycode sym = k.keysym.sym;
  if (auto n = named_of(sym)) {
    in.logical = logical_key::Named{*n, 0};
  } else if (uint8_t f = function_number(sym)) {
    in.logical = logical_key::Named{NamedKey::Function, f};
  } else if (sym > 32 && sym != 127 && !named_other(sym)) {
    // SDL's key code is the layout's character without modifiers.
    in.base_character = char32_t(sym);
    std::string text;
    append_utf8(text, char32_t(sym));
    in.logical = logical_key::Character{WipingString(text)};
    explicit_bzero(text.data(), text.size());
  } else if (named_other(sym)) {
    in.logical = logical_key::Named{NamedKey::Other, 0};
  } else {
    in.logical = logical_key::Unidentified{};
  }
  if (std::holds_alternative<logical_key::Named>(in.logical) &&
      std::get<logical_key::Named>(in.logical).key == NamedKey::Space)
    in.base_character = U' ';
  return in;
}

// SDL counts the composing text's cursor in characters.
std::optional<std::array<uint64_t, 2>> byte_range(std::string_view text, int32_t start, int32_t length) {
  if (start < 0) return std::nullopt;
  auto offset = [&](int32_t chars) {
    size_t i = 0;
    for (int32_t c = 0; c < chars && i < text.size(); ++c) {
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return uint64_t(i);
  };
  const uint64_t a = offset(start);
  return std::array<uint64_t, 2>{a, offset(start + std::max(0, length))};
}

}  // namespace

uint8_t sdl_physical_key(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return uint8_t(kKeyA + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return uint8_t(kDigit0 + 1 + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return uint8_t(kF1 + (s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return uint8_t(kF13 + (s - SDL_SCANCODE_F13));
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return uint8_t(kNumpad0 + 1 + (s - SDL_SCANCODE_KP_1));
  switch (s) {
    case SDL_SCANCODE_0: return kDigit0;
    case SDL_SCANCODE_KP_0: return kNumpad0;
    case SDL_SCANCODE_RETURN: return kEnter;
    case SDL_SCANCODE_ESCAPE: return kEscape;
    case SDL_SCANCODE_BACKSPACE: return kBackspace;
    case SDL_SCANCODE_TAB: return kTab;
    case SDL_SCANCODE_SPACE: return kSpace;
    case SDL_SCANCODE_MINUS: return kMinus;
    case SDL_SCANCODE_EQUALS: return kEqual;
    case SDL_SCANCODE_LEFTBRACKET: return kBracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET: return kBracketRight;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return kBackslash;
    case SDL_SCANCODE_SEMICOLON: return kSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return kQuote;
    case SDL_SCANCODE_GRAVE: return kBackquote;
    case SDL_SCANCODE_COMMA: return kComma;
    case SDL_SCANCODE_PERIOD: return kPeriod;
    case SDL_SCANCODE_SLASH: return kSlash;
    case SDL_SCANCODE_CAPSLOCK: return kCapsLock;
    case SDL_SCANCODE_PRINTSCREEN: return kPrintScreen;
    case SDL_SCANCODE_SCROLLLOCK: return kScrollLock;
    case SDL_SCANCODE_PAUSE: return kPause;
    case SDL_SCANCODE_INSERT: return kInsert;
    case SDL_SCANCODE_HOME: return kHome;
    case SDL_SCANCODE_PAGEUP: return kPageUp;
    case SDL_SCANCODE_DELETE: return kDelete;
    case SDL_SCANCODE_END: return kEnd;
    case SDL_SCANCODE_PAGEDOWN: return kPageDown;
    case SDL_SCANCODE_RIGHT: return kArrowRight;
    case SDL_SCANCODE_LEFT: return kArrowLeft;
    case SDL_SCANCODE_DOWN: return kArrowDown;
    case SDL_SCANCODE_UP: return kArrowUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return kNumpadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return kNumpadMultiply;
    case SDL_SCANCODE_KP_MINUS: return kNumpadSubtract;
    case SDL_SCANCODE_KP_PLUS: return kNumpadAdd;
    case SDL_SCANCODE_KP_ENTER: return kNumpadEnter;
    case SDL_SCANCODE_KP_PERIOD: return kNumpadDecimal;
    case SDL_SCANCODE_KP_COMMA: return kNumpadComma;
    case SDL_SCANCODE_KP_EQUALS: return kNumpadEqual;
    case SDL_SCANCODE_NONUSBACKSLASH: return kIntlBackslash;
    case SDL_SCANCODE_INTERNATIONAL1: return kIntlRo;
    case SDL_SCANCODE_INTERNATIONAL3: return kIntlYen;
    case SDL_SCANCODE_APPLICATION: return kContextMenu;
    case SDL_SCANCODE_HELP: return kHelp;
    case SDL_SCANCODE_LCTRL: return kControlLeft;
    case SDL_SCANCODE_RCTRL: return kControlRight;
    case SDL_SCANCODE_LSHIFT: return kShiftLeft;
    case SDL_SCANCODE_RSHIFT: return kShiftRight;
    case SDL_SCANCODE_LALT: return kAltLeft;
    case SDL_SCANCODE_RALT: return kAltRight;
    case SDL_SCANCODE_LGUI: return kSuperLeft;
    case SDL_SCANCODE_RGUI: return kSuperRight;
    default: return 255;
  }
}

uint32_t sdl_modifier_word(uint16_t mod) {
  uint32_t w = 0;
  if (mod & KMOD_SHIFT) w |= kModShift;
  if (mod & KMOD_CTRL) w |= kModControl;
  if (mod & KMOD_ALT) w |= kModAlt;
  if (mod & KMOD_GUI) w |= kModSuper;
  return w;
}

std::vector<std::pair<uint32_t, WindowEvent>> sdl_event_translate(SDL_Event& e, SdlEventState& state,
                                                                  const std::function<std::optional<SDL_Event>()>& take_text) {
  std::vector<std::pair<uint32_t, WindowEvent>> out;
  auto emit = [&](uint32_t id, WindowEvent ev) { out.emplace_back(id, std::move(ev)); };
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      const uint32_t id = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: emit(id, CloseRequested{}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          emit(id, Resized{uint32_t(std::max(0, e.window.data1)), uint32_t(std::max(0, e.window.data2))});
          break;
        case SDL_WINDOWEVENT_EXPOSED: emit(id, RedrawRequested{}); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: emit(id, Focused{true}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: emit(id, Focused{false}); break;
        case SDL_WINDOWEVENT_MINIMIZED: emit(id, Minimized{}); break;
        case SDL_WINDOWEVENT_RESTORED: emit(id, Restored{}); break;
        case SDL_WINDOWEVENT_ENTER: emit(id, CursorEntered{}); break;
        case SDL_WINDOWEVENT_LEAVE:
          state.pointer.reset();
          emit(id, CursorLeft{});
          break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint32_t id = e.key.windowID;
      const uint32_t mods = sdl_modifier_word(e.key.keysym.mod);
      if (mods != state.modifiers) {
        state.modifiers = mods;
        emit(id, ModifiersChanged{mods});
      }
      KeyboardInput key = key_of(e.key);
      if (key.pressed) {
        if (std::optional<SDL_Event> t = take_text ? take_text() : std::nullopt) {
          // The typed text names the key, as the shell's own key events do.
          key.logical = logical_key::Character{WipingString(t->text.text)};
          wipe(t->text.text, sizeof(t->text.text));
        } else if (!(mods & kModControl) && std::holds_alternative<logical_key::Character>(key.logical)) {
          // Without text and without Control the key typed nothing: a key the layout composes.
          key.logical = logical_key::Unidentified{};
        }
      }
      emit(id, std::move(key));
      break;
    }
    case SDL_TEXTINPUT:
      emit(e.text.windowID, ImeCommit{WipingString(e.text.text)});
      wipe(e.text.text, sizeof(e.text.text));
      break;
    case SDL_TEXTEDITING: {
      WipingString text(e.edit.text);
      auto cursor = byte_range(text.view(), e.edit.start, e.edit.length);
      emit(e.edit.windowID, ImePreedit{std::move(text), cursor});
      wipe(e.edit.text, sizeof(e.edit.text));
      break;
    }
    case SDL_SYSWMEVENT:
      x11_event_note(e.syswm.msg);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      state.pointer = SdlPointerSeen{e.motion.windowID, e.motion.x, e.motion.y};
      emit(e.motion.windowID, CursorMoved{float(e.motion.x), float(e.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      // A click that comes as the window maps can reach SDL before any motion into it; the
      // press says where the pointer is, so it lands where the user clicked.
      if (!state.pointer || state.pointer->window != e.button.windowID || state.pointer->x != e.button.x ||
          state.pointer->y != e.button.y) {
        state.pointer = SdlPointerSeen{e.button.windowID, e.button.x, e.button.y};
        emit(e.button.windowID, CursorMoved{float(e.button.x), float(e.button.y)});
      }
      MouseInput m;
      m.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: m.button = MouseButton::Primary; break;
        case SDL_BUTTON_RIGHT: m.button = MouseButton::Secondary; break;
        case SDL_BUTTON_MIDDLE: m.button = MouseButton::Middle; break;
        case SDL_BUTTON_X1: m.button = MouseButton::Back; break;
        case SDL_BUTTON_X2: m.button = MouseButton::Forward; break;
        default:
          m.button = MouseButton::Other;
          m.number = e.button.button;
          break;
      }
      emit(e.button.windowID, m);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // SDL counts up and right as positive; the window layer counts the content's motion, so
      // a scroll to the right moves it left. A flipped device reports the other way round.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      emit(e.wheel.windowID, MouseWheel{-e.wheel.preciseX * flip, e.wheel.preciseY * flip, false, TouchPhase::Moved});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives a finger's place as a fraction of the window.
      SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
      if (!w) break;
      int width = 0, height = 0;
      SDL_GetWindowSize(w, &width, &height);
      Touch t;
      t.finger = uint64_t(e.tfinger.fingerId);
      t.phase = e.type == SDL_FINGERDOWN ? TouchPhase::Started : e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
      t.x = double(e.tfinger.x) * width;
      t.y = double(e.tfinger.y) * height;
      emit(e.tfinger.windowID, t);
      break;
    }
    case SDL_MULTIGESTURE: {
      // Two fingers that pinch or turn; the gesture goes to the window under the pointer.
      if (e.mgesture.numFingers != 2) break;
      SDL_Window* w = SDL_GetMouseFocus();
      if (!w) w = SDL_GetKeyboardFocus();
      if (!w) break;
      const uint32_t id = SDL_GetWindowID(w);
      if (e.mgesture.dDist != 0) emit(id, PinchGesture{e.mgesture.dDist, TouchPhase::Moved});
      if (e.mgesture.dTheta != 0) emit(id, RotationGesture{float(e.mgesture.dTheta * 180.0 / M_PI), TouchPhase::Moved});
      break;
    }
    default: break;
  }
  return out;
}

std::optional<SDL_Event> sdl_next_text_take() {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT)
    return std::nullopt;
  if (SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) != 1) return std::nullopt;
  return next;
}

}  // namespace zarn
