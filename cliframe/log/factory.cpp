/*
 * Builds loggers from textual settings in fixed steps: level, source-location hook, format and,
 * for New alone, the fields. The level and format steps first fill in and lower-case their setting
 * inside the factory itself, and the later comparisons rely on that spelling. New applies the
 * steps to a fresh structured logger and wraps it only when all have passed, so the first error
 * drops the half-built one. ApplyToStandardLogger applies them to the shared logger, where a step
 * that has run stays in force.
 */
#include "cliframe/log/factory.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cliframe/log/filename.hpp"
#include "cliframe/structlog/entry.hpp"
#include "cliframe/structlog/json_formatter.hpp"
#include "cliframe/structlog/text_formatter.hpp"

namespace cliframe::log {

namespace {

// Touches only ASCII A to Z, whatever the locale, so the bytes of a UTF-8 name pass unchanged.
void toLower(std::string* text) {
  std::transform(text->begin(), text->end(), text->begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
}

// Deeper default fields are refused: every line format walks them
// recursively, on whichever thread logs.
constexpr int kMaxFieldDepth = 1000;

// A decoded JSON value as a field value; every number becomes a double.
structlog::Value toValue(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean: return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    // Integers beyond 2^53 lose precision here: 9007199254740993 becomes 9007199254740992.
    case nlohmann::json::value_t::number_float: return json.get<double>();
    case nlohmann::json::value_t::string: return json.get_ref<const std::string&>();
    case nlohmann::json::value_t::array: {
      structlog::Array array;
      for (const auto& item : json) array.push_back(toValue(item));
      return array;
    }
    case nlohmann::json::value_t::object: {
      structlog::Object object;
      for (const auto& [name, item] : json.items()) object.emplace(name, toValue(item));
      return object;
    }
    default: return nullptr;
  }
}

// Decodes text, one JSON object or null, into *out.
Error decodeFields(const std::string& text, log::Fields* out) {
  try {
    // The flag is sticky: once one value lies too deep, all later ones are dropped too, but
    // parsing goes on to the end, so a syntax error further on is reported instead of the depth.
    bool tooDeep = false;
    nlohmann::json document = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      tooDeep = tooDeep || depth > kMaxFieldDepth;
      return !tooDeep;
    });
    // Must come before the null test and the conversion: a document whose outermost value the
    // callback dropped comes back as null and would pass for "no fields". It also keeps toValue,
    // which recurses once per level, within the limit.
    if (tooDeep) return NewError(fmt::sprintf("default fields nest deeper than %d levels", kMaxFieldDepth));
    if (document.is_null()) return Error();
    // Refuses any other value with the decoder's own type error.
    for (const auto& [name, value] : document.get<nlohmann::json::object_t>()) (*out)[name] = toValue(value);
    return Error();
  } catch (const nlohmann::json::exception& e) {
    return NewError(e.what());
  }
}

}  // namespace

Result<std::shared_ptr<Logger>> LoggerFactory::New(const log::Fields& fields) {
  auto structured = std::make_shared<structlog::Logger>(Io);
  // Comes before setHook, which compares the lower-cased Level.
  if (Error err = setLevel(*structured)) return err;
  setHook(*structured);
  if (Error err = setFormat(*structured)) return err;
  Result<log::Fields> all = setFields(fields);
  if (!all.ok()) return all.error();
  return std::shared_ptr<Logger>(std::make_shared<logger>(structlog::Entry(std::move(structured), *std::move(all))));
}

// Nothing is rolled back: a bad format is reported after the new level, and at "debug" the hook,
// have taken effect. Fields is not decoded, so malformed JSON there goes unreported.
Error LoggerFactory::ApplyToStandardLogger() {
  structlog::Logger& standard = structlog::StandardLogger();
  if (Error err = setLevel(standard)) return err;
  setHook(standard);
  return setFormat(standard);
}

void LoggerFactory::setDefaultLevel() {
  if (Level.empty()) Level = "info";
  toLower(&Level);
}

// Names must match a table entry in full once lower-cased: "Warning" passes, "warn" does not. On
// failure the logger keeps its level, and the message shows the lower-cased name.
Error LoggerFactory::setLevel(structlog::Logger& logger) {
  setDefaultLevel();
  for (const auto& [name, level] : validLevels) {
    if (name == Level) {
      logger.SetLevel(level);
      return Error();
    }
  }
  return NewError(fmt::sprintf("invalid level %s, valid levels are: %s", Level, getKeysFromMap(validLevels)));
}

void LoggerFactory::setHook(structlog::Logger& logger) const {
  if (Level != "debug") return;
  using L = structlog::Level;
  logger.AddHook(newFilenameHook({L::Debug, L::Info, L::Warning, L::Error, L::Panic}));
}

void LoggerFactory::setDefaultFormat() {
  if (Format.empty()) Format = "text";
  toLower(&Format);
}

// An unknown name leaves the logger's formatter as it was. Only the text layout depends on the
// terminal; both take their time offset from the logger's own io.
Error LoggerFactory::setFormat(structlog::Logger& logger) {
  setDefaultFormat();
  if (Format == "json") {
    logger.SetFormatter(std::make_shared<structlog::JSONFormatter>(logger.io().offset));
  } else if (Format == "text") {
    logger.SetFormatter(std::make_shared<structlog::TextFormatter>(logger.io().offset, logger.io().isTerminal,
                                                                     logger.io().colorsOff));
  } else {
    return NewError(fmt::sprintf("invalid format %s, valid formats are: %s", Format, getKeysFromMap(validFormats)));
  }
  return Error();
}

// Defaults go in first and given fields overwrite them: {"app":"basic"} with a given app of
// "given" yields "given". Empty text skips the decoder, which would reject it as a syntax error.
Result<log::Fields> LoggerFactory::setFields(const log::Fields& given) const {
  log::Fields out;
  if (!Fields.empty()) {
    if (Error err = decodeFields(Fields, &out)) return err;
  }
  for (const auto& [name, value] : given) out.insert_or_assign(name, value);
  return out;
}

}  // namespace cliframe::log
