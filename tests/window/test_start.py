"""The game's first start in the sample data folder, as scripts/play starts it, with settings
and logs in a private per-user folder made from the config.org there: the question where
saves go, the maker's logo, the menu bar and the title, the first page of a new game, and
the game's end."""
import os
import shutil

import pytest

import looks
from drive import (FIRST_FRAME_LIMIT, GAME, Program, Story, bring_menu_bar, click, key, point_at, retry, search, seen, shoot,
                   until, watch)


def start(s):
    # The maker's logo may stand whole for a single frame (its greeting can end before its
    # fade does): the game is stopped once its trace says the logo stands, to be photographed.
    s.game = Program([s.run.game], s.run.path("game.log"), s.run.sample,
                     {"GEAR_DEBUG_TRACE": "1", "XDG_CONFIG_HOME": s.run.path("config"), "XDG_RUNTIME_DIR": s.run.work},
                     stop_at="title: the maker's logo stands")


def question(s):
    """A first start asks where saves go, in the game's window: its light panel and the blue
    button of the default place."""
    shot = s.run.path("first-start.png")
    try:
        s.wid = watch(shot, GAME, FIRST_FRAME_LIMIT, looks.first_start)
    except looks.Refused as refused:
        if os.path.exists(shot):
            shutil.copy(shot, s.run.photo("first-start"))
        s.game.fail(f"the first start asked nothing: {refused}")
    shutil.copy(shot, s.run.photo("first-start"))


def keyboard(s):
    """Enter presses the button the keyboard is on: Down moves it onto the question's other
    button, and Enter then opens the second question, where it took the default place
    before; Escape there brings the first back."""
    retry(s.game, lambda attempt: key("Down", "Return"), s.run.path("first-start-other.png"), 10,
          looks.first_start_other, tries=3, why="Down and Enter on the first-start question did not press its other button")
    key("Escape")
    watch(s.run.path("first-start.png"), GAME, 10, looks.first_start)


def logo(s):
    """Enter with no click before takes the default place: a player who starts the game and
    presses Enter takes that button. A key a slow start missed leaves the question standing:
    Enter is pressed again. Then the maker's logo: its cream ground, the ring and the amber
    beacon."""
    for attempt in range(5):
        if attempt:
            s.game.alive()
            if not seen(s.run.path("first-start.png"), 3, looks.first_start):
                break
        key("Return")
        if until(60, s.game.stopped.is_set):
            break
    if not s.game.stopped.is_set():
        s.game.fail("Enter on the first-start question did not take the default place (the maker's logo never stood)")
    try:
        s.wid = watch(s.run.photo("logo"), GAME, 10, looks.logo)
    finally:
        s.game.go_on()
    s.game.alive()


def size(s):
    looks.window_size(shoot(search(GAME)))


def menu_bar(s):
    bring_menu_bar(s.game, s.wid, s.run.photo("bar"))


def title(s):
    """The title at rest (its entrances end about 6.5 s after the start) with the pointer on
    the first button: its amber highlight. While it does not show, the pointer comes onto
    the button again, from the title at rest with the pointer off the buttons."""
    def onto_button(attempt):
        if attempt:
            point_at(s.wid, 400, 200)
            seen(s.run.path("title.png"), 5, looks.title)
        point_at(s.wid, 160, 322)
    retry(s.game, onto_button, s.run.photo("title"), 10, looks.title_focused, tries=4,
          why="the title with a focused button did not show")


def new_game(s):
    """A click on that button starts a new game on its first page. A click lost on the title,
    which then still stands, is made again."""
    def click_button(attempt):
        if not attempt:
            click()
        elif seen(s.run.path("title.png"), 1, looks.title):
            point_at(s.wid, 160, 322)
            click()
    retry(s.game, click_button, s.run.photo("page"), 15, looks.first_page, tries=4)


def quit_(s):
    """Ended as a session would, the game quits cleanly with its global save written and its
    screen mode written back into its settings."""
    settings = s.run.path("config", "Pelmar Soft", "Quillbrae体験版", "config.cfg")
    held = looks.unwrite_screen(open(settings, "rb").read())
    open(settings, "wb").write(held)
    s.game.end("program", os.environ["XDG_DATA_HOME"])
    looks.written_back(held, open(settings, "rb").read())


@pytest.fixture(scope="module")
def game(run):
    story = Story(start, question, keyboard, logo, size, menu_bar, title, new_game, quit_)
    story.run = run
    yield story
    if hasattr(story, "game"):
        story.game.kill()


def test_first_start_asks_where_saves_go(game):
    game.reach(question)


def test_enter_presses_the_button_the_keyboard_was_moved_to(game):
    game.reach(keyboard)


def test_enter_takes_the_default_place_and_the_logo_shows(game):
    game.reach(logo)


def test_window_is_800_by_600(game):
    game.reach(size)


def test_menu_bar_slides_in_at_the_top_edge(game):
    game.reach(menu_bar)


def test_title_shows_with_its_first_button_focused(game):
    game.reach(title)


def test_click_on_it_starts_a_new_game(game):
    game.reach(new_game)


def test_game_quits_cleanly_with_its_saves_and_settings_written(game):
    game.reach(quit_)
