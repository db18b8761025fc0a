#include "cliframe/envconfig/internal/naming.hpp"

#include <vector>

namespace cliframe::envconfig::internal {
namespace {

// Compared case-sensitively. A constant table: built at compile time, never
// destroyed, so loading at exit time is safe.
constexpr std::string_view kInitialisms[] = {
    "ACL",  "API", "ASCII", "CPU",  "CSS",  "DNS",  "EOF", "ETA",  "GPU",  "GUID", "HTML",
    "HTTP", "HTTPS", "ID",  "IP",   "JSON", "LHS",  "OS",  "QPS",  "RAM",  "RHS",  "RPC",
    "SLA",  "SMTP", "SQL",  "SSH",  "TCP",  "TLS",  "TTL", "UDP",  "UI",   "UID",  "UUID",
    "URI",  "URL", "UTF8",  "VM",   "XML",  "XMPP", "XSRF", "XSS", "OAuth",
};
static_assert(std::size(kInitialisms) == 42);

// The length of the longest initialism that text begins with; 0 for none.
size_t initialismAt(std::string_view text) {
  size_t best = 0;
  for (std::string_view entry : kInitialisms) {
    if (entry.size() > best && text.starts_with(entry)) best = entry.size();
  }
  return best;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
char toLower(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string SnakeCase(std::string_view name) {
  std::vector<std::string_view> words;
  size_t start = 0;
  // A word's first character never splits it, so scanning starts one past
  // the current word's start, also right after an initialism.
  for (size_t i = 1; i < name.size();) {
    if (!isUpper(name[i])) {
      ++i;
      continue;
    }
    if (size_t length = initialismAt(name.substr(start)); length > 0) {
      words.push_back(name.substr(start, length));
      start += length;
      i = start + 1;
    } else {
      words.push_back(name.substr(start, i - start));
      start = i++;
    }
  }
  if (start < name.size()) words.push_back(name.substr(start));

  std::string out;
  out.reserve(name.size() + words.size());
  for (std::string_view word : words) {
    if (!out.empty()) out += '_';
    for (char c : word) out += toLower(c);
  }
  return out;
}

}  // namespace cliframe::envconfig::internal
