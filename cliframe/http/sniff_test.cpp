/*
 * Feeds a table of bodies to DetectContentType and compares the whole returned string, charset
 * included, with the expected one.
 */
#include "cliframe/http/sniff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cliframe::http {
namespace {

using namespace std::string_literals;

TEST(DetectContentType, KnowsCommonSignaturesAndTellsTextFromBinary) {
  const std::string html = "text/html; charset=utf-8";
  const std::string text = "text/plain; charset=utf-8";
  const std::string binary = "application/octet-stream";
  struct {
    // A std::string keeps bytes after a NUL only when it is built with a length, so rows with an
    // embedded NUL carry the s suffix: "a\0b"s has three bytes and is binary, while the plain
    // literal would stop at "a" and count as text.
    std::string data;
    std::string want;
  } cases[] = {
      {"<!DOCTYPE html><html>", html},
      {" \t\r\n<HTML>\n<head>", html},
      {"<html lang=en>", html},
      {"<p>hi", html},
      {"<!-- note -->", html},
      {"<table >", html},
      {"<html", text},     // no blank or '>' after the tag
      {"<brick>", text},   // <br must end there
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"GIF89a...", "image/gif"},
      {"\x89PNG\r\n\x1A\n\0\0"s, "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"\x1F\x8B\x08\0"s, "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {"\xEF\xBB\xBFhello", text},
      {"\xFF\xFEh\0"s, "text/plain; charset=utf-16le"},
      {"\xFE\xFF\0h"s, "text/plain; charset=utf-16be"},
      {"", text},
      {"hello, world\n", text},
      {"\x1B[1mbold\x1B[0m\f\t\r\n", text},  // escape, form feed and friends are text
      {"caf\xC3\xA9", text},
      {"a\0b"s, binary},
      {"\x01\x02", binary},
      {"x\x0B", binary},
      {std::string(kSniffLength, 'a') + '\0', text},  // past the window
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch. The printed body tells which row
  // failed, since cases have no names, and PrintToString escapes its control bytes.
  for (const auto& c : cases) EXPECT_EQ(DetectContentType(c.data), c.want) << testing::PrintToString(c.data);
}

}  // namespace
}  // namespace cliframe::http
