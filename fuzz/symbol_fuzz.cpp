// Feeds arbitrary symbol-lookup inputs, as a POST body or as the raw query
// of another method, to the real "/debug/pprof/symbol" handler. "@" in the
// input stands for the address of a function of this program, so that
// lookups that find a name are reached too. Checks the whole answer: the
// first line, one "0x<address> <name>" line for each "+"-separated word
// that is a non-zero address inside a function, in order, and the
// "reading request: " line after a word too long for the handler's buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cliframe/pprof/pprof.hpp"
#include "cliframe/http/request.hpp"
#include "cliframe/http/response_recorder.hpp"
#include "cliframe/prof/symbol.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

constexpr size_t kBuffer = 4096;  // the handler's read buffer

// What strtoull with base 0 reads from the whole of word; none for 0, a
// sign, blanks or anything left over.
std::optional<uint64_t> addressOf(const std::string& word) {
  if (word.empty() || word[0] < '0' || word[0] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(word.c_str(), &end, 0);
  if (errno != 0 || end != word.c_str() + word.size() || value == 0) return std::nullopt;
  return value;
}

// The answer's lines after the first, as far as they are certain: up to a
// word whose length sits at the buffer's edge, where the reader may end
// either way. *certain says whether the whole answer is known.
std::string expectedLines(std::string_view input, bool* certain) {
  std::string lines;
  *certain = true;
  for (;;) {
    size_t plus = input.find('+');
    std::string word(input.substr(0, plus));
    if (word.size() + 1 >= kBuffer && word.size() <= kBuffer) {
      *certain = false;
      return lines;
    }
    if (word.size() > kBuffer) return lines + "reading request: ";
    if (std::optional<uint64_t> address = addressOf(word)) {
      if (auto f = prof::FunctionForAddress(uintptr_t(*address))) lines += fmt::format("{:#x} {}\n", *address, f->name);
    }
    if (plus == std::string_view::npos) return lines;
    input.remove_prefix(plus + 1);
  }
}

std::string withFunctionAddresses(std::string_view text) {
  std::string address = fmt::format("{:#x}", reinterpret_cast<uintptr_t>(&expectedLines));
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += address;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static constexpr std::array<const char*, 4> kMethods = {"POST", "GET", "HEAD", "PUT"};
  std::string method = kMethods[in.ConsumeIntegralInRange<size_t>(0, kMethods.size() - 1)];
  int repeats = in.ConsumeIntegralInRange(1, 8);  // so that inputs outgrow the buffer
  std::string once = withFunctionAddresses(in.ConsumeRemainingBytesAsString());
  std::string input;
  for (int i = 0; i < repeats; ++i) input += once;

  http::Request r;
  Check(!http::NewRequest(method, "/debug/pprof/symbol", &r), "the request is made");
  if (method == "POST") {
    r.Body = http::StringReader(input);
  } else {
    r.RawQuery = input;
  }
  http::ResponseRecorder w;
  pprof::pprofSymbol(w, r);

  Check(w.Code() == 200, "the lookup always answers 200");
  Check(w.ResultHeaders().Get("Content-Type") == "text/plain; charset=utf-8", "the answer is plain text");
  const std::string& body = w.Body();
  constexpr std::string_view kFirst = "num_symbols: 1\n";
  Check(body.starts_with(kFirst), "the answer begins with num_symbols", body.substr(0, 64));
  bool certain = false;
  std::string want = expectedLines(input, &certain);
  std::string_view got = std::string_view(body).substr(kFirst.size());
  if (want.ends_with("reading request: ")) {
    Check(got.starts_with(want) && got.ends_with('\n') && got.find('\n', want.size()) == got.size() - 1,
          "a word too long ends the answer with one reading-request line", std::string(got.substr(0, 256)));
  } else if (certain) {
    Check(got == want, "one line per address inside a function, in order", std::string(got.substr(0, 256)));
  } else {
    Check(got.starts_with(want), "one line per address inside a function, in order", std::string(got.substr(0, 256)));
  }
  return 0;
}
