#include "cliframe/cli/profiler_options.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "cliframe/base/errno_text.hpp"
#include "cliframe/base/output.hpp"
#include "cliframe/cli/app.hpp"
#include "cliframe/pprof/pprof.hpp"
#include "cliframe/http/listener.hpp"
#include "cliframe/http/server.hpp"
#include "cliframe/log/default.hpp"
#include "cliframe/prof/cpu_profile.hpp"
#include "cliframe/prof/rates.hpp"
#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::cli {
namespace {

// Serves mux on listener on the thread "pprof-http" for the rest of the
// process; the connections get threads of their own. The thread keeps the
// multiplexer alive, so requests still in flight while the process exits
// never meet a destroyed one.
Error startServer(std::shared_ptr<http::Listener> listener, std::shared_ptr<http::ServeMux> mux) {
  try {
    runtime::StartThread("pprof-http", [listener, mux] {
      Error err = http::Serve(*listener, [mux](http::ResponseWriter& w, http::Request& r) { mux->ServeHTTP(w, r); });
      if (err) log::Errorf(err, "failed to serve http pprof endpoint");
    }).detach();
  } catch (const std::system_error& e) {
    return NewError(std::string("cannot start the http pprof endpoint: ") + e.what());
  }
  return Error();
}

// The whole-run profile's file: writes into it and remembers the first
// failure, which the profile's stop then logs.
class ProfileFile {
 public:
  ProfileFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  void write(std::string_view data) {
    if (failure_.empty() && !WriteAll(fd_, data)) failure_ = "write " + path_ + ": " + ErrnoText(errno);
  }

  // Logs the failure, if any, as one error record naming the file.
  void reportFailure() const {
    if (!failure_.empty()) log::With({{"file", path_}})->Errorf(NewError(failure_), "failed to write CPU pprof");
  }

 private:
  std::string path_;
  int fd_;
  std::string failure_;  // written by the profile's writer, read after it stopped
};

}  // namespace

Error ProfilerOptions::Init(App& app) {
  const ProfilerOptions options = *this;  // the values as they stand now
  prof::SetBlockProfileRate(options.ProfilerBlockRate);
  if (options.ProfilerMutexFraction >= 0) (void)prof::SetMutexProfileFraction(options.ProfilerMutexFraction);

  if (options.ProfilerHTTP) {
    log::With({{"address", options.ProfilerEndpoint}})->Debugf("starting http pprof endpoint");
    if (Error err = pprof::registerPprof(app.DebugServeMux())) return err;
    Result<std::unique_ptr<http::Listener>> listener = http::Listen("tcp", options.ProfilerEndpoint);
    if (!listener.ok()) return listener.error();
    if (Error err = startServer(std::move(*listener), app.SharedDebugServeMux())) return err;
  }

  if (!options.ProfilerCPU.empty()) {
    log::With({{"file", options.ProfilerCPU}})->Debugf("starting CPU pprof");
    int fd = ::open(options.ProfilerCPU.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      std::string reason = ErrnoText(errno);  // read before the message's strings can allocate
      return NewError("open " + options.ProfilerCPU + ": " + reason);
    }
    auto file = std::make_shared<ProfileFile>(options.ProfilerCPU, fd);
    if (Error err = prof::StartCPUProfile([file](std::string_view data) { file->write(data); })) {
      ::close(fd);
      return err;
    }
    // The file stays open: the process's exit releases it.
    app.Defer([file] {
      prof::StopCPUProfile();
      file->reportFailure();
    });
  }
  return Error();
}

}  // namespace cliframe::cli
