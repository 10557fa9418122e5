"""Test-only scenes (tests/scenes/), each shown in the run's display, photographed until it
passes its look and ended as a session would end it."""
import pytest

import looks
from drive import click, point_at, point_at_top_edge, show_scene, watch, xdotool


def test_sprites_have_their_colours(run):
    """A still scene of sprites: pixels of each sprite have the colours it draws."""
    show_scene(run, "sprite_scene", "sprite scene", 1, run.photo("sprites"), looks.sprites)


def test_two_standing_characters(run):
    """Two standing characters made by stx-tool's library."""
    show_scene(run, "stx_scene", "stx scene", 2, run.photo("stand"), looks.standing)


def test_director_shows_the_first_page(run):
    """The sample game's first page shown by the scenario director, once the page's
    transition has played."""
    show_scene(run, "director_scene", "director scene", 4, run.photo("director"), looks.director)


def test_menu_bar_opens_its_file_menu_over_the_page(run):
    """Once the page stands, the pointer at the top edge brings the game's menu bar, and once
    it shows, a click on its first title opens the File menu."""
    def actions(scene, wid):
        point_at_top_edge(wid)
        watch(run.path("director-bar.png"), "^director scene$", 20, looks.bar)
        point_at(wid, 30, 9)
        click()
    try:
        show_scene(run, "director_scene", "director scene", 4, run.photo("menubar"), looks.director_menubar,
                   ready=looks.director_ready, actions=actions)
    finally:
        # The pointer leaves the top edge, or the next scenes would open their menu bar.
        xdotool("mousemove", 1200, 1000)


def test_director_backlog_shows_three_pages(run):
    """The director's own backlog screen over the same page."""
    show_scene(run, "director_scene", "director scene", 5, run.photo("backlog"), looks.director_backlog,
               {"SCENE_HISTORY": "1"})


def test_game_backlog_shows_a_past_page_over_the_veiled_stage(run):
    show_scene(run, "director_scene", "director scene", 5, run.photo("game-backlog"), looks.game_backlog,
               {"SCENE_HISTORY": "game"})


@pytest.mark.parametrize("look, window", [("choice", looks.choice), ("menu", looks.common_menu),
                                          ("yesno", looks.yes_no), ("notice", looks.notices)],
                         ids=["choice", "menu", "yesno", "notice"])
def test_game_windows(run, look, window):
    """The game's own windows over a dark green backdrop: a choice of three framed items
    stacked in the middle, the common menu with its second item highlighted, a yes/no
    question whose no button has the focus, and notices."""
    show_scene(run, "windows_scene", "windows scene", 2, run.photo(look), window, {"SCENE_LOOK": look})


def test_save_screen(run):
    """The save/load screen over saves the game's player made, each over a screen of its own
    sky colour above a sea: the save screen with used and empty slots and the first slot
    picked into the preview panel. It is the game's own program, so its window has the
    game's title (a pattern: the search does not match non-ASCII text)."""
    show_scene(run, "save_scene", "Quillbrae.*", 5, run.photo("save"), looks.save_screen, {"SCENE_SAVE": "save"})


def test_load_screen_automatic_saves(run):
    show_scene(run, "save_scene", "Quillbrae.*", 6, run.photo("load"), looks.load_screen, {"SCENE_SAVE": "load"})


def test_second_closing_page(run):
    """The closing pages after an ending: the second page stands from about 7.4 s for 20 s."""
    show_scene(run, "spec_scene", "spec scene", 9, run.photo("spec"), looks.closing_page)
