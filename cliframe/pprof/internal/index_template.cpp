/*
 * Builds the profile index page as one string: a fixed head, a table row per entry, and a fixed
 * tail.
 */
#include "cliframe/pprof/internal/index_template.hpp"

#include "cliframe/pprof/internal/pprof_text.hpp"

namespace cliframe::pprof::internal {
namespace {

constexpr IndexTemplate kIndexTemplate{};

}  // namespace

// constinit rules out run-time initialisation, so other static initialisers can already use the
// reference.
constinit const IndexTemplate& indexTmpl = kIndexTemplate;

std::string IndexTemplate::Execute(const std::vector<Entry>& entries) const {
  std::string page =
      "<html>\n"
      "<head>\n"
      "<title>/debug/pprof/</title>\n"
      "</head>\n"
      "<body>\n"
      "/debug/pprof/<br>\n"
      "<br>\n"
      "profiles:<br>\n"
      "<table>\n";
  for (const Entry& e : entries) {
    page += "<tr><td align=right>";
    page += EscapeHTML(std::to_string(e.count));
    page += "<td><a href=\"";
    // "?debug=1" joins after the name is percent-encoded, so its "?" still starts the query: "a?b"
    // links to "a%3Fb?debug=1".
    page += EscapeHTML(EscapePathSegment(e.name) + "?debug=1");
    page += "\">";
    page += EscapeHTML(e.name);
    page += "</a>\n";
  }
  page +=
      "</table>\n"
      "<br>\n"
      "<a href=\"goroutine?debug=2\">full goroutine stack dump</a><br>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

}  // namespace cliframe::pprof::internal
