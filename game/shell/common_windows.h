// The game's message box and yes/no question, as the shell calls them. Until the game's
// own framed windows land, both are the platform's boxes over the game window (a
// window backend draws them inside its own frame loop, so sound and drawing go on; tests
// record and answer them): the message box shows its text with one button and does not
// close by itself.
#pragma once

struct POINT;

namespace AvgCommonMsgBox {
// Shows text (Shift-JIS) and returns when it is closed; mode 0 is the only mode.
void Show(const char* text, int mode, int timeoutMs, int rootKey);
}  // namespace AvgCommonMsgBox

namespace AvgCommonYesNo {
// True when the player answers yes.
bool Ask(const char* text, int initialFocus, int rootKey, const POINT* position);
}  // namespace AvgCommonYesNo
