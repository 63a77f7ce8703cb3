#pragma once
// One spare object of a type per thread: what a dropped owner leaves (emptied, its capacity
// kept) for the thread's next owner, so that a fresh one does not fault in new memory. The
// state is plain thread-local data, so owners dropped on other threads or after the thread's
// teardown simply free theirs.
#include <memory>
#include <utility>

namespace zarn {

template <class T>
class ThreadSpare {
 public:
  // The kept object, or nullptr.
  static std::unique_ptr<T> take() {
    State& s = state();
    open(s);
    return std::unique_ptr<T>(std::exchange(s.kept, nullptr));
  }
  // Keeps `v` for the thread's next take, unless one is kept already or the thread never took
  // one or is being torn down.
  static void give(std::unique_ptr<T> v) {
    State& s = state();
    if (!s.open || s.kept != nullptr) return;
    s.kept = v.release();
  }

 private:
  struct State {
    T* kept = nullptr;
    bool open = false;
    bool closed = false;
  };
  struct Closer {
    ~Closer() {
      State& s = state();
      delete std::exchange(s.kept, nullptr);
      s.open = false;
      s.closed = true;
    }
  };
  static State& state() {
    thread_local State s;
    return s;
  }
  static void open(State& s) {
    if (s.open || s.closed) return;
    thread_local Closer closer;
    (void)closer;
    s.open = true;
  }
};

}  // namespace zarn
