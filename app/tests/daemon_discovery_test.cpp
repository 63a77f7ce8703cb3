// Finding the daemon program: directories, PATH, version probes, discovery and choice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/src/daemon/discovery.h"
#include "app/src/daemon/paths.h"
#include "app/tests/daemon_test_support.h"

namespace vantorell::daemon_discovery_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_script;
using vantorell_test::read_file;

SemVer v(const char* text) { return *parse_semver(text); }

TEST(DaemonDirs, HomeAndStateDirectoryFallBacks) {
  struct Case {
    std::optional<std::string> home, profile, vhome;
    std::string want_home, want_state;
  };
  const std::vector<Case> cases = {
      {"/h", "/p", std::nullopt, "/h", "/h/.vantorell"},
      {"", std::nullopt, std::nullopt, ".", "./.vantorell"},
      {"", "/p", "", "/p", "/p/.vantorell"},
      {std::nullopt, std::nullopt, "/state/dir", ".", "/state/dir"},
  };
  for (auto& c : cases) {
    ScopedEnv env{{"HOME", c.home}, {"USERPROFILE", c.profile}, {"VANTORELL_HOME", c.vhome}};
    EXPECT_EQ(home_dir(), fs::path(c.want_home));
    EXPECT_EQ(state_dir(), fs::path(c.want_state));
  }
}

TEST(DaemonDirs, PrivateDirectoriesAreMode0700) {
  TempDir tmp;
  ASSERT_TRUE(make_private_dirs(tmp / "a/b/state").ok());
  for (auto rel : {"a", "a/b", "a/b/state"}) {
    struct stat st {};
    ASSERT_EQ(stat((tmp / rel).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << rel;
  }
  vantorell_test::write_file(tmp / "file", "x");
  EXPECT_FALSE(make_private_dirs(tmp / "file").ok());

  // An existing directory that others may enter is tightened; the parents it did not make keep
  // their modes.
  fs::create_directories(tmp / "open/state");
  ASSERT_EQ(chmod((tmp / "open").c_str(), 0755), 0);
  ASSERT_EQ(chmod((tmp / "open/state").c_str(), 0777), 0);
  ASSERT_TRUE(make_private_dirs(tmp / "open/state").ok());
  struct stat st {};
  ASSERT_EQ(stat((tmp / "open/state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((tmp / "open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // One that belongs to another user is refused and left as it is: its programs are not ours
  // to run. As root the test makes one; otherwise the root directory is another user's.
  fs::path foreign = "/";
  if (getuid() == 0) {
    foreign = tmp / "theirs";
    fs::create_directories(foreign);
    ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  auto refused = make_private_dirs(foreign);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "owned by another user");
  if (getuid() == 0) {
    ASSERT_EQ(stat(foreign.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
  }
}

TEST(SemVerOrder, ParsesAndOrders) {
  for (auto bad : {"1.2", "v1.2.3", "01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+", "1.2.3 ", "", "1.2.x", "1.2.3-a..b"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  EXPECT_EQ(semver_text(v("1.2.3-rc.1+b.007")), "1.2.3-rc.1+b.007");
  const std::vector<std::string> ascending = {"0.4.9", "0.5.0-alpha", "0.5.0-alpha.1", "0.5.0-alpha.beta",
                                              "0.5.0-beta.2", "0.5.0-beta.11", "0.5.0-rc.1", "0.5.0",
                                              "0.5.0+build.1", "0.5.0+build.2", "0.10.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(v(ascending[i].c_str()), v(ascending[i + 1].c_str())) << ascending[i];
  EXPECT_LT(v("0.5.0-beta.1"), MIN_DAEMON_VERSION);
  EXPECT_FALSE(v("0.5.0+build.1") < MIN_DAEMON_VERSION);
  EXPECT_EQ(compare_precedence(v("0.5.0+a"), v("0.5.0")), std::strong_ordering::equal);
}

TEST(DaemonPath, PathForProgram) {
  EXPECT_EQ(path_for_program("/opt/x/bin/vantorell", "/usr/bin:/opt/x/bin/"), "/usr/bin:/opt/x/bin/");
  EXPECT_EQ(path_for_program("/opt/x/bin/vantorell", "/usr/bin"), "/opt/x/bin:/usr/bin");
  EXPECT_EQ(path_for_program("/opt/x/bin/vantorell", "/usr/bin::/bin"), "/opt/x/bin:/usr/bin::/bin");
  EXPECT_EQ(path_for_program("vantorell", "/usr/bin"), "/usr/bin");
  EXPECT_EQ(path_for_program("/opt/a:b/vantorell", "/usr/bin"), "/usr/bin");
}

TEST(DaemonPath, LoginShellPath) {
  TempDir tmp;
  write_script(tmp / "good-shell", "printf '  /usr/bin:/bin\\n'");
  write_script(tmp / "blank-shell", "printf '   '");
  write_script(tmp / "failing-shell", "echo /x; exit 1");
  write_script(tmp / "slow-shell", "/bin/sleep 3; echo /late");
  struct Case {
    std::string shell;
    std::string want;
  };
  // Empty entries of $PATH stay in the fallback; the common directories follow it.
  const std::string fallback =
      "/p1::/p2:/opt/homebrew/bin:/usr/local/bin:/h/.local/bin:/h/.bun/bin:/h/.npm-global/bin:/h/.volta/bin";
  const std::vector<Case> cases = {
      {"good-shell", "/usr/bin:/bin"}, {"blank-shell", fallback},   {"failing-shell", fallback},
      {"slow-shell", fallback},        {"missing-shell", fallback},
  };
  for (auto& c : cases) {
    ScopedEnv env{{"SHELL", (tmp / c.shell).string()}, {"PATH", "/p1::/p2"}, {"HOME", "/h"}};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(login_shell_path(zarn::ChildLimits{300ms, 10ms}), c.want) << c.shell;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.shell;
  }
  ScopedEnv env{{"SHELL", (tmp / "missing-shell").string()}, {"PATH", "/p"}, {"HOME", "/we:ird"}};
  EXPECT_EQ(login_shell_path(zarn::ChildLimits{300ms, 10ms}), "/p");
  // A relative $SHELL would name a file of the working directory: it is not run, nor is a bare
  // name found only through an empty or relative $PATH entry.
  vantorell_test::ScopedCwd cwd(tmp.path);
  for (const char* shell : {"good-shell", "./good-shell"}) {
    for (const char* path : {"/p", "/p::.", "/p:."}) {
      ScopedEnv relative{{"SHELL", shell}, {"PATH", path}, {"HOME", "/h"}};
      EXPECT_EQ(login_shell_path(zarn::ChildLimits{2s, 10ms}).substr(0, 3), "/p:") << shell << " with " << path;
    }
  }
  // A bare name is the shell of that name on $PATH, as a shell started by name is found.
  ScopedEnv bare{{"SHELL", "good-shell"}, {"PATH", "/nonexistent:" + tmp.path.string()}, {"HOME", "/h"}};
  EXPECT_EQ(login_shell_path(zarn::ChildLimits{2s, 10ms}), "/usr/bin:/bin");
}

TEST(DaemonProbe, VersionRule) {
  TempDir tmp;
  struct Case {
    std::string output;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"vantorell v0.7.2", "0.7.2"},
      {"vantorell 0.7.2\\n\\n", "0.7.2"},
      {"vantorell 0.7.2 (npm)", std::nullopt},
      {"v1.2", std::nullopt},
      {"vv1.2.3", std::nullopt},
      {"", std::nullopt},
      {"first line 9.9.9\\nvantorell 1.0.0-rc.1+b5", "1.0.0-rc.1+b5"},
  };
  for (auto& c : cases) {
    write_script(tmp / "vantorell", "printf '" + c.output + "'");
    auto got = probe_cli_version(tmp / "vantorell", "/usr/bin:/bin");
    EXPECT_EQ(got ? std::optional(semver_text(*got)) : std::nullopt, c.want) << c.output;
  }
  // The probe runs with the PATH it is given and "--version" as its only argument.
  write_script(tmp / "vantorell", "[ \"$*\" = --version ] && [ \"$PATH\" = /usr/bin:/bin ] && echo 2.0.0");
  EXPECT_TRUE(probe_cli_version(tmp / "vantorell", "/usr/bin:/bin"));
}

TEST(DaemonProbe, StandinVersionKnobs) {
  struct Case {
    std::string mode;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"", "0.7.0"}, {"v", "0.7.0"}, {"paren", std::nullopt}, {"fail", std::nullopt},
      {"bad-utf8", std::nullopt}, {"huge", "0.7.0"}, {"slow", std::nullopt}, {"grandchild", "0.7.0"},
  };
  for (auto& c : cases) {
    ScopedEnv env{{"VANTORELL_FAKE_VERSION_MODE", c.mode}, {"VANTORELL_FAKE_VERSION", std::nullopt}};
    // The limit leaves a loaded machine time to start the stand-in; "slow" sleeps a minute, so
    // coming back well before that means the probe gave up on it.
    auto start = std::chrono::steady_clock::now();
    auto got = probe_cli_version(VANTORELL_STANDIN, "/usr/bin:/bin", zarn::ChildLimits{4s, 10ms});
    EXPECT_EQ(got ? std::optional(semver_text(*got)) : std::nullopt, c.want) << c.mode;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.mode;
  }
}

std::vector<DaemonCandidate> under(const std::vector<DaemonCandidate>& all, const fs::path& root) {
  std::vector<DaemonCandidate> out;
  for (auto& c : all)
    if (c.path.string().rfind(root.string(), 0) == 0) out.push_back(c);
  return out;
}

TEST(DaemonDiscovery, OrderKindsLinksAndVersions) {
  TempDir tmp;
  fs::path home = tmp / "home", state = tmp / "state";
  auto version_script = [](const fs::path& p, const std::string& ver) { write_script(p, "echo vantorell " + ver); };
  version_script(tmp / "app/vantorell", "0.7.0");
  version_script(state / "daemon/0.6.0/vantorell", "0.6.0");
  version_script(state / "daemon/0.10.0/vantorell", "0.10.0");
  version_script(state / "daemon/latest/vantorell", "9.9.9");  // not a version: not a managed copy
  version_script(tmp / "bin-a/vantorell", "0.8.0");
  fs::create_directories(tmp / "bin-b");
  fs::create_symlink(tmp / "bin-a/vantorell", tmp / "bin-b/vantorell");
  fs::create_directories(home / ".local/bin");
  fs::create_symlink(tmp / "bin-a/vantorell", home / ".local/bin/vantorell");
  version_script(home / ".bun/bin/vantorell", "0.4.0");
  version_script(home / ".nvm/versions/node/v20.1.0/bin/vantorell", "0.9.0");
  version_script(home / ".nvm/versions/node/v18.2.0/bin/vantorell", "v0.9.1");
  version_script(home / ".local/share/fnm/node-versions/v21/installation/bin/vantorell", "broken version");
  fs::create_directories(home / ".nvm/versions/node/v16/bin");  // no program inside
  // A program in the working directory, reachable through an empty or "." PATH entry: never run.
  fs::path cwd = tmp / "cwd";
  write_script(cwd / "vantorell", "touch " + (tmp / "ran-from-cwd").string() + "; echo 9.0.0");
  fs::path old = fs::current_path();
  fs::current_path(cwd);
  std::string search = (tmp / "bin-a").string() + "::.:bin:" + (tmp / "bin-b").string();
  auto found = under(discover_daemon(tmp / "app/vantorell", search, state, home), tmp.path);
  fs::current_path(old);

  struct Want {
    std::string rel;
    DaemonKind kind;
    std::optional<std::string> version;
  };
  const std::vector<Want> want = {
      {"app/vantorell", DaemonKind::Shipped, "0.7.0"},
      {"state/daemon/0.10.0/vantorell", DaemonKind::Managed, "0.10.0"},
      {"state/daemon/0.6.0/vantorell", DaemonKind::Managed, "0.6.0"},
      {"bin-a/vantorell", DaemonKind::Npm, "0.8.0"},
      {"home/.bun/bin/vantorell", DaemonKind::Npm, "0.4.0"},
      {"home/.nvm/versions/node/v18.2.0/bin/vantorell", DaemonKind::Npm, "0.9.1"},
      {"home/.nvm/versions/node/v20.1.0/bin/vantorell", DaemonKind::Npm, "0.9.0"},
      {"home/.local/share/fnm/node-versions/v21/installation/bin/vantorell", DaemonKind::Npm, std::nullopt},
  };
  ASSERT_EQ(found.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(found[i].path, tmp / want[i].rel) << i;
    EXPECT_EQ(found[i].kind, want[i].kind) << i;
    EXPECT_EQ(found[i].version ? std::optional(semver_text(*found[i].version)) : std::nullopt, want[i].version) << i;
  }
  EXPECT_FALSE(fs::exists(tmp / "ran-from-cwd"));
  EXPECT_EQ(choose_daemon(found)->path, tmp / "state/daemon/0.10.0/vantorell");
}

TEST(DaemonDiscovery, ProbesRunTogetherAndLateOnesAreKilled) {
  // Each of the first three probes answers only once all three have started, so one after
  // another the first would wait for the others until the limit killed it. The fourth would
  // sleep for ten minutes. The limit is generous for a loaded sanitizer build.
  TempDir tmp;
  const std::string mark = (tmp / "started-").string();
  const fs::path late_pid = tmp / "late.pid";
  std::string search;
  for (int i = 0; i < 4; ++i) {
    fs::path dir = tmp / ("d" + std::to_string(i));
    const std::string n = std::to_string(i);
    write_script(dir / "vantorell",
                 i == 3 ? "echo $$ > '" + late_pid.string() + "'; exec /bin/sleep 600"
                        : "/bin/touch '" + mark + n + "'\n"
                          "while [ ! -e '" + mark + "0' ] || [ ! -e '" + mark + "1' ] || [ ! -e '" + mark + "2' ]; do "
                          "/bin/sleep 0.05; done\n"
                          "echo 1.0." + n);
    search += (i ? ":" : "") + dir.string();
  }
  auto found = under(discover_daemon(std::nullopt, search, tmp / "state", tmp / "home", zarn::ChildLimits{10s, 10ms}), tmp.path);
  ASSERT_EQ(found.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const auto& version = found[static_cast<size_t>(i)].version;
    ASSERT_TRUE(version) << "probe " << i << " came back without a version";
    EXPECT_EQ(semver_text(*version), "1.0." + std::to_string(i));
  }
  EXPECT_FALSE(found[3].version);
  // The late probe did start, and is gone: killed at the limit, not waited for.
  const std::string pid_text = vantorell_test::read_file(late_pid);
  ASSERT_FALSE(pid_text.empty());
  const pid_t late = static_cast<pid_t>(std::stol(pid_text));
  EXPECT_TRUE(kill(late, 0) != 0 && errno == ESRCH) << "the late probe still runs";
}

TEST(DaemonDiscovery, ChooseByVersionThenKind) {
  auto c = [](DaemonKind k, std::optional<const char*> ver, const char* path) {
    return DaemonCandidate{path, ver ? parse_semver(*ver) : std::nullopt, k};
  };
  using K = DaemonKind;
  struct Case {
    std::vector<DaemonCandidate> list;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {{c(K::Managed, "0.7.0", "m"), c(K::Shipped, "0.7.0", "s"), c(K::Npm, "0.6.9", "n")}, "s"},
      {{c(K::Shipped, "0.7.0", "s"), c(K::Npm, "0.7.0", "n")}, "n"},
      {{c(K::Npm, "0.4.0", "n"), c(K::Shipped, std::nullopt, "s")}, "s"},
      {{c(K::Npm, "0.4.0", "n")}, std::nullopt},
      {{c(K::Npm, "0.8.0", "n1"), c(K::Npm, "0.8.0", "n2")}, "n2"},
      {{c(K::Npm, "0.5.0-beta.1", "n"), c(K::Managed, "0.5.0+build.1", "m")}, "m"},
      {{c(K::Npm, "0.5.0", "n"), c(K::Managed, "0.5.0+b", "m")}, "m"},
      {{}, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto got = choose_daemon(cases[i].list);
    EXPECT_EQ(got ? std::optional(got->path.string()) : std::nullopt, cases[i].want) << i;
  }
}

TEST(DaemonDiscovery, ShippedCopyBesideTheExecutable) {
  TempDir tmp;
  write_script(tmp / "app/bin/vantorell", "");
  EXPECT_EQ(shipped_daemon_path_for(tmp / "app/bin/vantorell-connect"), tmp / "app/bin/vantorell");
  write_script(tmp / "app/Resources/bin/vantorell", "");
  EXPECT_EQ(shipped_daemon_path_for(tmp / "app/bin/vantorell-connect"), tmp / "app/bin/../Resources/bin/vantorell");
  fs::create_directories(tmp / "empty/vantorell");  // a folder is not a program
  EXPECT_FALSE(shipped_daemon_path_for(tmp / "empty/vantorell-connect"));
}

TEST(DaemonDiscovery, CopyToStateBin) {
  TempDir tmp;
  vantorell_test::write_file(tmp / "src/vantorell", "program-1");
  auto copy = copy_to_state_bin(tmp / "src/vantorell", tmp / "state");
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(*copy, tmp / "state/bin/vantorell");
  EXPECT_EQ(read_file(*copy), "program-1");
  struct stat st {};
  stat(copy->c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  stat((tmp / "state/bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // An identical copy is left alone.
  ino_t inode = (stat(copy->c_str(), &st), st.st_ino);
  ASSERT_TRUE(copy_to_state_bin(tmp / "src/vantorell", tmp / "state").ok());
  stat(copy->c_str(), &st);
  EXPECT_EQ(st.st_ino, inode);
  // Same size, other bytes: copied again.
  vantorell_test::write_file(tmp / "src/vantorell", "program-2");
  ASSERT_TRUE(copy_to_state_bin(tmp / "src/vantorell", tmp / "state").ok());
  EXPECT_EQ(read_file(*copy), "program-2");
  EXPECT_FALSE(copy_to_state_bin(tmp / "src/missing", tmp / "state").ok());

  // A copy killed before its rename left its work behind: the next copy clears it, and only
  // that of a writer that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const fs::path stale = tmp / ("state/bin/.vantorell.partial-" + std::to_string(ended));
  const fs::path at_work = tmp / ("state/bin/.vantorell.partial-" + std::to_string(::getppid()));
  vantorell_test::write_file(stale, "half");
  vantorell_test::write_file(at_work, "half");
  vantorell_test::write_file(tmp / "src/vantorell", "program-3");
  ASSERT_TRUE(copy_to_state_bin(tmp / "src/vantorell", tmp / "state").ok());
  EXPECT_EQ(read_file(*copy), "program-3");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(at_work));
}

}  // namespace
}  // namespace vantorell::daemon_discovery_test
