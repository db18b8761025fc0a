/*
 * Checks that text is refused before Open and after Close, and that appends are kept whole up to
 * exactly kMaxPending.
 */
#include "cliframe/prof/internal/trace/trace_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cliframe::prof::internal {
namespace {

TEST(TraceBuffer, KeepsWholeEventsUpToItsBoundBetweenTwoTakes) {
  TraceBuffer buffer;
  buffer.Append("before the trace");
  EXPECT_EQ(buffer.Take(), "");

  buffer.Open();
  // Leaves room for four bytes: five would pass the bound, and four then reach it exactly.
  buffer.Append(std::string(TraceBuffer::kMaxPending - 4, 'a'));
  buffer.Append("bbbbb");  // one byte too many: left out whole
  buffer.Append("cccc");
  std::string taken = buffer.Take();
  EXPECT_EQ(taken.size(), TraceBuffer::kMaxPending);
  EXPECT_EQ(taken.substr(taken.size() - 5), "acccc");

  buffer.Append("after the take");
  EXPECT_EQ(buffer.Close(), "after the take");
  buffer.Append("after the close");
  EXPECT_EQ(buffer.Take(), "");
}

}  // namespace
}  // namespace cliframe::prof::internal
