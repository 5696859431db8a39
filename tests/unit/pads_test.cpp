// Game pads through SDL virtual joysticks: readings at the ends of the range,
// press counting, numbering by count, and pads that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/pads.h"
#include "platform/sdl_events.h"

namespace {

// A virtual pad with 2 axes and 8 buttons; detached when the test ends.
struct virtual_pad_tag {
    SDL_JoystickID id = -1;
    SDL_Joystick* handle = nullptr;
};

class pads_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        forget_game_pads();
        ASSERT_EQ(SDL_NumJoysticks(), 0) << "the tests expect no real joystick";
    }
    void TearDown() override
    {
        for (virtual_pad_tag& pad : attached)
            detach(pad);
        forget_game_pads();
    }

    virtual_pad_tag attach()
    {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        virtual_pad_tag pad;
        pad.handle = SDL_JoystickOpen(index);
        pad.id = SDL_JoystickInstanceID(pad.handle);
        attached.push_back(pad);
        return pad;
    }

    static void detach(virtual_pad_tag& pad)
    {
        if (!pad.handle)
            return;
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad.id)
                SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(pad.handle);
        pad.handle = nullptr;
    }

    std::vector<virtual_pad_tag> attached;
};

TEST_F(pads_test, axis_readings_are_exact_at_the_ends_of_the_range)
{
    virtual_pad_tag pad = attach();
    ASSERT_EQ(count_game_pads(), 1);
    struct reading_tag {
        Sint16 position;
        float expected;
    };
    const reading_tag table[] = {
        {-32768, -1.0f},
        {32767, 1.0f},
        {0, float(32768.0 * 2.0 / 65535.0 - 1.0)},
        {-16384, float(16384.0 * 2.0 / 65535.0 - 1.0)},
    };
    for (const reading_tag& row : table) {
        SCOPED_TRACE(row.position);
        SDL_JoystickSetVirtualAxis(pad.handle, 0, row.position);
        SDL_JoystickSetVirtualAxis(pad.handle, 1, row.position);
        EXPECT_EQ(pad_x(0), row.expected);
        EXPECT_EQ(pad_y(0), row.expected);
    }
    EXPECT_LT(std::fabs(pad_x(0)), 0.51f);
}

TEST_F(pads_test, hits_count_a_read_that_finds_the_button_down_after_one_that_found_it_up)
{
    virtual_pad_tag pad = attach();
    count_game_pads();
    // Held before the first read: the first read counts it.
    SDL_JoystickSetVirtualButton(pad.handle, 0, SDL_PRESSED);
    EXPECT_EQ(pad_button_down(0, 0), 1);
    EXPECT_EQ(pad_button_down(0, 0), 1);  // still held: no second press
    EXPECT_EQ(pad_button_hits(0, 0), 1);
    EXPECT_EQ(pad_button_hits(0, 0), 0);

    // Down and up between two reads is not seen.
    SDL_JoystickSetVirtualButton(pad.handle, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad.handle, 1, SDL_RELEASED);
    EXPECT_EQ(pad_button_hits(1, 0), 0);

    // Up, read, down, read: one press; reads of other buttons count as reads.
    SDL_JoystickSetVirtualButton(pad.handle, 0, SDL_RELEASED);
    pad_x(0);
    SDL_JoystickSetVirtualButton(pad.handle, 0, SDL_PRESSED);
    EXPECT_EQ(pad_button_down(7, 0), 0);
    SDL_JoystickSetVirtualButton(pad.handle, 0, SDL_RELEASED);
    pad_x(0);
    SDL_JoystickSetVirtualButton(pad.handle, 0, SDL_PRESSED);
    EXPECT_EQ(pad_button_hits(0, 0), 2);
    EXPECT_EQ(pad_button_hits(8, 0), 0) << "the device has 8 buttons";
    EXPECT_EQ(pad_button_hits(-1, 0), 0);
}

// Pad numbers that name one device share its held state and its presses: a
// press read through one number is not read again through another, and the
// first read through a second number does not count a button held since.
TEST_F(pads_test, one_press_counts_once_whichever_pad_number_reads_the_device)
{
    virtual_pad_tag pad = attach();
    // One pad counted: pad 2 was given by no count and means the first device.
    ASSERT_EQ(count_game_pads(), 1);
    SDL_JoystickSetVirtualButton(pad.handle, 1, SDL_PRESSED);
    EXPECT_EQ(pad_button_hits(1, 0), 1);
    EXPECT_EQ(pad_button_hits(1, 1), 0) << "the held button is no new press for pad 2";
    EXPECT_EQ(pad_button_down(1, 1), 1);
    SDL_JoystickSetVirtualButton(pad.handle, 1, SDL_RELEASED);
    EXPECT_EQ(pad_button_down(1, 1), 0);
    SDL_JoystickSetVirtualButton(pad.handle, 1, SDL_PRESSED);
    EXPECT_EQ(pad_button_down(1, 5), 1);
    EXPECT_EQ(pad_button_hits(1, 0), 1) << "a press seen through pad 6 is pad 1's too";
    EXPECT_EQ(pad_button_hits(1, 1), 0);
    EXPECT_EQ(pad_button_hits(1, 5), 0);

    // Two pads counted: each number has a device, and presses of their own.
    virtual_pad_tag second = attach();
    ASSERT_EQ(count_game_pads(), 2);
    SDL_JoystickSetVirtualButton(second.handle, 0, SDL_PRESSED);
    EXPECT_EQ(pad_button_hits(0, 1), 1);
    EXPECT_EQ(pad_button_hits(0, 0), 0);
}

// Dropping presses reads the devices first, so a press not yet read is
// dropped too; a button still held is not counted again afterwards.
TEST_F(pads_test, flushing_drops_presses_and_keeps_held_buttons)
{
    virtual_pad_tag pad = attach();
    SDL_JoystickSetVirtualButton(pad.handle, 0, SDL_PRESSED);
    EXPECT_EQ(pad_button_down(0, 0), 1);                      // counted, not yet taken
    SDL_JoystickSetVirtualButton(pad.handle, 2, SDL_PRESSED); // not yet read
    flush_pad_presses();
    EXPECT_EQ(pad_button_hits(0, 0), 0);
    EXPECT_EQ(pad_button_hits(2, 0), 0);
    EXPECT_EQ(pad_button_down(2, 0), 1);
    EXPECT_EQ(pad_button_hits(2, 0), 0) << "held across the flush: no press";
    SDL_JoystickSetVirtualButton(pad.handle, 2, SDL_RELEASED);
    pad_x(0);
    SDL_JoystickSetVirtualButton(pad.handle, 2, SDL_PRESSED);
    EXPECT_EQ(pad_button_hits(2, 0), 1) << "a press after the flush counts";
}

TEST_F(pads_test, flushing_with_no_pad_changes_nothing)
{
    flush_pad_presses();
    EXPECT_EQ(pad_x(0), 0.0f);
    EXPECT_EQ(pad_button_hits(0, 0), 0);
    // A device that appears later still counts what is held at its first read.
    virtual_pad_tag pad = attach();
    SDL_JoystickSetVirtualButton(pad.handle, 3, SDL_PRESSED);
    EXPECT_EQ(pad_button_hits(3, 0), 1);
}

TEST_F(pads_test, a_pad_never_read_reads_zero_with_nothing_held)
{
    EXPECT_EQ(count_game_pads(), 0);
    EXPECT_EQ(pad_x(0), 0.0f);
    EXPECT_EQ(pad_y(1), 0.0f);
    EXPECT_EQ(pad_button_down(0, 0), 0);
    EXPECT_EQ(pad_button_hits(0, 0), 0);
    EXPECT_EQ(pad_connected(0), 0);
    EXPECT_EQ(pad_x(-1), 0.0f);
    EXPECT_EQ(pad_x(256), 0.0f);
}

TEST_F(pads_test, a_detached_pad_keeps_its_last_state)
{
    virtual_pad_tag pad = attach();
    count_game_pads();
    SDL_JoystickSetVirtualAxis(pad.handle, 0, 32767);
    SDL_JoystickSetVirtualButton(pad.handle, 2, SDL_PRESSED);
    EXPECT_EQ(pad_x(0), 1.0f);
    EXPECT_EQ(pad_connected(0), 1);
    detach(pad);
    EXPECT_EQ(pad_connected(0), 0);
    EXPECT_EQ(pad_x(0), 1.0f);
    EXPECT_EQ(pad_button_down(2, 0), 1);
    EXPECT_EQ(pad_button_hits(2, 0), 1) << "the press read before the loss is still pending";
}

TEST_F(pads_test, counting_numbers_the_pads_and_before_it_every_index_is_the_first_device)
{
    virtual_pad_tag first = attach();
    virtual_pad_tag second = attach();
    SDL_JoystickSetVirtualAxis(first.handle, 0, -32768);
    SDL_JoystickSetVirtualAxis(second.handle, 0, 32767);
    // Before the first count every index means the first device.
    EXPECT_EQ(pad_x(0), -1.0f);
    EXPECT_EQ(pad_x(1), -1.0f);
    EXPECT_EQ(pad_x(5), -1.0f);

    EXPECT_EQ(count_game_pads(), 2);
    EXPECT_EQ(pad_x(0), -1.0f);
    EXPECT_EQ(pad_x(1), 1.0f);

    // The numbering holds until the next count, which renumbers.
    detach(first);
    EXPECT_EQ(pad_x(1), 1.0f);
    EXPECT_EQ(pad_connected(0), 0);
    EXPECT_EQ(count_game_pads(), 1);
    EXPECT_EQ(pad_connected(0), 1);
    SDL_JoystickSetVirtualAxis(second.handle, 0, 0);
    EXPECT_EQ(pad_x(0), float(32768.0 * 2.0 / 65535.0 - 1.0));
    // Index 1 was not given by this count: it keeps the device of the earlier one.
    EXPECT_EQ(pad_connected(1), 1);
}

}  // namespace
