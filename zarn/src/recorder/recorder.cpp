/*
 * Runs recordings as a state machine fed from a queue of commands. recorder_step lets Apply change
 * the state under the recorder's mutex, then releases it to publish levels and run the side steps,
 * whose answers go back into the queue until it is empty. Time is not added up by ticks but read
 * off a clock before each command, and revision counts status changes until recorder_report tells
 * the callback.
 */
#include "zarn/src/recorder/recorder.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

#include "zarn/src/video/player.h"

namespace zarn {
namespace {

namespace rs = recorder_state;
namespace rc = recorder_command;

constexpr std::string_view kNotRecordingText = "not recording";
constexpr std::string_view kStoppedEarlyText = "stopped before recording started";

// What the step asks for outside the lock: the permission prompt, opening the source, removing
// a cancelled file, joining the thread's frame-clock recorders.
struct SideStep {
  enum class Kind : uint8_t { Begin, Open, Discard, Register } kind;
  uint32_t generation = 0;  // Begin, Open
  std::string path;         // Discard
};

struct LevelsReset {};
using LevelOutcome = std::variant<std::monostate, LevelsReset, Levels>;

// Holds weak pointers, so being registered does not keep a recorder alive. The list is per thread:
// a pump reaches the recorders whose Register step ran on its own thread.
std::vector<std::weak_ptr<Recorder>>& registry() {
  thread_local std::vector<std::weak_ptr<Recorder>> recorders;
  return recorders;
}

// Seconds on the chosen clock; where it has no value, recorder_step leaves elapsed as it was. The
// steady clock counts from its first use here, which is enough because recordings work with
// differences.
std::optional<double> clock_now(bool frame_clock) {
  if (frame_clock) return video_media_clock();
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

RecorderStatus status_of(const RecorderState& s) {
  struct Shown {
    RecorderStatus operator()(const rs::Idle&) const { return {RecorderStatusKind::Idle, {}}; }
    RecorderStatus operator()(const rs::Starting&) const { return {RecorderStatusKind::Starting, {}}; }
    RecorderStatus operator()(const rs::Recording&) const { return {RecorderStatusKind::Recording, {}}; }
    RecorderStatus operator()(const rs::Paused&) const { return {RecorderStatusKind::Paused, {}}; }
    RecorderStatus operator()(const rs::Interrupted& i) const { return {RecorderStatusKind::Interrupted, i.message}; }
    RecorderStatus operator()(const rs::Finished&) const { return {RecorderStatusKind::Finished, {}}; }
    RecorderStatus operator()(const rs::Failed& f) const { return {RecorderStatusKind::Failed, f.message}; }
  };
  return std::visit(Shown{}, s);
}

// One command applied to the recorder's state, in place.
struct Apply {
  // The caller holds r.lock while a handler runs, so handlers must not lock it again; what needs
  // the lock released goes into steps.
  Recorder& r;
  std::optional<double> now;
  LevelOutcome levels;
  std::vector<SideStep> steps;
  std::optional<Result<Recording>> result;

  void run(RecorderState& s, RecorderCommand& command) {
    std::visit([&](auto& c) { on(s, c); }, command);
  }

  void on(RecorderState& s, rc::Start& c) {
    const bool accepted = std::holds_alternative<rs::Idle>(s) || std::holds_alternative<rs::Interrupted>(s) ||
                          std::holds_alternative<rs::Finished>(s) || std::holds_alternative<rs::Failed>(s);
    if (!accepted) return;
    // A new number makes answers to an earlier start stale: after start, cancel, start on a fresh
    // recorder, an answer carrying 1 does not match Starting{2} and is dropped.
    ++r.generation;
    r.elapsed = 0;
    r.path = std::move(c.path);
    r.use_frame_clock = c.use_frame_clock;
    levels = LevelsReset{};
    steps.push_back(SideStep{SideStep::Kind::Begin, r.generation, {}});
    s = rs::Starting{r.generation};
  }

  void on(RecorderState& s, rc::PermissionAnswer& c) {
    const auto* starting = std::get_if<rs::Starting>(&s);
    if (!starting || starting->generation != c.generation) return;
    if (c.message)
      s = rs::Failed{std::move(*c.message)};
    else
      steps.push_back(SideStep{SideStep::Kind::Open, c.generation, {}});
  }

  void on(RecorderState& s, rc::Opened& c) {
    const auto* starting = std::get_if<rs::Starting>(&s);
    if (!starting || starting->generation != c.generation) return;
    if (!c.source) {
      s = rs::Failed{c.source.error()};
      return;
    }
    rs::Recording& rec = s.emplace<rs::Recording>();
    rec.live.source = std::move(*c.source);
    rec.live.lost_after = c.lost_after;
    rec.live.stretch_start = now;
    rec.live.generation = c.generation;
    if (r.use_frame_clock) steps.push_back(SideStep{SideStep::Kind::Register, 0, {}});
  }

  void on(RecorderState& s, rc::Tick&) {
    if (std::holds_alternative<rs::Recording>(s)) meter(s);
  }

  void on(RecorderState& s, rc::Pause&) {
    // Meters up to this moment first. If that finds the microphone gone, s is already Interrupted
    // or Failed and must not be turned into Paused.
    if (!std::holds_alternative<rs::Recording>(s) || !meter(s)) return;
    rs::Paused paused{std::move(std::get<rs::Recording>(s).live)};
    paused.live.stretch_start.reset();
    paused.live.before = r.elapsed;
    levels = LevelsReset{};
    s = std::move(paused);
  }

  void on(RecorderState& s, rc::Resume&) {
    auto* paused = std::get_if<rs::Paused>(&s);
    if (!paused) return;
    // Takes live out before s is assigned, as that destroys the Paused it sits in. The timer goes
    // on from the total: paused at 2 s and resumed at clock time 10, it reads (11.5 - 10) + 2 =
    // 3.5 s at clock time 11.5.
    rs::Recording rec{std::move(paused->live)};
    rec.live.stretch_start = now;
    rec.live.before = r.elapsed;
    s = std::move(rec);
  }

  void on(RecorderState& s, rc::Stop&) {
    if (std::holds_alternative<rs::Idle>(s) || std::holds_alternative<rs::Finished>(s)) {
      result = error(std::string(kNotRecordingText));
      return;
    }
    if (std::holds_alternative<rs::Starting>(s)) {
      result = error(std::string(kStoppedEarlyText));
      levels = LevelsReset{};
      s = rs::Idle{};
      return;
    }
    // A last tick first; it may find the microphone gone.
    if (std::holds_alternative<rs::Recording>(s) && meter(s)) {
      finish(s, std::get<rs::Recording>(s).live);
      return;
    }
    if (auto* paused = std::get_if<rs::Paused>(&s)) {
      finish(s, paused->live);
      return;
    }
    if (auto* interrupted = std::get_if<rs::Interrupted>(&s)) {
      // The file was written when the microphone went away, so stop hands over that recording
      // instead of writing again. This also serves a stop whose own last tick found the loss.
      Recording saved = std::move(interrupted->recording);
      result = saved;
      s = rs::Finished{std::move(saved)};
      return;
    }
    // Failed is the one state left here, from before or from a last tick whose write failed, so
    // std::get finds it.
    result = error(std::get<rs::Failed>(s).message);
  }

  void on(RecorderState& s, rc::Cancel&) {
    if (std::holds_alternative<rs::Idle>(s) || std::holds_alternative<rs::Finished>(s) ||
        std::holds_alternative<rs::Failed>(s))
      return;
    levels = LevelsReset{};
    // The path is copied into the step because the removal runs after the lock is released, when
    // r.path may have changed.
    if (!std::holds_alternative<rs::Starting>(s)) steps.push_back(SideStep{SideStep::Kind::Discard, 0, r.path});
    s = rs::Idle{};
  }

  // The level meter, then the scripted device loss; false when that ended the recording.
  bool meter(RecorderState& s) {
    // Refers into s and dangles once s is assigned, so the file is written first and s replaced
    // last.
    rs::Live& live = std::get<rs::Recording>(s).live;
    levels = meter_run(live.meter, live.source, r.elapsed);
    // The small margin lets a loss at 3 s fire when the clock difference comes out a hair under 3.
    // A late tick, at 3.2 s, still saves 3 s, because the writer caps at lost_after.
    if (!live.lost_after || *live.lost_after > r.elapsed + 1e-9) return true;
    Result<Recording> saved = write_recording_wav(r.path, live.source, r.elapsed, live.lost_after);
    if (saved)
      s = rs::Interrupted{std::string(kMicWentAwayText), std::move(*saved)};
    else
      s = rs::Failed{saved.error()};
    return false;
  }

  // Writes the recording of the elapsed time; `live` belongs to `s`.
  void finish(RecorderState& s, const rs::Live& live) {
    levels = LevelsReset{};
    Result<Recording> saved = write_recording_wav(r.path, live.source, r.elapsed, live.lost_after);
    result = saved;
    if (saved)
      s = rs::Finished{std::move(*saved)};
    else
      s = rs::Failed{saved.error()};
  }
};

// The recorder's own scripted microphone, else the thread's; none: no microphone.
std::optional<ScriptedMicrophone> microphone_of(Recorder& r) {
  std::lock_guard g(r.lock);
  if (r.scripted) return r.scripted;
  return thread_scripted_microphone();
}

// Runs outside the lock; answers the command it leads to.
std::optional<RecorderCommand> run_side_step(const std::shared_ptr<Recorder>& r, const SideStep& step) {
  switch (step.kind) {
    case SideStep::Kind::Begin: {
      std::optional<ScriptedMicrophone> config;
      bool own;
      {
        std::lock_guard g(r->lock);
        own = r->scripted.has_value();
        config = own ? r->scripted : thread_scripted_microphone();
      }
      if (!config) return rc::PermissionAnswer{step.generation, std::string(kNoMicrophoneText)};
      std::optional<std::string> message;
      if (Status s = scripted_begin(*config); !s) message = s.error();
      // An ask keeps its answer for later starts.
      if (own) {
        std::lock_guard g(r->lock);
        // Checked again because the lock was released during the prompt. Just the permission goes
        // back, so other settings changed meanwhile stay.
        if (r->scripted) r->scripted->permission = config->permission;
      } else if (thread_scripted_microphone()) {
        thread_scripted_microphone()->permission = config->permission;
      }
      return rc::PermissionAnswer{step.generation, std::move(message)};
    }
    case SideStep::Kind::Open: {
      const std::optional<ScriptedMicrophone> config = microphone_of(*r);
      if (!config) return rc::Opened{step.generation, error(std::string(kNoMicrophoneText)), std::nullopt};
      std::string path;
      {
        std::lock_guard g(r->lock);
        path = r->path;
      }
      return rc::Opened{step.generation, scripted_open(*config, path), config->lost_after};
    }
    case SideStep::Kind::Discard:
      (void)std::remove(step.path.c_str());  // nothing to do about a file that won't go
      return std::nullopt;
    case SideStep::Kind::Register: {
      std::vector<std::weak_ptr<Recorder>>& reg = registry();
      // A recorder that records again may be listed already; a second entry would tick it twice
      // per pump.
      for (const std::weak_ptr<Recorder>& w : reg)
        if (w.lock() == r) return std::nullopt;
      reg.push_back(r);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void publish_level(Recorder& r, float normalized) {
  live_value_set(*r.level_value, LivePayload{std::make_shared<const float>(normalized), 0});
}

}  // namespace

std::shared_ptr<Recorder> recorder_new(std::optional<ScriptedMicrophone> scripted) {
  auto r = std::make_shared<Recorder>();
  r->scripted = std::move(scripted);
  return r;
}

std::optional<Result<Recording>> recorder_step(const std::shared_ptr<Recorder>& r, RecorderCommand command) {
  std::deque<RecorderCommand> work;
  work.push_back(std::move(command));
  std::optional<Result<Recording>> result;
  // A successful start goes round three times: Start yields a Begin step, its PermissionAnswer
  // yields Open, and Opened leads to Recording. On the frame clock Opened adds a Register step,
  // which answers no command, so the queue runs dry.
  while (!work.empty()) {
    std::vector<SideStep> steps;
    std::vector<float> published;
    {
      std::lock_guard g(r->lock);
      while (!work.empty()) {
        RecorderCommand c = std::move(work.front());
        work.pop_front();
        const std::optional<double> now = clock_now(r->use_frame_clock);
        // Brought up to date before the command is applied, so a Pause or Stop works with the time
        // of this moment and not of the last tick. Derived from the start of the stretch, it loses
        // nothing when ticks are skipped.
        if (auto* rec = std::get_if<rs::Recording>(&r->state); rec && rec->live.stretch_start && now)
          r->elapsed = (*now - *rec->live.stretch_start) + rec->live.before;
        const RecorderStatus before = status_of(r->state);
        Apply apply{*r, now, {}, {}, {}};
        apply.run(r->state, c);
        if (status_of(r->state) != before) ++r->revision;
        if (std::holds_alternative<LevelsReset>(apply.levels)) {
          r->levels = Levels{};
          published.push_back(0);
        } else if (const Levels* l = std::get_if<Levels>(&apply.levels)) {
          r->levels = *l;
          published.push_back(normalized_level(l->average_db));
        }
        if (apply.result) result = std::move(apply.result);
        for (SideStep& s : apply.steps) steps.push_back(std::move(s));
      }
      r->active = std::holds_alternative<rs::Recording>(r->state) || std::holds_alternative<rs::Paused>(r->state);
    }
    for (float level : published) publish_level(*r, level);
    for (const SideStep& s : steps)
      if (std::optional<RecorderCommand> next = run_side_step(r, s)) work.push_back(std::move(*next));
  }
  return result;
}

void recorder_start(const std::shared_ptr<Recorder>& r, std::string path, bool use_frame_clock) {
  (void)recorder_step(r, rc::Start{std::move(path), use_frame_clock});
}
void recorder_pause(const std::shared_ptr<Recorder>& r) { (void)recorder_step(r, rc::Pause{}); }
void recorder_resume(const std::shared_ptr<Recorder>& r) { (void)recorder_step(r, rc::Resume{}); }
void recorder_cancel(const std::shared_ptr<Recorder>& r) { (void)recorder_step(r, rc::Cancel{}); }

Result<Recording> recorder_stop(const std::shared_ptr<Recorder>& r) {
  std::optional<Result<Recording>> result = recorder_step(r, rc::Stop{});
  return result ? std::move(*result) : Result<Recording>(error(std::string(kNotRecordingText)));
}

RecorderStatus recorder_status(Recorder& r) {
  std::lock_guard g(r.lock);
  return status_of(r.state);
}

void recorder_report(Recorder& r) {
  std::shared_ptr<const std::function<void()>> callback;
  {
    std::lock_guard g(r.lock);
    if (r.revision == r.reported_revision) return;
    // Several changes since the last report lead to one call. Marked before the callback runs, so
    // that a change made by the callback itself counts as new and is left for the next report.
    r.reported_revision = r.revision;
    callback = r.change_callback;
  }
  // Runs without the lock, as std::mutex is not recursive and a callback that asks for the status
  // would lock it again.
  if (callback && *callback) (*callback)();
}

namespace {

// The live recorders of the thread; the ones nobody holds are dropped.
std::vector<std::shared_ptr<Recorder>> registered() {
  std::vector<std::weak_ptr<Recorder>>& reg = registry();
  std::erase_if(reg, [](const std::weak_ptr<Recorder>& w) { return w.expired(); });
  // Strong references keep the recorders alive through the caller's loop, and a separate list
  // stays valid when a callback starts a recording and so adds to the registry.
  std::vector<std::shared_ptr<Recorder>> live;
  for (const std::weak_ptr<Recorder>& w : reg)
    if (std::shared_ptr<Recorder> r = w.lock()) live.push_back(std::move(r));
  return live;
}

}  // namespace

void recorder_pump() {
  for (const std::shared_ptr<Recorder>& r : registered()) {
    (void)recorder_step(r, rc::Tick{});
    recorder_report(*r);
  }
}

// The tick brings elapsed up to date on the old clock, so this must run before that clock starts
// again. With 4 s recorded, before becomes 4 and a new clock reading of 1.5 gives 5.5 s. A loss
// found by the tick ends Recording, so the rebase passes over it.
void recorder_rebase_clock() {
  for (const std::shared_ptr<Recorder>& r : registered()) {
    (void)recorder_step(r, rc::Tick{});
    std::lock_guard g(r->lock);
    if (auto* rec = std::get_if<rs::Recording>(&r->state); rec && rec->live.stretch_start) {
      rec->live.stretch_start = 0.0;
      rec->live.before = r->elapsed;
    }
  }
}

}  // namespace zarn
