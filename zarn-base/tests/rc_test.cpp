// Shared handles keep freed blocks for the thread's next ones: a value made in a reused block
// is whole, copies share until one writes, and handles dropped on another thread or after the
// thread's teardown are freed rather than lost.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zarn-base/src/rc.h"

namespace zarn::rc_test {
namespace {

struct Part {
  std::string text;
  std::vector<int> numbers;
};

TEST(Rc, ReusedBlocksHoldWholeValuesAndCopiesShareUntilWritten) {
  for (int round = 0; round < 3; ++round) {
    std::vector<Cow<Part>> parts(2000);
    for (size_t i = 0; i < parts.size(); ++i) {
      Part& p = parts[i].mut();
      EXPECT_TRUE(p.text.empty());
      EXPECT_TRUE(p.numbers.empty());
      p.text = "part " + std::to_string(i) + " of a long enough text to leave the string";
      p.numbers.assign(i % 7, int(i));
    }
    Cow<Part> copy = parts[5];
    EXPECT_TRUE(copy.shares_with(parts[5]));
    copy.mut().text = "changed";
    EXPECT_FALSE(copy.shares_with(parts[5]));
    for (size_t i = 0; i < parts.size(); ++i) {
      ASSERT_EQ(parts[i].get()->text, "part " + std::to_string(i) + " of a long enough text to leave the string");
      ASSERT_EQ(parts[i].get()->numbers.size(), i % 7);
    }
    EXPECT_EQ(copy.get()->text, "changed");
  }
}

// Handles made on one thread and dropped on another: each thread keeps or frees its own.
TEST(Rc, HandlesDroppedOnOtherThreadsAndAtThreadExit) {
  std::vector<Rc<Part>> made;
  for (int i = 0; i < 500; ++i) made.push_back(Rc<Part>::make(Part{std::to_string(i), {i}}));
  std::thread worker([moved = std::move(made)]() mutable {
    // Made before the thread keeps any free block, so dropped after it has let them go.
    static thread_local std::vector<Rc<Part>> late;
    late.reserve(100);
    moved.clear();
    for (int i = 0; i < 100; ++i) late.push_back(Rc<Part>::make(Part{"late", {i}}));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(late[size_t(i)]->numbers[0], i);
  });
  worker.join();
  const Rc<Part> after = Rc<Part>::make(Part{"after", {1, 2}});
  EXPECT_EQ(after->text, "after");
  EXPECT_EQ(after.use_count(), 1u);
}

// A part counting how it was made: built in its block, it was never copied or moved there.
struct Counted {
  int copies = 0;
  int moves = 0;
  std::string text;
  Counted() = default;
  explicit Counted(std::string t) : text(std::move(t)) {}
  Counted(const Counted& o) : copies(o.copies + 1), moves(o.moves), text(o.text) {}
  Counted(Counted&& o) noexcept : copies(o.copies), moves(o.moves + 1), text(std::move(o.text)) {}
};

TEST(Rc, PartBuiltInItsBlockReplacesOnlyItsOwnHandle) {
  Cow<Counted> a;
  EXPECT_EQ(a.get(), nullptr);
  a.emplace_from([] { return Counted("first"); });
  Cow<Counted> b = a;
  Counted& made = b.emplace_from([] { return Counted("second"); });
  EXPECT_EQ(&made, b.get());
  EXPECT_EQ(made.copies + made.moves, 0);
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_EQ(a.get()->text, "first");
  EXPECT_EQ(a.get()->copies + a.get()->moves, 0);
  Rc<Counted> empty;
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.use_count(), 0u);
}

}  // namespace
}  // namespace zarn::rc_test
