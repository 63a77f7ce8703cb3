/*
 * Gives a test throwaway state on disk and in the process, through guards that change something in
 * the constructor and undo it in the destructor. Guards in one scope unwind in reverse order, so a
 * TempDir declared before a ScopedCwd into it is removed after the old directory is back.
 * Environment and working directory belong to the whole process, so other threads see the changes
 * too.
 */
#pragma once
// Temporary folders, scripts and environment for the daemon client's tests.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vantorell_test {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "vz-daemon-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& rel) const { return path / rel; }
};

inline void write_file(const fs::path& p, const std::string& text, int mode = 0644) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  // The stream is a temporary that closes at the end of its statement, so chmod comes after the
  // write and sets the mode whatever the umask.
  chmod(p.c_str(), static_cast<mode_t>(mode));
}

inline void write_script(const fs::path& p, const std::string& body) { write_file(p, "#!/bin/sh\n" + body + "\n", 0755); }

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets (or unsets, with none) environment variables for one scope and restores them after.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (auto& [name, value] : vars) {
      const char* old = getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Backwards, so a name listed twice ends at its first value: A=0 set to 1 and then 2 saves 0
    // and 1, and 0 is restored last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs one scope in another working directory.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() {
    std::error_code ec;
    fs::current_path(saved_, ec);
  }

 private:
  fs::path saved_;
};

}  // namespace vantorell_test
