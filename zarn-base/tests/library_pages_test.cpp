#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/library_pages.h"

namespace zarn::library_pages_test {
namespace {

struct Segments {
  std::string_view file;
  std::vector<std::pair<uintptr_t, uintptr_t>> code;  // executable segments
};

// The executable segments of the loaded object whose name ends in `file`.
Segments code_of(std::string_view file) {
  Segments s{file, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Segments*>(data);
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.size() < s.file.size() || name.substr(name.size() - s.file.size()) != s.file) return 0;
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            s.code.emplace_back(info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        }
        return 0;
      },
      &s);
  return s;
}

// Pages of the object's code mapped into this process now, from the present bits of pagemap.
size_t mapped_code_pages(std::string_view file) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t n = 0;
  for (const auto& [from, to] : code_of(file).code) {
    for (uintptr_t p = from & ~(page - 1); p < to; p += page) {
      uint64_t entry = 0;
      if (pread(fd, &entry, sizeof entry, off_t(p / page * sizeof entry)) == sizeof entry && (entry >> 63)) ++n;
    }
  }
  close(fd);
  return n;
}

using QuarkFn = uint32_t (*)();
using QuarkText = const char* (*)(uint32_t);

// A library loaded after the mark and the one it needs give their code back and still run,
// through their relocated tables; loaded before the mark, or named by no handle, nothing goes.
TEST(LibraryPages, ReleasesWhatALibraryBroughtAndItStillRuns) {
  EXPECT_EQ(library_pages_release(nullptr, loaded_objects()), 0u);
  ASSERT_TRUE(code_of("libgio-2.0.so.0").code.empty()) << "the test needs GIO not loaded yet";
  const LoadedObjects before = loaded_objects();
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(gio, nullptr) << dlerror();
  auto quark = reinterpret_cast<QuarkFn>(dlsym(gio, "g_io_error_quark"));
  auto text = reinterpret_cast<QuarkText>(dlsym(gio, "g_quark_to_string"));
  ASSERT_NE(quark, nullptr);
  ASSERT_NE(text, nullptr);
  const uint32_t q = quark();
  EXPECT_STREQ(text(q), "g-io-error-quark");
  ASSERT_GT(mapped_code_pages("libgio-2.0.so.0"), 0u);

  // Marked after GIO came: it stays.
  EXPECT_EQ(library_pages_release(gio, loaded_objects()), 0u);
  EXPECT_GT(mapped_code_pages("libgio-2.0.so.0"), 0u);

  EXPECT_GT(library_pages_release(gio, before), 0u);
  EXPECT_EQ(mapped_code_pages("libgio-2.0.so.0"), 0u);
  EXPECT_EQ(mapped_code_pages("libgobject-2.0.so.0"), 0u);

  EXPECT_EQ(quark(), q);
  EXPECT_STREQ(text(q), "g-io-error-quark");
  EXPECT_GT(mapped_code_pages("libgio-2.0.so.0"), 0u);
}

}  // namespace
}  // namespace zarn::library_pages_test
