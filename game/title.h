// title.h -- the screen before every game.
#pragma once

// Shows the title and returns when Enter or Space starts a game; Esc or Alt-X leave the
// program through the exit dialog.
void title_show();
