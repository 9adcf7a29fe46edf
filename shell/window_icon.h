// The window icon: the game's own picture, the same as the installed icon,
// compiled into the program and handed to the platform as plain pixels.
#pragma once

constexpr int kWindowIconSize = 64;

// Gives the open window the game's icon. Should the picture not decode, the
// window keeps the window manager's icon and standard error says why.
void ShowWindowIcon();
