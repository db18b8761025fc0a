/*
 * Pins the exact bytes TextFormatter writes for one fixed instant, in the name=value layout, the
 * coloured terminal layout and the terminal layout without colours. Many cases go through format,
 * which builds a fresh formatter with fixed answers about terminal and colours, so the expected
 * lines don't depend on where the tests run. Tests that need prepared fields, colours off or a
 * formatter shared by threads build their own. Expected coloured lines are assembled from stamp
 * and colored.
 */
#include "cliframe/structlog/text_formatter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace cliframe::structlog {
namespace {

// 2019-03-01T09:20:30Z
const TimePoint kTime{std::chrono::seconds(1551432030)};
// An offset of zero makes the zone text "Z", whatever the local zone of the machine.
const ZoneOffset kUtc = [](std::int64_t) { return 0; };

// A formatter settles its layout at its first record and keeps it, so every call here needs a new
// one to honour terminal.
std::string format(bool terminal, const Fields& fields, Level level, std::string_view message,
                   RecordFields extra = {}) {
  TextFormatter formatter(kUtc, [terminal] { return terminal; }, [] { return false; });
  Record record(fields, std::move(extra), kTime, level, message, {});
  std::string line;
  EXPECT_FALSE(formatter.Format(record, &line));
  return line;
}

// The fields are listed out of order, so the expected line also checks the sorting by name. Only
// texts and the error are quoted: 1e+06 and [1 x y] stay bare despite the plus sign and blanks. An
// empty text has no character that calls for quotes, hence "empty=" with nothing after it, and
// inner quotes are not escaped.
TEST(NameValueLayoutTest, WritesEveryValueKindByTheQuotingRule) {
  Fields fields{{"text", "plain-1.5"},     {"blank", "a b"},  {"colon", "a:b"},       {"utf", "é"},
                {"quote", "say \"hi\""},   {"empty", ""},     {"err", NewError("no such file")},
                {"int", -3},               {"uint", 7u},      {"dbl", 1e6},          {"t", true},
                {"f", false},              {"nil", nullptr},  {"arr", Array{1, "x y"}},
                {"obj", Object{{"k", 1}}}, {"prefix", "p"}};
  EXPECT_EQ(format(false, fields, Level::Error, "boom now"),
            "time=\"2019-03-01T09:20:30Z\" level=error msg=\"boom now\" arr=[1 x y] blank=\"a b\" colon=\"a:b\" "
            "dbl=1e+06 empty= err=\"no such file\" f=false int=-3 nil=<nil> obj={k:1} prefix=p "
            "quote=\"say \"hi\"\" t=true text=plain-1.5 uint=7 utf=\"é\"\n");
}

// The blank after the level is written even when neither message nor fields follow, so the Warning
// line ends in "level=warning " before its newline.
TEST(NameValueLayoutTest, MessageAndBlanks) {
  struct Case {
    Fields fields;
    Level level;
    std::string_view message;
    const char* line;
  };
  const Case cases[] = {
      {{}, Level::Info, "signal SIGINT received, stopping...",
       "time=\"2019-03-01T09:20:30Z\" level=info msg=\"signal SIGINT received, stopping...\"\n"},
      {{}, Level::Debug, "hello", "time=\"2019-03-01T09:20:30Z\" level=debug msg=hello\n"},
      // Without a message the "msg" member is left out.
      {{}, Level::Warning, "", "time=\"2019-03-01T09:20:30Z\" level=warning \n"},
      {{{"a", 1}}, Level::Info, "", "time=\"2019-03-01T09:20:30Z\" level=info a=1\n"},
      // Fields named like the layout's own members are ordinary fields.
      {{{"time", "x"}, {"level", "y"}, {"msg", "z"}}, Level::Panic, "m",
       "time=\"2019-03-01T09:20:30Z\" level=panic msg=m level=y msg=z time=x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(format(false, c.fields, c.level, c.message), c.line);
}

TEST(NameValueLayoutTest, RecordFieldsReplaceSharedOnes) {
  Fields shared{{"a", 1}, {"b", 2}, {"d", 4}};
  // The record's own b replaces the shared 1, and c lands between b and d although it was passed
  // first: both sets are merged into one sorted run.
  EXPECT_EQ(format(false, shared, Level::Info, "", {{"c", 3}, {"b", "own"}}),
            "time=\"2019-03-01T09:20:30Z\" level=info a=1 b=own c=3 d=4\n");
}

TEST(NameValueLayoutTest, PreparedFieldsGiveTheSameLine) {
  TextFormatter formatter(kUtc, [] { return false; });
  const Fields cases[] = {{}, {{"a", "x y"}, {"n", 1e6}, {"e", NewError("bad")}, {"prefix", "p"}}};
  for (const Fields& fields : cases) {
    // The record gets only a raw pointer from prepared.get(), so prepared has to stay alive until
    // both messages are formatted.
    auto prepared = formatter.Prepare(fields);
    for (std::string_view message : {"", "hello world"}) {
      Record plain(fields, {}, kTime, Level::Info, message, {});
      Record withPrepared = plain;
      withPrepared.prepared = prepared.get();
      std::string want, got;
      ASSERT_FALSE(formatter.Format(plain, &want));
      ASSERT_FALSE(formatter.Format(withPrepared, &got));
      EXPECT_EQ(got, want);
    }
  }
}

// The coloured pieces of the terminal layout.
std::string stamp() { return "\x1b[90m[2019-03-01T09:20:30Z]\x1b[0m "; }
// Wraps text in one colour code and a reset: colored(32, " INFO") is ESC[32m, " INFO", ESC[0m.
// Blanks that belong to the coloured piece must be inside text.
std::string colored(int code, const std::string& text) {
  return "\x1b[" + std::to_string(code) + "m" + text + "\x1b[0m";
}

TEST(TerminalLayoutTest, LabelsColoursAndUnquotedValues) {
  EXPECT_EQ(format(true, {}, Level::Info, "signal SIGINT received, stopping..."),
            stamp() + colored(32, " INFO") + " signal SIGINT received, stopping...\n");
  // The equals sign and the value stay outside the colour; "a b" is not quoted here, unlike in the
  // name=value layout.
  EXPECT_EQ(format(true, {{"path", "a b"}, {"n", 1e6}}, Level::Warning, "slow"),
            stamp() + colored(33, " WARN") + " slow " + colored(33, "n") + "=1e+06 " + colored(33, "path") +
                "=a b\n");
  const struct {
    Level level;
    const char* label;
  } labels[] = {{Level::Panic, "PANIC"}, {Level::Fatal, "FATAL"}, {Level::Error, "ERROR"}, {Level::Debug, "DEBUG"}};
  // The expected colour comes from LevelColor itself, so this loop checks the labels and that
  // label and field name share a colour. The literal 32 and 33 above are what pin actual codes.
  for (const auto& l : labels) {
    EXPECT_EQ(format(true, {{"e", NewError("x y")}}, l.level, "m"),
              stamp() + colored(LevelColor(l.level), l.label) + " m " + colored(LevelColor(l.level), "e") + "=x y\n");
  }
}

TEST(TerminalLayoutTest, Prefixes) {
  const std::string info = stamp() + colored(32, " INFO");
  struct Case {
    Fields fields;
    std::string_view message;
    std::string line;
  };
  // The prefix ends at the first closing bracket: "[a [b]] c" gives the prefix "a [b" and leaves
  // "] c" as the message. Blanks around the remaining message are dropped, and a lone "[web]"
  // still leaves the blank that precedes a message.
  const Case cases[] = {
      {{}, "[web] started", info + colored(36, " web:") + " started\n"},
      {{}, "[web]   started  ", info + colored(36, " web:") + " started\n"},
      {{}, "[web]", info + colored(36, " web:") + " \n"},
      {{}, "[a [b]] c", info + colored(36, " a [b:") + " ] c\n"},
      // An empty pair of brackets, no closing bracket, a bracket on a later
      // line, a bracket that does not open the message: no prefix.
      {{}, "[] started", info + " [] started\n"},
      {{}, "[web started", info + " [web started\n"},
      {{}, "[we\nb] x", info + " [we\\nb] x\n"},
      {{}, "x [web] y", info + " x [web] y\n"},
      // A "prefix" field wins over the message and is not repeated.
      {{{"prefix", "db"}, {"z", 1}}, "[web] x", info + colored(36, " db:") + " [web] x " + colored(32, "z") + "=1\n"},
      {{{"prefix", ""}}, "x", info + colored(36, " :") + " x\n"},
      {{{"prefix", 42}}, "x", info + colored(36, " 42:") + " x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(format(true, c.fields, Level::Info, c.message), c.line);
}

// Every control character, in the message, a field name and a value, is an
// escape in both layouts; printable characters, quotes and non-ASCII
// letters among them, are left as they are.
TEST(TextFormatterTest, ControlCharactersAreEscapedInBothLayouts) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The explicit length 3 keeps the NUL byte in the string, and the split literal stops "2" from
  // being read as part of the hex escape. The no-break space, U+00A0, is the first character past
  // the C1 range and so must survive unchanged.
  const Case cases[] = {
      {"a\nb", "a\\nb"},
      {"a\rb", "a\\rb"},
      {"a\tb", "a\\tb"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x01\x1f", "\\x01\\x1f"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b" "2J", "csi\\u009b2J"},  // U+009B, the C1 introducer of a control sequence
      {"nel\xc2\x85", "nel\\u0085"},
      {"stray\x9b", "stray\\x9b"},  // not UTF-8: a C1 byte of an 8-bit terminal
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},  // é € and a no-break space
      {"say \"hi\"\n", "say \"hi\"\\n"},
  };
  for (const Case& c : cases) {
    // One text serves as message, field name and value. Each case holds a character that forces
    // quotes, so message and value are quoted, while the name is escaped but never quoted.
    Fields fields{{c.text, c.text}};
    std::string quoted = "\"" + c.escaped + "\"";
    EXPECT_EQ(format(false, fields, Level::Info, c.text),
              "time=\"2019-03-01T09:20:30Z\" level=info msg=" + quoted + " " + c.escaped + "=" + quoted + "\n")
        << c.escaped;
    TextFormatter plain(kUtc, [] { return true; }, [] { return true; });
    Record record(fields, {}, kTime, Level::Info, c.text, {});
    std::string line;
    ASSERT_FALSE(plain.Format(record, &line));
    EXPECT_EQ(line, "[2019-03-01T09:20:30Z]  INFO " + c.escaped + " " + c.escaped + "=" + c.escaped + "\n");
    EXPECT_EQ(format(true, fields, Level::Info, c.text),
              stamp() + colored(32, " INFO") + " " + c.escaped + " " + colored(32, c.escaped) + "=" + c.escaped + "\n");
  }
  // Texts inside arrays and objects, and an error's message, too.
  Fields nested{{"arr", Array{"x\ny"}}, {"obj", Object{{"k\n", "v\r"}}}, {"err", NewError("bad\x1b")}};
  // Escaping reaches the elements and the object's key, yet the array and object stay unquoted;
  // only the error's text gets quotes.
  EXPECT_EQ(format(false, nested, Level::Info, ""),
            "time=\"2019-03-01T09:20:30Z\" level=info arr=[x\\ny] err=\"bad\\x1b\" obj={k\\n:v\\r}\n");
}

TEST(TextFormatterTest, ColorsOffWritesTheTerminalLayoutWithoutCodes) {
  TextFormatter formatter(kUtc, [] { return true; }, [] { return true; });
  Fields fields{{"k", "v w"}};
  Record record(fields, {}, kTime, Level::Warning, "[db] slow", {});
  std::string line;
  ASSERT_FALSE(formatter.Format(record, &line));
  EXPECT_EQ(line, "[2019-03-01T09:20:30Z]  WARN db: slow k=v w\n");
}

TEST(TextFormatterTest, NoColorIsRequestedBySetAndNonEmpty) {
  const char* saved = std::getenv("NO_COLOR");
  // The value is copied because setenv and unsetenv may invalidate the pointer getenv returned;
  // afterwards saved is only compared with null, to tell an unset variable from an empty one. The
  // EXPECT checks don't return early, so the restoring code below still runs after a failure.
  std::string savedValue = saved != nullptr ? saved : "";
  unsetenv("NO_COLOR");
  EXPECT_FALSE(NoColorRequested());
  setenv("NO_COLOR", "", 1);
  EXPECT_FALSE(NoColorRequested());
  setenv("NO_COLOR", "1", 1);
  EXPECT_TRUE(NoColorRequested());
  if (saved != nullptr) {
    setenv("NO_COLOR", savedValue.c_str(), 1);
  } else {
    unsetenv("NO_COLOR");
  }
}

TEST(TextFormatterTest, DecidesTheLayoutOnceAcrossThreads) {
  // Counts the calls of the terminal question. fetch_add returns the old value, so only the first
  // call sees 0.
  std::atomic<int> asked{0};
  // Answers "terminal" only the first time: later answers must not matter.
  TextFormatter formatter(kUtc, [&asked] { return asked.fetch_add(1) == 0; }, [] { return false; });
  Fields fields{{"k", "v"}};
  std::vector<std::thread> threads;
  std::atomic<int> coloured{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        Record record(fields, {}, kTime, Level::Info, "m", {});
        std::string line;
        // A failed ASSERT only leaves this thread's lambda; the lines it did not write then show
        // up as a total below 400.
        ASSERT_FALSE(formatter.Format(record, &line));
        // The bright black code opens only the coloured terminal line; a name=value line starts
        // with "time=".
        if (line.starts_with("\x1b[90m")) coloured.fetch_add(1);
      }
    });
  }
  // The lambdas hold references to the formatter, fields and counters, so the threads must end
  // before those are read or destroyed.
  for (auto& t : threads) t.join();
  EXPECT_EQ(asked.load(), 1);
  // 4 threads times 100 records: a single line in the other layout would lower the count.
  EXPECT_EQ(coloured.load(), 400);
}

}  // namespace
}  // namespace cliframe::structlog
