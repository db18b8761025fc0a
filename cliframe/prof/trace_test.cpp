#include "cliframe/prof/trace.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "cliframe/prof/internal/json_string.hpp"
#include "cliframe/prof/testing/jq.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::JqHolds;

// Collects what a trace writes, from whichever thread writes it.
struct Collected {
  std::mutex mutex;
  std::string text;
  Writer writer() {
    return [this](std::string_view part) {
      std::lock_guard lock(mutex);
      text.append(part);
    };
  }

  // Whether text holds needle yet.
  bool Holds(std::string_view needle) {
    std::lock_guard lock(mutex);
    return text.find(needle) != std::string::npos;
  }
};

// Where the worker waits, so that its samples show a known function: at
// least 60 ms, and until released.
[[gnu::noinline]] void parkInTraceTest(const std::atomic<bool>& released) {
  auto start = Clock::now();
  while (!released || Clock::now() - start < 60ms) std::this_thread::sleep_for(1ms);
  asm volatile("" ::: "memory");
}

TEST(TraceTest, ShortRunHoldsNamesEventsAndSamples) {
  Collected collected;
  ASSERT_FALSE(Tracing());
  ASSERT_FALSE(StartTrace(collected.writer()));
  EXPECT_TRUE(Tracing());
  std::atomic<bool> released{false};
  std::thread worker = StartThread("trace-worker", [&released] {
    TraceInstant("test", "tick", {{"n", "1"}});
    auto start = Clock::now();
    parkInTraceTest(released);
    TraceComplete("test", "work", start, Clock::now(), {{"text", "a\"b\\c\n\x01 \xff"}, {"k", ""}});
  });
  // Samples come every 10 ms; a slow machine (or a sanitizer) may take
  // longer to sample, so the worker stays parked until one shows it.
  for (auto deadline = Clock::now() + 10s; !collected.Holds("parkInTraceTest") && Clock::now() < deadline;) {
    std::this_thread::sleep_for(5ms);
  }
  released = true;
  worker.join();
  StopTrace();
  EXPECT_FALSE(Tracing());
  const std::string& doc = collected.text;

  const std::string worker_tid =
      R"((.traceEvents | map(select(.ph == "M" and .name == "thread_name" and .args.name == "trace-worker"))[0].tid) as $t | )";
  struct Case {
    const char* what;
    std::string filter;
  } cases[] = {
      {"one process name", R"([.traceEvents[] | select(.ph == "M" and .name == "process_name")] | length == 1)"},
      {"the worker is named", worker_tid + "$t != null"},
      {"the test's own thread is named", R"(any(.traceEvents[]; .ph == "M" and .name == "thread_name" and .args.name == "prof_test"))"},
      {"the sampler is named", R"(any(.traceEvents[]; .ph == "M" and .args.name == "prof-trace"))"},
      {"the instant event", worker_tid + R"(any(.traceEvents[]; .ph == "i" and .name == "tick" and .cat == "test" and .s == "t" and .tid == $t and .args == {"n": "1"}))"},
      {"the complete event",
       worker_tid + R"(any(.traceEvents[]; .ph == "X" and .name == "work" and .tid == $t and .dur >= 60000 and .dur < 10000000 and .args == {"text": "a\"b\\c\n\u0001 \ufffd", "k": ""}))"},
      {"the worker's samples show where it waits",
       worker_tid + R"(any(.traceEvents[]; .cat == "sample" and .tid == $t and .name == {"S": "sleeping", "R": "running"}[.args.state] and (.args.stack | any(contains("parkInTraceTest")))))"},
      {"samples of several threads", R"([.traceEvents[] | select(.cat == "sample") | .tid] | unique | length >= 3)"},
      {"every event has what a viewer needs", R"(.traceEvents | all(has("ph") and has("pid") and has("tid") and (.ph == "M" or has("ts"))))"},
  };
  for (const Case& c : cases) EXPECT_TRUE(JqHolds(doc, c.filter)) << c.what << "\n" << doc.substr(0, 2000);
}

TEST(TraceTest, OneTraceAtATimeAndStopWithoutOneDoesNothing) {
  StopTrace();  // none runs
  Collected first, second;
  ASSERT_FALSE(StartTrace(first.writer()));
  Error again = StartTrace(second.writer());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.message(), "tracing is already enabled");
  StopTrace();
  StopTrace();
  TraceInstant("test", "after", {});
  EXPECT_TRUE(second.text.empty());
  EXPECT_TRUE(JqHolds(first.text, R"(.traceEvents | all(.name != "after"))"));
  // And a new one may start.
  Collected third;
  ASSERT_FALSE(StartTrace(third.writer()));
  TraceInstant("test", "third", {});
  StopTrace();
  EXPECT_TRUE(JqHolds(third.text, R"(any(.traceEvents[]; .name == "third"))"));
}

// A stream that stops taking text after the document's head, as a client
// that no longer reads, holds up the sampler and so the stop of its trace;
// a start meanwhile is refused at once, not made to wait for that stop.
TEST(TraceTest, StartIsRefusedAtOnceWhileAStopWaitsForItsStream) {
  std::mutex mutex;
  std::condition_variable changed;
  int writes = 0;
  bool released = false;
  ASSERT_FALSE(StartTrace([&](std::string_view) {
    std::unique_lock lock(mutex);
    ++writes;
    changed.notify_all();
    if (writes > 1) changed.wait(lock, [&] { return released; });
  }));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return writes > 1; })) << "the sampler never wrote its samples";
  }
  std::thread stopper([] { StopTrace(); });
  // The stop has begun once recording has ended; its sampler then waits for the stream.
  for (auto deadline = Clock::now() + 10s; Tracing() && Clock::now() < deadline;) std::this_thread::sleep_for(1ms);
  auto second = std::async(std::launch::async, [] { return StartTrace([](std::string_view) {}); });
  bool answered = second.wait_for(5s) == std::future_status::ready;
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  stopper.join();
  ASSERT_TRUE(answered) << "the second start waited for the first trace's stream";
  Error err = second.get();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "tracing is already enabled");
  EXPECT_FALSE(Tracing());
  // Once the stop is done, a trace may start again.
  ASSERT_FALSE(StartTrace([](std::string_view) {}));
  StopTrace();
}

TEST(TraceTest, EventsFromManyThreadsStayWholeWhileTheTraceStops) {
  Collected collected;
  ASSERT_FALSE(StartTrace(collected.writer()));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        if (Tracing()) TraceInstant("test", "busy", {{"key", "value"}});
      }
    });
  }
  std::this_thread::sleep_for(30ms);
  StopTrace();
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_TRUE(JqHolds(collected.text, R"(any(.traceEvents[]; .name == "busy"))"));
}

TEST(JsonStringTest, EscapesWhatJsonNeedsAndReplacesInvalidUtf8) {
  struct Case {
    std::string_view text, json;
  } cases[] = {
      {"", R"("")"},
      {"plain é € 𝄞", R"("plain é € 𝄞")"},
      {"\"\\/", R"("\"\\/")"},
      {"\n\r\t\b\x1f\x7f", R"("\n\r\t\u0008\u001f)" "\x7f" R"(")"},
      {std::string_view("a\0b", 3), R"("a\u0000b")"},
      {"\xff", R"("\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},          // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate
      {"\xe2\x82", R"("\ufffd\ufffd")"},          // cut short
      {"x\xe2\x82\xacy", R"("x€y")"},
  };
  for (const Case& c : cases) {
    std::string out;
    internal::AppendJsonString(&out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

}  // namespace
}  // namespace cliframe::prof
