// Whose sign-in navigation it is, and so which budget of browser opens it draws on. Every
// sign-in navigation is cancelled whatever the budgets say; they decide only whether the
// browser opens as well.
//
// - The front end's own: while the window shows a front-end document, a navigation of that
//   document, a pop-up (which needs a click), or any navigation the user's own action
//   started. SignInOpenLimit: the same URL once within 3 s, three a second at most.
// - A frame of a front-end document: the same limit, in a budget of its own, so that a
//   frame heading for the sign-in endpoint without end cannot use up the user's click.
//   Where the toolkit cannot tell a frame from the top document, a navigation no user
//   started counts here.
// - Any navigation while a document of another origin is shown, whichever frame: the small
//   budget with backoff of SignInBackoff, shared with no one else.
#pragma once

#include <chrono>
#include <string_view>

#include "kernel/service.h"
#include "sign_in/sign_in_backoff.h"
#include "sign_in/sign_in_open_limit.h"
#include "url/url.h"

namespace dovra {

enum class SignInSource { FrontEnd, FrontEndFrame, Foreign };

// Whether the document at `committedUrl` is a front-end document: an http(s) URL with the
// scheme, host and port of `frontEndUrl`.
bool isFrontEndDocument(std::string_view committedUrl, const url::Url& frontEndUrl);

// The source of `navigation`, made while the window shows the document it last committed,
// `committedUrl`.
SignInSource signInSource(const Navigation& navigation, std::string_view committedUrl,
                          const url::Url& frontEndUrl);

class SignInOpenRule {
 public:
  using Clock = std::chrono::steady_clock;

  // Whether `url` may be opened for `source` at `now`; counts it as opened in that budget
  // when it may. Any thread.
  bool allow(SignInSource source, std::string_view url, Clock::time_point now);

 private:
  SignInOpenLimit frontEnd_;
  SignInOpenLimit frontEndFrames_;
  SignInBackoff foreign_;
};

}  // namespace dovra
