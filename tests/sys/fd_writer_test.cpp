#include "sys/fd_writer.hpp"

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tallimo::sys {
namespace {

// A reader that takes a little at a time, slowly, fills the pipe again and again: each line,
// short or longer than the pipe holds, must arrive whole and in order.
TEST(FdWriter, WaitsForANonBlockingPipeAndLosesNoByte) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);  // the smallest pipe, so that it fills at once
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "line " + std::to_string(i) + "\n";
  const std::string longLine = std::string(200000, 'x') + "\n";
  expected += longLine;

  std::string received;
  std::thread reader([&] {
    ::fcntl(fds[0], F_SETFL, 0);
    char buffer[1500];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  FdWriter writer(fds[1]);
  for (int i = 0; i < 2000; ++i) writer.Write("line " + std::to_string(i) + "\n");
  writer.Write(std::string_view(longLine).substr(0, 70000));
  writer.Write(std::string_view(longLine).substr(70000));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_FALSE(writer.Failed());
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

}  // namespace
}  // namespace tallimo::sys
