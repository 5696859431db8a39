// Game pads on SDL2's joystick API (not the game-controller mapping: the
// launcher calibrates raw axes itself).
//
// Implements: count_game_pads, pad_x, pad_y, pad_button_down,
// pad_button_hits, pad_connected, flush_pad_presses; forget_game_pads for
// tests.
//
// Every query reads the device anew (SDL_JoystickUpdate, then the device's
// axes and buttons) and keeps what it read per device, so a pad that can no
// longer be read keeps its last state. Held states and press counts belong to
// the device, not to the pad index: two indices can name one device (an
// index no count gave means the first device), and one physical press must
// count once, whichever index reads it. Joystick events are switched off:
// SDL's event pump never touches the pads, and the window's messages are not
// handled here.
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "platform/pads.h"
#include "platform/sdl_events.h"
#include "platform/test_seam.h"

namespace {
constexpr int pad_limit = 256;
constexpr int button_limit = 32;
// The pad index has no device of its own: it means the system's first device.
constexpr SDL_JoystickID first_device = -1;
// No device read yet: the state of a pad never read.
constexpr SDL_JoystickID no_device = -2;

struct pad_state_tag {
    float x = 0.0f, y = 0.0f;
    std::array<bool, button_limit> held{};
    std::array<int, button_limit> hits{};
};

struct pads_tag {
    bool started = false;
    std::array<SDL_JoystickID, pad_limit> device{};  // per pad index
    // The device that the indices meaning the first device found last; they
    // keep its state while no device is connected.
    SDL_JoystickID first_read = no_device;
    std::map<SDL_JoystickID, pad_state_tag> state; // per device
    std::map<SDL_JoystickID, SDL_Joystick*> opened;
};
pads_tag pads;
}  // namespace

static bool start_joysticks()
{
    if (pads.started)
        return true;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return false;
    SDL_JoystickEventState(SDL_IGNORE);
    pads.device.fill(first_device);
    pads.started = true;
    return true;
}

// The harness runs its script here: busy waits that only read pads must still
// hand over to it.
static void busy_wait_sync()
{
    if (const test_hooks_tag* hooks = test_hooks()) {
        if (hooks->on_poll)
            hooks->on_poll();
    }
}

// Opens the device at a list position once; the handle stays open while a
// pad index may name it.
static SDL_Joystick* open_device(int device_index)
{
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0)
        return nullptr;
    auto found = pads.opened.find(id);
    if (found != pads.opened.end())
        return found->second;
    SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
    if (joystick)
        pads.opened[SDL_JoystickInstanceID(joystick)] = joystick;
    return joystick;
}

// The system's first device, which the pad indices no count gave mean; the
// last one found while none is connected.
static SDL_JoystickID first_device_id()
{
    if (SDL_NumJoysticks() > 0) {
        if (SDL_Joystick* joystick = open_device(0))
            pads.first_read = SDL_JoystickInstanceID(joystick);
    }
    return pads.first_read;
}

// The device a pad index names now: its own from a count, or the first one.
static SDL_JoystickID pad_device_id(int pad)
{
    return pads.device[pad] != first_device ? pads.device[pad] : first_device_id();
}

// The attached device of that id, nullptr when it cannot be read.
static SDL_Joystick* attached_device(SDL_JoystickID id)
{
    auto found = pads.opened.find(id);
    if (found == pads.opened.end())
        return nullptr;
    return SDL_JoystickGetAttached(found->second) ? found->second : nullptr;
}

// (position - minimum) * 2 / (maximum - minimum) - 1 over SDL's fixed range, so
// the ends read exactly -1.0 and +1.0.
static float axis_reading(SDL_Joystick* joystick, int axis)
{
    if (axis >= SDL_JoystickNumAxes(joystick))
        return 0.0f;
    constexpr double minimum = -32768.0, maximum = 32767.0;
    double position = SDL_JoystickGetAxis(joystick, axis);
    return float((position - minimum) * 2.0 / (maximum - minimum) - 1.0);
}

static void read_buttons(SDL_Joystick* joystick, pad_state_tag& state)
{
    int buttons = std::min(SDL_JoystickNumButtons(joystick), button_limit);
    for (int b = 0; b < button_limit; b++) {
        bool down = b < buttons && SDL_JoystickGetButton(joystick, b) != 0;
        if (down && !state.held[b])
            state.hits[b]++;
        state.held[b] = down;
    }
}

static bool valid_pad(int pad)
{
    return pad >= 0 && pad < pad_limit;
}

// Reads a device anew into its kept state; one that cannot be read keeps it.
static void read_device(SDL_JoystickID id, pad_state_tag& state)
{
    if (SDL_Joystick* joystick = attached_device(id)) {
        state.x = axis_reading(joystick, 0);
        state.y = axis_reading(joystick, 1);
        read_buttons(joystick, state);
    }
}

// Reads the device a pad index names; its state, shared by every index that
// names the same device.
static pad_state_tag* read_pad(int pad)
{
    busy_wait_sync();
    if (!valid_pad(pad) || !start_joysticks())
        return nullptr;
    SDL_JoystickUpdate();
    const SDL_JoystickID id = pad_device_id(pad);
    pad_state_tag& state = pads.state[id];
    read_device(id, state);
    return &state;
}

// Lets go of handles, and the kept states, of devices no pad index names any
// more.
static void close_unnamed_devices()
{
    for (auto it = pads.opened.begin(); it != pads.opened.end();) {
        bool named = it->first == pads.first_read ||
                     std::find(pads.device.begin(), pads.device.end(), it->first) != pads.device.end();
        if (named) {
            ++it;
            continue;
        }
        SDL_JoystickClose(it->second);
        pads.state.erase(it->first);
        it = pads.opened.erase(it);
    }
}

int count_game_pads()
{
    busy_wait_sync();
    if (!start_joysticks())
        return 0;
    SDL_JoystickUpdate();
    int count = 0;
    int devices = SDL_NumJoysticks();
    for (int i = 0; i < devices && count < pad_limit; i++) {
        if (SDL_Joystick* joystick = open_device(i))
            pads.device[count++] = SDL_JoystickInstanceID(joystick);
    }
    close_unnamed_devices();
    return count;
}

float pad_x(int pad)
{
    pad_state_tag* state = read_pad(pad);
    return state ? state->x : 0.0f;
}

float pad_y(int pad)
{
    pad_state_tag* state = read_pad(pad);
    return state ? state->y : 0.0f;
}

static bool valid_button(int button)
{
    return button >= 0 && button < button_limit;
}

int pad_button_down(int button, int pad)
{
    pad_state_tag* state = read_pad(pad);
    return state && valid_button(button) && state->held[button] ? 1 : 0;
}

int pad_button_hits(int button, int pad)
{
    pad_state_tag* state = read_pad(pad);
    if (!state || !valid_button(button))
        return 0;
    return std::exchange(state->hits[button], 0);
}

int pad_connected(int pad)
{
    if (!valid_pad(pad) || !start_joysticks())
        return 0;
    SDL_JoystickUpdate();
    return attached_device(pad_device_id(pad)) ? 1 : 0;
}

void flush_pad_presses()
{
    if (!start_joysticks())
        return;
    SDL_JoystickUpdate();
    // The first device counts too, also when no index has read it yet: its
    // buttons held now must not count as presses at its first read.
    pads.state.emplace(first_device_id(), pad_state_tag());
    for (auto& entry : pads.state) {
        read_device(entry.first, entry.second);
        entry.second.hits.fill(0);
    }
}

void forget_game_pads()
{
    for (auto& entry : pads.opened)
        SDL_JoystickClose(entry.second);
    bool started = pads.started;
    pads = pads_tag();
    pads.started = started;
    pads.device.fill(first_device);
}
