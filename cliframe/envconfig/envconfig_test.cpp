/*
 * Checks how Process fills declared records from environment variables. All but one of the tests
 * pass a FixedEnvironment map, so the real environment does not matter to them. The record types,
 * except Undeclared, list their fields in a static declaration(), and the names given there decide
 * the keys: with prefix "log", ForceFormat is read from LOG_FORCE_FORMAT. The tests go from plain
 * keys through the conversion of each kind to alternative names, required fields, nested records
 * and the order of failures. Process returns an Error that is true on failure, so ASSERT_FALSE
 * around a call means that it succeeded.
 */
#include "cliframe/envconfig/envconfig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cliframe::envconfig {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// Level and Format start with text of their own, so a test can tell a field left alone from one
// overwritten with an empty string.
struct LogSettings {
  std::string Level = "info";
  std::string Format = "text";
  std::string Fields;
  bool ForceFormat = false;
  static auto declaration() {
    return Declare<LogSettings>(Field("Level", &LogSettings::Level), Field("Format", &LogSettings::Format),
                                Field("Fields", &LogSettings::Fields),
                                Field("ForceFormat", &LogSettings::ForceFormat));
  }
};

TEST(Process, FillsFieldsFromPrefixedSnakeCaseKeys) {
  LogSettings s;
  // The last two entries are decoys. Keys are matched in upper case, and Level has no envconfig
  // attribute, so neither "log_level" nor the bare "LEVEL" may be read.
  ASSERT_FALSE(Process("log", &s,
                       FixedEnvironment({{"LOG_LEVEL", "debug"},
                                         {"LOG_FORMAT", "json"},
                                         {"LOG_FIELDS", R"({"a":1})"},
                                         {"LOG_FORCE_FORMAT", "true"},
                                         {"LEVEL", "error"},
                                         {"log_level", "warn"}})));
  EXPECT_EQ(s.Level, "debug");
  EXPECT_EQ(s.Format, "json");
  EXPECT_EQ(s.Fields, R"({"a":1})");
  EXPECT_TRUE(s.ForceFormat);
}

TEST(Process, UnsetAndEmptyVariablesLeaveFieldsAlone) {
  LogSettings s;
  // An empty variable counts as unset, so Level keeps "info" and does not become "".
  ASSERT_FALSE(Process("log", &s, FixedEnvironment({{"LOG_LEVEL", ""}})));
  EXPECT_EQ(s.Level, "info");
  EXPECT_EQ(s.Format, "text");
  EXPECT_FALSE(s.ForceFormat);
}

TEST(Process, EmptyPrefixGivesKeysStartingWithUnderscore) {
  LogSettings s;
  // The key is the prefix, an underscore and the name, so an empty prefix leaves the underscore in
  // front.
  ASSERT_FALSE(Process("", &s, FixedEnvironment({{"_LEVEL", "warn"}, {"LEVEL", "error"}})));
  EXPECT_EQ(s.Level, "warn");
}

TEST(Process, ParseErrorNamesKeyFieldValueAndType) {
  LogSettings s;
  Error err = Process("log", &s, FixedEnvironment({{"LOG_FORCE_FORMAT", "yes"}}));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "envconfig.Process: assigning LOG_FORCE_FORMAT to force_format: converting 'yes' to type bool");
  // As gives a null pointer when the error is of another type, hence the check before pe is used.
  const ParseError* pe = err.As<ParseError>();
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->KeyName, "LOG_FORCE_FORMAT");
  EXPECT_EQ(pe->FieldName, "force_format");
  EXPECT_EQ(pe->Value, "yes");
  EXPECT_EQ(pe->TypeName, "bool");
}

TEST(Process, DefaultEnvironmentIsTheProcessEnvironment) {
  const char* key = "CFENVTEST_LEVEL";
  // The test sets and then removes this variable, so it must not already mean something to the
  // process.
  ASSERT_EQ(std::getenv(key), nullptr);
  ASSERT_EQ(setenv(key, "trace", 1), 0);
  LogSettings s;
  Error err = Process("cfenvtest", &s);
  // Removed before anything is asserted: an ASSERT that fails leaves the test at once and would
  // let the variable reach later tests.
  unsetenv(key);
  ASSERT_FALSE(err);
  EXPECT_EQ(s.Level, "trace");
}

// One field of each kind the loader converts or leaves alone.
struct Kinds {
  bool Bool = false;
  // Errors name the type by its width only where it is narrower: int64_t is reported as "int",
  // int8_t as "int8". The double below is "float64".
  int64_t Int = 0;
  int8_t Int8 = 0;
  int16_t Int16 = 0;
  int32_t Int32 = 0;
  double Float = 0;
  float Float32 = 0;
  std::string Text;
  Duration Wait{};
  // Starts at 7, and List at one element, so that a store of any kind would show.
  uint16_t Unsigned = 7;
  std::vector<int> List{1};
  static auto declaration() {
    return Declare<Kinds>(Field("Bool", &Kinds::Bool), Field("Int", &Kinds::Int), Field("Int8", &Kinds::Int8),
                          Field("Int16", &Kinds::Int16), Field("Int32", &Kinds::Int32), Field("Float", &Kinds::Float),
                          Field("Float32", &Kinds::Float32), Field("Text", &Kinds::Text), Field("Wait", &Kinds::Wait),
                          Field("Unsigned", &Kinds::Unsigned), Field("List", &Kinds::List));
  }
};

// Loads one variable into a fresh Kinds; *err receives Process's result.
Kinds loadOne(const std::string& key, const std::string& text, Error* err) {
  // The prefix "k" turns field names into keys such as K_INT8. The record is returned even after a
  // failure, so callers can check that the field kept its initial value.
  Kinds k;
  *err = Process("k", &k, FixedEnvironment({{key, text}}));
  return k;
}

TEST(Process, BooleansTakeExactlyTheirWordLists) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) {
    Error err;
    EXPECT_TRUE(loadOne("K_BOOL", text, &err).Bool) << text;
    EXPECT_FALSE(err) << text;
  }
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) {
    Error err;
    Kinds k;
    // Starts as true, since a field that was false already could not show that "false" was stored.
    k.Bool = true;
    ASSERT_FALSE(Process("k", &k, FixedEnvironment({{"K_BOOL", text}}))) << text;
    EXPECT_FALSE(k.Bool) << text;
  }
  // Near misses: letter case outside the listed forms, a leading space, a number other than 0 and
  // 1, and words that other tools accept.
  for (const char* text : {"yes", "no", "tRUE", "2", " true", "on"}) {
    Error err;
    loadOne("K_BOOL", text, &err);
    EXPECT_NE(err.As<ParseError>(), nullptr) << text;
  }
}

TEST(Process, SignedIntegersTakeTheirBaseFromThePrefixAndFitTheirWidth) {
  // The limits are checked in two places. "9223372036854775808" is one more than int64_t holds and
  // fails while being parsed; "128" parses, but is refused when stored in an int8_t. The base
  // follows the prefix: "0x1F" is 16 + 15 = 31 and "017" is 8 + 7 = 15.
  struct {
    const char* key;
    const char* text;
    std::optional<int64_t> want;  // nullopt: a ParseError
    const char* typeName;
  } cases[] = {
      {"K_INT", "42", 42, "int"},
      {"K_INT", "+42", 42, "int"},
      {"K_INT", "-42", -42, "int"},
      {"K_INT", "0x1F", 31, "int"},
      {"K_INT", "0X1f", 31, "int"},
      {"K_INT", "-0x10", -16, "int"},
      {"K_INT", "017", 15, "int"},
      {"K_INT", "0", 0, "int"},
      {"K_INT", "08", std::nullopt, "int"},  // octal has no 8
      {"K_INT", "0x", std::nullopt, "int"},
      {"K_INT", "0b101", std::nullopt, "int"},
      {"K_INT", "1_000", std::nullopt, "int"},
      {"K_INT", "1.5", std::nullopt, "int"},
      {"K_INT", " 1", std::nullopt, "int"},
      {"K_INT", "-", std::nullopt, "int"},
      {"K_INT", "+-1", std::nullopt, "int"},
      {"K_INT", "9223372036854775807", std::numeric_limits<int64_t>::max(), "int"},
      {"K_INT", "-9223372036854775808", std::numeric_limits<int64_t>::min(), "int"},
      {"K_INT", "9223372036854775808", std::nullopt, "int"},
      {"K_INT", "0x10000000000000000", std::nullopt, "int"},
      {"K_INT8", "127", 127, "int8"},
      {"K_INT8", "-128", -128, "int8"},
      {"K_INT8", "-0x80", -128, "int8"},
      {"K_INT8", "128", std::nullopt, "int8"},
      {"K_INT8", "-129", std::nullopt, "int8"},
      {"K_INT16", "-32768", -32768, "int16"},
      {"K_INT16", "32768", std::nullopt, "int16"},
      {"K_INT32", "2147483647", 2147483647, "int32"},
      {"K_INT32", "-2147483649", std::nullopt, "int32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    Error err;
    Kinds k = loadOne(c.key, c.text, &err);
    // Widens all four fields to int64_t, so the key of a case can pick the one to compare.
    std::map<std::string, int64_t> got = {
        {"K_INT", k.Int}, {"K_INT8", k.Int8}, {"K_INT16", k.Int16}, {"K_INT32", k.Int32}};
    if (c.want) {
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(got[c.key], *c.want);
    } else {
      const ParseError* pe = err.As<ParseError>();
      ASSERT_NE(pe, nullptr);
      EXPECT_EQ(pe->TypeName, c.typeName);
      // A refused text stores nothing: the field keeps its initial 0.
      EXPECT_EQ(got[c.key], 0);
    }
  }
}

TEST(Process, FloatsAreReadAtTheFieldsPrecision) {
  // Shared by the calls below, as loadOne overwrites it each time.
  Error err;
  EXPECT_EQ(loadOne("K_FLOAT", "0.1", &err).Float, 0.1);
  // The nearest float to 0.1 is not the double 0.1, so the comparison is with 0.1f.
  EXPECT_EQ(loadOne("K_FLOAT32", "0.1", &err).Float32, 0.1f);
  EXPECT_EQ(loadOne("K_FLOAT", "+2.5e3", &err).Float, 2500);
  EXPECT_EQ(loadOne("K_FLOAT", "-.5", &err).Float, -0.5);
  // Fits a double; the same text for the float field is among the failures below.
  EXPECT_EQ(loadOne("K_FLOAT", "1e39", &err).Float, 1e39);
  EXPECT_TRUE(std::isinf(loadOne("K_FLOAT", "-Inf", &err).Float));
  EXPECT_TRUE(std::isnan(loadOne("K_FLOAT32", "NaN", &err).Float32));
  // Too small for the width rounds to zero, keeping the sign.
  double tiny = loadOne("K_FLOAT", "-1e-400", &err).Float;
  EXPECT_FALSE(err);
  EXPECT_EQ(tiny, 0);
  // Negative zero compares equal to 0, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(tiny));
  // Also below the range of every wider type, however the digits sit.
  for (const char* text : {"1e-5000", "21474.9e-3244836471448364710", "0.000000000000000000001e-4990", "100e-5002"}) {
    // The exponent alone does not settle the size: "100e-5002" is 1e-5000, the same value as the
    // first text. One exponent here is far beyond 32 bits.
    EXPECT_EQ(loadOne("K_FLOAT", text, &err).Float, 0) << text;
    EXPECT_FALSE(err) << text;
    EXPECT_EQ(loadOne("K_FLOAT32", text, &err).Float32, 0) << text;
    EXPECT_FALSE(err) << text;
  }

  // Unlike a value that is too small, one that is too large is an error. "0.001e5000" is 1e4997,
  // still far above the largest double. Hexadecimal, which integer fields accept, is refused for
  // floats.
  struct {
    const char* key;
    const char* text;
    const char* typeName;
  } failures[] = {
      {"K_FLOAT32", "1e39", "float32"},  // beyond float32's largest value
      {"K_FLOAT", "1e400", "float64"},
      {"K_FLOAT", "1e5000", "float64"},  // beyond every wider type too
      {"K_FLOAT", "0.001e5000", "float64"},
      {"K_FLOAT32", "-1e99999999999999999999", "float32"},
      {"K_FLOAT", "abc", "float64"},
      {"K_FLOAT", "1e", "float64"},
      {"K_FLOAT", "1.5x", "float64"},
      {"K_FLOAT", "0x1p3", "float64"},
      {"K_FLOAT", "nan(1)", "float64"},
      {"K_FLOAT", "+-1", "float64"},
      {"K_FLOAT", " 1", "float64"},
  };
  for (const auto& f : failures) {
    Kinds k = loadOne(f.key, f.text, &err);
    const ParseError* pe = err.As<ParseError>();
    ASSERT_NE(pe, nullptr) << f.text;
    EXPECT_EQ(pe->TypeName, f.typeName) << f.text;
    EXPECT_EQ(k.Float, 0) << f.text;
    EXPECT_EQ(k.Float32, 0) << f.text;
  }
}

TEST(Process, DurationsArePlainNanoseconds) {
  Error err;
  EXPECT_EQ(loadOne("K_WAIT", "1500", &err).Wait, Duration(1500));
  EXPECT_FALSE(err);
  // Durations take the same path as signed integers, so a base prefix works here too: 0x10 is 16
  // nanoseconds.
  EXPECT_EQ(loadOne("K_WAIT", "0x10", &err).Wait, Duration(16));
  // Unit suffixes are not understood, so "1s" is refused instead of being read as one second.
  Kinds k = loadOne("K_WAIT", "1s", &err);
  EXPECT_EQ(err.message(), "envconfig.Process: assigning K_WAIT to wait: converting '1s' to type duration");
  EXPECT_EQ(k.Wait, Duration(0));
}

TEST(Process, StringsAreTakenUnchanged) {
  Error err;
  // Spaces, the tab and the quotes all stay: nothing is trimmed or unquoted.
  EXPECT_EQ(loadOne("K_TEXT", " a\tb = 'c' ", &err).Text, " a\tb = 'c' ");
}

TEST(Process, OtherKindsAreNeverSetNorRefused) {
  for (const char* text : {"5", "junk", "-1"}) {
    Kinds k;
    // Even "5", which would fit the uint16_t, is not stored, and "junk" is no error: assign
    // reports success for these kinds without converting the text.
    ASSERT_FALSE(Process("k", &k, FixedEnvironment({{"K_UNSIGNED", text}, {"K_LIST", text}}))) << text;
    EXPECT_EQ(k.Unsigned, 7);
    EXPECT_EQ(k.List, std::vector<int>{1});
  }
}

// Port carries an alternative name and Host does not, so with prefix "app" Port can be read from
// APP_PORT or PORT, but Host only from APP_HOST.
struct Listen {
  int64_t Port = 0;
  std::string Host;
  static auto declaration() {
    return Declare<Listen>(Field("Port", &Listen::Port, R"(envconfig:"port")"), Field("Host", &Listen::Host));
  }
};

TEST(Process, AlternativeNameReplacesTheDerivedOneAndFallsBackWithoutPrefix) {
  // The prefixed variable wins when both are set. In the third case it is empty, which counts as
  // unset, so the fallback supplies 2.
  struct {
    Vars vars;
    int64_t want;
  } cases[] = {
      {{{"APP_PORT", "1"}, {"PORT", "2"}}, 1},
      {{{"PORT", "2"}}, 2},
      {{{"APP_PORT", ""}, {"PORT", "2"}}, 2},
      {{{"APP_PORT", ""}, {"PORT", ""}}, 0},
  };
  for (const auto& c : cases) {
    Listen l;
    ASSERT_FALSE(Process("app", &l, FixedEnvironment(c.vars)));
    EXPECT_EQ(l.Port, c.want);
  }
  // Only fields with an alternative name fall back.
  Listen l;
  ASSERT_FALSE(Process("app", &l, FixedEnvironment({{"HOST", "h"}})));
  EXPECT_EQ(l.Host, "");

  // The text came from PORT, yet the error names APP_PORT: the prefixed key is reported whichever
  // variable was read.
  Error err = Process("app", &l, FixedEnvironment({{"PORT", "eighty"}}));
  EXPECT_EQ(err.message(), "envconfig.Process: assigning APP_PORT to port: converting 'eighty' to type int");
}

// Soft shows that only the exact value "true" makes a field required: with "yes" it may stay
// unset, as it does in every case below.
struct Needs {
  std::string Name;
  std::string Token;
  std::string Soft;
  static auto declaration() {
    return Declare<Needs>(Field("Name", &Needs::Name, R"(required:"true")"),
                          Field("Token", &Needs::Token, R"(envconfig:"api_token" required:"true")"),
                          Field("Soft", &Needs::Soft, R"(required:"yes")"));
  }
};

TEST(Process, RequiredFieldsNeedANonEmptyVariable) {
  struct {
    Vars vars;
    const char* want;  // the error's text, "" for success
  } cases[] = {
      {{{"APP_NAME", "n"}, {"APP_API_TOKEN", "t"}}, ""},
      {{{"APP_NAME", "n"}, {"API_TOKEN", "t"}}, ""},  // the fallback counts
      {{{"APP_API_TOKEN", "t"}}, "required key APP_NAME missing value"},
      {{{"APP_NAME", ""}, {"APP_API_TOKEN", "t"}}, "required key APP_NAME missing value"},
      {{{"APP_NAME", "n"}, {"API_TOKEN", ""}}, "required key APP_API_TOKEN missing value"},
  };
  for (const auto& c : cases) {
    Needs n;
    // A success has an empty message, so one comparison covers both outcomes.
    EXPECT_EQ(Process("app", &n, FixedEnvironment(c.vars)).message(), c.want);
  }
}

// Serves both as a base and as a field. Its keys depend on where it sits: Host is APP_INNER_HOST
// in the base and APP_SERVER_HOST in the field Server.
struct Inner {
  std::string Host;
  int64_t Port = 0;
  static auto declaration() { return Declare<Inner>(Field("Host", &Inner::Host), Field("Port", &Inner::Port)); }
};

// Secret itself is declared public; what keeps it from being filled is the NonPublic mark on the
// whole base in Outer.
struct Hidden {
  std::string Secret;
  static auto declaration() { return Declare<Hidden>(Field("Secret", &Hidden::Secret)); }
};

// Process goes through the members in the order of declaration(): Inner, Server, Backup, Name. The
// tests for early failures depend on that order.
struct Outer : Inner, Hidden {
  Inner Server;
  Inner Backup;
  std::string Name;
  std::string token;
  static auto declaration() {
    return Declare<Outer>(Embed<Inner>(), Embed<Hidden>().NonPublic(), Field("Server", &Outer::Server),
                          Field("Backup", &Outer::Backup, R"(required:"true")"), Field("Name", &Outer::Name),
                          Field("token", &Outer::token).NonPublic());
  }
};

TEST(Process, RecordsAreFilledWithTheirKeyAsPrefix) {
  Outer o;
  // APP_SERVER names a record, which has no text form, so its value is neither stored nor refused.
  // APP_BACKUP must be present because Backup is marked required, though its text is not used
  // either.
  ASSERT_FALSE(Process("app", &o,
                       FixedEnvironment({{"APP_INNER_HOST", "base"},
                                         {"APP_SERVER_HOST", "srv"},
                                         {"APP_SERVER_PORT", "0x50"},
                                         {"APP_SERVER", "ignored"},
                                         {"APP_BACKUP", "present"},
                                         {"APP_BACKUP_HOST", "bk"},
                                         {"APP_HIDDEN_SECRET", "s"},
                                         {"APP_TOKEN", "t"},
                                         {"APP_NAME", "n"}})));
  EXPECT_EQ(o.Host, "base");  // the embedded base, under its type's name
  EXPECT_EQ(o.Server.Host, "srv");
  // 0x50 is 5 * 16 = 80.
  EXPECT_EQ(o.Server.Port, 80);
  EXPECT_EQ(o.Backup.Host, "bk");
  EXPECT_EQ(o.Name, "n");
  EXPECT_EQ(o.Secret, "");  // non-public base
  EXPECT_EQ(o.token, "");   // non-public field
}

TEST(Process, RequiredRecordNeedsItsOwnVariableAfterItsFieldsAreFilled) {
  Outer o;
  // Backup's own fields are filled first and only then is APP_BACKUP looked up, so Host is set
  // when the error comes. Name is declared after Backup and is never reached.
  Error err = Process("app", &o, FixedEnvironment({{"APP_BACKUP_HOST", "bk"}, {"APP_NAME", "n"}}));
  EXPECT_EQ(err.message(), "required key APP_BACKUP missing value");
  EXPECT_EQ(o.Backup.Host, "bk");
  EXPECT_EQ(o.Name, "");
}

TEST(Process, FirstErrorStopsAndKeepsEarlierFields) {
  Outer o;
  Error err = Process("app", &o,
                      FixedEnvironment({{"APP_INNER_HOST", "base"},
                                        {"APP_SERVER_HOST", "srv"},
                                        {"APP_SERVER_PORT", "x"},
                                        {"APP_BACKUP", "present"},
                                        {"APP_BACKUP_HOST", "bk"},
                                        {"APP_NAME", "n"}}));
  const ParseError* pe = err.As<ParseError>();
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->KeyName, "APP_SERVER_PORT");
  // The field name is local to the inner record, while the key above carries the whole path.
  EXPECT_EQ(pe->FieldName, "port");
  EXPECT_EQ(o.Host, "base");
  EXPECT_EQ(o.Server.Host, "srv");
  // Backup and Name come after the failing Port, so their variables are not read although they are
  // set.
  EXPECT_EQ(o.Backup.Host, "");
  EXPECT_EQ(o.Name, "");
}

// Has no declaration(), so the Process template settles at compile time on returning the invalid
// specification error.
struct Undeclared {
  std::string Level;
};

TEST(Process, AnythingButADeclaredRecordIsAnInvalidSpecification) {
  auto env = FixedEnvironment({{"X_LEVEL", "debug"}});
  int number = 0;
  Undeclared undeclared;
  const LogSettings constant;
  LogSettings* none = nullptr;
  // The null pointer is caught by a check at run time; the int, the undeclared record and the
  // const record are turned down by the template's compile-time condition. The two RecordRef
  // values go to the other overload, which tests both of its pointers.
  std::vector<Error> errors = {
      Process("x", none, env),
      Process("x", &number, env),
      Process("x", &undeclared, env),
      Process("x", &constant, env),
      Process("x", RecordRef{}, env),
      Process("x", RecordRef{&undeclared, nullptr}, env),
  };
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i], ErrInvalidSpecification()) << i;
  }
  EXPECT_EQ(ErrInvalidSpecification().message(), "invalid specification must be a struct");
  // X_LEVEL was set, so an empty Level shows that the refused record was not touched.
  EXPECT_EQ(undeclared.Level, "");
}

}  // namespace
}  // namespace cliframe::envconfig
