/*
 * Escapes and cleans request paths and splits form-encoded lists, working on views of the input
 * and copying only into the results. CleanPath keeps a stack of segments and joins it at the end.
 */
#include "cliframe/http/internal/url.hpp"

#include "cliframe/base/text.hpp"
#include "cliframe/http/percent_coding.hpp"

namespace cliframe::http::internal {

std::string EscapePath(std::string_view path) { return PercentEncode(path, "-._~!$&'()*+,;=:@/"); }

std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(pos, slash - pos);
    if (segment == "..") {
      // A ".." with nothing left to cancel is dropped, so "/../etc" becomes "/etc".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = slash + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  // Looks at the original path, since the segments no longer show a closing slash: "/a/b/../"
  // gives "/a/", but "/a/b/.." gives "/a".
  if (out.empty() || (!path.empty() && path.back() == '/')) out += '/';
  return out;
}

Error ParseQuery(std::string_view text, std::vector<std::pair<std::string, std::string>>* out) {
  Error first;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name, value;
    // Without '=' eq is npos, so substr takes the whole pair as the name.
    if (!PercentDecode(pair.substr(0, eq), true, &name) ||
        (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, &value))) {
      if (!first) first = NewError("invalid form escape in " + Quote(pair));
      continue;
    }
    out->emplace_back(std::move(name), std::move(value));
  }
  return first;
}

}  // namespace cliframe::http::internal
