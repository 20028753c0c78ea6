/*
 * Sorts a sign-in navigation by the document shown and by how it was started, then asks the budget
 * that belongs to that source.
 */
#include "sign_in/sign_in_open_rule.h"

namespace dovra {

bool isFrontEndDocument(std::string_view committedUrl, const url::Url& frontEndUrl) {
  auto shown = url::Url::parse(committedUrl);
  // An unparsable or non-http(s) address is no front-end document, so its navigations draw on the
  // foreign budget.
  if (!shown || (shown->scheme() != "http" && shown->scheme() != "https")) return false;
  return shown->scheme() == frontEndUrl.scheme() && shown->hostname() == frontEndUrl.hostname() &&
         shown->hostKind() == frontEndUrl.hostKind() &&
         shown->portNumber() == frontEndUrl.portNumber();
}

SignInSource signInSource(const Navigation& navigation, std::string_view committedUrl,
                          const url::Url& frontEndUrl) {
  using platform::NavigationKind;
  // Tested first, so that a click or pop-up in a foreign document still counts as foreign.
  if (!isFrontEndDocument(committedUrl, frontEndUrl)) return SignInSource::Foreign;
  bool ownNavigation = navigation.kind == NavigationKind::TopLevel ||
                       navigation.kind == NavigationKind::NewWindow || navigation.userGesture;
  return ownNavigation ? SignInSource::FrontEnd : SignInSource::FrontEndFrame;
}

bool SignInOpenRule::allow(SignInSource source, std::string_view url, Clock::time_point now) {
  switch (source) {
    case SignInSource::FrontEnd:
      return frontEnd_.allow(url, now);
    case SignInSource::FrontEndFrame:
      return frontEndFrames_.allow(url, now);
    case SignInSource::Foreign:
      return foreign_.allow(url, now);
  }
  // Reached only by a value outside the enumeration.
  return false;
}

}  // namespace dovra
