// Runs a stretch of a test as an ordinary user, so that file permissions apply to it: a test run
// by root (as in CI) takes the effective user and group 65534 (nobody) for the lifetime of the
// object and gets root back afterwards; a test run by another user stays that user. Threads
// started in the stretch inherit it. Files the stretch must write are handed over to it, or sit in
// a folder everyone may write.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace kinolyt::test {

class UnprivilegedUser {
 public:
  static constexpr uid_t kNobody = 65534;

  UnprivilegedUser() {
    if (::geteuid() != 0) {
      active_ = true;
      return;
    }
    if (::setegid(kNobody) != 0) return;
    if (::seteuid(kNobody) != 0) {
      (void)::setegid(0);
      return;
    }
    switched_ = true;
    active_ = true;
  }
  ~UnprivilegedUser() {
    if (!switched_) return;
    (void)::seteuid(0);
    (void)::setegid(0);
  }
  UnprivilegedUser(const UnprivilegedUser&) = delete;
  UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

  // False when root could not give up its rights (no capability to change user): skip the test.
  bool active() const { return active_; }
  // Makes `path` the ordinary user's own (for root: owned by nobody; for any other user it is
  // already). Call it before the stretch starts.
  static bool handOver(const std::string& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNobody) == 0;
  }

 private:
  bool switched_ = false;
  bool active_ = false;
};

}  // namespace kinolyt::test
