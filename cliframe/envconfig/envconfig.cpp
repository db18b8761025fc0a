#include "cliframe/envconfig/envconfig.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "cliframe/base/attributes.hpp"
#include "cliframe/envconfig/internal/convert.hpp"
#include "cliframe/envconfig/internal/naming.hpp"

namespace cliframe::envconfig {
namespace {

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// The variable's text; unset and empty read alike.
std::string lookup(const EnvLookup& env, const std::string& key) {
  std::optional<std::string> value = env(key);
  return value ? std::move(*value) : std::string();
}

// Stores an integer of the member's width without aliasing it as another type.
void storeInt(void* target, int bits, int64_t value) {
  switch (bits) {
    case 8: { int8_t v = int8_t(value); std::memcpy(target, &v, sizeof v); break; }
    case 16: { int16_t v = int16_t(value); std::memcpy(target, &v, sizeof v); break; }
    case 32: { int32_t v = int32_t(value); std::memcpy(target, &v, sizeof v); break; }
    default: std::memcpy(target, &value, sizeof value); break;
  }
}

void storeFloat(void* target, int bits, double value) {
  if (bits == 32) {
    float v = float(value);
    std::memcpy(target, &v, sizeof v);
  } else {
    std::memcpy(target, &value, sizeof value);
  }
}

// Converts text by the member's kind and stores it; false when it does not
// convert. Kinds the loader does not set are left alone and succeed.
bool assign(const Member& member, void* target, const std::string& text) {
  switch (member.kind) {
    case FieldKind::Bool: {
      bool value = false;
      if (!internal::ParseBool(text, &value)) return false;
      *static_cast<bool*>(target) = value;
      return true;
    }
    case FieldKind::Int: {
      int64_t value = 0;
      if (!internal::ParseInt(text, member.bits, &value)) return false;
      storeInt(target, member.bits, value);
      return true;
    }
    case FieldKind::Duration: {
      int64_t value = 0;
      if (!internal::ParseInt(text, 64, &value)) return false;
      *static_cast<Duration*>(target) = Duration(value);
      return true;
    }
    case FieldKind::Float: {
      double value = 0;
      if (!internal::ParseFloat(text, member.bits, &value)) return false;
      storeFloat(target, member.bits, value);
      return true;
    }
    case FieldKind::String:
      *static_cast<std::string*>(target) = text;
      return true;
    case FieldKind::Uint:
    case FieldKind::Record:
    case FieldKind::Other:
      return true;
  }
  return true;
}

}  // namespace

const Error& ErrInvalidSpecification() {
  static const Error* error = new Error(NewError("invalid specification must be a struct"));
  return *error;
}

Error Process(std::string_view prefix, RecordRef record, const EnvLookup& env) {
  if (record.object == nullptr || record.declaration == nullptr) return ErrInvalidSpecification();
  for (const Member& member : record.declaration->members) {
    if (!member.exported) continue;
    Attributes attributes(member.attributes);
    const std::string alternative = attributes.Get("envconfig");
    const std::string name = alternative.empty() ? internal::SnakeCase(member.name) : alternative;
    const std::string key = upperCase(std::string(prefix) + "_" + name);
    void* target = member.address(record.object);

    if (member.kind == FieldKind::Record) {
      if (Error err = Process(key, RecordRef{target, member.record()}, env)) return err;
    }

    std::string value = lookup(env, key);
    if (value.empty() && !alternative.empty()) value = lookup(env, upperCase(alternative));
    if (value.empty()) {
      if (attributes.Get("required") == "true") return NewError("required key " + key + " missing value");
      continue;
    }
    if (!assign(member, target, value)) {
      ParseError failure;
      failure.KeyName = key;
      failure.FieldName = name;
      failure.TypeName = member.typeName;
      failure.Value = std::move(value);
      return MakeError<ParseError>(std::move(failure));
    }
  }
  return Error();
}

}  // namespace cliframe::envconfig
