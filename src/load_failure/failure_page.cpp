/*
 * Decides which load failures get the built-in page, words the sentence for it and builds its
 * HTML. The load-failure service first filters by kind, then has the sentence made from the kind,
 * host and network state, and passes it with the product name to the page builder. Text stays raw
 * until that last step, which does the escaping. The functions share no mutable state and depend
 * only on their arguments.
 */
#include "load_failure/failure_page.h"

namespace dovra::load_failure {

using platform::LoadErrorKind;

bool showsFailurePage(LoadErrorKind kind) {
  switch (kind) {
    case LoadErrorKind::NameNotResolved:
    case LoadErrorKind::ConnectionRefused:
    case LoadErrorKind::ConnectionReset:
    case LoadErrorKind::TimedOut:
    case LoadErrorKind::NoRoute:
    case LoadErrorKind::ProxyFailed:
    case LoadErrorKind::Tls:
      return true;
    case LoadErrorKind::Cancelled:
    case LoadErrorKind::Other:
      return false;
  }
  // Reached only by a value that no case names, which gets no page. Having no default lets a
  // compiler that checks switches warn when a kind is added.
  return false;
}

std::string failureSentence(LoadErrorKind kind, std::string_view host, bool offline) {
  // A TLS failure says so even offline: it only happens once a server answered.
  if (kind == LoadErrorKind::Tls)
    return "A secure connection to " + std::string(host) + " couldn't be made.";
  // Offline, the host is left out, since no host could be reached; online, host "localhost" gives
  // "dovra can't reach localhost."
  if (offline) return "You're offline.";
  return "dovra can't reach " + std::string(host) + ".";
}

// Works in one pass over the input, so the ampersands it adds are not escaped again. Calling it on
// its own output would do that, and the reader would see the escapes as text.
std::string escapeHtml(std::string_view text) {
  std::string escaped;
  // The result is at least as long as the input, so this is a lower bound; escapes may still make
  // the string grow.
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        // Bytes of multi-byte UTF-8 characters land here and pass unchanged, as none of them
        // equals an ASCII character.
        escaped += c;
    }
  }
  return escaped;
}

namespace {

// Calm and centred in the system's font, light or dark as the system is.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; --text: #1d1d1f; --quiet: #6e6e73; --back: #ffffff;
        --button: #0a66d6; --button-text: #ffffff; }
@media (prefers-color-scheme: dark) {
  :root { --text: #f5f5f7; --quiet: #a1a1a6; --back: #1c1c1e; --button: #3b8cf0; }
}
html, body { height: 100%; margin: 0; }
body { display: flex; align-items: center; justify-content: center; background: var(--back);
       color: var(--text); font: menu; font-size: 15px; }
main { max-width: 28em; padding: 2em; text-align: center; }
h1 { font-size: 1.6em; font-weight: 600; margin: 0 0 0.6em; }
p { line-height: 1.45; margin: 0 0 1.4em; overflow-wrap: anywhere; }
button { font: inherit; padding: 0.45em 1.4em; border: 0; border-radius: 6px;
         background: var(--button); color: var(--button-text); cursor: pointer; }
button:focus-visible { outline: 2px solid var(--button); outline-offset: 2px; }
.note { color: var(--quiet); font-size: 0.85em; margin: 1.4em 0 0; }
)";

}  // namespace

std::string failurePageHtml(std::string_view productName, std::string_view sentence,
                            Retrying retrying) {
  std::string name = escapeHtml(productName);
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";
  html += "<meta name=\"color-scheme\" content=\"light dark\">";
  html += "<title>" + name + "</title><style>";
  html += kStyle;
  html += "</style></head><body><main>";
  html += "<h1>" + name + "</h1>";
  // The sentence can carry a host or a whole URL taken from the failed load, so it is escaped
  // before it joins the markup.
  html += "<p id=\"what-happened\">" + escapeHtml(sentence) + "</p>";
  // A reload of this page loads the URL that failed, not the page.
  html +=
      "<button id=\"try-again\" type=\"button\" onclick=\"location.reload()\" autofocus>"
      "Try again</button>";
  if (retrying == Retrying::ByItself)
    html += "<p class=\"note\">It tries again by itself, too.</p>";
  html += "</main></body></html>\n";
  return html;
}

}  // namespace dovra::load_failure
