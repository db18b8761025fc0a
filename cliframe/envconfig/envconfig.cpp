#include "cliframe/envconfig/envconfig.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "cliframe/base/attributes.hpp"
#include "cliframe/base/scalar_text.hpp"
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

// Converts text by the member's kind and stores it through the member's
// operations; false when it does not convert or is outside the member's
// range. Kinds the loader does not set are left alone and succeed.
bool assign(const Member& member, void* target, const std::string& text) {
  const FieldOps* ops = member.ops;
  if (ops == nullptr) return true;
  switch (member.kind) {
    case FieldKind::Bool: {
      bool value = false;
      if (!ops->setBool) return true;
      if (!ParseBool(text, &value)) return false;
      ops->setBool(target, value);
      return true;
    }
    case FieldKind::Int:
    case FieldKind::Duration: {
      // A duration is read as a plain count of nanoseconds.
      int64_t value = 0;
      if (!ops->setInt) return true;
      return ParseSignedInteger(text, IntegerBase::kFromPrefix, &value) == IntegerFault::kNone &&
             ops->setInt(target, value);
    }
    case FieldKind::Float: {
      // Read at the member's own width, so that the text is rounded once.
      double value = 0;
      if (!ops->setFloat) return true;
      return internal::ParseFloat(text, member.bits, &value) && ops->setFloat(target, value);
    }
    case FieldKind::String:
      if (ops->setText) ops->setText(target, text);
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
    if (member.nonPublic) continue;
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
