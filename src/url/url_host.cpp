// The host parser: IPv6 in brackets, opaque hosts of non-special URLs, and domains (through
// domain to ASCII), with domains that end in a number read as IPv4.
#include <string>
#include <string_view>

#include "support/utf8.h"
#include "url/url_code_points.h"
#include "url/url_host.h"

namespace dovra::url::detail {

namespace {

bool parseOpaqueHost(std::string_view input, std::string& out) {
  for (char c : input) {
    if (isForbiddenHostCodePoint(static_cast<unsigned char>(c))) return false;
  }
  percentEncodeAppend(out, input, EncodeSet::C0Control);
  return true;
}

}  // namespace

bool parseHost(std::string_view input, bool isOpaque, HostKind& kind, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    auto address = parseIPv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    kind = HostKind::IPv6;
    out.push_back('[');
    serializeIPv6(*address, out);
    out.push_back(']');
    return true;
  }
  if (isOpaque) {
    kind = input.empty() ? HostKind::Empty : HostKind::Opaque;
    return parseOpaqueHost(input, out);
  }
  // Domains are percent-decoded and then read as UTF-8; bytes that do not decode would
  // become U+FFFD, which domain to ASCII always rejects.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percentDecode(input);
    if (!utf8::isValid(decoded)) return false;
    domain = decoded;
  }
  size_t start = out.size();
  if (!domainToAsciiInto(domain, false, out)) {
    out.resize(start);
    return false;
  }
  std::string_view ascii(out.data() + start, out.size() - start);
  if (endsInANumber(ascii)) {
    auto address = parseIPv4(ascii);
    out.resize(start);
    if (!address) return false;
    kind = HostKind::IPv4;
    serializeIPv4(*address, out);
    return true;
  }
  kind = HostKind::Domain;
  return true;
}

}  // namespace dovra::url::detail
