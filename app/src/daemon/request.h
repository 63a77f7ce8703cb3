#pragma once
// One request, one connection, one thread of its own while it runs: connect, write the line, read
// until the answer, report it to the UI thread as a DaemonMessage.
#include <string>

#include "app/src/daemon/client.h"

namespace vantorell {

struct RequestJob {
  DaemonClient client;
  std::string line;  // LF included
  Op op = Op::PairStart;
};

inline constexpr const char* kSetupTooOldText =
    "This version of vantorell can't set up coding agents yet. Update Vantorell Zadevid, or run vantorell update.";
inline constexpr const char* kClosedWithoutAnswerText = "The daemon closed the connection without answering.";
inline constexpr const char* kNoAnswerText = "The daemon didn't answer in time.";

// Starts the request on a thread of its own and returns at once. When no thread can be
// had, the request fails with a message instead of ending the application.
void spawn_request_thread(const DaemonClient& client, Op op, std::string line);

// The thread's body; also called directly by tests.
void run_request(RequestJob job);

}  // namespace vantorell
