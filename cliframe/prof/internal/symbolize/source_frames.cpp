#include "cliframe/prof/internal/symbolize/source_frames.hpp"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "cliframe/base/hex.hpp"
#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"
#include "cliframe/prof/internal/symbolize/unit_scopes.hpp"

namespace cliframe::prof::internal {

namespace {

// The part of libdw read here beyond the function lookup's own.
struct Libdw {
  decltype(&dwfl_getmodules) getModules;
  decltype(&dwfl_module_info) moduleInfo;
  decltype(&dwfl_module_getelf) getElf;
  decltype(&dwfl_module_build_id) buildId;
  decltype(&dwfl_addrmodule) addrModule;
  decltype(&dwfl_module_addrdie) addrDie;
  decltype(&dwfl_module_getsrc) getSrc;
  decltype(&dwfl_lineinfo) lineInfo;
  decltype(&dwarf_getscopes_die) getScopesDie;
  ScopeReading scopes;
  decltype(&dwarf_attr) attr;
  decltype(&dwarf_attr_integrate) attrIntegrate;
  decltype(&dwarf_formref_die) formrefDie;
  decltype(&dwarf_diename) dieName;
  decltype(&dwarf_formstring) formString;
  decltype(&dwarf_formudata) formUdata;
  decltype(&dwarf_getsrcfiles) getSrcFiles;
  decltype(&dwarf_filesrc) fileSrc;
};

bool findAll(void* handle, Libdw* dw) {
  std::string error;
  return FindSymbol(handle, "dwfl_getmodules", &dw->getModules, &error) &&
         FindSymbol(handle, "dwfl_module_info", &dw->moduleInfo, &error) &&
         FindSymbol(handle, "dwfl_module_getelf", &dw->getElf, &error) &&
         FindSymbol(handle, "dwfl_module_build_id", &dw->buildId, &error) &&
         FindSymbol(handle, "dwfl_addrmodule", &dw->addrModule, &error) &&
         FindSymbol(handle, "dwfl_module_addrdie", &dw->addrDie, &error) &&
         FindSymbol(handle, "dwfl_module_getsrc", &dw->getSrc, &error) &&
         FindSymbol(handle, "dwfl_lineinfo", &dw->lineInfo, &error) &&
         FindSymbol(handle, "dwarf_getscopes_die", &dw->getScopesDie, &error) &&
         FindSymbol(handle, "dwarf_child", &dw->scopes.child, &error) &&
         FindSymbol(handle, "dwarf_siblingof", &dw->scopes.siblingOf, &error) &&
         FindSymbol(handle, "dwarf_tag", &dw->scopes.tag, &error) &&
         FindSymbol(handle, "dwarf_ranges", &dw->scopes.ranges, &error) &&
         FindSymbol(handle, "dwarf_attr", &dw->attr, &error) &&
         FindSymbol(handle, "dwarf_attr_integrate", &dw->attrIntegrate, &error) &&
         FindSymbol(handle, "dwarf_formref_die", &dw->formrefDie, &error) &&
         FindSymbol(handle, "dwarf_diename", &dw->dieName, &error) &&
         FindSymbol(handle, "dwarf_formstring", &dw->formString, &error) &&
         FindSymbol(handle, "dwarf_formudata", &dw->formUdata, &error) &&
         FindSymbol(handle, "dwarf_getsrcfiles", &dw->getSrcFiles, &error) &&
         FindSymbol(handle, "dwarf_filesrc", &dw->fileSrc, &error);
}

// libdw's functions, found on the first call (under the symbolizer's lock,
// as every call here is); null when the library lacks one.
const Libdw* libdw(void* handle) {
  static Libdw* found = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* dw = new Libdw;
    if (findAll(handle, dw)) {
      found = dw;
    } else {
      delete dw;
    }
  }
  return found;
}

// Debug information that refers in a circle ends here.
constexpr int kMaxReferenceHops = 8;

std::string hex(const unsigned char* bytes, int size) {
  std::string text;
  for (int i = 0; i < size; ++i) AppendHexByte(&text, bytes[i]);
  return text;
}

// Reads the session's modules and what each address tells.
class Reader {
 public:
  Reader(const SymbolizerSession& session, const Libdw& dw) : session_(session), dw_(dw) {}

  void ReadModules(Symbolization* out) {
    struct Walk {
      Reader* reader;
      Symbolization* out;
    } walk{this, out};
    dw_.getModules(
        session_.dwfl,
        [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* arg) {
          auto* w = static_cast<Walk*>(arg);
          w->reader->addModule(module, name, start, w->out);
          return int(DWARF_CB_OK);
        },
        &walk, 0);
  }

  AddressFrames Read(uintptr_t address) {
    AddressFrames result;
    Dwfl_Module* module = dw_.addrModule(session_.dwfl, address);
    if (module == nullptr) return result;
    if (auto it = indices_.find(module); it != indices_.end()) result.module = it->second;
    std::optional<ElfFunction> fn = session_.functionAt(address);
    Dwarf_Addr bias = 0;
    if (Dwarf_Die* unit = dw_.addrDie(module, address, &bias)) {
      result.frames = inlinedFrames(module, unit, address, address - bias);
    }
    if (fn) {
      // The containing function is named as the symbol table names it,
      // the name the other profile texts and the symbol endpoint give.
      if (result.frames.empty()) result.frames.push_back({"", "", "", 0});
      SourceFrame& outer = result.frames.back();
      outer.function = demangled(fn->symbol);
      outer.systemName = fn->symbol;
    } else if (!result.frames.empty() && result.frames.back().function.empty()) {
      result.frames.clear();  // debug information without a function there
    }
    return result;
  }

 private:
  void addModule(Dwfl_Module* module, const char* name, Dwarf_Addr start, Symbolization* out) {
    Dwarf_Addr end = 0;
    dw_.moduleInfo(module, nullptr, nullptr, &end, nullptr, nullptr, nullptr, nullptr);
    // The build ID is known once libdw has opened the module's file.
    GElf_Addr bias = 0;
    (void)dw_.getElf(module, &bias);
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    int size = dw_.buildId(module, &bits, &vaddr);
    indices_[module] = int(out->modules.size());
    out->modules.push_back({uintptr_t(start), uintptr_t(end), name != nullptr ? name : "",
                            size > 0 ? hex(bits, size) : std::string()});
  }

  // The function's name in its debug information: the linkage name where
  // there is one (C++), else the plain name inside the names of the
  // namespaces, classes and functions it was declared in. Read once per
  // entry: the frames of many addresses name the same few.
  SourceFrame named(Dwarf_Die* function) {
    if (auto it = names_.find(function->addr); it != names_.end()) return it->second;
    SourceFrame frame = nameOf(function);
    names_.emplace(function->addr, frame);
    return frame;
  }

  // The demangled symbol, worked out once per symbol: many addresses lie
  // in the same few functions.
  const std::string& demangled(const char* symbol) {
    auto it = demangled_.find(symbol);
    if (it == demangled_.end()) it = demangled_.emplace(symbol, Demangle(symbol)).first;
    return it->second;
  }

  SourceFrame nameOf(Dwarf_Die* function) {
    Dwarf_Attribute attribute;
    for (unsigned int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
      if (Dwarf_Attribute* a = dw_.attrIntegrate(function, name, &attribute)) {
        if (const char* text = dw_.formString(a)) return {Demangle(text), text, "", 0};
      }
    }
    Dwarf_Attribute* a = dw_.attrIntegrate(function, DW_AT_name, &attribute);
    const char* text = a != nullptr ? dw_.formString(a) : nullptr;
    if (text == nullptr) return {"", "", "", 0};
    return {qualified(function, text), text, "", 0};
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

  // name inside its scopes, as the demangler would write it: a function
  // scope by its demangled linkage name, which holds all that is outside it.
  std::string qualified(Dwarf_Die* function, const char* name) {
    Dwarf_Die declared = declaration(function);
    Dwarf_Die* scopes = nullptr;
    int count = dw_.getScopesDie(&declared, &scopes);
    std::string text = name;
    for (int i = 1; i < count; ++i) {
      int tag = dw_.scopes.tag(&scopes[i]);
      const char* scope = dw_.dieName(&scopes[i]);
      if (tag == DW_TAG_subprogram) {
        SourceFrame outer = named(&scopes[i]);
        text = (outer.function.empty() ? "{function}" : outer.function) + "::" + text;
        break;
      }
      if (tag == DW_TAG_namespace) {
        text = std::string(scope != nullptr ? scope : "(anonymous namespace)") + "::" + text;
      } else if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type) {
        // A lambda's closure type has no name.
        text = std::string(scope != nullptr ? scope : "{lambda}") + "::" + text;
      }
    }
    std::free(scopes);
    return text;
  }

  std::string callFile(Dwarf_Die* unit, Dwarf_Die* inlined) {
    Dwarf_Attribute attribute;
    Dwarf_Word index = 0;
    Dwarf_Files* files = nullptr;
    size_t count = 0;
    Dwarf_Attribute* a = dw_.attrIntegrate(inlined, DW_AT_call_file, &attribute);
    if (a == nullptr || dw_.formUdata(a, &index) != 0 || dw_.getSrcFiles(unit, &files, &count) != 0 ||
        index >= count) {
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
  UnitScopes* scopesOf(Dwarf_Die* unit) {
    auto [it, added] = units_.try_emplace(unit->addr);
    if (added && !writtenByClang(unit)) it->second = std::make_unique<UnitScopes>(dw_.scopes, unit);
    return it->second.get();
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
    if (UnitScopes* scopes = scopesOf(unit)) {
      std::vector<Dwarf_Die> functions = scopes->FunctionsAt(unitAddress);
      for (size_t i = 0; i < functions.size(); ++i) {
        SourceFrame frame = named(&functions[i]);
        frame.file = file;
        frame.line = line;
        frames.push_back(std::move(frame));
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
  std::unordered_map<Dwfl_Module*, int> indices_;
  // By the address of the entry's bytes, which no other entry shares.
  std::unordered_map<const void*, SourceFrame> names_;
  std::unordered_map<const void*, std::unique_ptr<UnitScopes>> units_;
  std::unordered_map<const char*, std::string> demangled_;  // by the symbol table's text
};

}  // namespace

std::optional<Symbolization> SymbolizeAddresses(const std::vector<uintptr_t>& addresses) {
  std::optional<Symbolization> result;
  bool loaded = WithSymbolizerSession([&](const SymbolizerSession& session) {
    const Libdw* dw = libdw(session.libdw);
    if (dw == nullptr) return;
    Reader reader(session, *dw);
    result.emplace();
    reader.ReadModules(&*result);
    result->addresses.reserve(addresses.size());
    for (uintptr_t address : addresses) result->addresses.push_back(reader.Read(address));
  });
  if (!loaded) return std::nullopt;
  return result;
}

}  // namespace cliframe::prof::internal
