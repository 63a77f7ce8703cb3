#include "zarn-base/src/library_pages.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace zarn {

namespace {

using Range = std::pair<uintptr_t, uintptr_t>;

struct Object {
  uintptr_t base = 0;
  std::string file;                 // the name it was loaded by, without its folder
  std::vector<std::string> needed;  // DT_NEEDED
  std::vector<Range> read_only;     // whole pages of its segments that are never written
  bool wanted = false;
};

std::string_view file_part(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The pages that hold [at, at + size).
Range pages_of(uintptr_t at, size_t size, uintptr_t page) {
  return {at & ~(page - 1), (at + size + page - 1) & ~(page - 1)};
}

// Its names, and the pages that hold the file's own bytes: none when text relocations write
// into segments that are read-only once loaded.
Object object_of(const dl_phdr_info& info, uintptr_t page) {
  Object o;
  o.base = info.dlpi_addr;
  o.file = std::string(file_part(info.dlpi_name ? info.dlpi_name : ""));
  bool text_relocations = false;
  std::vector<Range> written;
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    // The tables the loader relocated, and the writable segments.
    if (ph.p_type == PT_GNU_RELRO || (ph.p_type == PT_LOAD && (ph.p_flags & PF_W)))
      written.push_back(pages_of(info.dlpi_addr + ph.p_vaddr, ph.p_memsz, page));
    if (ph.p_type != PT_DYNAMIC) continue;
    const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + ph.p_vaddr);
    uintptr_t strtab = 0;
    for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == DT_STRTAB) strtab = d->d_un.d_ptr;
      if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) text_relocations = true;
    }
    // The loader makes the table's address absolute where the section is writable, not elsewhere.
    if (strtab != 0 && strtab < info.dlpi_addr) strtab += info.dlpi_addr;
    for (const ElfW(Dyn)* d = dyn; strtab != 0 && d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == DT_NEEDED) o.needed.emplace_back(reinterpret_cast<const char*>(strtab + d->d_un.d_val));
    }
  }
  if (text_relocations) return o;
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
    // Whole pages, less any it shares with a written one.
    auto [from, to] = pages_of(info.dlpi_addr + ph.p_vaddr, ph.p_memsz, page);
    for (const auto& [w_from, w_to] : written) {
      if (w_from >= to || from >= w_to) continue;
      if (w_from <= from)
        from = std::min(to, w_to);
      else
        to = w_from;
    }
    if (from < to) o.read_only.emplace_back(from, to);
  }
  return o;
}

struct Scan {
  uintptr_t page = 4096;
  std::vector<Object> objects;
};

}  // namespace

LoadedObjects loaded_objects() {
  LoadedObjects out;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        static_cast<LoadedObjects*>(data)->bases.push_back(info->dlpi_addr);
        return 0;
      },
      &out);
  return out;
}

size_t library_pages_release(void* library, const LoadedObjects& before) {
  link_map* root = nullptr;
  if (!library || dlinfo(library, RTLD_DI_LINKMAP, &root) != 0 || !root) return 0;
  Scan scan;
  scan.page = uintptr_t(sysconf(_SC_PAGESIZE));
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Scan*>(data);
        s.objects.push_back(object_of(*info, s.page));
        return 0;
      },
      &scan);
  const auto is_old = [&](uintptr_t base) {
    return std::find(before.bases.begin(), before.bases.end(), base) != before.bases.end();
  };
  // The library, then what it needs, as far as those came with it.
  std::vector<size_t> todo;
  for (size_t i = 0; i < scan.objects.size(); ++i) {
    if (scan.objects[i].base == root->l_addr && !is_old(root->l_addr)) todo.push_back(i);
  }
  while (!todo.empty()) {
    Object& o = scan.objects[todo.back()];
    todo.pop_back();
    if (o.wanted) continue;
    o.wanted = true;
    for (const std::string& name : o.needed) {
      for (size_t i = 0; i < scan.objects.size(); ++i) {
        const Object& n = scan.objects[i];
        if (!n.wanted && n.file == name && !is_old(n.base)) todo.push_back(i);
      }
    }
  }
  size_t bytes = 0;
  for (const Object& o : scan.objects) {
    if (!o.wanted) continue;
    for (const auto& [from, to] : o.read_only) {
      if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) bytes += to - from;
    }
  }
  return bytes;
}

}  // namespace zarn
