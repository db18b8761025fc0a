#include "cliframe/prof/internal/symbolize/symbolizer.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string_view>

#include "cliframe/base/hex.hpp"
#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/loader_counts.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/prof/internal/symbolize/debug_files.hpp"
#include "cliframe/prof/internal/symbolize/plt_stubs.hpp"
#include "cliframe/prof/internal/symbolize/symbol_table.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof::internal {

namespace {

// What the kept caches may hold beyond the session's own tables: the unit
// scope indexes and names (least recently used dropped first), and the
// demangled names (dropped together when full).
constexpr size_t kUnitBudgetBytes = size_t(8) << 20;
constexpr size_t kDemangledBudgetBytes = size_t(2) << 20;
// A module whose debug information libdw would decompress into more than
// this is named from its symbol table only: libc's, for one, is 10 MiB.
constexpr size_t kMaxDecompressedDebugBytes = size_t(4) << 20;
// libdw keeps the line table and entries of every unit it has read until
// the session ends, so the session starts over after this many units.
constexpr size_t kUnitsPerSession = 512;

std::string hex(const unsigned char* bytes, int size) {
  std::string text;
  for (int i = 0; i < size; ++i) AppendHexByte(&text, bytes[i]);
  return text;
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

using UnitKey = std::pair<Dwfl_Module*, const void*>;

// What is kept of one module while the process maps it.
struct ModuleCache {
  Dwarf_Addr start = 0;  // with name, tells a module apart from a later one at the same address
  std::string name;
  std::optional<SymbolTable> symbols;
  std::deque<std::string> stubNames;  // the PLT stubs' names, which no file holds
  std::optional<ModuleFacts> facts;
  std::optional<bool> readsDebugInfo;
  std::unordered_map<const void*, std::pair<UnitCache, std::list<UnitKey>::iterator>> units;
};

}  // namespace

// Everything the symbolizer keeps, guarded by its lock.
struct SymbolizerState {
  std::string soname = kSymbolizerSoname;
  bool tried = false;
  std::string error;
  Libdw dw{};
  void* handle = nullptr;
  DebugSearch search{nullptr, {"/usr/lib/debug"}, {}};
  Dwfl_Callbacks callbacks{};
  Dwfl* session = nullptr;
  LoaderCounts reported;  // the loader's counts at the last report
  size_t unitsRead = 0;   // since the session began
  // Counts what was read into the caches (modules, tables, units), so that
  // the mapped files' pages are given back only after a lookup that read
  // something new: the few pages later lookups touch stay.
  uint64_t reads = 0;
  uint64_t readsAtRelease = 0;
  std::unordered_map<Dwfl_Module*, ModuleCache> modules;
  std::list<UnitKey> unitsByUse;  // most recent first
  size_t unitBytes = 0;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> demangled;
  size_t demangledBytes = 0;

  // Loads libdw on the first call; later calls give the first call's outcome.
  bool load() {
    if (tried) return handle != nullptr;
    tried = true;
    if (!LoadLibdw(soname, &dw, &error)) return false;
    handle = OpenLibrary(soname, &error);  // loaded already: the same handle again
    search.dw = &dw;
    callbacks.find_elf = FindElfLocally;
    callbacks.find_debuginfo = FindDebuginfoLocally;
    return handle != nullptr;
  }

  // A session with the process's modules as mapped now; false when there
  // can be none.
  bool ready() {
    if (!load()) return false;
    SetDebugSearch(&search);
    if (session != nullptr && unitsRead > kUnitsPerSession) end();
    if (session == nullptr) {
      session = dw.begin(&callbacks);
      if (session == nullptr) {
        error = "cannot start a libdw session";
        return false;
      }
      error.clear();
      report();
    } else if (CurrentLoaderCounts() != reported) {
      // A library loaded since the last report is not known yet, and one
      // unloaded since may still claim the addresses of its successor.
      // Only then: a report reads every mapping of the process, and a
      // symbol request may ask for millions of addresses in no module.
      report();
    }
    return true;
  }

  void end() {
    modules.clear();
    unitsByUse.clear();
    unitBytes = 0;
    unitsRead = 0;
    demangled.clear();
    demangledBytes = 0;
    if (session != nullptr) dw.end(session);
    session = nullptr;
    for (const auto& [module, file] : search.mapped) Unmap(file);  // libdw has ended their Elfs
    search.mapped.clear();
  }

  // Tells libdw the modules mapped now: those it knew already are kept, and
  // so is what was read of them; what was read of the others is dropped.
  void report() {
    reported = CurrentLoaderCounts();  // before: a library loaded meanwhile brings another report
    dw.reportBegin(session);
    // A failed report (say /proc is not mounted) leaves fewer modules to
    // look in; lookups then find nothing rather than fail.
    (void)dw.procReport(session, getpid());
    (void)dw.reportEnd(session, nullptr, nullptr);
    std::unordered_map<Dwfl_Module*, std::pair<Dwarf_Addr, std::string>> live;
    dw.getModules(
        session,
        [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* arg) {
          static_cast<decltype(live)*>(arg)->emplace(module, std::pair(start, name != nullptr ? name : ""));
          return int(DWARF_CB_OK);
        },
        &live, 0);
    for (auto it = modules.begin(); it != modules.end();) {
      auto found = live.find(it->first);
      bool same =
          found != live.end() && found->second.first == it->second.start && found->second.second == it->second.name;
      it = same ? std::next(it) : drop(it);
    }
    UnmapFilesOfGoneModules(search, live);
  }

  std::unordered_map<Dwfl_Module*, ModuleCache>::iterator drop(
      std::unordered_map<Dwfl_Module*, ModuleCache>::iterator it) {
    for (auto& [key, unit] : it->second.units) {
      unitBytes -= unit.first.bytes;
      unitsByUse.erase(unit.second);
    }
    return modules.erase(it);
  }

  ModuleCache& module(Dwfl_Module* m) {
    auto [it, added] = modules.try_emplace(m);
    if (added) {
      ++reads;
      const char* name = dw.moduleInfo(m, nullptr, &it->second.start, nullptr, nullptr, nullptr, nullptr, nullptr);
      it->second.name = name != nullptr ? name : "";
    }
    return it->second;
  }

  // Fills in the module that holds address, if one does.
  void moduleOf(uintptr_t address, FrameName* name) {
    Dwfl_Module* m = dw.addrModule(session, address);
    if (m == nullptr) return;
    const ModuleCache& cache = module(m);
    std::string_view file = cache.name;
    name->module = std::string(file.substr(file.rfind('/') + 1));  // npos + 1 is 0
    name->moduleOffset = address - cache.start;
  }

  std::optional<ElfFunction> functionAt(uintptr_t address) {
    Dwfl_Module* m = dw.addrModule(session, address);
    if (m == nullptr) return std::nullopt;
    ModuleCache& cache = module(m);
    if (!cache.symbols) {
      cache.symbols.emplace(symbolsOf(m, &cache));
      ++reads;
    }
    std::optional<ElfSymbol> symbol = cache.symbols->Find(address);
    if (!symbol || !symbol->IsFunction()) return std::nullopt;
    return ElfFunction{symbol->start, symbol->name};
  }

  // The symbols of module at their addresses in this process, and its PLT
  // stubs: libdw's own look-up walks the whole symbol table for every
  // address. Data objects and labels stay in, as the bounds of the
  // functions around them.
  SymbolTable symbolsOf(Dwfl_Module* m, ModuleCache* cache) {
    std::vector<ElfSymbol> symbols;
    int count = dw.symbolCount(m);
    for (int i = 1; i < count; ++i) {  // symbol 0 is the null symbol
      GElf_Sym sym{};
      GElf_Addr address = 0;
      GElf_Word section = 0;
      const char* name = dw.symbolInfo(m, i, &sym, &address, &section, nullptr, nullptr);
      int type = GELF_ST_TYPE(sym.st_info);
      if (name == nullptr || *name == '\0' || section == SHN_UNDEF || address == 0) continue;
      if (type == STT_SECTION || type == STT_FILE || type == STT_TLS) continue;  // no addresses of code or data
      symbols.push_back({uintptr_t(address), uintptr_t(sym.st_size), type, GELF_ST_BIND(sym.st_info), name});
    }
    GElf_Addr bias = 0;
    if (Elf* elf = dw.getElf(m, &bias)) {
      for (PltStub& stub : PltStubs(dw, elf)) {
        const std::string& name = cache->stubNames.emplace_back(std::move(stub.name));
        symbols.push_back({uintptr_t(stub.address + bias), stub.size, STT_FUNC, STB_LOCAL, name.c_str()});
      }
    }
    return SymbolTable(std::move(symbols));
  }

  const std::string& demangle(const char* symbol) {
    auto name = demangled.find(std::string_view(symbol));
    if (name != demangled.end()) return name->second;
    if (demangledBytes > kDemangledBudgetBytes) {
      demangled.clear();
      demangledBytes = 0;
    }
    name = demangled.emplace(symbol, Demangle(symbol)).first;
    demangledBytes += name->first.size() + name->second.size() + 64;  // the node's own
    return name->second;
  }

  const ModuleFacts& facts(Dwfl_Module* m) {
    ModuleCache& cache = module(m);
    if (!cache.facts) {
      Dwarf_Addr start = 0;
      Dwarf_Addr end = 0;
      const char* name = dw.moduleInfo(m, nullptr, &start, &end, nullptr, nullptr, nullptr, nullptr);
      // The build ID is known once libdw has opened the module's file.
      GElf_Addr bias = 0;
      (void)dw.getElf(m, &bias);
      const unsigned char* bits = nullptr;
      GElf_Addr vaddr = 0;
      int size = dw.buildId(m, &bits, &vaddr);
      cache.facts = ModuleFacts{uintptr_t(start), uintptr_t(end), name != nullptr ? name : "",
                                size > 0 ? hex(bits, size) : std::string()};
    }
    return *cache.facts;
  }

  bool readsDebugInfo(Dwfl_Module* m) {
    ModuleCache& cache = module(m);
    if (!cache.readsDebugInfo) cache.readsDebugInfo = DecompressedDebugBytes(search, m) <= kMaxDecompressedDebugBytes;
    return *cache.readsDebugInfo;
  }

  UnitCache& unit(Dwfl_Module* m, Dwarf_Die* die) {
    ModuleCache& cache = module(m);
    auto [it, added] = cache.units.try_emplace(die->addr);
    if (added) {
      ++unitsRead;
      ++reads;
      unitsByUse.push_front({m, die->addr});
    } else {
      unitsByUse.splice(unitsByUse.begin(), unitsByUse, it->second.second);
    }
    it->second.second = unitsByUse.begin();
    return it->second.first;
  }

  // Gives back the pages of the mapped files when something new was read.
  void releasePages() {
    if (reads == readsAtRelease) return;
    readsAtRelease = reads;
    ReleaseMappedPages(search);
  }

  // Counts what the units hold after a use and drops the least recently
  // used ones beyond the budget (the last one used stays).
  void trim() {
    unitBytes = 0;
    for (auto& [m, cache] : modules) {
      for (auto& [key, unit] : cache.units) {
        UnitCache& u = unit.first;
        u.bytes = sizeof(UnitCache) + (u.scopes != nullptr ? u.scopes->MemoryBytes() : 0);
        for (const auto& [die, name] : u.names) u.bytes += 64 + name.function.size() + name.systemName.size();
        unitBytes += u.bytes;
      }
    }
    while (unitBytes > kUnitBudgetBytes && unitsByUse.size() > 1) {
      auto [m, key] = unitsByUse.back();
      ModuleCache& cache = modules.at(m);
      auto it = cache.units.find(key);
      unitBytes -= it->second.first.bytes;
      cache.units.erase(it);
      unitsByUse.pop_back();
    }
  }
};

namespace {

// The lock and what it guards. libdw is not thread-safe, so everything
// happens under mu_, and with the profiling signals blocked: the loader's
// lock (dl_iterate_phdr, dlopen) and libdw's are taken here.
class Symbolizer {
 public:
  std::vector<FrameName> lookup(std::span<const uintptr_t> addresses, bool withModules) CLIFRAME_EXCLUDES(mu_) {
    std::vector<FrameName> found(addresses.size());
    // Once for the whole batch: the mask change is a system call each way,
    // dearer than a lookup itself.
    ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    if (!state_.ready()) return found;
    for (size_t i = 0; i < addresses.size(); ++i) {
      std::optional<ElfFunction> fn = state_.functionAt(addresses[i]);
      if (fn) {
        found[i].function = NamedFunction{fn->entry, state_.demangle(fn->symbol)};
      } else if (withModules) {
        state_.moduleOf(addresses[i], &found[i]);
      }
    }
    state_.releasePages();
    return found;
  }

  Error load() CLIFRAME_EXCLUDES(mu_) {
    ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    if (state_.load() && state_.error.empty()) return {};
    return NewError("function names unavailable: " + state_.error + "; install libdw1");
  }

  void setSoname(std::string soname) CLIFRAME_EXCLUDES(mu_) {
    ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    state_.end();
    state_.tried = false;
    state_.handle = nullptr;
    state_.error.clear();
    state_.soname = std::move(soname);
  }

  void addDebugDirectory(std::string directory) CLIFRAME_EXCLUDES(mu_) {
    ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    state_.end();  // modules whose debug information was not found are looked for again
    state_.search.directories.push_back(std::move(directory));
  }

  void drop() CLIFRAME_EXCLUDES(mu_) {
    ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    state_.end();
  }

  bool withSession(const std::function<void(const SymbolizerSession&)>& body) CLIFRAME_EXCLUDES(mu_) {
    ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    if (!state_.ready()) return false;
    body(SymbolizerSession(&state_));  // runs with mu_ held
    state_.trim();
    // What the body read of the files is kept in memory where it is needed
    // again (tables, names, scopes); the rest of the pages are given back.
    state_.releasePages();
    return true;
  }

 private:
  runtime::Mutex mu_;
  SymbolizerState state_ CLIFRAME_GUARDED_BY(mu_);
};

// Created on the first lookup and never destroyed, so a thread that looks
// something up while the process exits never meets a destroyed session.
Symbolizer& symbolizer() {
  static Symbolizer* s = new Symbolizer;
  return *s;
}

}  // namespace

Dwfl* SymbolizerSession::dwfl() const { return state_->session; }
const Libdw& SymbolizerSession::dw() const { return state_->dw; }
void* SymbolizerSession::libdw() const { return state_->handle; }
std::optional<ElfFunction> SymbolizerSession::FunctionAt(uintptr_t address) const {
  return state_->functionAt(address);
}
const std::string& SymbolizerSession::Demangled(const char* symbol) const { return state_->demangle(symbol); }
const ModuleFacts& SymbolizerSession::Facts(Dwfl_Module* module) const { return state_->facts(module); }
bool SymbolizerSession::ReadsDebugInfo(Dwfl_Module* module) const { return state_->readsDebugInfo(module); }
UnitCache& SymbolizerSession::Unit(Dwfl_Module* module, Dwarf_Die* unit) const { return state_->unit(module, unit); }

std::vector<std::optional<NamedFunction>> LookUpFunctions(std::span<const uintptr_t> addresses) {
  std::vector<FrameName> names = symbolizer().lookup(addresses, /*withModules=*/false);
  std::vector<std::optional<NamedFunction>> functions(names.size());
  for (size_t i = 0; i < names.size(); ++i) functions[i] = std::move(names[i].function);
  return functions;
}

std::vector<FrameName> NameFrames(std::span<const uintptr_t> addresses) {
  return symbolizer().lookup(addresses, /*withModules=*/true);
}

Error LoadSymbolizerLibrary() { return symbolizer().load(); }

void AddSymbolizerDebugDirectory(std::string directory) { symbolizer().addDebugDirectory(std::move(directory)); }

void SetSymbolizerSoname(std::string soname) { symbolizer().setSoname(std::move(soname)); }

bool WithSymbolizerSession(const std::function<void(const SymbolizerSession&)>& body) {
  return symbolizer().withSession(body);
}

void DropSymbolizerCaches() { symbolizer().drop(); }

std::string Demangle(const char* symbol) {
  std::string_view text(symbol);
  size_t at = text.find('@');
  std::string base(text.substr(0, at));
  bool stub = at != std::string_view::npos && text.substr(at) == "@plt";
  int status = 0;
  char* plain = abi::__cxa_demangle(base.c_str(), nullptr, nullptr, &status);
  if (status == 0 && plain != nullptr) {
    base = plain;
    std::free(plain);
  }
  return stub ? base + "@plt" : base;
}

}  // namespace cliframe::prof::internal
