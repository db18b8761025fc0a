// Environment lookup that tells an unset variable from an empty one.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cliframe {

// Looks a variable up: nullopt when unset, "" when set to the empty text.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (getenv).
const EnvLookup& ProcessEnvironment();

// A fixed environment, for tests and embedding.
EnvLookup FixedEnvironment(std::map<std::string, std::string, std::less<>> variables);

}  // namespace cliframe
