// The text and buttons of a message box, drawn with the toolkit inside the window that
// shows the box (a window of its own, or a modal popup over the game).
#pragma once
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace plat {

struct BoxChoice {
    MessageBoxResult result;
    const char* label;
};

// The buttons of a box, left to right.
std::vector<BoxChoice> BoxChoices(MessageBoxButtons buttons);

// Draws the box's icon, text and buttons (between the toolkit's Begin and End of its
// window). Sets answered and answer once the player chose: a button, Enter (the button
// the keyboard is on, else the first) or Escape (what the box's dismissal answers).
void BoxBody(const std::string& text, MessageBoxButtons buttons, MessageBoxIcon icon, float wrapWidth, bool& answered,
             MessageBoxResult& answer);

}  // namespace plat
