"""The game's dialogs over a picture (tests/scenes/dialog_scene.cpp): the first start's
dialogs, the hero-name dialog and typing into it, the folder chooser under a box."""
import pytest

import looks
from drive import bind_spare_keys, key, point_at, show_scene, type_text, until, watch, xdotool

TAKEN = "name entry: the game holds the hero's name たろう ゆう"


def names_taken(run):
    """The names the game took, from the scene's trace of what it holds after the dialog."""
    return [line.strip() for line in open(run.path("dialog_scene.log"), encoding="utf-8", errors="replace")
            if line.startswith("name entry: the game holds")]


@pytest.mark.parametrize("mode", ["first", "choose", "name"])
def test_dialog_drawn_over_the_game(run, mode):
    """The first start's dialogs and the hero-name dialog with its Japanese family name."""
    show_scene(run, "dialog_scene", "dialog scene", 2, run.photo(f"dialog-{mode}"), looks.dialog(mode), {"SCENE_DIALOG": mode})


def test_escape_on_a_box_over_the_folder_chooser_answers_the_box_alone(run):
    """The chooser stands after it, where Escape went on to cancel it as well."""
    def actions(scene, wid):
        watch(run.path("chooser-boxed.png"), "^dialog scene$", 30, looks.chooser_boxed)
        xdotool("windowfocus", "--sync", wid)
        key("Escape")
    show_scene(run, "dialog_scene", "dialog scene", 2, run.photo("dialog-chooser-box"), looks.chooser,
               {"SCENE_DIALOG": "folder"}, trace="ui: a box asks", actions=actions)


def test_name_typed_into_the_dialog_reaches_the_game(run):
    """Typing with the fields empty: Japanese text (as an input method hands it over) into the
    family name, Tab to the given name, three more characters and a Backspace, each once the
    scene's trace says that field has the keyboard. Once both fields show text, Enter: the
    dialog goes, the game behind it saw none of the keys, and the game's name entry took the
    names as typed."""
    def actions(scene, wid):
        xdotool("mousemove", "--window", wid, 400, 300)
        bind_spare_keys("たろうゆき")
        xdotool("windowfocus", "--sync", wid)
        type_text("たろう")
        key("Tab")
        scene.traced("ui: edit box 1002 has the keyboard")
        type_text("ゆうき")
        key("BackSpace")
        watch(run.photo("dialog-typing"), "^dialog scene$", 20, looks.names_typed)
        key("Return")
        scene.traced("name entry: the game holds")

    def look(p):
        looks.name_dialog_gone(p)
        if names_taken(run) != [TAKEN]:
            raise looks.Refused(f"the game took {names_taken(run) or 'no name'}, not たろう ゆう")
    show_scene(run, "dialog_scene", "dialog scene", 2, run.photo("dialog-typed"), look,
               {"SCENE_DIALOG": "typing"}, trace="ui: edit box 1001 has the keyboard", actions=actions)


def test_name_dialog_asked_again_takes_the_keyboard(run):
    """The game's question answered "a new name" twice: Escape leaves the first dialog, and a
    press in the window where the second will stand answers the question again, held until
    the second says it has the keyboard, as a slow hand or a busy machine holds it: the
    second opens with the keyboard in its family name as the first did, and characters typed
    without a further click show there, none in the given name."""
    def actions(scene, wid):
        bind_spare_keys("ゆき")
        xdotool("windowfocus", "--sync", wid)
        key("Escape")
        scene.traced("scene: the name question waits for a click")
        point_at(wid, 400, 318)
        xdotool("mousedown", 1)
        until(30, lambda: scene.count("ui: edit box 1001 has the keyboard") >= 2)
        xdotool("mouseup", 1)
        # Photographed once it stands, not after a fixed wait that a slow start outlasts.
        watch(run.path("again-empty.png"), "^dialog scene$", 30, looks.again_empty)
        type_text("ゆき")
    show_scene(run, "dialog_scene", "dialog scene", 2, run.photo("dialog-again"), looks.again_typed,
               {"SCENE_DIALOG": "typing-again"}, trace="ui: edit box 1001 has the keyboard", actions=actions)


def test_typing_goes_on_in_the_given_name_after_a_refused_name(run):
    """A name the dialog refuses (half-width letters, typed and sent with Enter from the given
    name): its box is answered with Enter, the fields go back to empty, and the keyboard is
    back in the given name, where the player typed last, so the name typed then without a
    click shows there; Shift+Tab, the family name, and the game takes both. The driver waits
    a while for the field to say it has the keyboard, then types all the same."""
    def actions(scene, wid):
        bind_spare_keys("たろうゆ")
        xdotool("windowfocus", "--sync", wid)
        type_text("ab")
        key("Tab")
        scene.traced("ui: edit box 1002 has the keyboard")
        type_text("cd")
        key("Return")
        scene.traced("ui: a box asks")
        key("Return")
        until(10, lambda: scene.count("ui: edit box 1002 has the keyboard") >= 2)
        type_text("ゆう")
        key("shift+Tab")
        until(10, lambda: scene.count("ui: edit box 1001 has the keyboard") >= 2)
        type_text("たろう")
        key("Return")
        scene.traced("name entry: the game holds")

    def look(p):
        if names_taken(run) != [TAKEN]:
            raise looks.Refused(f"after the box of a refused name the game took {names_taken(run) or 'no name'}, not たろう ゆう")
    show_scene(run, "dialog_scene", "dialog scene", 2, run.photo("dialog-refused"), look,
               {"SCENE_DIALOG": "typing"}, trace="ui: edit box 1001 has the keyboard", actions=actions)
