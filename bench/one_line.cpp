// The least a program can do that prints: one line to standard output by one write, then exit.
// The yardstick for whole-process timings of `tallimo -author` (bench/whole_process.sh).
#include <unistd.h>

int main() {
  static constexpr char line[] = "one line\n";
  return write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1;
}
