#include "cliframe/http/sniff.hpp"

#include <algorithm>

namespace cliframe::http {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// Tags that open an HTML document; matched without case and only when a
// blank or '>' follows, so "<br" opens a page but "<brick" does not.
constexpr std::string_view kHtmlOpenings[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",  "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR", "<P",   "<!--",
};

// Exact prefixes; '?' in a pattern matches any byte.
struct Signature {
  std::string_view pattern;
  std::string_view type;
};
constexpr Signature kSignatures[] = {
    {"%PDF-", "application/pdf"},
    {"%!PS-Adobe-", "application/postscript"},
    {"\xFE\xFF", "text/plain; charset=utf-16be"},
    {"\xFF\xFE", "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF", "text/plain; charset=utf-8"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"\x89PNG\r\n\x1A\n", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"RIFF????WEBPVP", "image/webp"},
    {"\x1F\x8B\x08", "application/x-gzip"},
    {"PK\x03\x04", "application/zip"},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool opensHtml(std::string_view data, std::string_view tag) {
  if (data.size() <= tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (upper(data[i]) != tag[i]) return false;
  }
  char after = data[tag.size()];
  return after == ' ' || after == '>';
}

bool hasSignature(std::string_view data, std::string_view pattern) {
  if (data.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != data[i]) return false;
  }
  return true;
}

// Control bytes that never occur in text; tab, newline, form feed,
// carriage return and escape do.
bool isBinaryByte(unsigned char c) { return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F); }

}  // namespace

std::string DetectContentType(std::string_view data) {
  data = data.substr(0, std::min(data.size(), kSniffLength));

  std::string_view text = data;
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  for (std::string_view tag : kHtmlOpenings) {
    if (opensHtml(text, tag)) return std::string(kHtml);
  }
  if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";

  for (const Signature& s : kSignatures) {
    if (hasSignature(data, s.pattern)) return std::string(s.type);
  }
  bool binary = std::any_of(data.begin(), data.end(), [](char c) { return isBinaryByte(static_cast<unsigned char>(c)); });
  return std::string(binary ? "application/octet-stream" : kPlainText);
}

}  // namespace cliframe::http
