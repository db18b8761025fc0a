/*
 * Sends mixed lines through a LineDroppingStream into an in-memory file and reads that file back
 * while the stream is still open.
 */
#include "cliframe/prof/internal/cpu/library_stderr.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace cliframe::prof::internal {
namespace {

std::string contentsOf(int fd) {
  std::string text(1 << 16, '\0');
  // Reading at offset 0 leaves the file position alone, so later writes still append; a failed
  // read (-1) gives an empty string.
  text.resize(size_t(std::max<ssize_t>(0, pread(fd, text.data(), text.size(), 0))));
  return text;
}

TEST(LineDroppingStreamTest, PassesEveryOtherLineOnAtOnce) {
  int file = memfd_create("dropping-test", MFD_CLOEXEC);
  ASSERT_GE(file, 0);
  LineDroppingStream dropping(file, "PROFILE: ");
  FILE* stream = *dropping.stream();
  ASSERT_NE(stream, nullptr);
  std::fprintf(stream, "one\nPROFILE: interrupts/evictions/bytes = %d/%d/%zu\ntwo\n", 1, 0, size_t(64));
  EXPECT_EQ(contentsOf(file), "one\ntwo\n") << "unbuffered: written before any flush";
  std::fputs("PROFILE: alone\n", stream);
  std::fputc('x', stream);
  // The leading space keeps this line from matching the prefix, even though 'x' went out in an
  // earlier call.
  std::fprintf(stream, " PROFILE: not at the start\nno newline");
  EXPECT_EQ(contentsOf(file), "one\ntwo\nx PROFILE: not at the start\nno newline");
  // The stream is closed after this, but being unbuffered it has nothing left to write.
  close(file);
}

}  // namespace
}  // namespace cliframe::prof::internal
