/*
 * Keeps one atomic count of the request bytes charged across the process, which charges raise only
 * within the limit and refunds lower.
 */
#include "cliframe/http/internal/request_allocator.hpp"

#include <atomic>

#include "cliframe/http/server.hpp"

namespace cliframe::http::internal {
namespace {

std::atomic<size_t> gCharged{0};

}  // namespace

bool ChargeRequestBytes(size_t bytes) noexcept {
  size_t charged = gCharged.load(std::memory_order_relaxed);
  do {
    // Subtracting from the limit, rather than adding to charged, keeps a huge bytes from wrapping
    // past the check.
    if (bytes > kMaxBufferedRequestBytes - charged) return false;
  } while (!gCharged.compare_exchange_weak(charged, charged + bytes, std::memory_order_relaxed));
  return true;
}

bool RequestBytesFree(size_t bytes) noexcept {
  return bytes <= kMaxBufferedRequestBytes - gCharged.load(std::memory_order_relaxed);
}

void RefundRequestBytes(size_t bytes) noexcept { gCharged.fetch_sub(bytes, std::memory_order_relaxed); }

}  // namespace cliframe::http::internal
