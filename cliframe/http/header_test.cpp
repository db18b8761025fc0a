/*
 * Takes one Header through replacing, adding and deleting fields under differing spellings,
 * checking that they reach the same entry.
 */
#include "cliframe/http/header.hpp"

#include <gtest/gtest.h>

namespace cliframe::http {
namespace {

TEST(Header, NamesMatchWithoutCase) {
  Header h;
  h.Set("Content-Type", "text/plain");
  EXPECT_EQ(h.Get("content-type"), "text/plain");
  EXPECT_TRUE(h.Has("CONTENT-TYPE"));
  h.Set("content-TYPE", "text/html");
  EXPECT_EQ(h.Values("Content-Type"), std::vector<std::string>{"text/html"});
  ASSERT_EQ(h.All().size(), 1u);
  EXPECT_EQ(h.All().begin()->first, "Content-Type");  // as first spelled

  h.Add("vary", "a");
  h.Add("Vary", "b");
  EXPECT_EQ(h.Get("VARY"), "a");
  EXPECT_EQ(h.Values("vary"), (std::vector<std::string>{"a", "b"}));

  h.Del("CONTENT-type");
  // Deleting an absent name must do nothing.
  h.Del("absent");
  EXPECT_FALSE(h.Has("Content-Type"));
  EXPECT_EQ(h.Get("Content-Type"), "");
  EXPECT_TRUE(h.Values("Content-Type").empty());
  h.Set("X-Empty", "");
  // Get returns an empty string for both an absent and an empty field; Has tells them apart.
  EXPECT_TRUE(h.Has("x-empty"));
}

}  // namespace
}  // namespace cliframe::http
