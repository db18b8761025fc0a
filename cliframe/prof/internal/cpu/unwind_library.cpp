#include "cliframe/prof/internal/cpu/unwind_library.hpp"

#include <mutex>

#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"

namespace cliframe::prof::internal::cpu {

namespace {

bool findAll(void* handle, UnwindLibrary* dw, std::string* error) {
  return FindSymbol(handle, "dwfl_begin", &dw->begin, error) && FindSymbol(handle, "dwfl_end", &dw->end, error) &&
         FindSymbol(handle, "dwfl_report_begin", &dw->reportBegin, error) &&
         FindSymbol(handle, "dwfl_report_end", &dw->reportEnd, error) &&
         FindSymbol(handle, "dwfl_linux_proc_report", &dw->procReport, error) &&
         FindSymbol(handle, "dwfl_linux_proc_find_elf", &dw->procFindElf, error) &&
         FindSymbol(handle, "dwfl_attach_state", &dw->attachState, error) &&
         FindSymbol(handle, "dwfl_getthread_frames", &dw->getthreadFrames, error) &&
         FindSymbol(handle, "dwfl_thread_state_registers", &dw->stateRegisters, error) &&
         FindSymbol(handle, "dwfl_thread_state_register_pc", &dw->statePc, error) &&
         FindSymbol(handle, "dwfl_frame_pc", &dw->framePc, error) &&
         FindSymbol(handle, "dwfl_errno", &dw->errorNumber, error) &&
         FindSymbol(handle, "dwfl_errmsg", &dw->errorMessage, error);
}

}  // namespace

const UnwindLibrary* LoadUnwindLibrary(std::string* error) {
  static std::once_flag once;
  static UnwindLibrary library{};
  static bool loaded = false;
  static std::string failure;
  std::call_once(once, [] {
    void* handle = OpenLibrary(kSymbolizerSoname, &failure);
    loaded = handle != nullptr && findAll(handle, &library, &failure);
  });
  if (!loaded) {
    *error = failure;
    return nullptr;
  }
  return &library;
}

}  // namespace cliframe::prof::internal::cpu
