#include "zarn/src/platform/sdl_clipboard.h"

#include <SDL2/SDL.h>

#include <string.h>

#include <string>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {

std::optional<std::string> sdl_clipboard_text() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string out = text;
  explicit_bzero(text, strlen(text));
  SDL_free(text);
  return out;
}

ClipboardPort sdl_clipboard_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply) {
  ClipboardPort port;
  port.running = [] { return SDL_WasInit(SDL_INIT_VIDEO) != 0; };
  port.start = [] {};
  port.reply = std::move(reply);
  port.send = [](ClipboardMessage m) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    if (std::holds_alternative<clipboard_message::Clear>(m)) {
      SDL_SetClipboardText("");
    } else if (auto* w = std::get_if<clipboard_message::Write>(&m)) {
      std::string& text = w->write.content.text;
      if (SDL_SetClipboardText(text.c_str()) != 0) log(std::string("the clipboard refused a copy: ") + SDL_GetError());
      explicit_bzero(text.data(), text.size());
    } else if (auto* r = std::get_if<clipboard_message::Request>(&m)) {
      ClipboardContent content;
      if (char* text = SDL_GetClipboardText()) {
        content.text = text;
        explicit_bzero(text, strlen(text));
        SDL_free(text);
      }
      if (r->reply) r->reply(std::move(r->read), std::move(content));
    }
    return true;
  };
  return port;
}

}  // namespace zarn
