// The in-game system menu that the game's director opens on the player's "system"
// request: abort (or end the scene replay), hide the text window, start skipping, the
// settings, leave the program, close. Fixed, it stands 10 pixels from the screen's lower
// right corner; free, at the pointer, pushed inside the screen. The choices become
// requests to the player, which run once the menu has returned.
#pragma once

void AvgRunSystemMenu(bool fixed);

// The question before a running game is left for the title (UTF-8); the menu bar asks it too.
inline constexpr char kAvgAbortQuestion[] = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
