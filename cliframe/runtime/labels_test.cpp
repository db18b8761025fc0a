/*
 * Checks that label scopes nest and restore, and that labels stay with their thread unless
 * StartThread passes them on.
 */
#include "cliframe/runtime/labels.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::runtime {
namespace {

TEST(LabelsTest, ScopesNestAddAndRestore) {
  EXPECT_TRUE(CurrentLabels().empty());
  EXPECT_TRUE(CurrentLabelsFlat().empty());
  {
    Labels outer({{"phase", "load"}, {"user", "ann"}});
    EXPECT_EQ(CurrentLabels(), (std::vector<Label>{{"phase", "load"}, {"user", "ann"}}));
    {
      // The inner phase replaces the value in place and so stays first; shard is new and goes
      // last.
      Labels inner({{"phase", "index"}, {"shard", "3"}});
      EXPECT_EQ(CurrentLabels(), (std::vector<Label>{{"phase", "index"}, {"user", "ann"}, {"shard", "3"}}));
      // The length is explicit because the text holds NULs: 6+6+5+4+6+2 = 29. The literal is split
      // before the 3, since "\03" would be one octal escape.
      EXPECT_EQ(CurrentLabelsFlat(), std::string_view("phase\0index\0user\0ann\0shard\0" "3\0", 29));
    }
    EXPECT_EQ(CurrentLabels(), (std::vector<Label>{{"phase", "load"}, {"user", "ann"}}));
  }
  EXPECT_TRUE(CurrentLabels().empty());
}

TEST(LabelsTest, BelongToTheirThreadAndPassToThreadsItStarts) {
  Labels mine({{"phase", "serve"}});
  std::vector<Label> seenByStd, seenByStarted;
  // A plain std::thread bypasses StartThread, so nothing hands it the labels.
  std::thread([&] { seenByStd = CurrentLabels(); }).join();
  StartThread("labelled", [&] { seenByStarted = CurrentLabels(); }).join();
  EXPECT_TRUE(seenByStd.empty()) << "a thread of its own starts with none";
  EXPECT_EQ(seenByStarted, (std::vector<Label>{{"phase", "serve"}}));
}

}  // namespace
}  // namespace cliframe::runtime
