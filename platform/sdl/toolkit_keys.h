// Key events on their way to the toolkit. Its SDL backend takes Shift, Ctrl, Alt and the
// system key from SDL's state when it is handed an event, which is the state after the last
// event SDL read: keys that wait for the toolkit's next frame would come with the modifiers
// of a later moment (a quick Ctrl+A, its Ctrl released before the frame, as a plain A).
// Also the keys the overlay's dialogs and boxes read in a frame.
#pragma once
#include <SDL.h>
#include <imgui.h>

#include <deque>
#include <optional>

namespace plat {

// Hands one event to the toolkit's SDL backend; a key event with the modifiers it came with.
void FeedToolkitEvent(const SDL_Event& event);

// Hands queued events to the toolkit, stopping before a key's second change and before a
// key that came with other modifiers: the toolkit keeps one state of each key and of the
// modifiers a frame, so two changes in one frame would be one lost (a Ctrl released right
// after A, in A's frame, would make it a plain A).
void FeedToolkitKeys(std::deque<SDL_Event>& keys);

// Puts down the toolkit's own window switcher, which Ctrl+Tab starts in a frame's beginning:
// it would dim the game and list the toolkit's windows over a dialog or box; and the turn
// to a dialog's or box's close box that a lone Alt asks for. Called once a frame, after the
// frame began.
void PutDownWindowSwitcher();

// An item the keyboard took hold of (a slider that Space or Enter grabbed, also one left
// held when its dialog closed) would keep every click from the toolkit's other items until
// a key let it go: a press of a mouse button lets it go first, so that the click counts.
// Called once a frame, after the frame began and before anything is drawn.
void LetGoOfKeyboardHoldOnClick();

// The toolkit runs no frames between two dialogs and would take the next one, drawn in the
// window of the one that closed, for the same still showing: with a slider the keyboard
// held there still held and the keyboard where it stood. Lets go of both for the window
// of that name (a dialog that closes), as if it had never shown.
void ForgetClosedWindow(const char* name);

// The toolkit's Escape closes a drop-down of the menu bar and leaves the bar with it, where
// the system's menus go back to the drop-down's title: the player's next Escape reached the
// game. The bar's window keeps the title whose drop-down stands open (noted right after the
// toolkit's EndMenu of that title); after the bar's titles, when none stands open, Escape
// in this frame puts the keyboard back on the title noted at the last frame, so that the
// next Escape leaves the bar.
void NoteOpenMenuTitle();
void BackToTitleOnEscape(bool anyOpen);

// Enter, or the keypad's, went down in this frame (a repeat does not count) without Alt:
// Alt+Enter is the window's (full screen), never a box's or a dialog's Enter.
bool EnterPressed();

// For the slider just drawn (an int slider from min to max): the position its keys ask for
// in this frame while it has the keyboard, as the system's track bars take them: Right and
// Left a line, Page Down and Page Up a page (both a step), Home and End its ends. The
// toolkit's own arrows would move the keyboard on to the next control instead (and move a
// slider only after Space took hold of it, by a step of their own): such a move is called
// off. Nothing while the slider lacks the keyboard, the pointer holds it, or no such key
// went down.
std::optional<int> SliderKeyStep(int pos, int min, int max, int step);

// For the drop-down list just drawn, shut, of count items with selected shown (-1: none):
// the item its arrows ask for in this frame while it has the keyboard, as the system's
// drop-down lists take them: Down and Right the next, Up and Left the one before, no further
// than the ends (any arrow the first where none is shown). The toolkit's own arrows would
// move the keyboard on to the next control instead: such a move is called off. Nothing while
// the list lacks the keyboard or no arrow went down.
std::optional<int> ListKeyStep(int selected, int count);

// The labels of the dialogs' own OK and Cancel buttons.
inline constexpr const char* kOkLabel = "OK";
inline constexpr const char* kCancelLabel = "キャンセル";

// A push button of a dialog or box, pressed by the pointer, by Space and also by Enter
// while the keyboard is on it and the toolkit lights it (not after the pointer pressed it): Enter presses the button the player
// moved to before the dialog's default one. entered, when given, is set when Enter pressed it.
bool DialogButton(const char* label, const ImVec2& size, bool* entered = nullptr);

}  // namespace plat
