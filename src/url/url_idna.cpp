// Domain to ASCII: UTS #46 ToASCII through ICU, with an ICU-free path for plain ASCII.
#include <string>
#include <string_view>

#include "support/utf8.h"
#include "url/icu.h"
#include "url/url_code_points.h"
#include "url/url_host.h"
#include "url/url_idna_bidi.h"

namespace dovra::url::detail {

namespace {

// ICU's UTS #46 processors, created once and only read afterwards (ICU documents them as
// safe to share between threads). Hyphen and DNS-length checks are applied from the
// reported errors below; the variant without CheckBidi serves the Bidi re-check.
enum class Uts46Variant { Lenient, LenientWithoutBidi, Strict, StrictWithoutBidi };

const UIDNA* uts46(Uts46Variant variant) {
  auto open = [](uint32_t options) -> const UIDNA* {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                            UIDNA_NONTRANSITIONAL_TO_UNICODE | options,
                                        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  };
  static const UIDNA* const kVariants[] = {
      open(UIDNA_CHECK_BIDI),
      open(0),
      open(UIDNA_CHECK_BIDI | UIDNA_USE_STD3_RULES),
      open(UIDNA_USE_STD3_RULES),
  };
  return kVariants[static_cast<int>(variant)];
}

// Errors ICU reports for checks that the URL Standard switches off unless beStrict.
constexpr uint32_t kHyphenErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr uint32_t kDnsLengthErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Plain ASCII with no "xn--" label needs no ICU: ToASCII only lower-cases it. Appends the
// lower-cased domain and returns true, or returns false (appending nothing) when ICU must
// do the work.
bool asciiFastPath(std::string_view domain, std::string& out) {
  const size_t start = out.size();
  out.resize(start + domain.size());
  char* dest = out.data() + start;
  size_t labelStart = 0;
  for (size_t i = 0; i < domain.size(); ++i) {
    auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) {
      out.resize(start);
      return false;
    }
    dest[i] = toAsciiLower(c);
    if (c == '.') {
      labelStart = i + 1;
    } else if (i == labelStart + 3 && dest[i] == '-' && dest[i - 1] == '-' && dest[i - 2] == 'n' &&
               dest[i - 3] == 'x') {
      out.resize(start);
      return false;
    }
  }
  return true;
}

// Runs one ICU conversion (ToASCII or ToUnicode) on UTF-8; false when ICU itself failed.
template <typename Convert>
bool runIcu(Convert convert, const UIDNA* idna, std::string_view input, std::string& out,
            uint32_t& errors) {
  if (idna == nullptr || input.size() > INT32_MAX / 4) return false;
  std::string buffer(input.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = convert(idna, input.data(), static_cast<int32_t>(input.size()), buffer.data(),
                             static_cast<int32_t>(buffer.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      buffer.resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.assign(buffer.data(), static_cast<size_t>(length));
    errors = info.errors;
    return true;
  }
  return false;
}

bool icuToAscii(std::string_view domain, bool beStrict, std::string& out) {
  std::string ascii;
  uint32_t errors = 0;
  const uint32_t ignored = beStrict ? 0 : (kHyphenErrors | kDnsLengthErrors);
  auto variant = beStrict ? Uts46Variant::Strict : Uts46Variant::Lenient;
  if (!runIcu(uidna_nameToASCII_UTF8, uts46(variant), domain, ascii, errors)) return false;
  errors &= ~ignored;
  if (errors == UIDNA_ERROR_BIDI) {
    // ICU applies the Bidi rule to every label of a right-to-left domain, digits-only
    // labels included ("1.\u064A"); those are accepted, the rest is checked here.
    variant = beStrict ? Uts46Variant::StrictWithoutBidi : Uts46Variant::LenientWithoutBidi;
    std::string unicode;
    uint32_t unicodeErrors = 0;
    if (!runIcu(uidna_nameToASCII_UTF8, uts46(variant), domain, ascii, errors)) return false;
    if ((errors & ~ignored) != 0) return false;
    if (!runIcu(uidna_nameToUnicodeUTF8, uts46(variant), ascii, unicode, unicodeErrors)) {
      return false;
    }
    if (!satisfiesBidiRule(unicode)) return false;
  } else if (errors != 0) {
    return false;
  }
  out.append(ascii);
  return true;
}

}  // namespace

bool domainToAsciiInto(std::string_view domain, bool beStrict, std::string& out) {
  size_t start = out.size();
  if ((beStrict || !asciiFastPath(domain, out)) && !icuToAscii(domain, beStrict, out)) {
    return false;
  }
  std::string_view result(out.data() + start, out.size() - start);
  uint8_t forbidden = 0;
  for (char c : result) forbidden |= host_bits::kTable[static_cast<unsigned char>(c)] & 2;
  if (result.empty() || forbidden != 0) {
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace dovra::url::detail

namespace dovra::url {

Result<std::string> domainToAscii(std::string_view domain, bool beStrict) {
  std::string out;
  if (!utf8::isValid(domain) || !detail::domainToAsciiInto(domain, beStrict, out)) {
    return fail("invalid domain");
  }
  return out;
}

}  // namespace dovra::url
