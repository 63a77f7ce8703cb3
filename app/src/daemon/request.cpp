/*
 * Carries one request over its own connection: connect, write the prepared line, then read lines
 * until one settles it. Results and failures alike reach the UI as messages, not return values.
 * Most requests finish at the first readable reply, while pair.start reports its result and stays
 * connected until an event, an error or the deadline. A process-wide counter limits how many such
 * threads run at once.
 */
#include "app/src/daemon/request.h"

#include <chrono>

#include "app/src/daemon/request_threads.h"
#include "app/src/daemon/socket.h"
#include "zarn-base/src/wall_clock.h"

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

// Counts threads for all clients together. Each increment is undone on one of three paths: the
// limit was reached, the request finished, or the thread couldn't start.
std::atomic<int> live_request_threads{0};

void failed(const RequestJob& job, std::string text) {
  send_daemon_message(job.client, DaemonMessage{DaemonMessage::RequestFailed{job.op, std::move(text)}});
}

// Moves the contents out of result, so read anything needed from it before the call. The last
// branch takes whatever alternative is left and compiles only if that has a results member.
DaemonMessage result_message(Op op, ControlResult& result) {
  return std::visit(
      [op](auto& r) -> DaemonMessage {
        using R = std::remove_reference_t<decltype(r)>;
        if constexpr (std::is_same_v<R, ControlResult::Status>)
          return {DaemonMessage::Status{std::move(r.status), op}};
        else if constexpr (std::is_same_v<R, ControlResult::Pairing>)
          return {DaemonMessage::Pairing{std::move(r.pairing)}};
        else if constexpr (std::is_same_v<R, ControlResult::Sessions>)
          return {DaemonMessage::Sessions{std::move(r.sessions)}};
        else if constexpr (std::is_same_v<R, ControlResult::Agents>)
          return {DaemonMessage::Agents{std::move(r.agents)}};
        else if constexpr (std::is_same_v<R, ControlResult::Providers>) {
          // One result type answers both provider requests, so only the operation tells an update
          // from a list.
          if (op == Op::ProvidersUpdate)
            return {DaemonMessage::ProvidersUpdated{std::move(r.refused), std::move(r.providers)}};
          return {DaemonMessage::Providers{std::move(r.providers)}};
        } else
          return {DaemonMessage::SetupResults{std::move(r.results)}};
      },
      result.v);
}

// How long pair.start may wait for its outcome: until the code expires, plus a margin.
Clock::time_point pairing_deadline(const Pairing& pairing, const RequestLimits& limits) {
  using namespace std::chrono;
  // The expiry is compared with wall time, but the deadline is set on the steady clock, so later
  // clock changes don't move it. A code with 120000 ms left gives 120 s plus the margin; an
  // expired one leaves just the margin.
  uint64_t now_ms = zarn::wall_clock_ms();
  uint64_t left = pairing.expiresAt > now_ms ? pairing.expiresAt - now_ms : 0;
  // A daemon's clock can be off; never wait more than an hour for one pairing.
  left = std::min<uint64_t>(left, 3600000);
  return Clock::now() + milliseconds(left) + limits.pairing_margin;
}

}  // namespace

void run_request(RequestJob job) {
  auto conn = connect_control_socket(job.client.control_socket, job.client.limits.connect);
  if (!conn.ok()) return failed(job, "Couldn't reach the daemon: " + conn.error());
  if (auto written = write_whole_line(conn->writer.get(), job.line, job.client.limits.answer); !written.ok())
    return failed(job, "Couldn't reach the daemon: " + written.error());

  ReplyLineReader reader(conn->reader.get());
  // One instant for the whole answer: lines that are no reply don't extend it. Only a pairing
  // result moves it, below.
  auto deadline = Clock::now() + job.client.limits.answer;
  for (;;) {
    ReadLine line = reader.next(deadline);
    switch (line.kind) {
      case ReadLine::Kind::End:
        return failed(job, kClosedWithoutAnswerText);
      case ReadLine::Kind::TimedOut:
        return failed(job, kNoAnswerText);
      case ReadLine::Kind::Failed:
        return failed(job, "Couldn't reach the daemon: " + line.text);
      case ReadLine::Kind::Line:
        break;
    }
    auto reply = read_reply(line.text);
    if (!reply.ok()) continue;  // a line that is no reply costs only itself

    if (auto* r = std::get_if<Reply::Result>(&reply->v)) {
      const Pairing* pairing = nullptr;
      if (auto* p = std::get_if<ControlResult::Pairing>(&r->result.v)) pairing = &p->pairing;
      // Must come before result_message, which moves the pairing that this pointer refers to.
      if (job.op == Op::PairStart && pairing) deadline = pairing_deadline(*pairing, job.client.limits);
      send_daemon_message(job.client, result_message(job.op, r->result));
      // pair.start stays open for the pairing's outcome.
      if (job.op == Op::PairStart) continue;
      return;
    }
    if (auto* e = std::get_if<Reply::Error>(&reply->v)) {
      // For these two operations the code is taken to mean that the daemon doesn't support the
      // request, so each gets its own outcome instead of the daemon's message.
      if (job.op == Op::CodingAgentsSetup && e->code == "invalid-request") return failed(job, kSetupTooOldText);
      if (job.op == Op::ProvidersList && e->code == "invalid-request")
        return send_daemon_message(job.client, DaemonMessage{DaemonMessage::ProvidersUnsupported{}});
      return failed(job, std::move(e->message));
    }
    auto& event = std::get<Reply::Event>(reply->v).event;
    if (auto* s = std::get_if<ControlEvent::Status>(&event.v); s && job.op != Op::PairStart)
      return send_daemon_message(job.client, DaemonMessage{DaemonMessage::Status{std::move(s->status), job.op}});
    // Any event ends the request, pair.start included. A status event on a pair.start connection
    // also comes here, so the UI sees it as that pairing's event.
    return send_daemon_message(job.client, DaemonMessage{DaemonMessage::RequestEvent{std::move(event), job.op}});
  }
}

void spawn_request_thread(const DaemonClient& client, Op op, std::string line) {
  RequestJob job{client, std::move(line), op};
  // Adding before comparing keeps two callers from both taking the last place. With a limit of 4,
  // the caller that gets 3 back goes ahead, and the one that gets 4 takes its increment back and
  // is refused.
  if (live_request_threads.fetch_add(1) >= client.limits.max_threads) {
    live_request_threads.fetch_sub(1);
    return failed(job, "Too many requests are waiting for the daemon; try again in a moment.");
  }
  try {
    // The job is captured by copy because the handler below still needs it to report a thread that
    // couldn't start; mutable lets the thread move from its own copy.
    run_on_own_thread([job]() mutable {
      run_request(std::move(job));
      live_request_threads.fetch_sub(1);
    });
  } catch (const std::system_error& e) {
    live_request_threads.fetch_sub(1);
    failed(job, std::string("Couldn't start a request: ") + e.what());
  }
}

}  // namespace vantorell
