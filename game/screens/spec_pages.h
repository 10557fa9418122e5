// The closing pages after an ending: the game's last picture fades out, two full-screen
// pages come in through blurs under their own music, the second stands until any input
// or 20 s, then everything fades out. One blocking call of frame steps on the main
// thread; it keeps nothing when it returns, except the pages' music still fading out.
#pragma once
#include <memory>

#include "game/shell/screens.h"

inline constexpr int kSpecPageStandMs = 20000;

// Neither argument changes the pages: every ending shows the same two.
void ShowSpecPages(bool reachedBefore, const char* exitCode);
// Frame steps while a fresh counter shows less than ms; input is not looked at.
void WaitMs(int ms);

std::unique_ptr<AvgSpecPages> MakeGameSpecPages();
