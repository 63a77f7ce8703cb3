/*
 * Exercises the process-wide registry of marks, texts and counters through snapshots taken before
 * and after the calls. Marks and texts keep their first value, while counters add up until the
 * first frame is presented. That switch is thrown inside an exit test, which runs in a process of
 * its own, so counting goes on for the other tests here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "zarn-base/src/trace_marks.h"

namespace zarn::trace_marks_test {
namespace {

// Gives the first entry of that name, or null. The pointer leads into the list, so it is good only
// while the snapshot lives; a temporary snapshot lasts to the end of the full expression.
template <class Entry>
const Entry* find_entry(const std::vector<Entry>& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
  return it == list.end() ? nullptr : &*it;
}

// The registry is process-wide, so each test uses names of its own.
TEST(TraceMarks, FirstInstantAndFirstTextWin) {
  trace_mark("test.marks.first");
  TraceSnapshot before = trace_snapshot();
  trace_mark("test.marks.first");
  TraceSnapshot after = trace_snapshot();
  // Equal sizes show that the second mark added no entry, and the equal instants below show that
  // it didn't move the first.
  ASSERT_EQ(before.marks.size(), after.marks.size());
  EXPECT_EQ(find_entry(before.marks, "test.marks.first")->at, find_entry(after.marks, "test.marks.first")->at);

  EXPECT_FALSE(trace_text_recorded("test.adapter"));
  trace_record_text("test.adapter", "lavapipe");
  trace_record_text("test.adapter", "other");
  EXPECT_TRUE(trace_text_recorded("test.adapter"));
  EXPECT_EQ(find_entry(trace_snapshot().texts, "test.adapter")->value, "lavapipe");
}

TEST(TraceMarks, CountersWrapAndStopAtFirstPresent) {
  // Totals wrap modulo 2^64: the maximum plus 1 is 0, and plus 2 is 1.
  trace_count("test.count.wrap", std::numeric_limits<uint64_t>::max());
  trace_count("test.count.wrap", 2);
  EXPECT_EQ(find_entry(trace_snapshot().counts, "test.count.wrap")->total, 1u);
  {
    TraceTimer timer("test.count.timer_ns");
  }
  // The timer records when its scope ends. Only the entry's presence is checked, as the elapsed
  // time varies.
  EXPECT_NE(find_entry(trace_snapshot().counts, "test.count.timer_ns"), nullptr);

  // Once the first frame is on screen nothing counts, not even a name never seen before.
  EXPECT_EXIT(
      {
        set_first_frame_presented();
        trace_count("test.count.wrap", 5);
        trace_count("test.count.late", 1);
        TraceSnapshot s = trace_snapshot();
        bool ok = find_entry(s.counts, "test.count.wrap")->total == 1 && !find_entry(s.counts, "test.count.late");
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Eight threads race to create the same 50 names, so a lookup and insert that weren't one step
// could leave duplicates.
TEST(TraceMarks, ManyThreadsKeepOneEntryPerName) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        std::string name = "test.threads." + std::to_string(i % 50);
        trace_mark(name);
        trace_count(name, 1);
        // Which thread's text is kept depends on timing, so only the number of entries is checked
        // later.
        trace_record_text(name, std::to_string(t));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  TraceSnapshot s = trace_snapshot();
  for (int i = 0; i < 50; ++i) {
    std::string name = "test.threads." + std::to_string(i);
    EXPECT_EQ(std::count_if(s.marks.begin(), s.marks.end(), [&](auto& e) { return e.name == name; }), 1);
    EXPECT_EQ(std::count_if(s.texts.begin(), s.texts.end(), [&](auto& e) { return e.name == name; }), 1);
    const TraceCountEntry* c = find_entry(s.counts, name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->total, 32u);  // 8 threads × 4 visits each
  }
}

}  // namespace
}  // namespace zarn::trace_marks_test
