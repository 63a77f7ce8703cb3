// What the desktop and earlier runs leave for the application to read: the locale variables,
// the settings file and the installed-copy record. The first byte picks the reader.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/src/settings.h"
#include "zarn/src/text/language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // LC_ALL, LC_CTYPE and LANG, separated by NUL bytes as the environment holds them.
      std::string vars[3];
      size_t at = 0;
      for (std::string& v : vars) {
        size_t end = std::min(rest.find('\0', at), rest.size());
        if (at <= rest.size()) v = std::string(rest.substr(at, end - at));
        at = end + 1;
      }
      (void)zarn::locale_from_env(vars[0].c_str(), vars[1].c_str(), vars[2].c_str());
      break;
    }
    case 1:
      (void)vantorell::read_settings(rest);
      break;
    default:
      (void)vantorell::read_installed_record(rest);
      break;
  }
  return 0;
}
