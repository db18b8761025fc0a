// Do not depend on directly: stacks as the profiles write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cliframe::prof::internal {

// " @ 0x1 0x2 ...": the addresses after the " @" of a legacy profile line.
std::string AddressList(const std::vector<uintptr_t>& stack);

// One line per frame, "#\t0x<address>\t<function>+0x<offset>"; for an
// address in no function, "<module>+0x<offset>" (the module's file name and
// the offset from its start), or the address alone when no module holds it
// either. Return addresses (every
// frame but the innermost when firstIsExact) are looked up one byte back,
// since they point past the call and may lie past the calling function.
std::string SymbolizedFrames(const std::vector<uintptr_t>& stack, bool firstIsExact);

// text with "# " before each of its lines.
std::string CommentLines(std::string_view text);

// "# function names unavailable: ...; install libdw1" and a newline when
// the function lookup cannot work, else empty.
std::string SymbolizerNote();

}  // namespace cliframe::prof::internal
