/*
 * Skips the empty lines before a request line, then judges only the version after the line's last
 * blank. A line without a blank, or with a version of another shape, goes to the parser unchanged.
 */
#include "cliframe/http/internal/request_line.hpp"

#include <string_view>

namespace cliframe::http::internal {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RequestLineVerdict ScreenRequestLine(std::span<char> bytes, size_t* skip) {
  size_t start = 0;
  while (start < bytes.size()) {
    if (bytes[start] == '\n') {
      start += 1;
    } else if (bytes[start] == '\r' && start + 1 < bytes.size() && bytes[start + 1] == '\n') {
      start += 2;
    } else {
      break;
    }
  }
  *skip = start;
  std::string_view rest(bytes.data() + start, bytes.size() - start);
  size_t end = rest.find('\n');
  if (end == std::string_view::npos) return RequestLineVerdict::needMore;
  std::string_view line = rest.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  size_t blank = line.rfind(' ');
  if (blank == std::string_view::npos) return RequestLineVerdict::parse;
  std::string_view version = line.substr(blank + 1);
  // Only the shape HTTP/d.d is judged here; any other the parser refuses.
  if (version.size() != 8 || !version.starts_with("HTTP/") || !isDigit(version[5]) || version[6] != '.' ||
      !isDigit(version[7])) {
    return RequestLineVerdict::parse;
  }
  if (version[5] != '1') return RequestLineVerdict::unsupportedVersion;
  // The index counts from the start of bytes, so the skipped lines are added back: in "\r\nGET /
  // HTTP/1.7" start is 2 and blank 5, which puts the minor digit at 15.
  if (version[7] > '1') bytes[start + blank + 1 + 7] = '1';
  return RequestLineVerdict::parse;
}

}  // namespace cliframe::http::internal
