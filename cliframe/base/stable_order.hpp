// StableOrder: the order std::stable_sort would give, as positions.
//
// libstdc++ 12's std::stable_sort takes its buffer from
// std::get_temporary_buffer, which is deprecated, and newer compilers warn
// at every place that sorts with it; this helper sorts positions with
// std::sort instead, the positions breaking the ties.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace cliframe {

// The positions of items in the order that before (a strict weak order on
// T) sorts them, equal items in their own order. Never fails.
template <class T, class Before>
std::vector<size_t> StableOrder(const std::vector<T>& items, Before before) {
  std::vector<size_t> order(items.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (before(items[a], items[b])) return true;
    if (before(items[b], items[a])) return false;
    return a < b;
  });
  return order;
}

}  // namespace cliframe
