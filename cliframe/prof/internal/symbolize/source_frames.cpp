#include "cliframe/prof/internal/symbolize/source_frames.hpp"

#include <dwarf.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"

namespace cliframe::prof::internal {

namespace {

// Debug information that refers in a circle ends here.
constexpr int kMaxReferenceHops = 8;
// Deeper nesting than this is not followed when qualifying a name.
constexpr int kMaxScopeDepth = 256;

// Reads what each address tells, into the caches the session keeps.
class Reader {
 public:
  Reader(const SymbolizerSession& session, Symbolization* out) : session_(session), dw_(session.dw()), out_(out) {}

  AddressFrames Read(uintptr_t address) {
    AddressFrames result;
    Dwfl_Module* module = dw_.addrModule(session_.dwfl(), address);
    if (module == nullptr) return result;
    result.module = moduleIndex(module);
    std::optional<ElfFunction> fn = session_.FunctionAt(address);
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = session_.ReadsDebugInfo(module) ? dw_.addrDie(module, address, &bias) : nullptr;
    if (unit != nullptr) result.frames = inlinedFrames(module, unit, address, address - bias);
    if (fn) {
      // The containing function is named as the symbol table names it,
      // the name the other profile texts and the symbol endpoint give.
      if (result.frames.empty()) result.frames.push_back({"", "", "", 0});
      SourceFrame& outer = result.frames.back();
      outer.function = session_.Demangled(fn->symbol);
      outer.systemName = fn->symbol;
    } else if (!result.frames.empty() && result.frames.back().function.empty()) {
      result.frames.clear();  // debug information without a function there
    }
    return result;
  }

 private:
  // The module's place among the profile's, added on its first address:
  // only the modules that hold an address asked about are described.
  int moduleIndex(Dwfl_Module* module) {
    auto [it, added] = indices_.try_emplace(module, int(out_->modules.size()));
    if (added) out_->modules.push_back(session_.Facts(module));
    return it->second;
  }

  // The function's name in its debug information: the linkage name where
  // there is one (C++), else the plain name inside the names of the
  // namespaces, classes and functions it was declared in. Read once per
  // entry and kept with its unit: the frames of many addresses name the
  // same few.
  const DebugName& named(UnitCache& unit, Dwarf_Die* function) {
    if (auto it = unit.names.find(function->addr); it != unit.names.end()) return it->second;
    DebugName name = nameOf(unit, function);
    return unit.names.emplace(function->addr, std::move(name)).first->second;
  }

  DebugName nameOf(UnitCache& unit, Dwarf_Die* function) {
    Dwarf_Attribute attribute;
    for (unsigned int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
      if (Dwarf_Attribute* a = dw_.attrIntegrate(function, name, &attribute)) {
        if (const char* text = dw_.formString(a)) return {session_.Demangled(text), text};
      }
    }
    Dwarf_Attribute* a = dw_.attrIntegrate(function, DW_AT_name, &attribute);
    const char* text = a != nullptr ? dw_.formString(a) : nullptr;
    if (text == nullptr) return {"", ""};
    return {qualified(unit, function, text), text};
  }

  // The entry that declares a function: past the DW_AT_abstract_origin of
  // an inlined copy and the DW_AT_specification of a definition out of its
  // class.
  Dwarf_Die declaration(Dwarf_Die* die) {
    Dwarf_Die current = *die;
    for (int hop = 0; hop < kMaxReferenceHops; ++hop) {
      Dwarf_Attribute attribute;
      Dwarf_Attribute* a = dw_.attr(&current, DW_AT_abstract_origin, &attribute);
      if (a == nullptr) a = dw_.attr(&current, DW_AT_specification, &attribute);
      Dwarf_Die next;
      if (a == nullptr || dw_.formrefDie(a, &next) == nullptr) break;
      current = next;
    }
    return current;
  }

  // The entries that hold die, innermost first, up to its unit's entry:
  // found going down from the unit into the one child at each level whose
  // span holds die, its siblings skipped whole (libdw's dwarf_getscopes_die
  // walks every entry before it instead). Empty when the tree does not
  // lead to die.
  std::vector<Dwarf_Die> enclosing(Dwarf_Die* die) {
    std::vector<Dwarf_Die> path;
    Dwarf_Die parent;
    if (dw_.dieUnit(die, &parent, nullptr, nullptr) == nullptr) return path;
    Dwarf_Off target = dw_.dieOffset(die);
    path.push_back(parent);
    for (int depth = 0; depth < kMaxScopeDepth; ++depth) {
      Dwarf_Die child;
      if (dw_.scopes.child(&parent, &child) != 0) return {};
      for (;;) {
        Dwarf_Off at = dw_.dieOffset(&child);
        if (at == target) {
          std::reverse(path.begin(), path.end());
          return path;
        }
        Dwarf_Die next;
        bool last = dw_.scopes.siblingOf(&child, &next) != 0;
        Dwarf_Off nextAt = last ? ~Dwarf_Off(0) : dw_.dieOffset(&next);
        if (nextAt <= at) return {};  // a sibling that is not further on was written to make the walk go round
        if (at < target && target < nextAt) break;
        if (last) return {};
        child = next;
      }
      path.push_back(child);
      parent = child;
    }
    return {};
  }

  // name inside its scopes, as the demangler would write it: a function
  // scope by its demangled linkage name, which holds all that is outside it.
  std::string qualified(UnitCache& unit, Dwarf_Die* function, const char* name) {
    Dwarf_Die declared = declaration(function);
    std::string text = name;
    for (Dwarf_Die& scope : enclosing(&declared)) {
      int tag = dw_.scopes.tag(&scope);
      const char* scopeName = dw_.dieName(&scope);
      if (tag == DW_TAG_subprogram) {
        const DebugName& outer = named(unit, &scope);
        text = (outer.function.empty() ? "{function}" : outer.function) + "::" + text;
        break;
      }
      if (tag == DW_TAG_namespace) {
        text = std::string(scopeName != nullptr ? scopeName : "(anonymous namespace)") + "::" + text;
      } else if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type) {
        // A lambda's closure type has no name.
        text = std::string(scopeName != nullptr ? scopeName : "{lambda}") + "::" + text;
      }
    }
    return text;
  }

  std::string callFile(Dwarf_Die* unit, Dwarf_Die* inlined) {
    Dwarf_Attribute attribute;
    Dwarf_Word index = 0;
    Dwarf_Files* files = nullptr;
    size_t count = 0;
    Dwarf_Attribute* a = dw_.attrIntegrate(inlined, DW_AT_call_file, &attribute);
    if (a == nullptr || dw_.formUdata(a, &index) != 0 || dw_.getSrcFiles(unit, &files, &count) != 0 || index >= count) {
      return "";
    }
    const char* name = dw_.fileSrc(files, index, nullptr, nullptr);
    return name != nullptr ? name : "";
  }

  int64_t callLine(Dwarf_Die* inlined) {
    Dwarf_Attribute attribute;
    Dwarf_Word line = 0;
    Dwarf_Attribute* a = dw_.attrIntegrate(inlined, DW_AT_call_line, &attribute);
    return a != nullptr && dw_.formUdata(a, &line) == 0 ? int64_t(line) : 0;
  }

  // Whether the compiler that wrote unit calls itself clang.
  bool writtenByClang(Dwarf_Die* unit) {
    Dwarf_Attribute attribute;
    Dwarf_Attribute* a = dw_.attr(unit, DW_AT_producer, &attribute);
    const char* producer = a != nullptr ? dw_.formString(a) : nullptr;
    return producer != nullptr && std::string_view(producer).find("clang") != std::string_view::npos;
  }

  // The index of unit's scopes, read at its first address. Null for a unit
  // clang wrote: libdw 0.188 misreads the scopes clang 19 writes (at an
  // address it finds a function inlined elsewhere), so the code of such a
  // unit keeps its line and the symbol table's name only.
  UnitScopes* scopesOf(UnitCache& cache, Dwarf_Die* unit) {
    if (!cache.scopesTried) {
      cache.scopesTried = true;
      if (!writtenByClang(unit)) cache.scopes = std::make_unique<UnitScopes>(dw_.scopes, unit);
    }
    return cache.scopes.get();
  }

  // The frames at the address, innermost first: each inlined function at
  // the position reached in it, then the function they were inlined into.
  // The innermost position is the line table's; each further one is the
  // call site of the function inlined there.
  std::vector<SourceFrame> inlinedFrames(Dwfl_Module* module, Dwarf_Die* unit, uintptr_t address,
                                         Dwarf_Addr unitAddress) {
    std::string file;
    int64_t line = 0;
    if (Dwfl_Line* l = dw_.getSrc(module, address)) {
      int lineNumber = 0;
      if (const char* name = dw_.lineInfo(l, nullptr, &lineNumber, nullptr, nullptr, nullptr)) file = name;
      line = lineNumber;
    }
    std::vector<SourceFrame> frames;
    UnitCache& cache = session_.Unit(module, unit);
    if (UnitScopes* scopes = scopesOf(cache, unit)) {
      std::vector<Dwarf_Die> functions = scopes->FunctionsAt(unitAddress);
      for (size_t i = 0; i < functions.size(); ++i) {
        const DebugName& name = named(cache, &functions[i]);
        frames.push_back({name.function, name.systemName, file, line});
        if (i + 1 == functions.size()) break;
        file = callFile(unit, &functions[i]);
        line = callLine(&functions[i]);
      }
    }
    if (frames.empty() && !file.empty()) frames.push_back({"", "", file, line});  // named by the caller
    return frames;
  }

  const SymbolizerSession& session_;
  const Libdw& dw_;
  Symbolization* out_;
  std::unordered_map<Dwfl_Module*, int> indices_;
};

}  // namespace

std::optional<Symbolization> SymbolizeAddresses(const std::vector<uintptr_t>& addresses) {
  std::optional<Symbolization> result;
  bool loaded = WithSymbolizerSession([&](const SymbolizerSession& session) {
    result.emplace();
    Reader reader(session, &*result);
    result->addresses.reserve(addresses.size());
    for (uintptr_t address : addresses) result->addresses.push_back(reader.Read(address));
  });
  if (!loaded) return std::nullopt;
  return result;
}

}  // namespace cliframe::prof::internal
