// Time: the sleep lasts at least as long as asked, the clock only moves
// forward, and under the harness a sleep is a sync point that may skip waiting.
#include "platform/test_seam.h"
#include "platform/timing.h"

#include <gtest/gtest.h>

namespace {

TEST(timing, sleep_lasts_at_least_the_time_asked)
{
    uint64_t before = millisecs();
    sleep_ms(30);
    uint64_t after = millisecs();
    EXPECT_GE(after - before, 30u);
    sleep_ms(0);
    sleep_ms(-5);
    EXPECT_GE(millisecs(), after);
}

TEST(timing, hooks_see_every_sleep_and_fast_time_skips_the_wait)
{
    int polls = 0;
    test_hooks_tag hooks;
    hooks.on_poll = [&] { ++polls; };
    hooks.fast_time = true;
    install_test_hooks(hooks);
    uint64_t before = millisecs();
    sleep_ms(60000);
    sleep_ms(60000);
    uint64_t after = millisecs();
    remove_test_hooks();
    EXPECT_EQ(polls, 2);
    EXPECT_LT(after - before, 60000u);
    EXPECT_EQ(test_hooks(), nullptr);

    // Without fast time the hook runs and the sleep still waits.
    hooks.fast_time = false;
    install_test_hooks(hooks);
    before = millisecs();
    sleep_ms(20);
    after = millisecs();
    remove_test_hooks();
    EXPECT_EQ(polls, 3);
    EXPECT_GE(after - before, 20u);
}

} // namespace
