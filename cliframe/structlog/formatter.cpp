/*
 * Numbers formatters from an atomic counter starting at 1; relaxed order is enough, as only
 * uniqueness matters.
 */
#include "cliframe/structlog/formatter.hpp"

#include <atomic>

namespace cliframe::structlog {

namespace {

std::atomic<std::uint64_t> nextId{1};

}  // namespace

Formatter::Formatter() : id_(nextId.fetch_add(1, std::memory_order_relaxed)) {}

}  // namespace cliframe::structlog
