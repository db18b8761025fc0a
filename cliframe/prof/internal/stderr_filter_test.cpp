/*
 * Checks the filter from outside by pointing descriptor 2 at a memory file of the test's own, so
 * the filter saves and restores that file rather than the real standard error. Text written
 * before, during and after the filtered call must come out in order, without the prefixed line.
 */
#include "cliframe/prof/internal/stderr_filter.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "cliframe/base/output.hpp"

namespace cliframe::prof::internal {
namespace {

// What reaches standard error while body runs.
template <class Body>
std::string standardErrorOf(Body body) {
  int file = memfd_create("stderr-test", MFD_CLOEXEC);
  int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text(1 << 16, '\0');
  // Reads from offset 0, whatever the writes did to the file offset, and trims the buffer to the
  // bytes read; a failed read gives an empty string. Output past 65536 bytes would be cut off.
  text.resize(size_t(std::max<ssize_t>(0, pread(file, text.data(), text.size(), 0))));
  close(file);
  return text;
}

TEST(DropStderrLinesTest, KeepsEveryOtherLineInOrder) {
  std::string seen = standardErrorOf([] {
    (void)WriteAll(STDERR_FILENO, "before\n");
    DropStderrLines("PROFILE: ", [] {
      (void)WriteAll(STDERR_FILENO, "one\nPROFILE: interrupts/evictions/bytes = 1/0/64\ntwo\n");
      std::thread other([] { (void)WriteAll(STDERR_FILENO, "from another thread\n"); });
      // Joining inside the callback fixes the order of the two writers, so the expected text is
      // exact.
      other.join();
      (void)WriteAll(STDERR_FILENO, "no newline at the end");
    });
    (void)WriteAll(STDERR_FILENO, "\nafter\n");
  });
  EXPECT_EQ(seen, "before\none\ntwo\nfrom another thread\nno newline at the end\nafter\n");
}

}  // namespace
}  // namespace cliframe::prof::internal
