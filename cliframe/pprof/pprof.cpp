#include "cliframe/pprof/pprof.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "cliframe/base/output.hpp"
#include "cliframe/pprof/internal/index_template.hpp"
#include "cliframe/pprof/internal/pprof_parts.hpp"
#include "cliframe/runtime/process_args.hpp"
#include "cliframe/pprof/internal/pprof_text.hpp"
#include "cliframe/http/buffered_reader.hpp"
#include "cliframe/prof/cpu_profile.hpp"
#include "cliframe/prof/profile.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/prof/trace.hpp"

namespace cliframe::pprof {
namespace {

constexpr std::string_view kPrefix = "/debug/pprof/";

// A writer into the response; write failures are ignored (the client left).
Writer into(http::ResponseWriter& w) {
  return [&w](std::string_view data) { (void)w.Write(data); };
}

// The local date and time as "2006/01/02 15:04:05 ".
std::string dateTimePrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  size_t n = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(text, n);
}

// seconds as a Duration, cut toward zero; beyond the range, its end.
Duration secondsToDuration(double seconds) {
  double nanos = std::trunc(seconds * 1e9);
  if (nanos >= 9.2e18) return Duration::max();
  if (nanos <= -9.2e18) return Duration::min();
  return Duration(static_cast<int64_t>(nanos));
}

// The profile and the trace alike: records into the response, as an
// attachment named filename, from start until stop, which comes after
// seconds or as soon as the client leaves. Answers 400 when the period
// reaches the server's write time-out, and 500 with refusal followed by
// start's error when start fails.
void recordFor(http::ResponseWriter& w, http::Request& r, double seconds, std::string_view filename,
               Error (*start)(Writer), void (*stop)(), std::string_view refusal) {
  if (internal::durationExceedsWriteTimeout(r, seconds)) {
    internal::serveError(w, 400, "profile duration exceeds server's WriteTimeout");
    return;
  }
  // Set before the recording starts, which may write into the response at any time.
  w.Headers().Set("Content-Type", "application/octet-stream");
  w.Headers().Set("Content-Disposition", "attachment; filename=\"" + std::string(filename) + "\"");
  if (Error err = start(into(w))) {
    internal::serveError(w, 500, std::string(refusal) + err.message());
    return;
  }
  internal::sleep(r, secondsToDuration(seconds));
  stop();
}

}  // namespace

Error registerPprof(http::ServeMux& mux) {
  if (Error err = mux.Handle("/debug/pprof/", pprofIndex)) return err;
  if (Error err = mux.Handle("/debug/pprof/cmdline", pprofCmdline)) return err;
  if (Error err = mux.Handle("/debug/pprof/profile", pprofProfile)) return err;
  if (Error err = mux.Handle("/debug/pprof/symbol", pprofSymbol)) return err;
  return mux.Handle("/debug/pprof/trace", pprofTrace);
}

void pprofIndex(http::ResponseWriter& w, http::Request& r) {
  if (r.Path.starts_with(kPrefix) && r.Path.size() > kPrefix.size()) {
    internal::ProfileHandler{r.Path.substr(kPrefix.size())}.ServeHTTP(w, r);
    return;
  }
  std::vector<internal::IndexTemplate::Entry> entries;
  for (const prof::Profile* p : prof::Profiles()) entries.push_back({std::string(p->Name()), p->Count()});
  if (Error err = w.Write(internal::indexTmpl.Execute(entries))) StandardError()(dateTimePrefix() + err.message() + "\n");
}

void internal::ProfileHandler::ServeHTTP(http::ResponseWriter& w, http::Request& r) const {
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  const prof::Profile* p = prof::LookupProfile(name);
  if (p == nullptr) {
    internal::serveError(w, 404, "Unknown profile");
    return;
  }
  if (name == "heap" && internal::ParseInt64(r.FormValue("gc")).value_or(0) > 0) prof::RunGC();
  int64_t debug = internal::ParseInt64(r.FormValue("debug")).value_or(0);
  if (debug != 0) {
    w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  } else {
    w.Headers().Set("Content-Type", "application/octet-stream");
    w.Headers().Set("Content-Disposition", "attachment; filename=\"" + name + "\"");
  }
  // A level beyond int's range means the same as the largest: full detail.
  int level = static_cast<int>(std::clamp<int64_t>(debug, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  (void)p->WriteTo(into(w), level);  // the header went out with the first bytes: a late failure has no status to take
}

void pprofCmdline(http::ResponseWriter& w, http::Request&) {
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  std::string joined;
  std::vector<std::string> args = runtime::ProcessArgs();
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += '\0';
    joined += args[i];
  }
  (void)w.Write(joined);  // the client may be gone; nothing to tell it then
}

void pprofProfile(http::ResponseWriter& w, http::Request& r) {
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  int64_t seconds = internal::ParseInt64(r.FormValue("seconds")).value_or(0);
  if (seconds == 0) seconds = 30;
  recordFor(w, r, static_cast<double>(seconds), "profile", prof::StartCPUProfile, prof::StopCPUProfile,
            "Could not enable CPU profiling: ");
}

void pprofTrace(http::ResponseWriter& w, http::Request& r) {
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  double seconds = internal::ParseFloat64(r.FormValue("seconds")).value_or(0);
  if (!(seconds > 0)) seconds = 1;  // also for NaN
  recordFor(w, r, seconds, "trace", prof::StartTrace, prof::StopTrace, "Could not enable tracing: ");
}

void pprofSymbol(http::ResponseWriter& w, http::Request& r) {
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  // The answer goes out in pieces as the words are read, so that a long
  // input never makes a long answer in memory; a short one is one piece.
  constexpr size_t kPiece = 64 << 10;
  std::string answer = "num_symbols: 1\n";
  std::unique_ptr<http::Reader> query;
  http::Reader* input = r.Body.get();
  if (r.Method != "POST" || input == nullptr) {
    query = http::StringReader(r.Method != "POST" ? r.RawQuery : std::string());
    input = query.get();
  }
  // Addresses are looked up a batch at a time, which costs less than one
  // lookup each; their lines keep the order of the words.
  constexpr size_t kBatch = 256;
  std::vector<uintptr_t> batch;
  auto lookUp = [&] {
    std::vector<std::optional<prof::Function>> found = prof::FunctionsForAddresses(batch);
    for (size_t i = 0; i < batch.size(); ++i) {
      if (!found[i]) continue;
      // "0x<address> <name>\n", written piece by piece: a format call per
      // line costs more than the lookup.
      char hex[2 * sizeof(uintptr_t)];
      char* end = std::to_chars(std::begin(hex), std::end(hex), batch[i], 16).ptr;
      answer += "0x";
      answer.append(hex, end);
      answer += ' ';
      answer += found[i]->name;
      answer += '\n';
    }
    batch.clear();
  };
  http::BufferedReader reader(*input, 4096);
  for (;;) {
    Error err;
    std::string_view word = reader.ReadSlice('+', &err);
    if (!err) word.remove_suffix(1);  // the '+'
    std::optional<uint64_t> address = internal::ParseAddress(word);
    if (address && *address != 0) batch.push_back(static_cast<uintptr_t>(*address));
    if (err) {
      lookUp();
      if (err != http::ErrEndOfInput()) answer += "reading request: " + err.message() + "\n";
      break;
    }
    if (batch.size() < kBatch) continue;
    lookUp();
    if (answer.size() >= kPiece) {
      if (w.Write(answer)) return;  // the client is gone: nobody reads the rest
      answer.clear();
    }
  }
  (void)w.Write(answer);  // the client may be gone; nothing to tell it then
}

}  // namespace cliframe::pprof
