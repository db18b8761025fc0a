// Checks that a JSON document, read back with nlohmann-json, holds the
// values a line format was given.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cliframe/structlog/value.hpp"
#include "fuzz/check.hpp"

namespace cliframe::fuzz {

// Whether text is valid UTF-8, as a JSON encoder must judge it: the texts
// that are not come back with U+FFFD in place of their bad bytes.
inline bool IsValidUtf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// Whether a value holds a double that JSON cannot write.
inline bool HoldsNonFinite(const structlog::Value& value) {
  using Kind = structlog::Value::Kind;
  switch (value.kind()) {
    case Kind::Double:
      return !std::isfinite(value.number());
    case Kind::Array:
      for (const auto& v : value.array()) {
        if (HoldsNonFinite(v)) return true;
      }
      return false;
    case Kind::Object:
      for (const auto& [name, v] : value.object()) {
        if (HoldsNonFinite(v)) return true;
      }
      return false;
    default:
      return false;
  }
}

inline void CheckJsonValue(const nlohmann::json& got, const structlog::Value& want, const std::string& where);

// Members of a JSON object by the name they are written under, each with
// every value that lands on that name; several (two names made the same
// by U+FFFD) mean only the name is checked. A name that is invalid UTF-8 is written with U+FFFD and may
// then meet a name that holds U+FFFD: those are only checked for being
// there.
struct ExpectedMembers {
  std::map<std::string, std::vector<const structlog::Value*>> byName;
  bool anyInvalidName = false;

  void Add(std::string_view name, const structlog::Value& value) {
    if (IsValidUtf8(name)) {
      byName[std::string(name)].push_back(&value);
    } else {
      anyInvalidName = true;
    }
  }
};

// Checks that object has a member for every expected name, holding the
// expected value where it is unambiguous.
inline void CheckJsonMembers(const nlohmann::json& object, const ExpectedMembers& members, const std::string& where) {
  Check(object.is_object(), "an object is written as a JSON object", where + " " + object.dump());
  for (const auto& [name, values] : members.byName) {
    Check(object.contains(name), "every member is written", where + "." + name);
    bool mayMeetReplaced = members.anyInvalidName && name.find("\xEF\xBF\xBD") != std::string::npos;
    if (values.size() == 1 && !mayMeetReplaced) CheckJsonValue(object.at(name), *values.front(), where + "." + name);
  }
}

// Checks that got is the JSON form of want: numbers equal as numbers,
// texts equal where they were valid UTF-8, errors as their message.
inline void CheckJsonValue(const nlohmann::json& got, const structlog::Value& want, const std::string& where) {
  using Kind = structlog::Value::Kind;
  auto checkText = [&](const std::string& text) {
    Check(got.is_string(), "a text is written as a JSON string", where);
    if (IsValidUtf8(text)) Check(got.get<std::string>() == text, "a text reads back the same", where);
  };
  switch (want.kind()) {
    case Kind::Null:
      Check(got.is_null(), "null reads back as null", where);
      return;
    case Kind::Bool:
      Check(got.is_boolean() && got.get<bool>() == want.boolean(), "a truth value reads back the same", where);
      return;
    case Kind::Int:
      Check(got.is_number_integer() && got == nlohmann::json(want.integer()), "an integer reads back the same",
            where + " " + got.dump());
      return;
    case Kind::Uint:
      Check(got.is_number_integer() && got == nlohmann::json(want.unsignedInteger()),
            "an unsigned integer reads back the same", where + " " + got.dump());
      return;
    case Kind::Double:
      Check(got.is_number() && got.get<double>() == want.number(), "a double reads back the same",
            where + " " + got.dump());
      return;
    case Kind::Text:
      checkText(want.text());
      return;
    case Kind::Error:
      checkText(want.error().message());
      return;
    case Kind::Array:
      Check(got.is_array() && got.size() == want.array().size(), "an array keeps its length", where);
      for (size_t i = 0; i < got.size(); ++i) CheckJsonValue(got[i], want.array()[i], where + "[" + std::to_string(i) + "]");
      return;
    case Kind::Object: {
      ExpectedMembers members;
      for (const auto& [name, value] : want.object()) members.Add(name, value);
      CheckJsonMembers(got, members, where);
      return;
    }
  }
}

}  // namespace cliframe::fuzz
