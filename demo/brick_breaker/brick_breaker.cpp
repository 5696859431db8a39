// Brick Breaker: keep the ball in play with the paddle and clear the wall.
// Left/Right (or the pad) move the paddle, fire launches the ball.
#include "../common/demo_game.h"

#include <cmath>

namespace {

// The wall spans x 10 to 310 (10 * 30) and y 30 to 90 (6 * 10).
constexpr int cols = 10, rows = 6;
constexpr int brick_w = 30, brick_h = 10, wall_x = 10, wall_y = 30;
constexpr int paddle_w = 44, paddle_y = 222;

bool bricks[rows][cols];
// speed sets the launch velocity and the ball's speed after each paddle bounce.
float paddle_x, ball_x, ball_y, ball_dx, ball_dy, speed;
// While set, update keeps the ball glued to the paddle until fire.
bool ball_held;
int lives, level;
int32_t points;

// One colour per row, top row first, indexed by r in draw.
const uint32_t row_colours[rows] = {0xFF4060, 0xFF9030, 0xFFE040, 0x50E060, 0x40B0FF, 0xB070FF};

void fill_wall()
{
    for (auto& row : bricks)
        for (bool& b : row)
            b = true;
}

void hold_ball()
{
    ball_held = true;
    ball_x = paddle_x + paddle_w / 2.0f;
    // 4 px above the paddle top, one more than the ball radius of 3.
    ball_y = paddle_y - 4;
}

void reset()
{
    fill_wall();
    paddle_x = (demo::width - paddle_w) / 2.0f;
    speed = 2.6f;
    lives = 3;
    level = 1;
    points = 0;
    hold_ball();
}

bool wall_cleared()
{
    for (auto& row : bricks)
        for (bool b : row)
            if (b)
                return false;
    return true;
}

// Only the ball's centre point is tested. x = 75, y = 52 gives c = 65 / 30 = 2 and r = 22 / 10 =
// 2.
void hit_bricks()
{
    int c = static_cast<int>((ball_x - wall_x) / brick_w), r = static_cast<int>((ball_y - wall_y) / brick_h);
    // The ball_x < wall_x test is needed because the cast truncates toward zero: x = 5 gives
    // -0.17, which becomes column 0.
    if (ball_x < wall_x || c < 0 || c >= cols || ball_y < wall_y || r < 0 || r >= rows || !bricks[r][c])
        return;
    bricks[r][c] = false;
    // Higher rows pay more, scaled by level: row 0 at level 1 gives 10 * 6 * 1 = 60, and the
    // bottom row gives 10.
    points += 10 * (rows - r) * level;
    ball_dy = -ball_dy;
    // Clearing the wall keeps lives and points, refills the wall, raises level and speed, and puts
    // the ball back on the paddle.
    if (wall_cleared()) {
        fill_wall();
        ++level;
        speed += 0.4f;
        hold_ball();
    }
}

void update(const demo::input_tag& in)
{
    if (in.left)
        paddle_x -= 4;
    if (in.right)
        paddle_x += 4;
    // Clamps the paddle to x 0 to 276 so it stays fully on screen.
    paddle_x = std::fmax(0.0f, std::fmin(paddle_x, static_cast<float>(demo::width - paddle_w)));
    if (ball_held) {
        hold_ball();
        if (in.fire) {
            ball_held = false;
            // At speed 2.6 the launch is dx 1.56 and dy -2.6.
            ball_dx = speed * 0.6f;
            ball_dy = -speed;
        }
        return;
    }
    ball_x += ball_dx;
    ball_y += ball_dy;
    if (ball_x < 3 || ball_x > demo::width - 3)
        ball_dx = -ball_dx;
    // fabs forces the ball downward, so frames spent above the line cannot flip it back up.
    if (ball_y < 16)
        ball_dy = std::fabs(ball_dy);
    // Bounces only a downward ball inside the paddle band, with 2 px of slack past each end.
    if (ball_dy > 0 && ball_y >= paddle_y - 3 && ball_y <= paddle_y + 4 && ball_x >= paddle_x - 2 &&
        ball_x <= paddle_x + paddle_w + 2) {
        // Where the ball meets the paddle decides the angle.
        float t = (ball_x - paddle_x) / paddle_w * 2.0f - 1.0f;
        // t runs from -1 at the left end to +1 at the right. At speed 2.6 a centre hit gives dx 0
        // and dy -sqrt(10.14) ≈ -3.18. A right-end hit gives dx 3.12, and 10.14 - 9.73 falls below
        // the floor of 1, so dy is -1.
        ball_dx = speed * 1.2f * t;
        ball_dy = -std::sqrt(std::fmax(speed * speed * 1.5f - ball_dx * ball_dx, 1.0f));
    }
    hit_bricks();
    // When lives reaches 0, over() is true and the frame stops calling update.
    if (ball_y > demo::height) {
        --lives;
        hold_ball();
    }
}

void draw(demo::canvas_tag& c)
{
    demo::clear(c, 0x0A0A28);
    for (int y = 14; y < demo::height; y += 16)
        demo::fill_rect(c, 0, y, demo::width, 1, 0x141440);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k)
            if (bricks[r][k]) {
                // Bricks are drawn 2 px short to leave gaps, with a highlight along each top edge.
                demo::fill_rect(c, wall_x + k * brick_w, wall_y + r * brick_h, brick_w - 2, brick_h - 2, row_colours[r]);
                demo::fill_rect(c, wall_x + k * brick_w, wall_y + r * brick_h, brick_w - 2, 2, 0xFFFFFF);
            }
    demo::fill_rect(c, static_cast<int>(paddle_x), paddle_y, paddle_w, 6, 0xD0D0F0);
    demo::fill_rect(c, static_cast<int>(paddle_x) + 2, paddle_y + 1, paddle_w - 4, 2, 0x8080FF);
    demo::fill_circle(c, static_cast<int>(ball_x), static_cast<int>(ball_y), 3, 0xFFFFFF);
    for (int i = 0; i < lives; ++i)
        demo::fill_circle(c, 150 + i * 8, 8, 2, 0xFF6080);
}

int32_t score() { return points; }
bool over() { return lives <= 0; }

// Runs after reset: clears a few bottom-row bricks and sets the ball free mid-flight at a fixed
// point.
void screenshot_state()
{
    for (int k = 2; k < 7; ++k)
        bricks[rows - 1][k] = false;
    bricks[rows - 2][4] = bricks[rows - 2][5] = false;
    ball_held = false;
    ball_x = 176;
    ball_y = 150;
    paddle_x = 130;
}

}  // namespace

int main(int argc, char** argv)
{
    demo::game_tag game{"BRICK BREAKER", reset, update, draw, score, over, screenshot_state};
    return demo::run(game, argc, argv);
}
