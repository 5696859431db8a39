// Meteor Dodge: fly the ship through the meteor shower; fire breaks meteors
// for bonus points, a hit ends the round.
#include "../common/demo_game.h"

#include <algorithm>
#include <vector>

namespace {

// Centre x and y, fall speed dy per step, and radius r.
struct meteor_tag {
    float x, y, dy;
    int r;
};
struct shot_tag {
    float x, y;
};

std::vector<meteor_tag> meteors;
std::vector<shot_tag> shots;
float ship_x, ship_y;
// frames counts steps since reset, spawn_gap is the number of steps between spawns, and cooldown
// is the steps left before another shot.
int frames, spawn_gap, cooldown;
bool hit;
int32_t points;
unsigned random_state;

// Linear congruential step returning the high bits. reset seeds it with a fixed value and spawns
// depend only on frames, so every round sees the same shower.
unsigned next_random()
{
    random_state = random_state * 1103515245u + 12345u;
    return random_state >> 16;
}

void reset()
{
    random_state = 987u;
    meteors.clear();
    shots.clear();
    ship_x = demo::width / 2.0f;
    ship_y = 210;
    frames = 0;
    spawn_gap = 40;
    cooldown = 0;
    hit = false;
    points = 0;
}

void spawn()
{
    // Radius 5 to 12. Speed is 1 to about 2.65, plus 1 for every 3000 steps played. The meteor
    // starts 10 px above the top at x 0 to 319.
    int r = 5 + static_cast<int>(next_random() % 8);
    float dy = 1.0f + static_cast<float>(next_random() % 100) / 60.0f + frames / 3000.0f;
    meteors.push_back({static_cast<float>(next_random() % demo::width), -10.0f, dy, r});
}

void move_ship(const demo::input_tag& in)
{
    // Each limit is tested before the 3 px step, so the ship can end up to 2 px past it.
    if (in.left && ship_x > 8)
        ship_x -= 3;
    if (in.right && ship_x < demo::width - 8)
        ship_x += 3;
    if (in.up && ship_y > 40)
        ship_y -= 3;
    if (in.down && ship_y < demo::height - 10)
        ship_y += 3;
}

void update(const demo::input_tag& in)
{
    move_ship(in);
    if (cooldown > 0)
        --cooldown;
    if (in.fire && cooldown == 0) {
        shots.push_back({ship_x, ship_y - 8});
        cooldown = 10;
    }
    // One point every 6 steps.
    if (++frames % 6 == 0)
        ++points;
    if (frames % spawn_gap == 0) {
        spawn();
        // The gap only shrinks on frames that are multiples of both spawn_gap and 600: gap 40
        // shrinks to 36 at frame 600, but 1200 % 36 is 12, so it does not shrink again then.
        if (spawn_gap > 8 && frames % 600 == 0)
            spawn_gap -= 4;
    }
    for (shot_tag& s : shots)
        s.y -= 6;
    for (meteor_tag& m : meteors)
        m.y += m.dy;
    for (meteor_tag& m : meteors) {
        for (shot_tag& s : shots)
            if (s.y > -5 && (s.x - m.x) * (s.x - m.x) + (s.y - m.y) * (s.y - m.y) < m.r * m.r) {
                // Moving the meteor to y 1000 takes it out of the ship test below and gets it
                // erased this step.
                m.y = 1000;
                s.y = -100;
                points += 25;
            }
        float dx = ship_x - m.x, dy = ship_y - m.y;
        // The ship counts as a circle 5 px larger than the meteor.
        if (dx * dx + dy * dy < (m.r + 5) * (m.r + 5))
            hit = true;
    }
    meteors.erase(std::remove_if(meteors.begin(), meteors.end(), [](const meteor_tag& m) { return m.y > demo::height + 20; }),
                  meteors.end());
    shots.erase(std::remove_if(shots.begin(), shots.end(), [](const shot_tag& s) { return s.y < -10; }), shots.end());
}

void draw(demo::canvas_tag& c)
{
    demo::clear(c, 0x05030F);
    for (int i = 0; i < 60; ++i) {
        // Stars scroll at three speeds: frames divided by 1, 2 or 3 depending on i % 3.
        int x = (i * 97) % demo::width, y = (i * 53 + frames / (1 + i % 3)) % demo::height;
        demo::fill_rect(c, x, y, 1, 1, i % 3 ? 0x8080A0 : 0xFFFFFF);
    }
    for (const meteor_tag& m : meteors) {
        demo::fill_circle(c, static_cast<int>(m.x), static_cast<int>(m.y), m.r, 0x8A5A3A);
        demo::fill_circle(c, static_cast<int>(m.x) - m.r / 3, static_cast<int>(m.y) - m.r / 3, m.r / 3, 0xB07850);
    }
    for (const shot_tag& s : shots)
        demo::fill_rect(c, static_cast<int>(s.x) - 1, static_cast<int>(s.y) - 4, 2, 8, 0x60FFFF);
    int sx = static_cast<int>(ship_x), sy = static_cast<int>(ship_y);
    for (int row = 0; row < 12; ++row)
        demo::fill_rect(c, sx - row / 2, sy - 8 + row, row + 1, 1, hit ? 0xFF3030 : 0xE0E0FF);
    demo::fill_rect(c, sx - 1, sy - 3, 3, 4, 0x4080FF);
    if (!hit)
        demo::fill_rect(c, sx - 2, sy + 4, 5, 3, frames % 4 < 2 ? 0xFF9020 : 0xFFE040);
}

int32_t score() { return points; }
bool over() { return hit; }

// Runs after reset, so hit stays false. Fixed meteors and shots make the picture the same every
// time.
void screenshot_state()
{
    frames = 240;
    meteors = {{60, 70, 1, 10}, {140, 120, 1, 7}, {250, 60, 1, 12}, {210, 160, 1, 6}, {90, 180, 1, 8}};
    shots = {{160, 150}, {160, 110}};
    ship_x = 160;
    ship_y = 200;
}

}  // namespace

int main(int argc, char** argv)
{
    demo::game_tag game{"METEOR DODGE", reset, update, draw, score, over, screenshot_state};
    return demo::run(game, argc, argv);
}
