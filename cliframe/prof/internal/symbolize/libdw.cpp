/*
 * Resolves the libdw and libelf functions at run time and stores their addresses in the caller's
 * Libdw. The library is opened first, then each name in the table is looked up through its handle,
 * and last libelf is told which version its caller was built for. Other code calls through the
 * filled struct, so it is ready for use after a true return and not before.
 */
#include "cliframe/prof/internal/symbolize/libdw.hpp"

#include "cliframe/prof/internal/library.hpp"

namespace cliframe::prof::internal {

bool LoadLibdw(const std::string& soname, Libdw* dw, std::string* error) {
  void* handle = OpenLibrary(soname, error);
  if (handle == nullptr) return false;
  // Each row pairs an exported name with the field that receives its address. The string is not
  // checked against the field's declared type, so a row that pairs the wrong two still compiles,
  // and the call then goes through the wrong signature. A function pointer added to Libdw needs a
  // row here to be filled in.
  const LibraryFunction table[] = {
      {"dwfl_begin", &dw->begin},
      {"dwfl_end", &dw->end},
      {"dwfl_report_begin", &dw->reportBegin},
      {"dwfl_report_end", &dw->reportEnd},
      {"dwfl_linux_proc_report", &dw->procReport},
      {"dwfl_linux_proc_find_elf", &dw->procFindElf},
      {"dwfl_getmodules", &dw->getModules},
      {"dwfl_module_info", &dw->moduleInfo},
      {"dwfl_module_getelf", &dw->getElf},
      {"dwfl_module_build_id", &dw->buildId},
      {"dwfl_addrmodule", &dw->addrModule},
      {"dwfl_attach_state", &dw->attachState},
      {"dwfl_getthread_frames", &dw->getthreadFrames},
      {"dwfl_thread_state_registers", &dw->stateRegisters},
      {"dwfl_thread_state_register_pc", &dw->statePc},
      {"dwfl_frame_pc", &dw->framePc},
      {"dwfl_errno", &dw->errorNumber},
      {"dwfl_errmsg", &dw->errorMessage},
      {"dwfl_module_getsymtab", &dw->symbolCount},
      {"dwfl_module_getsym_info", &dw->symbolInfo},
      {"dwfl_module_addrdie", &dw->addrDie},
      {"dwfl_module_getsrc", &dw->getSrc},
      {"dwfl_lineinfo", &dw->lineInfo},
      {"dwarf_child", &dw->scopes.child},
      {"dwarf_siblingof", &dw->scopes.siblingOf},
      {"dwarf_tag", &dw->scopes.tag},
      {"dwarf_ranges", &dw->scopes.ranges},
      {"dwarf_attr", &dw->attr},
      {"dwarf_attr_integrate", &dw->attrIntegrate},
      {"dwarf_formref_die", &dw->formrefDie},
      {"dwarf_diename", &dw->dieName},
      {"dwarf_dieoffset", &dw->dieOffset},
      {"dwarf_diecu", &dw->dieUnit},
      {"dwarf_formstring", &dw->formString},
      {"dwarf_formudata", &dw->formUdata},
      {"dwarf_getsrcfiles", &dw->getSrcFiles},
      {"dwarf_filesrc", &dw->fileSrc},
      {"elf_version", &dw->elfVersion},
      {"elf_begin", &dw->elfBegin},
      {"elf_memory", &dw->elfMemory},
      {"elf_kind", &dw->elfKind},
      {"elf_end", &dw->elfEnd},
      {"elf_cntl", &dw->elfCntl},
      {"dwelf_elf_gnu_build_id", &dw->elfBuildId},
      {"dwelf_elf_gnu_debuglink", &dw->elfDebuglink},
      {"gelf_getchdr", &dw->compressionHeader},
      {"gelf_getehdr", &dw->elfHeader},
      {"elf_getshdrstrndx", &dw->sectionNames},
      {"elf_nextscn", &dw->nextSection},
      {"elf_getscn", &dw->section},
      {"gelf_getshdr", &dw->sectionHeader},
      {"elf_strptr", &dw->stringAt},
      {"elf_getdata", &dw->sectionData},
      {"gelf_getrela", &dw->relocation},
      {"gelf_getsym", &dw->symbol},
  };
  // One missing function fails the whole load, so callers need not test single pointers. The check
  // must precede the call below, which goes through a pointer found here.
  if (!FindFunctions(handle, table, error)) return false;
  dw->elfVersion(EV_CURRENT);  // libelf refuses to open files before it is told the version
  return true;
}

}  // namespace cliframe::prof::internal
