// Two threads write one plain variable with nothing between them: a build with ThreadSanitizer
// reports the race. The test that runs this passes only on that report, so it fails in a build that
// claims ThreadSanitizer and has none.
#include <cstdio>
#include <thread>

namespace {
int shared_count = 0;  // deliberately unguarded

void bump()
{
    for (int i = 0; i < 100000; ++i)
        shared_count = shared_count + 1;
}
}  // namespace

int main()
{
    std::thread first(bump);
    std::thread second(bump);
    first.join();
    second.join();
    std::printf("%d\n", shared_count);
    return 0;
}
