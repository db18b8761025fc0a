#include "cliframe/prof/cpu_profile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cliframe/prof/internal/heap/allocator.hpp"
#include "cliframe/prof/internal/encode/cpu_profile_proto.hpp"
#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/cpu/profiler_library.hpp"
#include "cliframe/prof/internal/cpu/library_stderr.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof {

namespace {

// libprofiler's C interface, as its header declares it.
struct ProfilerOptions {
  int (*filter_in_thread)(void* arg);
  void* filter_in_thread_arg;
};
struct Libprofiler {
  int (*startWithOptions)(const char* fname, const ProfilerOptions* options);
  void (*stop)();
};

constexpr std::string_view kProfilerReport = "PROFILE: ";
constexpr size_t kReadChunk = 64 * 1024;
// libprofiler keeps each distinct stack once, some 500 bytes: a profile
// stays far below this, and past it the rest is left out.
constexpr size_t kMaxRecorded = size_t(64) << 20;

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A profile that runs: where it goes, the file it samples into and when it
// started.
struct Session {
  Writer out;
  int fd;
  std::chrono::steady_clock::time_point start;
};

// What the profile file holds, up to kMaxRecorded.
std::string readRecorded(int fd) {
  std::string recorded;
  std::string chunk(kReadChunk, '\0');
  while (recorded.size() < kMaxRecorded) {
    ssize_t n = pread(fd, chunk.data(), std::min(chunk.size(), kMaxRecorded - recorded.size()), off_t(recorded.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    recorded.append(chunk.data(), size_t(n));
  }
  return recorded;
}

class CpuProfiler {
 public:
  Error start(Writer out) CLIFRAME_EXCLUDES(mu_) {
    runtime::LockGuard lock(mu_);
    if (busy_) return NewError("cpu profiling already in use");
    if (Error err = loadLocked()) return err;
    std::string dir = temporaryDirectory();
    std::string path = dir + "/cliframe-cpu-XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
      const char* reason = std::strerror(errno);  // read before the message's strings can allocate
      return NewError("cpu profiling unavailable: cannot create a temporary file in " + dir + ": " + reason);
    }
    ProfilerOptions options{};
    int started = lib_.startWithOptions(path.c_str(), &options);
    // libprofiler holds the file open by now; the name is no longer needed,
    // and without it nothing is left behind should the process die.
    unlink(path.c_str());
    if (started == 0) {
      close(fd);
      return NewError("cpu profiling unavailable: libprofiler refused to start");
    }
    session_ = Session{std::move(out), fd, std::chrono::steady_clock::now()};
    busy_ = true;
    return {};
  }

  void stop() CLIFRAME_EXCLUDES(mu_) {
    std::optional<Session> session;
    void (*stopProfiler)() = nullptr;
    {
      runtime::LockGuard lock(mu_);
      if (!session_) return;
      session.swap(session_);
      stopProfiler = lib_.stop;  // the library stays as it is while busy_
    }
    stopProfiler();
    auto duration = std::chrono::steady_clock::now() - session->start;
    {
      runtime::LockGuard lock(mu_);
      busy_ = false;
    }
    // The profiler is free again: naming the samples' functions, and the
    // stream, which may take as long as its reader likes (a client that
    // stopped reading), hold up no other profile. The file is this
    // session's own.
    std::string recorded = readRecorded(session->fd);
    close(session->fd);
    session->out(internal::CpuProfileProto(recorded, duration));
    // What naming the functions and encoding the profile freed goes back
    // too: a thread's arena keeps it otherwise.
    internal::ReleaseFreeMemory();
  }

  void setSoname(std::string soname) CLIFRAME_EXCLUDES(mu_) {
    runtime::LockGuard lock(mu_);
    if (busy_) return;
    soname_ = std::move(soname);
    loaded_ = false;
  }

 private:
  Error loadLocked() CLIFRAME_REQUIRES(mu_) {
    if (loaded_) return {};
    std::string error;
    void* handle = internal::OpenLibrary(soname_, &error);
    if (handle == nullptr || !internal::FindSymbol(handle, "ProfilerStartWithOptions", &lib_.startWithOptions, &error) ||
        !internal::FindSymbol(handle, "ProfilerStop", &lib_.stop, &error)) {
      return NewError("cpu profiling unavailable: " + error + "; install libgoogle-perftools4");
    }
    // libprofiler's sample buffers (some 10 MB) are freed at every stop:
    // mapped on their own, they leave nothing behind.
    internal::KeepLargeBlocksMapped();
    // Its report at every stop goes to a stream of its own, which drops it.
    // Should that fail, the report reaches standard error; nothing worse.
    // Never destroyed: libprofiler may write to it while the process exits.
    static auto* profilerStderr = new internal::LineDroppingStream(STDERR_FILENO, kProfilerReport);
    if (*profilerStderr->stream() != nullptr) (void)internal::RedirectLibraryStderr(handle, profilerStderr->stream());
    loaded_ = true;
    return {};
  }

  runtime::Mutex mu_;
  std::string soname_ CLIFRAME_GUARDED_BY(mu_) = internal::kProfilerSoname;
  bool loaded_ CLIFRAME_GUARDED_BY(mu_) = false;
  Libprofiler lib_ CLIFRAME_GUARDED_BY(mu_){};
  bool busy_ CLIFRAME_GUARDED_BY(mu_) = false;  // from start until libprofiler has stopped
  std::optional<Session> session_ CLIFRAME_GUARDED_BY(mu_);
};

// Created on the first start and never destroyed: a profile may still be
// stopped while the process exits.
CpuProfiler& profiler() {
  static CpuProfiler* p = new CpuProfiler;
  return *p;
}

}  // namespace

Error StartCPUProfile(Writer out) { return profiler().start(std::move(out)); }

void StopCPUProfile() { profiler().stop(); }

namespace internal {

void SetProfilerSoname(std::string soname) { profiler().setSoname(std::move(soname)); }

}  // namespace internal

}  // namespace cliframe::prof
