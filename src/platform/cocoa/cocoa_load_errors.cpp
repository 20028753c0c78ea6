#include "platform/cocoa/cocoa_load_errors.h"

namespace dovra::platform::cocoa {
namespace {

// NSURLErrorDomain's codes (Foundation's NSURLError.h).
LoadErrorKind urlErrorKind(long code) {
  switch (code) {
    case -999:  // NSURLErrorCancelled
      return LoadErrorKind::Cancelled;
    case -1001:  // NSURLErrorTimedOut
      return LoadErrorKind::TimedOut;
    case -1003:  // NSURLErrorCannotFindHost
    case -1006:  // NSURLErrorDNSLookupFailed
      return LoadErrorKind::NameNotResolved;
    case -1004:  // NSURLErrorCannotConnectToHost
      return LoadErrorKind::ConnectionRefused;
    case -1005:  // NSURLErrorNetworkConnectionLost
      return LoadErrorKind::ConnectionReset;
    case -1009:  // NSURLErrorNotConnectedToInternet
    case -1018:  // NSURLErrorInternationalRoamingOff
    case -1019:  // NSURLErrorCallIsActive
    case -1020:  // NSURLErrorDataNotAllowed
      return LoadErrorKind::NoRoute;
    case -1200:  // NSURLErrorSecureConnectionFailed
    case -1201:  // NSURLErrorServerCertificateHasBadDate
    case -1202:  // NSURLErrorServerCertificateUntrusted
    case -1203:  // NSURLErrorServerCertificateHasUnknownRoot
    case -1204:  // NSURLErrorServerCertificateNotYetValid
    case -1205:  // NSURLErrorClientCertificateRejected
    case -1206:  // NSURLErrorClientCertificateRequired
      return LoadErrorKind::Tls;
    default:
      return LoadErrorKind::Other;
  }
}

}  // namespace

LoadErrorKind loadErrorKindFor(std::string_view domain, long code) {
  if (domain == "NSURLErrorDomain") return urlErrorKind(code);
  // WebKit's own: 102 is a frame load interrupted by a policy change (a navigation decision
  // said no, or the response became a download); 204 a load a plug-in took over.
  if (domain == "WebKitErrorDomain")
    return code == 102 || code == 204 ? LoadErrorKind::Cancelled : LoadErrorKind::Other;
  // CFNetwork's proxy failures: kCFErrorHTTPProxyConnectionFailure,
  // kCFErrorHTTPBadProxyCredentials, kCFErrorHTTPSProxyConnectionFailure.
  if (domain == "kCFErrorDomainCFNetwork")
    return code == 306 || code == 307 || code == 310 ? LoadErrorKind::ProxyFailed
                                                     : LoadErrorKind::Other;
  return LoadErrorKind::Other;
}

}  // namespace dovra::platform::cocoa
