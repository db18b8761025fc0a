// Do not depend on directly: what a profile says about the code at its
// addresses: the function, its source file and line, the frames inlined
// there, and the module the address lies in. Read from the libdw session
// of FunctionForAddress (symbolizer_session.hpp), loaded on first use; only
// the units that hold the addresses are read, and what is read is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"

namespace cliframe::prof::internal {

// One frame at an address: a function and where in it.
struct SourceFrame {
  std::string function;    // demangled
  std::string systemName;  // mangled, as the symbol table or the debug information has it
  std::string file;        // empty without debug information
  int64_t line;            // 0 when not known
};

// What is known of one address.
struct AddressFrames {
  int module = -1;  // index into Symbolization::modules; -1: none
  // Innermost first: the inlined functions, then the function that
  // contains the address. Empty when no function does.
  std::vector<SourceFrame> frames;
};

struct Symbolization {
  std::vector<ModuleFacts> modules;  // those that hold an address asked about
  std::vector<AddressFrames> addresses;  // one per address asked about, in order
};

// Symbolizes addresses, each the address of an instruction (a return
// address less one), in one hold of the symbolizer. None when libdw
// cannot be loaded (LoadSymbolizer tells why). Any address is safe to ask
// about: nothing is dereferenced. Thread-safe.
std::optional<Symbolization> SymbolizeAddresses(const std::vector<uintptr_t>& addresses);

}  // namespace cliframe::prof::internal
