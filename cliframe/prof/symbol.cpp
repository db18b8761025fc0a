#include "cliframe/prof/symbol.hpp"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/prof/internal/symbolizer_library.hpp"
#include "cliframe/prof/internal/symbolizer_session.hpp"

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
  decltype(&dwfl_module_addrinfo) addrInfo;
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
         internal::FindSymbol(handle, "dwfl_module_addrinfo", &dw->addrInfo, error);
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
  std::optional<Function> lookup(uintptr_t address) {
    internal::ProfilingSignalsBlocked blocked;
    std::lock_guard lock(mu_);
    if (!loadLocked()) return std::nullopt;
    // A library loaded since the last report is not known yet, and one
    // unloaded since may still claim the addresses of its successor; so
    // the modules are reported again whenever the loader's counts moved.
    // Only then: a report reads every mapping of the process, and a symbol
    // request may ask for millions of addresses that lie in no module.
    if (loadedObjects() != reported_) reportLocked();
    std::optional<internal::ElfFunction> fn = functionLocked(address);
    if (!fn) return std::nullopt;
    return Function{fn->entry, demangle(fn->symbol)};
  }

  Error load() {
    internal::ProfilingSignalsBlocked blocked;
    std::lock_guard lock(mu_);
    if (loadLocked()) return {};
    return NewError("function names unavailable: " + error_ + "; install libdw1");
  }

  void setSoname(std::string soname) {
    internal::ProfilingSignalsBlocked blocked;
    std::lock_guard lock(mu_);
    if (session_ != nullptr) dw_.end(session_);
    session_ = nullptr;
    tried_ = false;
    error_.clear();
    soname_ = std::move(soname);
  }

  bool withSession(const std::function<void(const internal::SymbolizerSession&)>& body) {
    internal::ProfilingSignalsBlocked blocked;
    std::lock_guard lock(mu_);
    if (!loadLocked()) return false;
    if (loadedObjects() != reported_) reportLocked();
    // The library is loaded already: this gives its handle again.
    std::string error;
    void* handle = internal::OpenLibrary(soname_, &error);
    if (handle == nullptr) return false;
    body({session_, handle, [this](uintptr_t address) { return functionLocked(address); }});
    return true;
  }

 private:
  // Loads libdw and reports the modules on the first call; later calls
  // give the first call's outcome.
  bool loadLocked() {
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

  std::optional<internal::ElfFunction> functionLocked(uintptr_t address) {
    Dwfl_Module* module = dw_.addrModule(session_, address);
    if (module == nullptr) return std::nullopt;
    GElf_Off offset = 0;
    GElf_Sym sym{};
    const char* name = dw_.addrInfo(module, address, &offset, &sym, nullptr, nullptr, nullptr);
    if (name == nullptr) return std::nullopt;
    int type = GELF_ST_TYPE(sym.st_info);
    if (type != STT_FUNC && type != STT_GNU_IFUNC) return std::nullopt;
    if (sym.st_size != 0 && offset >= sym.st_size) return std::nullopt;
    return internal::ElfFunction{address - uintptr_t(offset), name};
  }

  // Tells libdw the modules mapped now; those it knew already are kept.
  void reportLocked() {
    reported_ = loadedObjects();  // before: a library loaded meanwhile brings another report
    dw_.reportBegin(session_);
    // A failed report (say /proc is not mounted) leaves fewer modules to
    // look in; lookups then find nothing rather than fail.
    (void)dw_.procReport(session_, getpid());
    (void)dw_.reportEnd(session_, nullptr, nullptr);
  }

  std::mutex mu_;
  std::string soname_ = internal::kSymbolizerSoname;  // guarded by mu_, as is all below
  bool tried_ = false;
  std::string error_;
  Libdw dw_{};
  Dwfl_Callbacks callbacks_{};
  Dwfl* session_ = nullptr;
  loaderCounts reported_;  // the loader's counts at the last report
};

// Created on the first lookup and never destroyed, so a thread that looks
// something up while the process exits never meets a destroyed session.
Symbolizer& symbolizer() {
  static Symbolizer* s = new Symbolizer;
  return *s;
}

}  // namespace

std::optional<Function> FunctionForAddress(uintptr_t address) { return symbolizer().lookup(address); }

Error LoadSymbolizer() { return symbolizer().load(); }

namespace internal {

void SetSymbolizerSoname(std::string soname) { symbolizer().setSoname(std::move(soname)); }

bool WithSymbolizerSession(const std::function<void(const SymbolizerSession&)>& body) {
  return symbolizer().withSession(body);
}

std::string Demangle(const char* symbol) { return demangle(symbol); }

}  // namespace internal

}  // namespace cliframe::prof
