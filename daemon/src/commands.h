#pragma once
// The three command lines the application runs: "--version", "start --foreground --app", "stop".
#include <string>
#include <vector>

namespace standin {

// Knobs through the environment, for tests:
//   VANTORELL_FAKE_VERSION       the version (else "<program>.version" beside it, else 0.7.0)
//   VANTORELL_FAKE_VERSION_MODE  v | paren | fail | slow | bad-utf8 | huge | grandchild
//   VANTORELL_FAKE_SCENARIO      a JSON scenario file applied at start
//   VANTORELL_FAKE_FAULTS        a JSON fault table {"op": ["fault", ...]}
//   VANTORELL_FAKE_START         comma list: delay:<ms>, exit, refuse, never-accept, exit-subscribed:<ms>,
//                                idle:<ms> (how long a connection may wait before its request)
//   VANTORELL_FAKE_STOP          hang | fail | wait-pid
//   VANTORELL_FAKE_REQUEST_LOG   a file that gets every request line (holds secrets: tests only)
int run_command(const std::vector<std::string>& args);

}  // namespace standin
