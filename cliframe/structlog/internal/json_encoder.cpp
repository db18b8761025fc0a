/*
 * Turns a value into compact JSON by one recursive function that switches on the kind and appends
 * to the caller's string. Numbers and strings go to shared helpers, and the first number JSON
 * cannot hold ends the whole walk with an error.
 */
#include "cliframe/structlog/internal/json_encoder.hpp"

#include <cmath>

#include "cliframe/base/bounded_write.hpp"
#include "cliframe/base/json_string.hpp"
#include "cliframe/structlog/internal/number.hpp"

namespace cliframe::structlog::internal {

namespace {

Error appendNumber(std::string* out, double v) {
  // Tested before anything is appended, as AppendJsonNumber takes finite numbers only.
  if (!std::isfinite(v)) {
    return NewError(std::string("json: unsupported value: ") + (std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf"));
  }
  AppendJsonNumber(out, v);
  return Error();
}

}  // namespace

Error AppendJsonValue(std::string* out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out->append("null"); return Error();
    case Value::Kind::Bool: out->append(value.boolean() ? "true" : "false"); return Error();
    case Value::Kind::Int: AppendInteger(out, value.integer()); return Error();
    case Value::Kind::Uint: AppendInteger(out, value.unsignedInteger()); return Error();
    case Value::Kind::Double: return appendNumber(out, value.number());
    case Value::Kind::Text: AppendJsonString(out, value.text(), JsonEscaping::kHtmlSafe); return Error();
    case Value::Kind::Error: AppendJsonString(out, value.error().message(), JsonEscaping::kHtmlSafe); return Error();
    case Value::Kind::Array: {
      out->push_back('[');
      bool first = true;
      for (const Value& item : value.array()) {
        if (!first) out->push_back(',');
        first = false;
        // Returns at once from every level, leaving the brackets opened so far unclosed in *out.
        if (Error err = AppendJsonValue(out, item)) return err;
      }
      out->push_back(']');
      return Error();
    }
    case Value::Kind::Object: {
      out->push_back('{');
      bool first = true;
      for (const auto& [name, item] : value.object()) {
        if (!first) out->push_back(',');
        first = false;
        // Names are escaped like texts, so a quote in a name cannot end the string early.
        AppendJsonString(out, name, JsonEscaping::kHtmlSafe);
        out->push_back(':');
        if (Error err = AppendJsonValue(out, item)) return err;
      }
      out->push_back('}');
      return Error();
    }
  }
  // Each case above returns, so only a kind without a case would get here, and it would append
  // nothing.
  return Error();
}

}  // namespace cliframe::structlog::internal
