/*
 * Supplies environment lookups backed by the process or by a fixed map, both reporting an unset
 * variable as nullopt.
 */
#include "cliframe/base/environment.hpp"

#include <cstdlib>

namespace cliframe {

const EnvLookup& ProcessEnvironment() {
  static const EnvLookup* lookup = new EnvLookup([](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not guarantee, hence the
    // temporary copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  return *lookup;
}

EnvLookup FixedEnvironment(std::map<std::string, std::string, std::less<>> variables) {
  return [vars = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace cliframe
