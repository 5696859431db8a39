// Star Snake: steer the snake to the stars; it grows with each one and the
// round ends when it runs into a wall or itself.
#include "../common/demo_game.h"

#include <deque>

namespace {

// 32 * 10 = 320 px wide and 20 + 22 * 10 = 240 px tall; the top 20 px band stays free for the
// score.
constexpr int cell = 10, grid_w = 32, grid_h = 22, top = 20;

struct point_tag {
    int x, y;
};

// front() is the head.
std::deque<point_tag> body;
point_tag star, heading, next_heading;
// frames_per_step is the update calls per move, and grow is the moves left in which the tail stays
// in place.
int frames_per_step, frame_count, grow;
bool dead;
int32_t points;
unsigned random_state;

unsigned next_random()
{
    random_state = random_state * 1103515245u + 12345u;
    return random_state >> 16;
}

bool on_body(point_tag p)
{
    for (const point_tag& b : body)
        if (b.x == p.x && b.y == p.y)
            return true;
    return false;
}

// Retries until the star lands on a cell the body does not cover.
void place_star()
{
    do
        star = {static_cast<int>(next_random() % grid_w), static_cast<int>(next_random() % grid_h)};
    while (on_body(star));
}

void reset()
{
    random_state = 12345u;
    body.clear();
    for (int i = 0; i < 4; ++i)
        body.push_back({10 - i, 11});
    heading = next_heading = {1, 0};
    frames_per_step = 7;
    frame_count = 0;
    grow = 0;
    dead = false;
    points = 0;
    place_star();
}

void steer(const demo::input_tag& in)
{
    // Reversals are checked against the heading of the last move. When several keys are held, the
    // first match in the order left, right, up, down wins.
    if (in.left && heading.x != 1)
        next_heading = {-1, 0};
    else if (in.right && heading.x != -1)
        next_heading = {1, 0};
    else if (in.up && heading.y != 1)
        next_heading = {0, -1};
    else if (in.down && heading.y != -1)
        next_heading = {0, 1};
}

void update(const demo::input_tag& in)
{
    steer(in);
    if (++frame_count < frames_per_step)
        return;
    frame_count = 0;
    heading = next_heading;
    point_tag head{body.front().x + heading.x, body.front().y + heading.y};
    // The body is checked before the tail is removed, so moving into the current tail cell also
    // ends the round.
    if (head.x < 0 || head.x >= grid_w || head.y < 0 || head.y >= grid_h || on_body(head)) {
        dead = true;
        return;
    }
    body.push_front(head);
    if (head.x == star.x && head.y == star.y) {
        points += 10;
        // grow is decremented in this same move, so the tail stays in place this move and the
        // next: the snake gains two segments.
        grow += 2;
        // Every fifth star makes the snake faster, down to one move every 3 frames: 50 points
        // takes it from 7 to 6.
        if (points % 50 == 0 && frames_per_step > 3)
            --frames_per_step;
        place_star();
    }
    if (grow > 0)
        --grow;
    else
        body.pop_back();
}

void draw(demo::canvas_tag& c)
{
    demo::clear(c, 0x061806);
    for (int y = 0; y < grid_h; ++y)
        for (int x = 0; x < grid_w; ++x)
            if ((x + y) % 2 == 0)
                demo::fill_rect(c, x * cell, top + y * cell, cell, cell, 0x0A240A);
    int sx = star.x * cell + cell / 2, sy = top + star.y * cell + cell / 2;
    demo::fill_rect(c, sx - 4, sy - 1, 9, 3, 0xFFE040);
    demo::fill_rect(c, sx - 1, sy - 4, 3, 9, 0xFFE040);
    demo::fill_rect(c, sx - 1, sy - 1, 3, 3, 0xFFFFFF);
    bool first = true;
    for (const point_tag& b : body) {
        // The head is drawn first, in its own colour.
        demo::fill_rect(c, b.x * cell + 1, top + b.y * cell + 1, cell - 2, cell - 2, first ? 0x90FF60 : 0x40C040);
        first = false;
    }
    demo::fill_rect(c, 0, top - 2, demo::width, 2, 0x60A060);
}

int32_t score() { return points; }
bool over() { return dead; }

void screenshot_state()
{
    body.clear();
    for (int i = 0; i < 9; ++i)
        body.push_back({14 - (i < 5 ? i : 4), 9 + (i < 5 ? 0 : i - 4)});
    star = {20, 8};
    points = 60;
}

}  // namespace

int main(int argc, char** argv)
{
    demo::game_tag game{"STAR SNAKE", reset, update, draw, score, over, screenshot_state};
    return demo::run(game, argc, argv);
}
