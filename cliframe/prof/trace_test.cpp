/*
 * Runs traces end to end: each test starts a recording, lets one or more threads add events, stops
 * it and queries the JSON that reached the writer with jq filters. Recording is state of the whole
 * process, so a trace has to be stopped before the next can start. The text is read only after the
 * StopTrace that writes it has returned, or the thread that called it has been joined.
 */
#include "cliframe/prof/trace.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "cliframe/testing/jq.hpp"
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
  // The writer captures this, so the Collected must outlive the StopTrace that calls it.
  Writer writer() {
    return [this](std::string_view part) {
      std::lock_guard lock(mutex);
      text.append(part);
    };
  }
};

// Where the worker waits, so that its samples show a known function: at
// least 60 ms, and until released. Sets parked once inside.
[[gnu::noinline]] void parkInTraceTest(std::atomic<bool>& parked, const std::atomic<bool>& released) {
  // Set from inside the function, so that whoever sees the flag knows this frame is already on the
  // worker's stack.
  parked = true;
  // The 60 ms floor holds even when the release comes at once; the "work" event, which encloses
  // this call, can therefore be required to last at least 60000 microseconds.
  auto start = Clock::now();
  while (!released || Clock::now() - start < 60ms) std::this_thread::sleep_for(1ms);
  // A compiler barrier after the loop: the function still has something to do, so a sleep cannot
  // become a tail call that drops this frame from the samples.
  asm volatile("" ::: "memory");
}

TEST(TraceTest, ShortRunHoldsNamesEventsAndSamples) {
  Collected collected;
  ASSERT_FALSE(Tracing());
  // An Error converts to true when it holds a failure, so false here means the trace started.
  ASSERT_FALSE(StartTrace(collected.writer()));
  EXPECT_TRUE(Tracing());
  std::atomic<bool> parked{false}, released{false};
  std::thread worker = runtime::StartThread("trace-worker", [&parked, &released] {
    TraceInstant("test", "tick", {{"n", "1"}});
    auto start = Clock::now();
    parkInTraceTest(parked, released);
    // The first argument needs every kind of escaping: quote, backslash, newline, a control byte,
    // and 0xff, which is not valid UTF-8 and is expected back as U+FFFD. The second checks that an
    // empty value is kept.
    TraceComplete("test", "work", start, Clock::now(), {{"text", "a\"b\\c\n\x01 \xff"}, {"k", ""}});
  });
  // Samples come every 10 ms; a slow machine (or a sanitizer) may take
  // longer to sample, so the worker stays parked until a round that began
  // after it parked is done.
  auto deadline = Clock::now() + 10s;
  while (!parked && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // Two more rounds are needed because the next one counted may have begun before the worker
  // parked: read at 7, the loop waits for 9, which began after 8 was done.
  uint64_t parkedAt = internal::SamplesTaken();
  while (internal::SamplesTaken() < parkedAt + 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  released = true;
  // Joined before the stop, since the worker records its complete event last and the trace must
  // still be running then.
  worker.join();
  StopTrace();
  EXPECT_FALSE(Tracing());
  const std::string& doc = collected.text;

  // Binds $t to the worker's tid, found through its thread_name event. It ends in a pipe, so a
  // filter must follow it.
  const std::string worker_tid =
      R"((.traceEvents | map(select(.ph == "M" and .name == "thread_name" and .args.name == "trace-worker"))[0].tid) as $t | )";
  // Each filter must yield true. The nesting filter turns microseconds into whole nanoseconds
  // first, so that floating-point error in ts + dur does not look like an overlap; slices 0-10 and
  // 10-20 pass as disjoint, 0-10 and 5-15 fail.
  struct Case {
    const char* what;
    std::string filter;
  } cases[] = {
      {"the process and its samples named",
       R"([.traceEvents[] | select(.ph == "M" and .name == "process_name") | .args.name] == ["prof_test", "prof_test samples"])"},
      {"the worker is named", worker_tid + "$t != null"},
      {"the test's own thread is named", R"(any(.traceEvents[]; .ph == "M" and .name == "thread_name" and .args.name == "prof_test"))"},
      {"the sampler is named", R"(any(.traceEvents[]; .ph == "M" and .args.name == "prof-trace"))"},
      {"the instant event", worker_tid + R"(any(.traceEvents[]; .ph == "i" and .name == "tick" and .cat == "test" and .s == "t" and .tid == $t and .args == {"n": "1"}))"},
      {"the complete event",
       worker_tid + R"(any(.traceEvents[]; .ph == "X" and .name == "work" and .tid == $t and .dur >= 60000 and .dur < 10000000 and .args == {"text": "a\"b\\c\n\u0001 \ufffd", "k": ""}))"},
      {"the worker's samples show where it waits, inside its state",
       worker_tid + R"([.traceEvents[] | select(.cat == "sample" and .ph == "X" and .tid == $t)] as $s | )"
                    R"(any($s[]; .name | contains("parkInTraceTest")) and )"
                    R"(any($s[]; .name == "sleeping" or .name == "running"))"},
      {"samples of several threads", R"([.traceEvents[] | select(.cat == "sample") | .tid] | unique | length >= 3)"},
      {"the slices of each samples track nest, as viewers draw them",
       R"([.traceEvents[] | select(.cat == "sample") | {tid, b: (.ts * 1000 | round), e: ((.ts + .dur) * 1000 | round)}] )"
       R"(| group_by(.tid) | all(. as $s | all($s[]; . as $x | all($s[]; . as $y | )"
       R"($x.e <= $y.b or $y.e <= $x.b or ($x.b <= $y.b and $y.e <= $x.e) or ($y.b <= $x.b and $x.e <= $y.e)))))"},
      {"samples on their own process, the framework's events on the threads' own",
       R"((.traceEvents[0].pid) as $p | all(.traceEvents[] | select(.ph != "M"); (.cat == "sample") == (.pid != $p)))"},
      {"every event has what a viewer needs", R"(.traceEvents | all(has("ph") and has("pid") and has("tid") and (.ph == "M" or has("ts"))))"},
  };
  for (const Case& c : cases) EXPECT_TRUE(JqHolds(doc, c.filter)) << c.what << "\n" << doc.substr(0, 2000);
}

TEST(TraceTest, OneTraceAtATimeAndStopWithoutOneDoesNothing) {
  StopTrace();  // none runs
  Collected first, second;
  ASSERT_FALSE(StartTrace(first.writer()));
  // The refused start must leave the first trace recording, and its own writer uncalled.
  Error again = StartTrace(second.writer());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.message(), "tracing is already enabled");
  StopTrace();
  // The first call already ended the trace, so this one finds none and must not write the document
  // again.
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

// A stream that does not take the document (a client that no longer
// reads) holds up only the caller of StopTrace: the recording has ended
// before the stream is written, so another trace starts at once.
TEST(TraceTest, AStreamThatDoesNotTakeTheDocumentHoldsUpOnlyItsStop) {
  // Two promises order the threads: writing reports that StopTrace has reached the writer, release
  // keeps it blocked there while a second trace runs.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> writing;
  std::string first;
  ASSERT_FALSE(StartTrace([&](std::string_view document) {
    // A promise can be set only once, so this relies on the document arriving in a single call.
    writing.set_value();
    released.wait();
    // Written on the stopper thread without a lock; the join below makes it visible to the check.
    first = document;
  }));
  std::this_thread::sleep_for(30ms);
  std::thread stopper([] { StopTrace(); });
  // The bounded wait lets a stop that never writes be reported as an error.
  bool reached = writing.get_future().wait_for(10s) == std::future_status::ready;
  Error second = reached ? StartTrace([](std::string_view) {}) : NewError("the stop never wrote");
  EXPECT_FALSE(second) << second.message();
  EXPECT_EQ(Tracing(), !second);
  // Stops the second trace while the first is still held in its writer, so the second's whole life
  // falls inside the block.
  StopTrace();
  release.set_value();
  stopper.join();
  EXPECT_TRUE(JqHolds(first, R"(.traceEvents | length > 1)")) << "the first document, whole";
}

// Tracing may turn false between a thread's check and its TraceInstant, so events race with the
// stop. An event cut in half would break the JSON, and the filter would fail.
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
  // Set only after StopTrace returns, so that the threads keep recording throughout the stop.
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_TRUE(JqHolds(collected.text, R"(any(.traceEvents[]; .name == "busy"))"));
}

}  // namespace
}  // namespace cliframe::prof
