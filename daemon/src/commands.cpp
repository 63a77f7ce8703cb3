/*
 * Picks one of three commands from the argument list: print a version, ask a running daemon to
 * stop, or set up a World and serve it. Environment variables steer each command into chosen
 * delays, odd output or failures. Starting and stopping share no memory; both take their directory
 * from state_dir(), where the stop command looks for the control socket. Each command's return
 * value becomes the exit code.
 */
#include "daemon/src/commands.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "daemon/src/paths.h"
#include "daemon/src/server.h"

namespace standin {
namespace {

// An unset variable and an empty one read the same, so callers test only for empty.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Writes straight to the descriptor, so no buffered text is left for a forked child to inherit.
// The negation only quiets the unused-result warning.
void out(const std::string& text) { (void)!write(STDOUT_FILENO, text.data(), text.size()); }

void err(const std::string& text) {
  std::string line = "vantorell: " + text + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

// "fail" prints a good version line yet exits with 1. "slow" and "huge" go on to the ordinary line
// at the end, after a minute's wait or the filler; an unknown mode prints just that line.
int version_command(const std::string& argv0) {
  std::string version = own_version(argv0);
  std::string mode = env("VANTORELL_FAKE_VERSION_MODE");
  if (mode == "fail") {
    out("vantorell " + version + "\n");
    return 1;
  }
  if (mode == "slow") sleep_ms(60000);
  if (mode == "bad-utf8") {
    out("vantorell \xff\xfe " + version + "\n");
    return 0;
  }
  if (mode == "huge") {
    std::string filler(100 * 1024, 'x');
    // Newlines at 79, 159 and so on cut the 102,400 bytes into 1280 lines of 79 characters. The
    // last byte is one too, so the newline added below makes an empty line before the version.
    for (size_t i = 79; i < filler.size(); i += 80) filler[i] = '\n';
    out(filler + "\n");
  }
  if (mode == "grandchild") {
    // A child that keeps standard output open long after this process exits.
    if (fork() == 0) {
      sleep_ms(3000);
      // Leaves without running the exit handlers copied from the parent.
      _exit(0);
    }
  }
  std::string word = mode == "v" ? "v" + version : version;
  out("vantorell " + word + (mode == "paren" ? " (stand-in)" : "") + "\n");
  return 0;
}

// Gives 0 once the daemon has answered or when none can be reached, 1 when the socket can't be
// used or no answer came, and 2 when told to fail.
int stop_command() {
  std::string mode = env("VANTORELL_FAKE_STOP");
  if (mode == "hang")
    for (;;) sleep_ms(1000);
  if (mode == "fail") {
    err("told to fail the stop");
    return 2;
  }
  std::string path = state_dir() + "/control.sock";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must fit with its NUL, which the copy below includes: in a 108-byte sun_path the
  // longest path is 107.
  if (fd < 0 || path.size() >= sizeof addr.sun_path) return 1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    err("no daemon is running");
    return 0;
  }
  // One request, ended by its newline. MSG_NOSIGNAL turns a connection already closed by the
  // daemon into an error, where SIGPIPE would end this process.
  std::string line = "{\"id\":\"1\",\"op\":\"fake.stop\"}\n";
  (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  // Reads until the daemon closes the connection, not just to the end of a line, so a daemon that
  // holds it open keeps this command waiting. An interrupted read is tried again.
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  // A daemon that closes without a word has not said it stops.
  if (reply.empty()) {
    err("the daemon closed the connection without answering");
    return 1;
  }
  if (mode == "wait-pid") {
    // Waits until the daemon's process is gone, zombies included: kill(pid, 0) still
    // succeeds on a child its parent has not reaped.
    Json r = parse_json(reply.substr(0, reply.find('\n')));
    // Stays 0 when the first reply line names no process, and the loop is then skipped: kill with
    // pid 0 would address this process's own group.
    int pid = 0;
    if (r.is_object() && r.contains("result")) pid = r["result"]["status"].value("daemonPid", 0);
    while (pid > 0 && kill(pid, 0) == 0) sleep_ms(50);
  }
  return 0;
}

int start_command(const std::string& argv0) {
  ServeOptions options;
  std::stringstream knobs(env("VANTORELL_FAKE_START"));
  // Knobs apply from left to right and a later duplicate wins; unknown ones are ignored. "exit"
  // returns at once, before any scenario is read.
  for (std::string knob; std::getline(knobs, knob, ',');) {
    if (knob == "exit") {
      err("told to exit at once");
      return 3;
    }
    if (knob == "refuse") options.refuse_connections = true;
    if (knob == "never-accept") options.never_accept = true;
    // The offset is the prefix's length: "delay:250" gives 250. Text that is no number gives 0.
    if (knob.rfind("delay:", 0) == 0) options.delay_before_bind_ms = std::atoi(knob.c_str() + 6);
    if (knob.rfind("exit-subscribed:", 0) == 0) options.exit_after_subscribed_ms = std::atoi(knob.c_str() + 16);
    if (knob.rfind("idle:", 0) == 0) options.idle_timeout_ms = std::atoi(knob.c_str() + 5);
  }
  options.request_log = env("VANTORELL_FAKE_REQUEST_LOG");

  World world(own_version(argv0), static_cast<int>(getpid()));
  if (std::string file = env("VANTORELL_FAKE_SCENARIO"); !file.empty()) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    // A file that didn't open leaves the stream failed, so the parse is skipped and the message
    // carries no reason.
    if (!in || !world.apply_scenario(parse_json(text.str()), &why)) {
      err("couldn't use the scenario " + file + (why.empty() ? "" : ": " + why));
      return 1;
    }
  }
  if (std::string table = env("VANTORELL_FAKE_FAULTS"); !table.empty()) {
    if (!world.faults.load(parse_json(table))) {
      err("VANTORELL_FAKE_FAULTS must map operations to lists of fault names");
      return 1;
    }
  }
  return serve(std::move(world), state_dir(), options);
}

}  // namespace

// "--version" and "stop" must stand alone, while "start" accepts whatever follows it unchecked.
// Anything else gets the usage line and 64, the customary exit code for wrong usage.
int run_command(const std::vector<std::string>& args) {
  std::string argv0 = args.empty() ? "vantorell" : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (rest == std::vector<std::string>{"--version"}) return version_command(argv0);
  if (rest == std::vector<std::string>{"stop"}) return stop_command();
  if (!rest.empty() && rest[0] == "start") return start_command(argv0);
  err("usage: vantorell --version | start --foreground --app | stop");
  return 64;
}

}  // namespace standin
