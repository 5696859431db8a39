// The backdrop layer, the console zoom and the logo intro.
#pragma once
#include <list>
#include <memory>

struct star_tag {
    float x = 0.0f;
    float y = 0.0f;

    void update(int arg);
    static void Create();
};

extern std::list<std::unique_ptr<star_tag>> star_list;

void draw_backdrop_layer(int arg);
// Non-zero zooms in, 0 zooms out.
void zoom_console(int direction);
void play_logo_intro();
