// DetectContentType: the media type of a body judged from its first bytes,
// as browsers sniff content that arrives without a declared type.
#pragma once

#include <string>
#include <string_view>

namespace cliframe::http {

// How many leading bytes DetectContentType looks at.
inline constexpr size_t kSniffLength = 512;

// The media type of data judged from its first kSniffLength bytes: an HTML
// page (after leading blanks) gives "text/html; charset=utf-8", XML
// "text/xml; charset=utf-8", the signatures of PDF, PostScript, GIF, PNG,
// JPEG, WebP, gzip and zip their own types, a byte-order mark the matching
// text type; otherwise text without control bytes gives
// "text/plain; charset=utf-8" (also for empty data) and anything else
// "application/octet-stream". Never fails; thread-safe.
std::string DetectContentType(std::string_view data);

}  // namespace cliframe::http
