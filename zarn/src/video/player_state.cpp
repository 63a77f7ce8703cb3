#include "zarn/src/video/player_state.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

constexpr double kLoadTimeout = 30;

bool in(uint8_t s, std::initializer_list<uint8_t> states) {
  return std::find(states.begin(), states.end(), s) != states.end();
}

void store_metadata(PlayerState& s, const MediaMetadata& m) {
  s.metadata = m;
  s.duration = m.duration;
  s.size = m.video_size;
  if (!std::isnan(m.duration)) {
    s.position = std::min(s.position, m.duration);
    if (s.pending_seek) s.pending_seek = std::min(*s.pending_seek, m.duration);
  }
  ++s.generation;
}

// A request for the frame at t: a new request number only when t differs from the last.
PlayerEvent request(PlayerState& s, double t) {
  s.load_state = 3;
  if (s.last_requested != t) {
    ++s.request_number;
    s.last_requested = t;
  }
  return {kEventRequest, s.request_number, t};
}

struct Reduce {
  PlayerState& s;
  std::vector<PlayerEvent> events;

  void operator()(const CmdPlay&) {
    if (std::holds_alternative<PlaybackFailed>(s.playback)) return;
    if (std::holds_alternative<PlaybackEnded>(s.playback)) {
      s.pending_seek = 0;
      s.position = 0;
    }
    s.playback = PlaybackPlaying{};
  }
  void operator()(const CmdPause&) {
    if (player_playing(s)) s.playback = PlaybackReady{};
  }
  void operator()(const CmdSeek& c) {
    double t = std::isfinite(c.seconds) && c.seconds > 0 ? c.seconds : 0;
    if (s.duration) t = std::min(t, *s.duration);
    s.pending_seek = t;
    s.position = t;
    if (auto* p = std::get_if<PlaybackPlaying>(&s.playback)) p->anchor.reset();
    if (std::holds_alternative<PlaybackEnded>(s.playback)) s.playback = PlaybackReady{};
  }
  void operator()(const CmdSetRate& c) {
    s.rate = c.rate;
    if (auto* p = std::get_if<PlaybackPlaying>(&s.playback)) p->anchor.reset();
  }
  void operator()(const CmdLoaded& c) {
    if (const std::string* e = std::get_if<std::string>(&c.result)) {
      player_set_error(s, *e);
      return;
    }
    store_metadata(s, std::get<MediaMetadata>(c.result));
  }
  void operator()(const CmdFail& c) { player_set_error(s, c.text); }
  void operator()(const CmdTick& c) {
    if (!s.metadata) return;
    const double duration = s.metadata->duration;
    auto* playing = std::get_if<PlaybackPlaying>(&s.playback);
    if (std::optional<double> seek = std::exchange(s.pending_seek, std::nullopt)) {
      s.position = std::min(*seek, duration);
      if (playing) playing->anchor = PlaybackAnchor{c.now, s.position};
    } else if (playing && !(playing->anchor && c.now >= playing->anchor->time)) {
      playing->anchor = PlaybackAnchor{c.now, s.position};
    }
    if (!playing) return;
    const PlaybackAnchor a = *playing->anchor;
    const double p = double(s.rate) * std::max(c.now - a.time, 0.0) + a.position;
    if (p < duration) {
      s.position = p;
    } else if (duration > 0 && s.looping) {
      s.position = std::fmod(p, duration);
    } else {
      s.position = duration;
      s.playback = PlaybackEnded{};
      ++s.generation;
    }
  }
  void operator()(const CmdTakeError&) {
    auto* f = std::get_if<PlaybackFailed>(&s.playback);
    if (!f || f->reported) return;
    f->reported = true;
    events.push_back({kEventError, 0, 0});
  }
  void operator()(const CmdRequestAtPosition&) {
    if (s.no_seek || s.load_state != 2 || player_failed(s)) return;
    events.push_back(request(s, s.position));
  }
  void operator()(const CmdRequestStart&) {
    if (s.load_state != 2 || s.metadata || player_failed(s)) return;
    if (s.no_seek) {
      s.load_state = 4;
    } else {
      s.load_state = 3;
      if (s.last_requested != 0.0) {
        ++s.request_number;
        s.last_requested = 0.0;
      }
    }
    events.push_back({kEventRequest, s.request_number, 0});
  }
  void operator()(const CmdAnswer& c) {
    if (player_failed(s)) return;
    const bool current = c.number == s.request_number;
    if (const std::string* e = std::get_if<std::string>(&c.result)) {
      if (current && !(s.no_seek && s.metadata)) player_set_error(s, *e);
      return;
    }
    if (!s.metadata) store_metadata(s, std::get<MediaMetadata>(c.result));
    if (current && s.load_state == 3) events.push_back({kEventAnswered, c.number, 0});
  }
  void operator()(const CmdContinue&) {
    if (!in(s.load_state, {2, 3, 4})) return;
    if (player_playing(s)) {
      if (!s.no_seek || s.metadata) {
        events.push_back({kEventContinue, 0, s.position});
      } else if (s.load_state == 2) {
        s.load_state = 4;
        events.push_back({kEventRequest, s.request_number, 0});
      }
      return;
    }
    if (s.no_seek) return;
    std::optional<double> t = std::exchange(s.pending_seek, std::nullopt);
    if (!t) {
      if (s.load_state != 2) return;
      t = s.position;
    }
    events.push_back(request(s, *t));
  }
  void operator()(const CmdStartLoad& c) {
    if (s.position > 0 && !s.pending_seek) s.pending_seek = s.position;
    if (!s.no_seek) {
      ++s.request_number;
      s.last_requested.reset();
    }
    s.load_state = 5;
    s.starting = LoadMemory{c.instant, 1.0f, false};
  }
  void operator()(const CmdCheck& c) {
    if (!in(s.load_state, {0, 1, 5, 6})) return;
    const LoadMemory& mem = s.load_state == 5 ? s.starting : s.running;
    if (!c.result) {
      if (c.instant - mem.instant > kLoadTimeout) {
        player_set_error(s, "timed out loading after 30 s");
        stop();
      }
      return;
    }
    if (const std::string* e = std::get_if<std::string>(&*c.result)) {
      player_set_error(s, *e);
      stop();
      return;
    }
    if (!in(s.load_state, {5, 6})) return;
    s.running = LoadMemory{c.instant, mem.level, mem.flag};
    s.load_state = 0;
    clear_seek_instant();
    events.push_back({kEventReady, 0, 0});
    if (!s.metadata && !player_failed(s)) events.push_back({kEventNeedsMetadata, 0, 0});
  }
  void operator()(const CmdOutputSync& c) {
    if (!in(s.load_state, {0, 1, 5, 6})) return;
    LoadMemory& mem = s.load_state == 5 ? s.starting : s.running;
    if (mem.flag != s.muted) {
      mem.flag = s.muted;
      events.push_back({kEventMuted, 0, s.muted ? 1.0 : 0.0});
    }
    if (mem.level != s.level) {
      mem.level = s.level;
      events.push_back({kEventLevel, 0, double(s.level)});
    }
    if (!in(s.load_state, {0, 1})) return;
    if (std::optional<double> t = std::exchange(s.pending_seek, std::nullopt)) {
      events.push_back({kEventSeek, 0, *t});
      RememberedSeek r{*t, c.instant, false};
      if (!player_playing(s) && s.load_state == 1 && s.metadata && s.last_frame_time &&
          video_frame_index(*s.metadata, *t) == video_frame_index(*s.metadata, *s.last_frame_time)) {
        r = RememberedSeek{*t, std::nullopt, true};
      }
      s.seek = r;
    }
    const float speed = player_playing(s) ? s.rate : 0.0f;
    if (s.last_speed != speed) {
      s.last_speed = speed;
      events.push_back({kEventSpeed, 0, double(speed)});
    }
  }
  void operator()(const CmdFrameShown& c) {
    if (!in(s.load_state, {0, 1})) return;
    s.load_state = 1;
    s.last_frame_time = c.time;
    clear_seek_instant();
  }
  void operator()(const CmdTimeReport& c) {
    if (!in(s.load_state, {0, 1})) return;
    const bool playing = player_playing(s);
    if (s.seek) {
      const bool done = s.seek->same_frame ? playing || std::abs(c.time - s.seek->target) <= 0.001
                                           : !c.frame_time && std::abs(c.time - s.seek->target) <= 0.25;
      if (!done) return;
      s.seek.reset();
    }
    double p = playing && !c.flag && c.frame_time ? *c.frame_time : c.time;
    p = std::max(p, 0.0);
    if (s.duration && !std::isnan(*s.duration) && *s.duration >= 0) p = std::clamp(p, 0.0, *s.duration);
    s.position = p;
    if (playing && s.duration && std::abs(c.time - *s.duration) <= 0.001) {
      if (s.looping) {
        s.position = 0;
        s.seek = RememberedSeek{0, std::nullopt, false};
        ++s.generation;
        events.push_back({kEventRestart, 0, double(s.rate)});
      } else {
        s.position = *s.duration;
        s.playback = PlaybackEnded{};
        ++s.generation;
      }
    }
  }
  void operator()(const CmdExpireSeek& c) {
    if (!in(s.load_state, {0, 1})) return;
    if (s.seek && s.seek->instant && c.instant - *s.seek->instant > 2) s.seek.reset();
  }
  void operator()(const CmdStop&) {
    if (in(s.load_state, {0, 1, 5, 6})) stop();
  }
  void operator()(const CmdSuspend&) {
    if (!in(s.load_state, {0, 1, 5})) return;
    s.load_state = s.load_state == 1 || s.no_seek ? 4 : 2;
  }

  void stop() {
    s.load_state = 4;
    events.push_back({kEventStopped, 0, 0});
  }
  // A seek remembered with its instant is forgotten; a same-frame one stays for its report.
  void clear_seek_instant() {
    if (s.seek && s.seek->instant) s.seek.reset();
  }
};

}  // namespace

void player_set_error(PlayerState& state, std::string message) {
  if (player_failed(state)) return;
  state.playback = PlaybackFailed{std::move(message), false};
  ++state.generation;
}

bool player_failed(const PlayerState& state) { return std::holds_alternative<PlaybackFailed>(state.playback); }

bool player_playing(const PlayerState& state) { return std::holds_alternative<PlaybackPlaying>(state.playback); }

uint64_t video_frame_index(const MediaMetadata& m, double position) {
  const double count = std::max(std::round(m.duration / m.frame_interval), 1.0);
  const double index = std::floor(position / m.frame_interval + 0.000001);
  if (std::isnan(index) || std::isnan(count)) return 0;
  return saturate_cast<uint64_t>(std::clamp(index, 0.0, count - 1));
}

std::vector<PlayerEvent> video_state_apply(PlayerState& state, const PlayerCommand& command) {
  Reduce r{state, {}};
  std::visit(r, command);
  return std::move(r.events);
}

}  // namespace zarn
