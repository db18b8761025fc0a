// Feeds arbitrary attribute texts to the lenient and the strict reader and
// to the scanner under both. Checks that the three agree on the pairs, that
// the lenient reader keeps exactly the pairs before the first fault, that
// the look-ups agree with the list of pairs, and that the pairs, written
// out again with quoted values, read back strictly as the same pairs.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/base/attributes.hpp"
#include "cliframe/base/text.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs scan(std::string_view text, std::string* fault) {
  Pairs pairs;
  AttributeScanner scanner(text);
  while (scanner.Next()) pairs.emplace_back(scanner.Name(), scanner.Value());
  Check(!scanner.Next(), "the scanner stays at its end");
  *fault = scanner.Fault();
  return pairs;
}

Pairs pairsOf(const Attributes& attributes) {
  Pairs pairs;
  std::vector<std::string> names = attributes.Names();
  for (const std::string& name : names) {
    size_t nth = 0;
    for (const auto& [earlier, unused] : pairs) nth += earlier == name;
    std::vector<std::string> all = attributes.GetAll(name);
    Check(nth < all.size(), "GetAll holds every pair of a name", name);
    Check(attributes.Has(name), "Has finds every listed name", name);
    Check(attributes.Get(name) == all.front(), "Get is the first pair of its name", name);
    pairs.emplace_back(name, all[nth]);
  }
  return pairs;
}

std::string writeOut(const Pairs& pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) {
    if (!text.empty()) text += ' ';
    text += name + ':' + Quote(value);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string fault;
  Pairs scanned = scan(text, &fault);

  Attributes lenient(text);
  Check(pairsOf(lenient) == scanned, "the lenient reader keeps the pairs before the fault");

  Attributes strict("");
  Error err = Attributes::Parse(text, &strict);
  Check(bool(err) == !fault.empty(), "the strict reader fails exactly where the scanner finds a fault", fault);
  if (err) Check(!err.message().empty(), "a strict failure says what is wrong");
  Check(pairsOf(strict) == scanned, "the strict reader keeps the pairs before the fault");

  std::string rewritten = writeOut(scanned);
  Attributes again("");
  Error rereadErr = Attributes::Parse(rewritten, &again);
  Check(!rereadErr, "the pairs written out read back", rewritten + "\n" + rereadErr.message());
  Check(pairsOf(again) == scanned, "the pairs written out read back the same", rewritten);
  return 0;
}
