// RunIsolated for GoogleTest: the assertions of the isolated part count for the test.
#ifndef TALLIMO_TESTS_SUPPORT_ISOLATED_TEST_HPP_
#define TALLIMO_TESTS_SUPPORT_ISOLATED_TEST_HPP_

#include <functional>

#include <gtest/gtest.h>

#include "support/isolated_network.hpp"

namespace tallimo::test_support {

// Runs `body` isolated as `isolation` says. Its failures are printed by the child and fail the
// test; where the namespaces cannot be made, the test is skipped with the reason.
inline void RunIsolatedTest(const Isolation& isolation, const std::function<void()>& body) {
  const IsolatedRun run = RunIsolated(isolation, [&] {
    // Only failures of this body count: the test may have failed before it.
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int partsBefore = result.total_part_count();
    body();
    for (int i = partsBefore; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).failed()) return 1;
    }
    return 0;
  });
  if (!run.Made) GTEST_SKIP() << "no isolated network: " << run.WhyNot;
  EXPECT_EQ(run.Status, 0) << "the isolated part failed (its failures are shown above)"
                           << run.WhyNot;
}

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_ISOLATED_TEST_HPP_
