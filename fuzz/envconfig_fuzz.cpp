// Feeds arbitrary variable texts to the environment loader for a record
// with a field of every kind and width (booleans, signed integers of 8 to
// 64 bits, durations, unsigned integers, texts, floats of 32 and 64 bits),
// a fallback name, required fields and a nested record. Checks each field
// against what the C library reads from the same text (strtoll with base
// 0, strtof, strtod), that the first failure is the one reported, with its
// exact message, and that the fields after it keep their values.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/environment.hpp"
#include "cliframe/envconfig/envconfig.hpp"
#include "cliframe/envconfig/parse_error.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

// The record nested in Settings. Its fields start at values other than empty and zero, so that a
// field the loader left alone can be told from one it cleared.
struct Backend {
  std::string Host = "unset";
  int32_t Retries = 3;
  static Declaration declaration() {
    return Declare<Backend>(Field("Host", &Backend::Host, R"(required:"true")"), Field("Retries", &Backend::Retries));
  }
};

// The order in declaration() is the order in which LLVMFuzzerTestOneInput walks the fields,
// Server's own fields coming between Port and Token. A field added or moved here has to be added
// or moved there too, because the walk expects a failure at the first bad field it meets. Starting
// values of 3 and "unset" show whether a text such as "0" really reached its field.
struct Settings {
  bool Flag = false;
  int8_t Small = 3;
  int16_t Short = 3;
  int32_t Medium = 3;
  int64_t Large = 3;
  Duration Wait{3};
  uint8_t Byte = 3;
  uint64_t Count = 3;
  std::string Name = "unset";
  int64_t Port = 3;
  Backend Server;
  std::string Token = "unset";
  float Ratio = 3;
  double Scale = 3;
  static Declaration declaration() {
    return Declare<Settings>(Field("Flag", &Settings::Flag), Field("Small", &Settings::Small),
                             Field("Short", &Settings::Short), Field("Medium", &Settings::Medium),
                             Field("Large", &Settings::Large), Field("Wait", &Settings::Wait),
                             Field("Byte", &Settings::Byte), Field("Count", &Settings::Count),
                             Field("Name", &Settings::Name), Field("Port", &Settings::Port, R"(envconfig:"port")"),
                             Field("Server", &Settings::Server), Field("Token", &Settings::Token, R"(required:"true")"),
                             Field("Ratio", &Settings::Ratio), Field("Scale", &Settings::Scale));
  }
};

// PORT is the fallback of APP_PORT, and APP_SERVER names the nested record itself, for which no
// text is expected to matter. The input is consumed in this order, so reordering the names changes
// what a saved input means.
constexpr std::array<const char*, 17> kVariables = {
    "APP_FLAG", "APP_SMALL", "APP_SHORT",       "APP_MEDIUM",         "APP_LARGE", "APP_WAIT",
    "APP_BYTE", "APP_COUNT", "APP_NAME",        "APP_PORT",           "PORT",      "APP_SERVER",
    "APP_SERVER_HOST",       "APP_SERVER_RETRIES", "APP_TOKEN",       "APP_RATIO", "APP_SCALE"};

// Spelling is compared exactly: "True" is true, while "tRUE" or "yes" gives nullopt, which the
// caller takes as a conversion failure.
std::optional<bool> expectBool(const std::string& text) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return std::nullopt;
}

// What strtoll with base 0 reads from the whole of text, within bits.
std::optional<int64_t> expectInt(const std::string& text, int bits) {
  // strtoll would skip leading white space, so " 5" has to be refused before the call.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  // Comparing end with the full size refuses trailing text, a lone sign and a text with a NUL
  // inside: "12" followed by a NUL has size 3, but reading stops at 2.
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  // For 8 bits the limit is (1 << 7) - 1 = 127, which allows -128 to 127. 64 bits is handled apart
  // because 1 << 63 does not fit in int64_t.
  int64_t limit = bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
  if (value > limit || value < -limit - 1) return std::nullopt;
  return value;
}

// Whether text is a plain decimal number ("-1.5e3", ".5", "7."), the form
// every float reader agrees on.
bool isPlainDecimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "7." and ".5" pass while "." and "+" do
  // not.
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
    // An exponent mark needs a digit after it: "1e5" passes, "1e" and "1e+" do not.
    if (exponent == 0) return false;
  }
  return i == text.size();
}

// Walks the fields in the loader's order beside the loader's result and
// checks each against the texts of env.
class Walk {
 public:
  // Keeps references only, so env and err must outlive the walk.
  Walk(const std::map<std::string, std::string, std::less<>>& env, const Error& err) : env_(env), err_(err) {}

  // Whether the walk is still before the failure the loader reported.
  bool going() const { return !stopped_; }

  // The value of key (or of fallback when key is unset or empty); empty
  // for neither.
  std::string value(const std::string& key, const char* fallback = nullptr) const {
    // Unset and empty are treated alike: both lead to the fallback, and an empty result tells the
    // caller that there is no value.
    auto it = env_.find(key);
    if (it != env_.end() && !it->second.empty()) return it->second;
    if (fallback != nullptr) {
      it = env_.find(fallback);
      if (it != env_.end()) return it->second;
    }
    return {};
  }

  // The field fails here with message; the loader must have said so.
  void fails(const std::string& message) {
    // Comes before the message comparison, so that a loader that wrongly succeeded is reported as
    // such. Callers make sure the walk is still going, since err_ holds one failure and a second
    // call would compare it with another field's message.
    Check(bool(err_), "the loader reports the first failure", message);
    Check(err_.message() == message, "the loader reports the first failure as it is", err_.message() + "\n" + message);
    stopped_ = true;
  }

  // For APP_SMALL=300 the expected message ends in "assigning APP_SMALL to small: converting '300'
  // to type int8". The key is the prefixed one even when the text came from the fallback.
  void parseFails(const std::string& key, const std::string& name, const std::string& text, const std::string& type) {
    fails("envconfig.Process: assigning " + key + " to " + name + ": converting '" + text + "' to type " + type);
    Check(err_.As<envconfig::ParseError>() != nullptr, "a text that does not convert is a ParseError", key);
  }

  // Whether the loader failed at this field with its ParseError: allowed
  // where the C library and the loader may disagree.
  bool failedHere(const std::string& key) const {
    const auto* parse = err_.As<envconfig::ParseError>();
    return parse != nullptr && parse->KeyName == key;
  }

  void stop() { stopped_ = true; }

 private:
  const std::map<std::string, std::string, std::less<>>& env_;
  const Error& err_;
  bool stopped_ = false;
};

// The width of T sets the accepted range, and type is only the name used in the message. At the
// failing field itself the error is checked, not the value. Wait goes through here as its count,
// so "1000" is expected to convert and "1s" to fail.
template <class T>
void checkInt(Walk& walk, const std::string& key, const char* name, T actual, T initial, const char* type,
              const char* fallback = nullptr) {
  if (!walk.going()) {
    Check(actual == initial, "a field after the failure keeps its value", key);
    return;
  }
  std::string text = walk.value(key, fallback);
  if (text.empty()) {
    Check(actual == initial, "an unset variable leaves its field alone", key);
    return;
  }
  std::optional<int64_t> want = expectInt(text, int(sizeof(T) * 8));
  if (!want) return walk.parseFails(key, name, text, type);
  Check(int64_t(actual) == *want, "an integer reads as strtoll reads it", key + "=" + text);
}

// Values are compared only for plain decimals within range; elsewhere the loader is given some
// latitude.
template <class F>
void checkFloat(Walk& walk, const std::string& key, const char* name, F actual, F initial, const char* type) {
  if (!walk.going()) {
    Check(actual == initial, "a field after the failure keeps its value", key);
    return;
  }
  std::string text = walk.value(key);
  if (text.empty()) {
    Check(actual == initial, "an unset variable leaves its field alone", key);
    return;
  }
  if (!isPlainDecimal(text)) {
    // For forms such as "inf" or "0x1p3" the loader may accept or refuse. A refusal must still
    // carry the exact message, and it ends the walk; an accepted value is not compared.
    if (walk.failedHere(key)) walk.parseFails(key, name, text, type);
    return;
  }
  errno = 0;
  // A 32-bit field is read with strtof directly, because reading a double and then narrowing it
  // rounds twice and can differ in the last bit.
  F want = sizeof(F) == 4 ? F(std::strtof(text.c_str(), nullptr)) : F(std::strtod(text.c_str(), nullptr));
  // Overflow is a failure at the field's own width: "1e39" is infinite as a float but an ordinary
  // double.
  if (errno == ERANGE && std::isinf(want)) return walk.parseFails(key, name, text, type);
  // What remains of ERANGE is underflow, as with "1e-400". The loader must accept it, but the
  // value it stores is not compared.
  if (errno == ERANGE) {
    Check(!walk.failedHere(key), "a magnitude too small is no failure", key + "=" + text);
    return;
  }
  // Comparing bytes tells -0.0 from 0.0, which == would not.
  Check(std::memcmp(&actual, &want, sizeof want) == 0, "a float reads as strtod reads it", key + "=" + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::map<std::string, std::string, std::less<>> env;
  for (const char* name : kVariables) {
    // A variable can be left out or set to an empty text, so both ways of having no value are
    // tried.
    if (in.ConsumeBool()) env[name] = in.ConsumeRandomLengthString(28);
  }
  Settings s;
  const Settings initial;
  Error err = envconfig::Process("app", &s, FixedEnvironment(env));
  Walk walk(env, err);

  // Flag is the first field, so nothing can have failed before it and going() need not be asked.
  if (std::string text = walk.value("APP_FLAG"); !text.empty()) {
    std::optional<bool> want = expectBool(text);
    if (!want) {
      walk.parseFails("APP_FLAG", "flag", text, "bool");
    } else {
      Check(s.Flag == *want, "a truth value reads as written", text);
    }
  } else {
    Check(s.Flag == initial.Flag, "an unset variable leaves its field alone", "APP_FLAG");
  }
  checkInt(walk, "APP_SMALL", "small", s.Small, initial.Small, "int8");
  checkInt(walk, "APP_SHORT", "short", s.Short, initial.Short, "int16");
  checkInt(walk, "APP_MEDIUM", "medium", s.Medium, initial.Medium, "int32");
  checkInt(walk, "APP_LARGE", "large", s.Large, initial.Large, "int");
  checkInt(walk, "APP_WAIT", "wait", s.Wait.count(), initial.Wait.count(), "duration");
  // Holds whatever APP_BYTE and APP_COUNT contain, and before or after a failure, so the walk
  // neither consults nor stops here.
  Check(s.Byte == initial.Byte && s.Count == initial.Count, "unsigned integers are never set");
  if (walk.going()) {
    std::string text = walk.value("APP_NAME");
    Check(s.Name == (text.empty() ? initial.Name : text), "a text is stored as it is", text);
  } else {
    Check(s.Name == initial.Name, "a field after the failure keeps its value", "APP_NAME");
  }
  checkInt(walk, "APP_PORT", "port", s.Port, initial.Port, "int", "PORT");
  // A missing host stops the walk, so Retries and all later fields are then expected to keep their
  // starting values.
  if (walk.going()) {
    std::string host = walk.value("APP_SERVER_HOST");
    if (host.empty()) {
      walk.fails("required key APP_SERVER_HOST missing value");
    } else {
      Check(s.Server.Host == host, "a nested text is stored as it is", host);
    }
  } else {
    Check(s.Server.Host == initial.Server.Host, "a field after the failure keeps its value", "APP_SERVER_HOST");
  }
  checkInt(walk, "APP_SERVER_RETRIES", "retries", s.Server.Retries, initial.Server.Retries, "int32");
  if (walk.going()) {
    std::string token = walk.value("APP_TOKEN");
    // A required variable that is set but empty counts as missing, just like one that is unset.
    if (token.empty()) {
      walk.fails("required key APP_TOKEN missing value");
    } else {
      Check(s.Token == token, "a required text is stored as it is", token);
    }
  } else {
    Check(s.Token == initial.Token, "a field after the failure keeps its value", "APP_TOKEN");
  }
  checkFloat(walk, "APP_RATIO", "ratio", s.Ratio, initial.Ratio, "float32");
  checkFloat(walk, "APP_SCALE", "scale", s.Scale, initial.Scale, "float64");
  // The converse of the checks above: if no field accounted for a failure, the loader must not
  // have reported one.
  if (walk.going()) Check(!err, "the loader fails only where a field does", err.message());
  return 0;
}
