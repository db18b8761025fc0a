/*
 * Renders stacks and notes as text for the profiles. Frames are named in one batch by NameFrames,
 * from lookup addresses that may lie one byte before the printed ones. Printed addresses and
 * offsets still refer to the original stack entries.
 */
#include "cliframe/prof/internal/threads/stack_text.hpp"

#include <fmt/format.h>

#include "cliframe/prof/internal/symbolize/symbolizer.hpp"
#include "cliframe/prof/symbol.hpp"

namespace cliframe::prof::internal {

std::string AddressList(const std::vector<uintptr_t>& stack) {
  std::string text = " @";
  for (uintptr_t pc : stack) fmt::format_to(std::back_inserter(text), " {:#x}", pc);
  return text;
}

std::string SymbolizedFrames(const std::vector<uintptr_t>& stack, bool firstIsExact) {
  std::vector<uintptr_t> lookups(stack.size());
  for (size_t i = 0; i < stack.size(); ++i) {
    uintptr_t pc = stack[i];
    // Zero stays as it is, since subtracting one would wrap to the highest address.
    lookups[i] = (i == 0 && firstIsExact) || pc == 0 ? pc : pc - 1;
  }
  std::vector<FrameName> names = NameFrames(lookups);
  std::string text;
  for (size_t i = 0; i < stack.size(); ++i) {
    uintptr_t pc = stack[i];
    const FrameName& name = names[i];
    if (name.function) {
      // The offset counts from pc, not from the lookup: entry 0x1000 and return address 0x1010
      // print +0x10, though 0x100f was looked up.
      fmt::format_to(std::back_inserter(text), "#\t{:#x}\t{}+{:#x}\n", pc, name.function->name, pc - name.function->entry);
    } else if (!name.module.empty()) {
      // moduleOffset belongs to the lookup address, so the byte taken off is added back.
      fmt::format_to(std::back_inserter(text), "#\t{:#x}\t{}+{:#x}\n", pc, name.module, name.moduleOffset + (pc - lookups[i]));
    } else {
      fmt::format_to(std::back_inserter(text), "#\t{:#x}\n", pc);
    }
  }
  return text;
}

std::string CommentLines(std::string_view text) {
  std::string commented;
  while (!text.empty()) {
    size_t end = text.find('\n');
    // Keeps the newline in the piece, so "a\nb" becomes "# a\n# b\n".
    end = end == std::string_view::npos ? text.size() : end + 1;
    commented += "# ";
    commented += text.substr(0, end);
    text.remove_prefix(end);
  }
  if (!commented.empty() && commented.back() != '\n') commented += '\n';
  return commented;
}

std::string SymbolizerNote() {
  Error err = LoadSymbolizer();
  return err ? "# " + err.message() + "\n" : std::string();
}

}  // namespace cliframe::prof::internal
