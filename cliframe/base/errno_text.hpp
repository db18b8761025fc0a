// The system's text for an errno value, written the way our messages are.
#pragma once

#include <cstring>
#include <string>

namespace cliframe {

// strerror(code) with its first letter in lower case ("address already in
// use", "no such file or directory"), so that it reads well after a colon
// in a one-line error; a leading acronym keeps its case. Thread-safe.
inline std::string ErrnoText(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, in buffer or a static string.
  std::string text = ::strerror_r(code, buffer, sizeof buffer);
  bool acronym = text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z';
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !acronym) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace cliframe
