// A StopRequestHold for tests: a test makes a stop request come at the moment it chooses, and
// sees when it takes its course (at once, or at the release while held), which on a real host
// is where the program ends.
#pragma once

#include <functional>

#include "platform/process.h"

namespace mailpal {

class FakeStopRequestHold : public StopRequestHold {
 public:
  // Runs when a request takes its course: the test looks at the world there, as the program
  // leaves it.
  std::function<void()> on_course;

  // A request comes now.
  void request() {
    if (held_) {
      pending_ = true;
    } else {
      take_course();
    }
  }
  void hold() override { held_ = true; }
  void release() override {
    held_ = false;
    if (pending_) {
      pending_ = false;
      take_course();
    }
  }
  bool held() const { return held_; }
  int courses_taken() const { return courses_; }

 private:
  void take_course() {
    ++courses_;
    if (on_course) on_course();
  }
  bool held_ = false;
  bool pending_ = false;
  int courses_ = 0;
};

}  // namespace mailpal
