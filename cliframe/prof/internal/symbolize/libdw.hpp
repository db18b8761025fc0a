// Do not depend on directly: the functions of elfutils' libdw (and of
// libelf, which it brings) that naming addresses and unwinding the CPU
// profile's samples use, in one table found
// with dlsym: the library is never linked, so that programs that look
// nothing up do not load it at start.
#pragma once

#include <elfutils/libdw.h>
#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <string>

#include "cliframe/prof/internal/symbolize/unit_scopes.hpp"

namespace cliframe::prof::internal {

struct Libdw {
  // Sessions and their modules.
  decltype(&dwfl_begin) begin;
  decltype(&dwfl_end) end;
  decltype(&dwfl_report_begin) reportBegin;
  decltype(&dwfl_report_end) reportEnd;
  decltype(&dwfl_linux_proc_report) procReport;
  decltype(&dwfl_linux_proc_find_elf) procFindElf;
  decltype(&dwfl_getmodules) getModules;
  decltype(&dwfl_module_info) moduleInfo;
  decltype(&dwfl_module_getelf) getElf;
  decltype(&dwfl_module_build_id) buildId;
  decltype(&dwfl_addrmodule) addrModule;
  // Unwinding a copied stack (the CPU profile's samples).
  decltype(&dwfl_attach_state) attachState;
  decltype(&dwfl_getthread_frames) getthreadFrames;
  decltype(&dwfl_thread_state_registers) stateRegisters;
  decltype(&dwfl_thread_state_register_pc) statePc;
  decltype(&dwfl_frame_pc) framePc;
  decltype(&dwfl_errno) errorNumber;
  decltype(&dwfl_errmsg) errorMessage;
  // Symbols.
  decltype(&dwfl_module_getsymtab) symbolCount;
  decltype(&dwfl_module_getsym_info) symbolInfo;
  // Units, lines and scopes.
  decltype(&dwfl_module_addrdie) addrDie;
  decltype(&dwfl_module_getsrc) getSrc;
  decltype(&dwfl_lineinfo) lineInfo;
  ScopeReading scopes;
  decltype(&dwarf_attr) attr;
  decltype(&dwarf_attr_integrate) attrIntegrate;
  decltype(&dwarf_formref_die) formrefDie;
  decltype(&dwarf_diename) dieName;
  decltype(&dwarf_dieoffset) dieOffset;
  decltype(&dwarf_diecu) dieUnit;
  decltype(&dwarf_formstring) formString;
  decltype(&dwarf_formudata) formUdata;
  decltype(&dwarf_getsrcfiles) getSrcFiles;
  decltype(&dwarf_filesrc) fileSrc;
  // ELF files: opening them, their build IDs, sections and relocations.
  decltype(&elf_version) elfVersion;
  decltype(&elf_begin) elfBegin;
  decltype(&elf_memory) elfMemory;
  decltype(&elf_kind) elfKind;
  decltype(&elf_end) elfEnd;
  decltype(&elf_cntl) elfCntl;
  decltype(&dwelf_elf_gnu_build_id) elfBuildId;
  decltype(&dwelf_elf_gnu_debuglink) elfDebuglink;
  decltype(&gelf_getchdr) compressionHeader;
  decltype(&gelf_getehdr) elfHeader;
  decltype(&elf_getshdrstrndx) sectionNames;
  decltype(&elf_nextscn) nextSection;
  decltype(&elf_getscn) section;
  decltype(&gelf_getshdr) sectionHeader;
  decltype(&elf_strptr) stringAt;
  decltype(&elf_getdata) sectionData;
  decltype(&gelf_getrela) relocation;
  decltype(&gelf_getsym) symbol;
};

// Loads soname and finds every function of the table in it (or in the
// libraries it brings); the library stays loaded. On failure returns false
// and sets *error to the loader's text, which names the library that did not
// load or the function it lacks.
bool LoadLibdw(const std::string& soname, Libdw* dw, std::string* error);

}  // namespace cliframe::prof::internal
