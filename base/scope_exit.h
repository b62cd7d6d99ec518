#pragma once
// A step run when a scope ends, by its end or by an exception: a restore that must
// follow some work whichever way it ends is written once. On the normal way out a
// failing step raises; while an exception already leaves the scope, the step's own
// failure is dropped, so the first one reaches the caller.
#include <exception>
#include <utility>

namespace base {

template <class Step>
class ScopeExit {
 public:
  explicit ScopeExit(Step step) : step_(std::move(step)), exceptions_(std::uncaught_exceptions()) {}
  ~ScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() <= exceptions_) {
      step_();
      return;
    }
    try {
      step_();
    } catch (...) {
    }
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Step step_;
  int exceptions_;
};

}  // namespace base
