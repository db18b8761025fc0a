#include "cliframe/runtime/labels.hpp"

#include <atomic>

namespace cliframe::runtime {

namespace {

// The flat form of the thread's set, owned by the innermost Labels scope.
// Initial-exec, so that reading it never makes the C library allocate the
// thread's storage, which a signal handler must not cause.
[[gnu::tls_model("initial-exec")]] constinit thread_local const std::string* current = nullptr;

std::vector<Label> parse(std::string_view flat) {
  std::vector<Label> labels;
  while (!flat.empty()) {
    size_t keyEnd = flat.find('\0');
    size_t valueEnd = keyEnd == std::string_view::npos ? keyEnd : flat.find('\0', keyEnd + 1);
    if (valueEnd == std::string_view::npos) break;
    labels.emplace_back(flat.substr(0, keyEnd), flat.substr(keyEnd + 1, valueEnd - keyEnd - 1));
    flat.remove_prefix(valueEnd + 1);
  }
  return labels;
}

}  // namespace

Labels::Labels(std::initializer_list<std::pair<std::string_view, std::string_view>> labels) : outer_(current) {
  std::vector<Label> own;
  for (const auto& [key, value] : labels) own.emplace_back(key, value);
  set(std::move(own));
}

Labels::Labels(const std::vector<Label>& labels) : outer_(current) { set(labels); }

void Labels::set(std::vector<Label> own) {
  std::vector<Label> all = outer_ != nullptr ? parse(*outer_) : std::vector<Label>{};
  for (Label& label : own) {
    bool replaced = false;
    for (Label& known : all) {
      if (known.first == label.first) {
        known.second = std::move(label.second);
        replaced = true;
      }
    }
    if (!replaced) all.push_back(std::move(label));
  }
  flat_ = new std::string;
  for (const auto& [key, value] : all) {
    // A NUL inside a key or value would end it early in the flat form.
    *flat_ += key.substr(0, key.find('\0'));
    *flat_ += '\0';
    *flat_ += value.substr(0, value.find('\0'));
    *flat_ += '\0';
  }
  // Written whole before it is published: a handler on this thread sees
  // the old set or the new one.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  current = flat_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

Labels::~Labels() {
  current = outer_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  delete flat_;
}

std::vector<Label> CurrentLabels() { return current != nullptr ? parse(*current) : std::vector<Label>{}; }

std::string_view CurrentLabelsFlat() noexcept {
  const std::string* flat = current;
  return flat != nullptr ? std::string_view(*flat) : std::string_view();
}

}  // namespace cliframe::runtime
