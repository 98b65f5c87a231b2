// Started under wine before the Windows tests and ended by its process id after them: while it
// runs, the wine server stays up, so each test process starts in a fraction of a second instead
// of paying for a server start of its own. With an argument it ends at once: the script runs
// it so to know that wine answers before the tests start.
#include <chrono>
#include <thread>

int main(int argc, char**) {
  if (argc > 1) return 0;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
