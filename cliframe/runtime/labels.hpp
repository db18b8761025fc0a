// Labels: key/value texts that the current thread carries while a scope
// lives, so that a profiler can tell its work apart ("phase" = "load",
// "http.route" = "/debug/pprof/profile"). The CPU profile puts them on
// every sample taken on the thread, beside the thread's name; go tool
// pprof filters and groups by them (-tagfocus, -tagshow, -tags).
//
//   {
//     runtime::Labels phase({{"phase", "index"}});
//     buildIndex();  // its samples carry phase=index
//   }
//
// The set belongs to the thread: scopes nest (an inner scope adds its
// labels to the outer ones; a key the outer set has already takes the
// inner value until the inner scope ends), and a thread started with
// StartThread begins with the labels of the thread that started it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cliframe::runtime {

// One label: a key and its value.
using Label = std::pair<std::string, std::string>;

// Sets labels on the calling thread from construction to destruction,
// added to those already set. Must end on the thread that made it, inner
// scopes before outer ones (as a local variable does). Allocates; never
// throws other than std::bad_alloc.
class Labels {
 public:
  Labels(std::initializer_list<std::pair<std::string_view, std::string_view>> labels);
  explicit Labels(const std::vector<Label>& labels);
  ~Labels();
  Labels(const Labels&) = delete;
  Labels& operator=(const Labels&) = delete;

 private:
  void set(std::vector<Label> labels);

  const std::string* outer_;
  std::string* flat_;
};

// The calling thread's labels, in the order they were first set.
std::vector<Label> CurrentLabels();

// The calling thread's labels in their flat form: each key and each value
// followed by a NUL, pair after pair; empty when none is set. The text
// stays as it is until the scope that set it ends. Async-signal-safe (one
// read of a thread-local pointer): a signal handler on the same thread may
// read it, for a profiler that samples in one.
std::string_view CurrentLabelsFlat() noexcept;

}  // namespace cliframe::runtime
