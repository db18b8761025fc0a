// Do not depend on directly: the frames of a captured sample, unwound on
// the profiler's thread with libdw from the sample's registers and its
// copy of the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cliframe/prof/internal/cpu/sample_buffer.hpp"
#include "cliframe/prof/internal/cpu/unwind_library.hpp"

namespace cliframe::prof::internal::cpu {

// A sample's stack: the interrupted instruction first, then the return
// address of each caller. When the unwinding stopped before the thread's
// outermost frame, stopped says why ("stack copy ended", "unwinding
// stopped: <libdw's reason>"); empty otherwise.
struct UnwoundStack {
  std::vector<uintptr_t> frames;
  std::string stopped;
};

// One libdw session over this process's modules, attached once with
// callbacks that read the registers and stack of the sample being unwound:
// its memory is never read, so a sample stays what it was when taken. The
// modules are reported again whenever the loader's counts have moved. Debug
// information is looked for in the modules' own files only, never through
// a debuginfod server; the unwinding needs no more than their call frame
// information (.eh_frame). Kept for one profile; used by one thread; every
// call must run with the profiling signals blocked (it takes the loader's
// lock and libdw's).
class StackUnwinder {
 public:
  // A session, or null with *error set when libdw cannot be loaded or
  // attached.
  static std::unique_ptr<StackUnwinder> Open(std::string* error);
  ~StackUnwinder();
  StackUnwinder(const StackUnwinder&) = delete;
  StackUnwinder& operator=(const StackUnwinder&) = delete;

  // Reports the modules again when the loader has loaded or unloaded an
  // object since the last report.
  void RefreshModules();

  // The frames of sample, at most maxFrames, into *out.
  void Unwind(const CapturedSample& sample, UnwoundStack* out);

  // The deepest stack Unwind gives: below it the frames end in a note.
  static constexpr size_t kMaxFrames = 256;

 private:
  explicit StackUnwinder(const Libdw* dw);
  bool start(std::string* error);
  void report();

  static pid_t nextThread(Dwfl*, void*, void**);
  static bool getThread(Dwfl*, pid_t, void* self, void** threadArg);
  static bool readMemory(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* self);
  static bool setInitialRegisters(Dwfl_Thread* thread, void* self);
  static int onFrame(Dwfl_Frame* frame, void* self);

  const Libdw* dw_;
  Dwfl_Callbacks callbacks_{};
  Dwfl_Thread_Callbacks threadCallbacks_{};
  Dwfl* dwfl_ = nullptr;
  unsigned long long adds_ = 0, subs_ = 0;  // the loader's counts at the last report
  // The unwinding in progress.
  const CapturedSample* sample_ = nullptr;
  UnwoundStack* out_ = nullptr;
  bool readPastCopy_ = false;
};

}  // namespace cliframe::prof::internal::cpu
