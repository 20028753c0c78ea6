/*
 * Checks how a WebKit load error, given as a domain and a code, is reduced to the kind of failure
 * the core acts on.
 */
#include <gtest/gtest.h>

#include "platform/cocoa/cocoa_load_errors.h"

namespace dovra::platform::cocoa {
namespace {

TEST(CocoaLoadErrors, ReadsWebKitsErrorsAsTheKindsTheCoreDecidesOn) {
  struct Case {
    const char* domain;
    long code;
    LoadErrorKind kind;
  };
  // Several codes may share a kind, as -1003 and -1006 both mean an unresolved name, and a code
  // not singled out falls to Other. The domain is part of the key: -999 is Cancelled under
  // NSURLErrorDomain but Other under WebKitErrorDomain, where 102 is the cancelling code.
  const Case cases[] = {
      {"NSURLErrorDomain", -999, LoadErrorKind::Cancelled},
      {"NSURLErrorDomain", -1001, LoadErrorKind::TimedOut},
      {"NSURLErrorDomain", -1003, LoadErrorKind::NameNotResolved},
      {"NSURLErrorDomain", -1006, LoadErrorKind::NameNotResolved},
      {"NSURLErrorDomain", -1004, LoadErrorKind::ConnectionRefused},
      {"NSURLErrorDomain", -1005, LoadErrorKind::ConnectionReset},
      {"NSURLErrorDomain", -1009, LoadErrorKind::NoRoute},
      {"NSURLErrorDomain", -1200, LoadErrorKind::Tls},
      {"NSURLErrorDomain", -1202, LoadErrorKind::Tls},
      {"NSURLErrorDomain", -1206, LoadErrorKind::Tls},
      {"NSURLErrorDomain", -1100, LoadErrorKind::Other},     // file does not exist
      {"NSURLErrorDomain", -1011, LoadErrorKind::Other},     // bad server response
      {"WebKitErrorDomain", 102, LoadErrorKind::Cancelled},  // interrupted by policy change
      {"WebKitErrorDomain", 101, LoadErrorKind::Other},
      {"kCFErrorDomainCFNetwork", 310, LoadErrorKind::ProxyFailed},
      {"kCFErrorDomainCFNetwork", 306, LoadErrorKind::ProxyFailed},
      {"kCFErrorDomainCFNetwork", 2, LoadErrorKind::Other},
      // A code is read only in its own domain.
      {"NSPOSIXErrorDomain", -1004, LoadErrorKind::Other},
      {"WebKitErrorDomain", -999, LoadErrorKind::Other},
  };
  // The message carries domain and code together, since neither identifies a row alone.
  for (const auto& c : cases)
    EXPECT_EQ(loadErrorKindFor(c.domain, c.code), c.kind) << c.domain << " " << c.code;
}

}  // namespace
}  // namespace dovra::platform::cocoa
