/*
 * Sorts an error first by its domain and then by its code, since codes of different domains share
 * the same numbers and mean nothing alone. Deliberate ends become Cancelled, GIO's I/O codes go
 * through ioErrorKind, and whatever is not recognised becomes Other.
 */
#include "platform/gtk/load_errors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace dovra::gtk {

using platform::LoadErrorKind;

namespace {

LoadErrorKind ioErrorKind(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED:
      return LoadErrorKind::Cancelled;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return LoadErrorKind::NameNotResolved;
    case G_IO_ERROR_CONNECTION_REFUSED:
      return LoadErrorKind::ConnectionRefused;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE; ECONNRESET lands here
    case G_IO_ERROR_NOT_CONNECTED:
      return LoadErrorKind::ConnectionReset;
    case G_IO_ERROR_TIMED_OUT:
      return LoadErrorKind::TimedOut;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return LoadErrorKind::NoRoute;
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NEED_AUTH:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:
      return LoadErrorKind::ProxyFailed;
    default:
      return LoadErrorKind::Other;
  }
}

}  // namespace

LoadErrorKind loadErrorKind(const GError* error) {
  if (!error) return LoadErrorKind::Other;
  // Every policy and download error is a load ended on purpose: a navigation decision
  // said no, or the response became a download.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
    return LoadErrorKind::Cancelled;
  // Only a cancelled load is singled out here; the other network codes do not tell a cause that
  // has a kind of its own.
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? LoadErrorKind::Cancelled
                                                         : LoadErrorKind::Other;
  }
  // A name that does not exist and a lookup that failed for the moment both give NameNotResolved;
  // an internal resolver error says nothing about the name, so it gives Other.
  if (error->domain == G_RESOLVER_ERROR) {
    return error->code == G_RESOLVER_ERROR_INTERNAL ? LoadErrorKind::Other
                                                    : LoadErrorKind::NameNotResolved;
  }
  if (error->domain == G_TLS_ERROR) return LoadErrorKind::Tls;
  if (error->domain == G_IO_ERROR) return ioErrorKind(error->code);
  return LoadErrorKind::Other;
}

}  // namespace dovra::gtk
