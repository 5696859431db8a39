// A click on the front end's screens: the left mouse button's presses and,
// only when there are none, those of game pad 1's button 1. Each read resets
// the count it reads.
#pragma once

// The presses read: the left button's, or else pad 1 B1's; 0 for no click.
int take_click_presses();
