#include "zarn/src/video/player.h"

#include <algorithm>
#include <bit>

namespace zarn {
namespace {

struct Registry {
  std::optional<double> clock;
  std::vector<std::weak_ptr<VideoPlayer>> players;
};

Registry& registry() {
  thread_local Registry r;
  return r;
}

std::atomic<bool> g_windowed_run{false};

void wake_windows(VideoPlayer& p) {
  std::vector<WindowWake> live;
  {
    std::lock_guard g(p.windows_lock);
    for (const auto& w : p.windows) {
      if (WindowWake s = w.lock()) live.push_back(std::move(s));
    }
  }
  for (const WindowWake& w : live) {
    if (*w) (*w)();
  }
}

void register_window(VideoPlayer& p, const WindowWake& window) {
  if (!window) return;
  std::lock_guard g(p.windows_lock);
  std::erase_if(p.windows, [](const auto& w) { return w.expired(); });
  const bool known = std::any_of(p.windows.begin(), p.windows.end(), [&](const auto& w) { return w.lock() == window; });
  if (!known) p.windows.push_back(window);
}

// The placeholder of a failed video: 32 x 18 opaque dark grey.
SurfaceFrame placeholder_frame() {
  SurfaceFrame f;
  f.width = 32;
  f.height = 18;
  f.pixel_format = kSurfaceBgra;
  f.matrix = kMatrixBt709;
  f.transfer = kTransferSrgb;
  f.plane0.resize(32 * 18 * 4);
  for (size_t i = 0; i < f.plane0.size(); i += 4) {
    f.plane0[i] = f.plane0[i + 1] = f.plane0[i + 2] = 70;
    f.plane0[i + 3] = 255;
  }
  return f;
}

// Under the frame lock.
void check_supported_locked(VideoPlayer& p) {
  {
    std::lock_guard s(p.state_lock);
    if (p.state.metadata || player_failed(p.state)) return;
    video_state_apply(p.state, CmdLoaded{std::string(p.kind == MediaKind::Video ? kVideoUnsupported : kAudioUnsupported)});
  }
}

}  // namespace

Arc<VideoPlayer> video_player_new(MediaKind kind) {
  auto p = std::make_shared<VideoPlayer>();
  p->kind = kind;
  std::weak_ptr<VideoPlayer> weak = p;
  frame_waker_set(p->waker, [weak] {
    if (Arc<VideoPlayer> live = weak.lock()) wake_windows(*live);
  });
  registry().players.push_back(p);
  return p;
}

void video_windowed_run_set() { g_windowed_run.exchange(true); }
bool video_windowed_run() { return g_windowed_run.load(); }

std::optional<double> video_media_clock() { return registry().clock; }
void video_media_clock_set(double seconds) { registry().clock = seconds; }

void videos_poll(double now) {
  Registry& r = registry();
  r.clock = now;
  std::erase_if(r.players, [](const auto& w) { return w.expired(); });
  // Strong references first: players may register while these are processed.
  std::vector<Arc<VideoPlayer>> live;
  for (const auto& w : r.players) {
    if (Arc<VideoPlayer> p = w.lock()) live.push_back(std::move(p));
  }
  if (video_windowed_run()) return;
  for (const Arc<VideoPlayer>& p : live) {
    if (p->kind != MediaKind::Audio) continue;
    bool playing;
    {
      std::lock_guard s(p->state_lock);
      playing = player_playing(p->state);
    }
    if (playing) video_check_supported(*p);
    {
      std::lock_guard s(p->state_lock);
      video_state_apply(p->state, CmdTick{now});
    }
    video_notify(*p);
  }
}

void video_check_supported(VideoPlayer& p) {
  {
    std::lock_guard f(p.frame_lock);
    check_supported_locked(p);
  }
  video_notify(p);
}

void video_notify(VideoPlayer& p) {
  uint64_t generation;
  {
    std::lock_guard s(p.state_lock);
    generation = p.state.generation;
  }
  frame_waker_wake(p.waker, generation);
  p.published_generation.store(generation);
}

VideoPaint video_paint(NativeSurface& surface, const VideoFrameTime& time, const WindowWake& window) {
  Arc<VideoPlayer> p = native_surface_player(surface);
  if (!p) return {};
  register_window(*p, window);
  const double* seconds = std::get_if<double>(&time);
  if (p->kind == MediaKind::Audio) {
    if (seconds) video_check_supported(*p);
    std::lock_guard s(p->state_lock);
    return {-1, p->state.generation, false};
  }
  bool push = false;
  VideoPaint out{-1, 0, false};
  {
    std::lock_guard f(p->frame_lock);
    if (seconds) {
      check_supported_locked(*p);
      std::lock_guard s(p->state_lock);
      PlayerState& st = p->state;
      if (st.metadata && !player_failed(st)) {
        video_state_apply(st, CmdTick{*seconds});
        const uint64_t index = video_frame_index(*st.metadata, st.position);
        if (st.shown_frame != index) {
          st.shown_frame = index;
          ++st.frame_changes;
          // Showing a frame needs a decoder this build does not have.
          video_state_apply(st, CmdFail{kVideoUnsupported});
        }
      }
    }
    std::lock_guard s(p->state_lock);
    for (const PlayerEvent& e : video_state_apply(p->state, CmdTakeError{})) push = push || e.code == kEventError;
    out.generation = p->state.generation;
    out.playing = player_playing(p->state);
  }
  if (push) (void)native_surface_push(surface, placeholder_frame(), UINT64_MAX);
  video_notify(*p);
  return out;
}

uint64_t video_frame_key(uint64_t running, NativeSurface& surface) {
  Arc<VideoPlayer> p = native_surface_player(surface);
  if (!p) return running;
  const uint64_t identity = native_surface_identity(surface);
  const uint64_t mixed = (std::rotl(identity, 32) ^ p->published_generation.load()) * 0x9E3779B97F4A7C15ull;
  return running + std::rotl(mixed, 31);
}

MediaTraceState video_trace_state(VideoPlayer& p) {
  std::lock_guard s(p.state_lock);
  const PlayerState& st = p.state;
  MediaTraceState t;
  t.duration = st.duration;
  if (const auto* f = std::get_if<PlaybackFailed>(&st.playback)) {
    t.state = "failed";
    t.message = f->message;
  } else if (!st.metadata) {
    t.state = "loading";
  } else if (std::holds_alternative<PlaybackPlaying>(st.playback)) {
    t.state = "playing";
  } else if (std::holds_alternative<PlaybackEnded>(st.playback)) {
    t.state = "ended";
  } else {
    t.state = "ready";
  }
  t.time = st.position;
  t.size = st.size;
  t.rate = st.rate;
  t.kind = p.kind;
  t.looping = st.looping;
  t.muted = st.muted;
  return t;
}

}  // namespace zarn
