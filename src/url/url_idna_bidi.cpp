// The Bidi rule for domain labels, on ICU's Bidi classes.
#include "url/url_idna_bidi.h"

#include <vector>

#include "support/utf8.h"
#include "url/icu.h"

namespace dovra::url::detail {

namespace {

std::vector<UCharDirection> bidiClasses(std::string_view label) {
  // An ill-formed sequence reads as U+FFFD, which is an Other Neutral.
  std::vector<UCharDirection> classes;
  // The header has no step: decodeAt must move i past the sequence it reads, or the loop would
  // never end.
  for (size_t i = 0; i < label.size();) {
    classes.push_back(u_charDirection(static_cast<UChar32>(utf8::decodeAt(label, i))));
  }
  return classes;
}

bool isRtl(UCharDirection d) {
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER;
}

bool labelSatisfiesBidiRule(const std::vector<UCharDirection>& classes) {
  // An empty label passes, and front() below needs at least one element.
  if (classes.empty()) return true;
  UCharDirection first = classes.front();
  bool rtlLabel = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
  bool ltrLabel = first == U_LEFT_TO_RIGHT;
  // A label "1" passes here, while "1" followed by a Hebrew letter fails on the letter. A label
  // that opens with an Arabic number fails too, since isRtl counts that class.
  if (!rtlLabel && !ltrLabel) {
    for (UCharDirection d : classes) {
      if (isRtl(d)) return false;
    }
    return true;  // no direction of its own, such as a label of digits
  }
  // The last character that is not a non-spacing mark decides how the label may end.
  size_t last = classes.size();
  while (last > 0 && classes[last - 1] == U_DIR_NON_SPACING_MARK) --last;
  if (last == 0) return false;
  // With trailing marks skipped, a Hebrew letter, a digit and a mark end in the digit, which is
  // accepted below.
  UCharDirection end = classes[last - 1];
  bool hasEuropeanNumber = false, hasArabicNumber = false;
  for (UCharDirection d : classes) {
    switch (d) {
      case U_EUROPEAN_NUMBER:
        hasEuropeanNumber = true;
        break;
      case U_ARABIC_NUMBER:
        hasArabicNumber = true;
        if (ltrLabel) return false;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (ltrLabel) return false;
        break;
      case U_LEFT_TO_RIGHT:
        if (rtlLabel) return false;
        break;
      case U_EUROPEAN_NUMBER_SEPARATOR:
      case U_COMMON_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_TERMINATOR:
      case U_OTHER_NEUTRAL:
      case U_BOUNDARY_NEUTRAL:
      case U_DIR_NON_SPACING_MARK:
        break;
      // Classes not listed, such as white space, fail in labels of either direction.
      default:
        return false;
    }
  }
  if (rtlLabel) {
    if (hasEuropeanNumber && hasArabicNumber) return false;
    return end == U_RIGHT_TO_LEFT || end == U_RIGHT_TO_LEFT_ARABIC || end == U_EUROPEAN_NUMBER ||
           end == U_ARABIC_NUMBER;
  }
  // A hyphen is a European separator, so the label "a-" fails here.
  return end == U_LEFT_TO_RIGHT || end == U_EUROPEAN_NUMBER;
}

}  // namespace

bool satisfiesBidiRule(std::string_view domain) {
  std::vector<std::vector<UCharDirection>> labels;
  bool bidiDomain = false;
  size_t start = 0;
  // The `<=` lets "a." yield a second, empty label once start equals the size.
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) dot = domain.size();
    labels.push_back(bidiClasses(domain.substr(start, dot - start)));
    for (UCharDirection d : labels.back()) bidiDomain = bidiDomain || isRtl(d);
    start = dot + 1;
  }
  // Labels are judged only after all are scanned, because a right-to-left character in the last
  // one also binds the first: "a-" passes in "a-.com" but fails beside a Hebrew label.
  if (!bidiDomain) return true;
  for (const auto& classes : labels) {
    if (!labelSatisfiesBidiRule(classes)) return false;
  }
  return true;
}

}  // namespace dovra::url::detail
