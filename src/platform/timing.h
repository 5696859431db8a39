// Time.
#pragma once
#include <cstdint>

// Only sleeps: no window message is handled meanwhile.
void sleep_ms(int ms);
// Milliseconds of a monotonic clock.
uint64_t millisecs();
