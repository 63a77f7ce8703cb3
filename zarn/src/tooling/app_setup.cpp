/*
 * Prepares what a run needs before its first frame: a text context, then the runtime that uses it.
 * The runtime keeps only a raw pointer to the text context, so the context is built first and must
 * stay alive as long as the runtime uses it.
 */
#include "zarn/src/tooling/app_setup.h"

#include <atomic>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/recorder/recorder.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/video/player.h"

namespace zarn {

namespace {
std::atomic<uint64_t> g_runtime_count{0};
}

std::unique_ptr<TextState> app_text_context(const RuntimeSetup& setup) {
  trace_mark("text.begin");
  system_font_discovery_start();
  const std::string sans = setup.font_family.empty() ? std::string("Inter") : setup.font_family;
  const std::string mono = setup.second_font_family.empty() ? sans : setup.second_font_family;
  auto text = std::make_unique<TextState>(init_text_context({}, FamilyPair{sans, mono}));
  trace_mark("text.fonts");
  return text;
}

void app_runtime_setup(Runtime& rt, TextState& text, const RuntimeSetup& setup) {
  rt.build.text = &text;
  (void)runtime_set_viewport(rt, setup.width, setup.height, setup.scale);
  rt.base_scale = setup.scale;
  rt.zoom = 1;
  rt.window_size = std::array<float, 2>{setup.width, setup.height};
  rt.request.dark = setup.dark ? 1 : 0;
  rt.accent_colors = kAccentColors;
  // fetch_add returns the count before the increment, so the first runtime gets 1, and runtimes
  // set up on several threads still get different numbers.
  rt.number = g_runtime_count.fetch_add(1) + 1;
  // A recording under way goes on across the new runtime, whose frame clock starts at 0.
  recorder_rebase_clock();
  video_media_clock_set(0);
  if (setup.start) {
    trace_mark("app.setup");
    // Without a waker an empty function stands in, so the application can call it untested.
    setup.start(rt.state.object, std::make_shared<const std::function<void()>>(setup.waker ? setup.waker : [] {}));
    trace_mark("app.setup.done");
  }
}

}  // namespace zarn
