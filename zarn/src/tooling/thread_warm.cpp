/*
 * Makes the calling thread's memo, key check, element, text and scripted microphone objects by
 * calling each one's accessor or warm-up. It has to run on the thread that will build the frames,
 * since other threads gain nothing.
 */
#include "zarn/src/tooling/thread_warm.h"

#include "text_engine/src/analysis.h"
#include "text_engine/src/graphemes.h"
#include "text_engine/src/shape/face_pool.h"
#include "zarn-base/src/rc.h"
#include "zarn/src/el/key_check.h"
#include "zarn/src/el/props.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/recorder/fake.h"
#include "zarn/src/text/freetype_library.h"

namespace zarn {

void warm_thread_locals() {
  memo_thread_warm();
  key_check_thread_warm();
  Rc<ElProps>::thread_warm();
  text_engine::analysis_thread_warm();
  text_engine::face_pool_thread_warm();
  text_engine::graphemes_thread_warm();
  (void)thread_freetype();
  (void)thread_scripted_microphone();
}

}  // namespace zarn
