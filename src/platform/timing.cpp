// Time: a plain sleep that handles no window messages, and a monotonic
// millisecond clock. Under the harness a sleep is a sync point, and with fast
// time it does not wait at all.
#include "platform/timing.h"

#include "platform/test_seam.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

void sleep_ms(int ms)
{
    if (const test_hooks_tag* hooks = test_hooks()) {
        if (hooks->on_poll)
            hooks->on_poll();
        if (hooks->fast_time)
            return;
    }
    if (ms <= 0) {
        // Gives up the rest of the time slice once.
        sched_yield();
        return;
    }
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t millisecs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}
