/*
 * Writes doubles in two styles from one decomposition: std::to_chars gives the shortest scientific
 * text, which is split into sign, digits and exponent. Each style then chooses by the exponent
 * between plain and exponent form.
 */
#include "cliframe/structlog/internal/number.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cliframe::structlog::internal {

namespace {

// v = ±d1.d2d3...dn × 10^exponent with the fewest digits that read back as v.
struct Decimal {
  // The longest text, such as "-1.2345678901234567e-308", takes 24 characters, and a double needs
  // at most 17 digits, so both arrays have room.
  char scientific[32];   // std::to_chars' shortest scientific text
  std::size_t size = 0;  // of scientific
  bool negative = false;
  char digits[24];
  int count = 0;
  int exponent = 0;
};

// Needs a finite v, as the digit loop runs until it meets an 'e'. For -2.5e-07 it gives negative,
// digits "25", count 2 and exponent -7.
void decompose(double v, Decimal* d) {
  auto result = std::to_chars(d->scientific, d->scientific + sizeof d->scientific, v, std::chars_format::scientific);
  d->size = std::size_t(result.ptr - d->scientific);
  std::string_view text(d->scientific, d->size);
  std::size_t i = 0;
  if (text[i] == '-') {
    d->negative = true;
    ++i;
  }
  for (; text[i] != 'e'; ++i) {
    if (text[i] != '.') d->digits[d->count++] = text[i];
  }
  ++i;  // 'e'
  bool negativeExponent = text[i++] == '-';
  int exponent = 0;
  for (; i < text.size(); ++i) exponent = exponent * 10 + (text[i] - '0');
  d->exponent = negativeExponent ? -exponent : exponent;
}

// Appends the digits of d in plain decimal form, without the sign.
void appendPlain(std::string* out, const Decimal& d) {
  // For 0.00015 the exponent is -4, so three zeros follow the point before the digits "15".
  if (d.exponent < 0) {
    out->append("0.");
    out->append(std::size_t(-d.exponent - 1), '0');
    out->append(d.digits, std::size_t(d.count));
    return;
  }
  int whole = d.exponent + 1;
  // For 1200 the digits are "12" and whole is 4, so two zeros are added.
  if (d.count <= whole) {
    out->append(d.digits, std::size_t(d.count));
    out->append(std::size_t(whole - d.count), '0');
    return;
  }
  // For 123456.7 whole is 6, so the point goes after the sixth of the seven digits.
  out->append(d.digits, std::size_t(whole));
  out->push_back('.');
  out->append(d.digits + whole, std::size_t(d.count - whole));
}

}  // namespace

void AppendTextNumber(std::string* out, double v) {
  if (std::isnan(v)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out->append(v > 0 ? "+Inf" : "-Inf");
    return;
  }
  Decimal d;
  decompose(v, &d);
  // The scientific text is used as it stands, with its sign and an exponent of at least two
  // digits.
  if (d.exponent < -4 || d.exponent >= 6) {
    out->append(d.scientific, d.size);
    return;
  }
  if (d.negative) out->push_back('-');
  appendPlain(out, d);
}

void AppendJsonNumber(std::string* out, double v) {
  // Negative zero equals 0 too, so its sign is dropped here.
  if (v == 0) {
    out->push_back('0');
    return;
  }
  Decimal d;
  decompose(v, &d);
  if (d.negative) out->push_back('-');
  if (d.exponent >= -6 && d.exponent < 21) {
    appendPlain(out, d);
    return;
  }
  out->push_back(d.digits[0]);
  if (d.count > 1) {
    out->push_back('.');
    out->append(d.digits + 1, std::size_t(d.count - 1));
  }
  out->push_back('e');
  out->push_back(d.exponent < 0 ? '-' : '+');
  // A double's decimal exponent has at most three digits, so this always fits.
  char exponent[8];
  auto end = std::to_chars(exponent, exponent + sizeof exponent, d.exponent < 0 ? -d.exponent : d.exponent).ptr;
  out->append(exponent, std::size_t(end - exponent));
}

}  // namespace cliframe::structlog::internal
