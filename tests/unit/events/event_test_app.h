// An application on the platform fake for the event, deep-link and deep-link return tests:
// the front end on the loopback fixture server, one window "main", the services under test
// and the process environment they read.
#pragma once

#include <utility>
#include <vector>

#include "kernel/app.h"
#include "kit/test_app.h"

namespace dovra::test {

inline constexpr const char* kFrontEndUrl = "http://127.0.0.1:18471/";

class EventTestApp : public TestApp {
 public:
  explicit EventTestApp(std::vector<Service> services,
                        ProcessEnvironment environment = {{"/usr/bin/dovra"}, "/"})
      : TestApp(TestContext().frontEnd(kFrontEndUrl).window(windowSettings("main")).build()) {
    app.state().put(std::make_shared<ProcessEnvironment>(std::move(environment)));
    registerServices(std::move(services));
  }
};

}  // namespace dovra::test
