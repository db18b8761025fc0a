#include "cliframe/flags/internal/wrap.hpp"

#include "cliframe/flags/internal/text.hpp"

namespace cliframe::flags::internal {
namespace {

constexpr int kMinWidth = 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Appends the pieces of one trimmed line. Each step looks at no more than
// width + 1 characters, so a line costs time in proportion to its length.
void wrapLine(std::string_view line, size_t width, std::string_view indent, std::string* out) {
  while (true) {
    size_t pos = 0;
    size_t chars = 0;
    size_t lastSpace = std::string_view::npos;
    size_t cut = 0;  // byte offset after width - 1 characters
    while (pos < line.size() && chars < width) {
      if (line[pos] == ' ') lastSpace = pos;
      pos += FirstCharLength(line.substr(pos));
      if (++chars == width - 1) cut = pos;
    }
    if (pos >= line.size()) {  // no longer than width
      out->append(line);
      return;
    }
    if (lastSpace != std::string_view::npos) {
      out->append(trim(line.substr(0, lastSpace)));
      line = trim(line.substr(lastSpace + 1));
    } else {
      out->append(line.substr(0, cut));
      *out += '-';
      line = line.substr(cut);
    }
    *out += '\n';
    out->append(indent);
  }
}

}  // namespace

std::string Wrap(std::string_view text, int width, std::string_view indent) {
  size_t w = size_t(width < kMinWidth ? kMinWidth : width);
  std::string out;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view line =
        trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!first) {
      out += '\n';
      if (!line.empty()) out.append(indent);
    }
    first = false;
    wrapLine(line, w, indent, &out);
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace cliframe::flags::internal
