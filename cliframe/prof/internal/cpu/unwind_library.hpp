// Do not depend on directly: the part of elfutils' libdw the CPU profile
// unwinds with, found with dlopen and dlsym on the first profile, so that a
// program that never profiles never loads it.
#pragma once

#include <elfutils/libdwfl.h>

#include <string>

namespace cliframe::prof::internal::cpu {

struct UnwindLibrary {
  decltype(&dwfl_begin) begin;
  decltype(&dwfl_end) end;
  decltype(&dwfl_report_begin) reportBegin;
  decltype(&dwfl_report_end) reportEnd;
  decltype(&dwfl_linux_proc_report) procReport;
  decltype(&dwfl_linux_proc_find_elf) procFindElf;
  decltype(&dwfl_attach_state) attachState;
  decltype(&dwfl_getthread_frames) getthreadFrames;
  decltype(&dwfl_thread_state_registers) stateRegisters;
  decltype(&dwfl_thread_state_register_pc) statePc;
  decltype(&dwfl_frame_pc) framePc;
  decltype(&dwfl_errno) errorNumber;
  decltype(&dwfl_errmsg) errorMessage;
};

// The functions, loaded on the first call; later calls give the first
// call's outcome. Null with *error set to "<dlerror>" when libdw or one of
// them cannot be found. Thread-safe.
const UnwindLibrary* LoadUnwindLibrary(std::string* error);

}  // namespace cliframe::prof::internal::cpu
