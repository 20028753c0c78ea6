// Kept for fuzz/ and bench/, which include this path and name dovra::testing::FakePlatform:
// the fake now lives in the test kit ("kit/fake_platform.h", namespace dovra::test). Remove
// once they include the kit directly. Tests must not include this header: the namespace
// dovra::testing hides GoogleTest's ::testing inside namespace dovra.
#pragma once

#include "kit/fake_platform.h"

namespace dovra::testing {
using test::FakePlatform;
using test::FakeWindow;
}  // namespace dovra::testing
