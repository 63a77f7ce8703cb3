/*
 * Sorts a command line into the framework's own options and the remaining arguments, which go to
 * the application. Parsing itself returns errors as values; the process-wide entry point turns
 * them into an exit and stores the remainder under a lock.
 */
#include "zarn/src/tooling/args/tooling_args.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <mutex>


namespace zarn {
namespace {

std::optional<float> positive(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // The end pointer refuses trailing text, and isfinite refuses the "inf" and "nan" that strtof
  // accepts.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

std::optional<LogicalSize> parse_size(const std::string& text) {
  // The first x splits: "800x600" gives 800 and 600, while "800x600x2" leaves "600x2", which
  // positive() refuses.
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto w = positive(text.substr(0, x));
  auto h = positive(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return LogicalSize{*w, *h};
}

std::mutex app_args_lock;
std::optional<std::vector<std::string>> app_args;

}  // namespace

Result<ToolingArgs> parse_tooling_argv(const std::vector<std::string>& args) {
  ToolingArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      // Takes the next argument whatever it looks like: "--scene --list-scenes" names a scene
      // "--list-scenes".
      return args[++i];
    };
    if (a == "--scene" || a == "--window" || a == "--size" || a == "--theme") {
      auto v = value();
      if (!v) return error(a + " needs a value");
      if (a == "--scene") out.scene = *v;
      if (a == "--window") out.window = *v;
      if (a == "--theme") out.theme = *v;
      if (a == "--size") {
        out.size = parse_size(*v);
        if (!out.size) return error("--size takes WIDTHxHEIGHT in positive numbers, not " + *v);
      }
    } else if (a == "--list-scenes") {
      out.list_scenes = true;
    } else {
      out.rest.push_back(a);
    }
  }
  return out;
}

ToolingArgs tooling_options_parse(const std::vector<std::string>& args) {
  const std::vector<std::string> after(args.empty() ? args.begin() : args.begin() + 1, args.end());
  auto parsed = parse_tooling_argv(after);
  if (!parsed) usage_error_exit(parsed.error());
  std::lock_guard guard(app_args_lock);
  if (!app_args) app_args = parsed->rest;
  return *parsed;
}

const std::vector<std::string>& application_args() {
  static const std::vector<std::string> none;
  std::lock_guard guard(app_args_lock);
  // The reference outlives the lock, which holds only because app_args is never assigned twice.
  return app_args ? *app_args : none;
}

void usage_error_exit(const std::string& sentence) {
  const std::string line = sentence + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  // _Exit runs no destructors or atexit handlers and need not flush stdio, hence the direct write
  // above.
  std::_Exit(2);
}

}  // namespace zarn
