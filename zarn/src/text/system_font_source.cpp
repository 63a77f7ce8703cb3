/*
 * Lists the font files that fontconfig knows for one family name. The configuration is loaded on a
 * thread's first call and kept in a thread-local object, which frees it when the thread ends; if
 * loading fails, the result is empty and the next call tries again.
 */
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/text/face_selection.h"

namespace zarn {

namespace {

// One per thread, made on first use and used by one caller at a time.
struct SystemFontSource {
  FcConfig* config = nullptr;
  bool busy = false;
  bool destroyed = false;
  ~SystemFontSource() {
    if (config) FcConfigDestroy(config);
    destroyed = true;
  }
};

thread_local SystemFontSource t_source;

}  // namespace

std::vector<std::string> system_family_files(std::string_view family) {
  SystemFontSource& src = t_source;
  if (src.destroyed) fatal("the system font source was used after its thread ended");
  if (src.busy) fatal("the system font source is already in use on this thread");
  src.busy = true;
  if (!src.config) src.config = FcInitLoadConfigAndFonts();
  std::vector<std::string> files;
  if (src.config) {
    std::string name(family);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // The argument list is variadic, so its end marker needs an explicit pointer type.
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    if (FcFontSet* set = FcFontList(src.config, pat, os)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        // The string belongs to the pattern inside `set`, so it is copied before FcFontSetDestroy
        // frees it.
        std::string path(reinterpret_cast<const char*>(file));
        bool dup = false;
        for (const std::string& f : files) dup = dup || f == path;
        if (!dup) files.push_back(std::move(path));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
  }
  src.busy = false;
  return files;
}

}  // namespace zarn
