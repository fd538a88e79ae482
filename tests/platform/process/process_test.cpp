// The bounded end of the process: a worker still busy (a usage request that does not answer)
// does not keep the process alive or change its exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process/process.h"
#include "platform/runtime/runtime.h"

namespace korvane::platform {
namespace {

TEST(ProcessTest, ExitIsBoundedWhileAWorkerIsStillBusy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        runtime_run_on_worker([] { std::this_thread::sleep_for(std::chrono::seconds(30)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        process_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane::platform
