#include "app/src/protocol/json_value.h"

#include "zarn-base/src/unicode_text.h"

namespace vantorell {

static_assert(kJsonMaxValues == 262144, "the failure text names the limit");

std::string json_at(JsonPos pos) {
  return " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  zarn::Result<JsonValue> document() {
    skip_ws();
    if (at_end()) return fail_eof("EOF while parsing a value");
    JsonValue v;
    if (!value(v, 0)) return zarn::error(err_);
    skip_ws();
    if (!at_end()) return fail_here("trailing characters");
    return v;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  std::string err_;
  size_t values_ = 0;

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }
  void skip_ws() {
    while (!at_end() && is_ws(peek())) advance();
  }
  // The position of the character just consumed.
  JsonPos last() const { return {line_, static_cast<uint32_t>(i_ - line_start_)}; }
  // The position of the character about to be read.
  JsonPos here() const { return {line_, static_cast<uint32_t>(i_ - line_start_ + 1)}; }

  bool set_err(std::string_view what, JsonPos p) {
    err_ = std::string(what) + json_at(p);
    return false;
  }
  bool err_here(std::string_view what) { return set_err(what, here()); }
  bool err_eof(std::string_view what) { return set_err(what, last()); }
  zarn::Error fail_here(std::string_view what) {
    err_here(what);
    return zarn::error(err_);
  }
  zarn::Error fail_eof(std::string_view what) {
    err_eof(what);
    return zarn::error(err_);
  }

  bool value(JsonValue& v, int depth) {
    if (at_end()) return err_eof("EOF while parsing a value");
    if (++values_ > kJsonMaxValues) return err_here("more than 262144 values");
    char c = peek();
    switch (c) {
      case '{':
        return object(v, depth + 1);
      case '[':
        return array(v, depth + 1);
      case '"':
        v.kind = JsonKind::String;
        if (!string(v.text)) return false;
        v.end = last();
        return true;
      case 't':
        return literal(v, "true", JsonKind::Bool, true);
      case 'f':
        return literal(v, "false", JsonKind::Bool, false);
      case 'n':
        return literal(v, "null", JsonKind::Null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        return err_here("expected value");
    }
  }

  bool literal(JsonValue& v, std::string_view word, JsonKind kind, bool b) {
    for (char w : word) {
      if (at_end()) return err_eof("EOF while parsing a value");
      if (peek() != w) return err_here("expected ident");
      advance();
    }
    v.kind = kind;
    v.boolean = b;
    v.end = last();
    return true;
  }

  bool number(JsonValue& v) {
    size_t start = i_;
    if (peek() == '-') advance();
    if (at_end()) return err_eof("EOF while parsing a value");
    if (peek() == '0') {
      advance();
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    } else {
      return err_here("invalid number");
    }
    if (!at_end() && peek() == '.') {
      advance();
      if (at_end()) return err_eof("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) return err_here("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (at_end()) return err_eof("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) return err_here("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    v.kind = JsonKind::Number;
    v.text.assign(s_.substr(start, i_ - start));
    v.end = last();
    return true;
  }

  bool hex4(uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return err_eof("EOF while parsing a string");
      char c = peek();
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return err_here("invalid escape");
      out = out * 16 + d;
      advance();
    }
    return true;
  }

  // Checks one UTF-8 sequence starting at i_ and copies it.
  bool utf8_char(std::string& out) {
    auto b0 = static_cast<unsigned char>(peek());
    int len = b0 < 0xc2 ? 0 : b0 < 0xe0 ? 2 : b0 < 0xf0 ? 3 : b0 < 0xf5 ? 4 : 0;
    if (len == 0 || i_ + static_cast<size_t>(len) > s_.size()) return err_here("invalid unicode code point");
    uint32_t cp = b0 & (0xff >> (len + 1));
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(s_[i_ + static_cast<size_t>(k)]);
      if ((b & 0xc0) != 0x80) return err_here("invalid unicode code point");
      cp = (cp << 6) | (b & 0x3f);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return err_here("invalid unicode code point");
    out.append(s_.substr(i_, static_cast<size_t>(len)));
    i_ += static_cast<size_t>(len);
    return true;
  }

  bool string(std::string& out) {
    advance();  // opening quote
    for (;;) {
      if (at_end()) return err_eof("EOF while parsing a string");
      char c = peek();
      if (c == '"') {
        advance();
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20)
        return err_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        advance();
        if (at_end()) return err_eof("EOF while parsing a string");
        char e = peek();
        advance();
        switch (e) {
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case '/': out.push_back('/'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u': {
            uint32_t cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xdc00 && cp <= 0xdfff) return set_err("lone leading surrogate in hex escape", last());
            if (cp >= 0xd800 && cp <= 0xdbff) {
              if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
                return set_err("unexpected end of hex escape", last());
              advance();
              advance();
              uint32_t lo;
              if (!hex4(lo)) return false;
              if (lo < 0xdc00 || lo > 0xdfff) return set_err("lone leading surrogate in hex escape", last());
              cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
            }
            zarn::append_utf8(out, cp);
            break;
          }
          default:
            return set_err("invalid escape", last());
        }
        continue;
      }
      if (static_cast<unsigned char>(c) >= 0x80) {
        if (!utf8_char(out)) return false;
        continue;
      }
      out.push_back(c);
      advance();
    }
  }

  bool array(JsonValue& v, int depth) {
    if (depth > kJsonMaxDepth) return err_here("recursion limit exceeded");
    advance();
    v.kind = JsonKind::Array;
    skip_ws();
    if (at_end()) return err_eof("EOF while parsing a list");
    if (peek() == ']') {
      advance();
      v.end = last();
      return true;
    }
    for (;;) {
      v.items.emplace_back();
      if (!value(v.items.back(), depth)) return false;
      skip_ws();
      if (at_end()) return err_eof("EOF while parsing a list");
      if (peek() == ',') {
        advance();
        skip_ws();
        if (!at_end() && peek() == ']') return err_here("trailing comma");
        continue;
      }
      if (peek() == ']') {
        advance();
        v.end = last();
        return true;
      }
      return err_here("expected `,` or `]`");
    }
  }

  bool object(JsonValue& v, int depth) {
    if (depth > kJsonMaxDepth) return err_here("recursion limit exceeded");
    advance();
    v.kind = JsonKind::Object;
    skip_ws();
    if (at_end()) return err_eof("EOF while parsing an object");
    if (peek() == '}') {
      advance();
      v.end = last();
      return true;
    }
    for (;;) {
      if (at_end()) return err_eof("EOF while parsing an object");
      if (peek() != '"') return err_here(peek() == '}' ? "trailing comma" : "key must be a string");
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (at_end()) return err_eof("EOF while parsing an object");
      if (peek() != ':') return err_here("expected `:`");
      advance();
      skip_ws();
      v.members.emplace_back(std::move(key), JsonValue{});
      if (!value(v.members.back().second, depth)) return false;
      skip_ws();
      if (at_end()) return err_eof("EOF while parsing an object");
      if (peek() == ',') {
        advance();
        skip_ws();
        continue;
      }
      if (peek() == '}') {
        advance();
        v.end = last();
        return true;
      }
      return err_here("expected `,` or `}`");
    }
  }
};

}  // namespace

zarn::Result<JsonValue> parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace vantorell
