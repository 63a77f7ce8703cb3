#pragma once
// Process-wide settings are decided once per process, so the tests of those decisions run in
// a fresh run of this test program: the parent starts it with one test selected and a case
// name in DIAG_CHILD; the selected test acts only when it finds its case there.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zarn {

// The case this process was started for, or nullptr in an ordinary run.
inline const char* diag_child_case() { return std::getenv("DIAG_CHILD"); }

// The exit status of a child whose case ran and held. Not 0: a child that never reached its
// case (a filter that matches no test, a helper that returned early) exits 0 through gtest and
// must not count as a pass.
inline constexpr int kCaseHeld = 77;

// Runs `test` (a gtest name) in a fresh process with DIAG_CHILD = `case_name` and the given
// variables set (an empty value unsets); standard error goes to `stderr_path` when given.
// Returns the exit status, or -1 when the child did not exit.
inline int run_diag_child(const std::string& test, const std::string& case_name,
                          const std::vector<std::pair<std::string, std::string>>& env,
                          const std::string& stderr_path = "") {
  std::string filter = "--gtest_filter=" + test;
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DIAG_CHILD", case_name.c_str(), 1);
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    if (!stderr_path.empty()) {
      int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      dup2(fd, STDERR_FILENO);
    }
    // gtest's own output would only get in the way.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    execl("/proc/self/exe", "zarn_tests", filter.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zarn
