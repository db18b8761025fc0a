#include "cliframe/prof/symbol.hpp"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <unordered_map>

#include "cliframe/prof/internal/symbolize/symbol_table.hpp"
#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof {

namespace {

// The part of libdw the lookup uses, found with dlsym: the library is never
// linked, so that programs that look nothing up do not load it at start.
struct Libdw {
  decltype(&dwfl_begin) begin;
  decltype(&dwfl_end) end;
  decltype(&dwfl_report_begin) reportBegin;
  decltype(&dwfl_report_end) reportEnd;
  decltype(&dwfl_linux_proc_report) procReport;
  decltype(&dwfl_linux_proc_find_elf) procFindElf;
  decltype(&dwfl_standard_find_debuginfo) findDebuginfo;
  decltype(&dwfl_addrmodule) addrModule;
  decltype(&dwfl_module_getsymtab) symbolCount;
  decltype(&dwfl_module_getsym_info) symbolInfo;
};

bool findAll(void* handle, Libdw* dw, std::string* error) {
  return internal::FindSymbol(handle, "dwfl_begin", &dw->begin, error) &&
         internal::FindSymbol(handle, "dwfl_end", &dw->end, error) &&
         internal::FindSymbol(handle, "dwfl_report_begin", &dw->reportBegin, error) &&
         internal::FindSymbol(handle, "dwfl_report_end", &dw->reportEnd, error) &&
         internal::FindSymbol(handle, "dwfl_linux_proc_report", &dw->procReport, error) &&
         internal::FindSymbol(handle, "dwfl_linux_proc_find_elf", &dw->procFindElf, error) &&
         internal::FindSymbol(handle, "dwfl_standard_find_debuginfo", &dw->findDebuginfo, error) &&
         internal::FindSymbol(handle, "dwfl_addrmodule", &dw->addrModule, error) &&
         internal::FindSymbol(handle, "dwfl_module_getsymtab", &dw->symbolCount, error) &&
         internal::FindSymbol(handle, "dwfl_module_getsym_info", &dw->symbolInfo, error);
}

// The demangled form of a symbol name, or else the name without its
// symbol version ("__libc_start_main@@GLIBC_2.34" is __libc_start_main).
std::string demangle(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) {
    std::string_view text(name);
    return std::string(text.substr(0, text.find('@')));
  }
  std::string result(plain);
  std::free(plain);
  return result;
}

// How many objects the dynamic loader has loaded and unloaded so far: when
// neither count moved, the process maps the same libraries.
struct loaderCounts {
  unsigned long long adds = 0, subs = 0;
  bool operator==(const loaderCounts&) const = default;
};

loaderCounts loadedObjects() {
  loaderCounts counts;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // Every object carries the same counts: the first one tells.
        *static_cast<loaderCounts*>(data) = {info->dlpi_adds, info->dlpi_subs};
        return 1;
      },
      &counts);
  return counts;
}

// One libdw session over this process's modules. libdw is not thread-safe,
// so everything happens under mu, and with the profiling signals blocked:
// the loader's lock (dl_iterate_phdr, dlopen) and libdw's are taken here.
class Symbolizer {
 public:
  std::vector<std::optional<Function>> lookup(std::span<const uintptr_t> addresses) CLIFRAME_EXCLUDES(mu_) {
    std::vector<std::optional<Function>> found(addresses.size());
    // Once for the whole batch: the mask change is a system call each way,
    // dearer than a lookup itself.
    internal::ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    if (!loadLocked()) return found;
    // A library loaded since the last report is not known yet, and one
    // unloaded since may still claim the addresses of its successor; so
    // the modules are reported again whenever the loader's counts moved.
    // Only then: a report reads every mapping of the process, and a symbol
    // request may ask for millions of addresses that lie in no module.
    if (loadedObjects() != reported_) reportLocked();
    for (size_t i = 0; i < addresses.size(); ++i) {
      std::optional<internal::ElfFunction> fn = functionLocked(addresses[i]);
      if (fn) found[i] = Function{fn->entry, demangledLocked(fn->symbol)};
    }
    return found;
  }

  Error load() CLIFRAME_EXCLUDES(mu_) {
    internal::ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    if (loadLocked()) return {};
    return NewError("function names unavailable: " + error_ + "; install libdw1");
  }

  void setSoname(std::string soname) CLIFRAME_EXCLUDES(mu_) {
    internal::ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    tables_.clear();  // their names are the session's
    names_.clear();
    if (session_ != nullptr) dw_.end(session_);
    session_ = nullptr;
    tried_ = false;
    error_.clear();
    soname_ = std::move(soname);
  }

  bool withSession(const std::function<void(const internal::SymbolizerSession&)>& body) CLIFRAME_EXCLUDES(mu_) {
    internal::ProfilingSignalsBlocked blocked;
    runtime::LockGuard lock(mu_);
    if (!loadLocked()) return false;
    if (loadedObjects() != reported_) reportLocked();
    // The library is loaded already: this gives its handle again.
    std::string error;
    void* handle = internal::OpenLibrary(soname_, &error);
    if (handle == nullptr) return false;
    // body, and so the function it is given, runs with mu_ held.
    body({session_, handle, [this](uintptr_t address) CLIFRAME_REQUIRES(mu_) { return functionLocked(address); }});
    return true;
  }

 private:
  // Loads libdw and reports the modules on the first call; later calls
  // give the first call's outcome.
  bool loadLocked() CLIFRAME_REQUIRES(mu_) {
    if (tried_) return session_ != nullptr;
    tried_ = true;
    void* handle = internal::OpenLibrary(soname_, &error_);
    if (handle == nullptr || !findAll(handle, &dw_, &error_)) return false;
    callbacks_.find_elf = dw_.procFindElf;
    callbacks_.find_debuginfo = dw_.findDebuginfo;
    session_ = dw_.begin(&callbacks_);
    if (session_ == nullptr) {
      error_ = "cannot start a libdw session";
      return false;
    }
    reportLocked();
    return true;
  }

  std::optional<internal::ElfFunction> functionLocked(uintptr_t address) CLIFRAME_REQUIRES(mu_) {
    Dwfl_Module* module = dw_.addrModule(session_, address);
    if (module == nullptr) return std::nullopt;
    auto table = tables_.find(module);
    if (table == tables_.end()) table = tables_.emplace(module, symbolsLocked(module)).first;
    std::optional<internal::ElfSymbol> symbol = table->second.Find(address);
    if (!symbol || !symbol->IsFunction()) return std::nullopt;
    return internal::ElfFunction{symbol->start, symbol->name};
  }

  // The demangled name of symbol, demangled on its first lookup only: a
  // request names the same few functions again and again, and demangling
  // costs more than the rest of a lookup together.
  const std::string& demangledLocked(const char* symbol) CLIFRAME_REQUIRES(mu_) {
    auto name = names_.find(symbol);
    if (name == names_.end()) name = names_.emplace(symbol, demangle(symbol)).first;
    return name->second;
  }

  // The symbols of module at their addresses in this process, read once
  // per report: libdw's own look-up walks the whole symbol table for every
  // address. Data objects and labels stay in, as the bounds of the
  // functions around them.
  internal::SymbolTable symbolsLocked(Dwfl_Module* module) CLIFRAME_REQUIRES(mu_) {
    std::vector<internal::ElfSymbol> symbols;
    int count = dw_.symbolCount(module);
    for (int i = 1; i < count; ++i) {  // symbol 0 is the null symbol
      GElf_Sym sym{};
      GElf_Addr address = 0;
      GElf_Word section = 0;
      const char* name = dw_.symbolInfo(module, i, &sym, &address, &section, nullptr, nullptr);
      int type = GELF_ST_TYPE(sym.st_info);
      if (name == nullptr || *name == '\0' || section == SHN_UNDEF || address == 0) continue;
      if (type == STT_SECTION || type == STT_FILE || type == STT_TLS) continue;  // no addresses of code or data
      symbols.push_back({uintptr_t(address), uintptr_t(sym.st_size), type, GELF_ST_BIND(sym.st_info), name});
    }
    return internal::SymbolTable(std::move(symbols));
  }

  // Tells libdw the modules mapped now; those it knew already are kept.
  void reportLocked() CLIFRAME_REQUIRES(mu_) {
    reported_ = loadedObjects();  // before: a library loaded meanwhile brings another report
    tables_.clear();              // a module may be gone, and its address reused by another
    names_.clear();               // and so may the names of its symbols
    dw_.reportBegin(session_);
    // A failed report (say /proc is not mounted) leaves fewer modules to
    // look in; lookups then find nothing rather than fail.
    (void)dw_.procReport(session_, getpid());
    (void)dw_.reportEnd(session_, nullptr, nullptr);
  }

  runtime::Mutex mu_;
  std::string soname_ CLIFRAME_GUARDED_BY(mu_) = internal::kSymbolizerSoname;
  bool tried_ CLIFRAME_GUARDED_BY(mu_) = false;
  std::string error_ CLIFRAME_GUARDED_BY(mu_);
  Libdw dw_ CLIFRAME_GUARDED_BY(mu_){};
  Dwfl_Callbacks callbacks_ CLIFRAME_GUARDED_BY(mu_){};
  Dwfl* session_ CLIFRAME_GUARDED_BY(mu_) = nullptr;
  loaderCounts reported_ CLIFRAME_GUARDED_BY(mu_);  // the loader's counts at the last report
  // Built on first use, per report.
  std::unordered_map<Dwfl_Module*, internal::SymbolTable> tables_ CLIFRAME_GUARDED_BY(mu_);
  // The demangled names, by the address of the mangled one in its module's
  // symbol table; per report, as the tables. At most one per symbol.
  std::unordered_map<const char*, std::string> names_ CLIFRAME_GUARDED_BY(mu_);
};

// Created on the first lookup and never destroyed, so a thread that looks
// something up while the process exits never meets a destroyed session.
Symbolizer& symbolizer() {
  static Symbolizer* s = new Symbolizer;
  return *s;
}

}  // namespace

std::optional<Function> FunctionForAddress(uintptr_t address) {
  return std::move(symbolizer().lookup(std::span(&address, 1)).front());
}

std::vector<std::optional<Function>> FunctionsForAddresses(std::span<const uintptr_t> addresses) {
  return symbolizer().lookup(addresses);
}

Error LoadSymbolizer() { return symbolizer().load(); }

namespace internal {

void SetSymbolizerSoname(std::string soname) { symbolizer().setSoname(std::move(soname)); }

bool WithSymbolizerSession(const std::function<void(const SymbolizerSession&)>& body) {
  return symbolizer().withSession(body);
}

std::string Demangle(const char* symbol) { return demangle(symbol); }

}  // namespace internal

}  // namespace cliframe::prof
