// The lock that makes claiming the single-instance socket one step: while a launch holds
// it, no other launch connects, removes a stale file or binds at the same path. Without
// it, launch B could remove launch A's socket between A's bind and A's listen, or A's
// clean-up could remove a socket B has bound since.
#pragma once

#include <string>

#include "single_instance/unique_fd.h"

namespace dovra {

class ClaimLock {
 public:
  // Takes the lock on the file beside `socketPath` ("<socketPath>.lock", created owner-only
  // and never removed, so that every launch locks the same file). Waits at most a few
  // seconds: a launch that holds the lock for longer has hung, and waiting for ever would
  // hang every later launch too. Without the lock (the file cannot be opened, for
  // instance because another user owns it, or the wait ended) the result holds nothing and
  // the claim goes on as it would with no other launch about.
  static ClaimLock acquire(const std::string& socketPath);

  bool held() const { return static_cast<bool>(file_); }

  // Lets the next launch in; the lock is also released when this object goes.
  void release() { file_.reset(); }

 private:
  UniqueFd file_;  // locked while open: closing it releases the lock
};

}  // namespace dovra
