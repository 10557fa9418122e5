"""The settings sheet (tests/scenes/dialog_scene.cpp): its pages, each with its own controls
and its tab alone lit, its drop-down lists, a slider, the sheet in a small window, and its
tabs used as a player uses them."""
import os
import subprocess

import pytest

import looks
from drive import (FIRST_FRAME_LIMIT, click, key, point_at, search, shoot, show_scene, start_scene, until, watch,
                   xdotool)

SCENE = "^dialog scene$"


def sheet(run, png, look, page="view", actions=None):
    """The sheet on a page, acted on once it stands."""
    show_scene(run, "dialog_scene", "dialog scene", 2, png, look, {"SCENE_DIALOG": page},
               ready=looks.dialog_ready if actions else None, actions=actions)


@pytest.mark.parametrize("page", range(4), ids=looks.SHEET_PAGES)
def test_page_shows_its_own_controls_and_its_tab_alone_lit(run, page):
    mode = looks.SHEET_PAGES[page]
    sheet(run, run.photo(f"dialog-{mode}"), looks.sheet_page_dialog(page), mode)


def test_screen_mode_list_opens_under_a_click(run):
    """Once the sheet stands, a click on the screen mode's list shows its two choices under
    it, the shown one highlighted, and the list stays open, the display page round it."""
    def actions(scene, wid):
        point_at(wid, 490, 141)
        click()
    sheet(run, run.photo("dialog-list"), looks.view_list_open, actions=actions)


def test_ctrl_click_on_a_slider_moves_it_as_a_click_does(run):
    """The sound-effect volume's knob, at -2 of -10..0, goes to the left end under the
    pointer; the slider never becomes a text field without its knob, which no typing reaches."""
    def actions(scene, wid):
        point_at(wid, 440, 204)
        xdotool("keydown", "ctrl", "click", 1, "keyup", "ctrl")
    sheet(run, run.photo("dialog-slider"), looks.slider_at_left, "sound", actions)


def test_sheet_fits_a_small_window(run):
    """The window made 640 x 480 (a small screen's manager fits the window into it): the sheet
    shrinks with it, its texts drawn from glyphs made at that size; then a click on the sound
    tab where it is drawn shows the sound page (a click is mapped back to the sheet as laid
    out, where a factor the wrong way round missed the tab)."""
    glyphs = run.path("small-glyphs.out")

    def actions(scene, wid):
        if os.path.exists(glyphs):
            os.remove(glyphs)
        xdotool("windowsize", "--sync", wid, 640, 480)
        try:
            watch(run.path("small-view.png"), SCENE, 30, looks.small_glyphs)
            open(glyphs, "w").write("")
        except looks.Refused as refused:
            open(glyphs, "w").write(str(refused))
        point_at(wid, 258, 55)
        click()

    def look(p):
        looks.small_fit(p)
        made = open(glyphs).read() if os.path.exists(glyphs) else "not looked at"
        if made:
            raise looks.Refused(f"its texts were not drawn from glyphs made at its size: {made}")
        looks.small_sound_page(p)
    sheet(run, run.photo("dialog-small"), look, actions=actions)


def test_escape_and_enter_in_an_open_list_act_on_the_list_alone(run):
    """The screen mode's list is opened and Escaped, then opened again and an item picked with
    Up and Enter; each time the list closes and the sheet stands, which the key also closed
    before. Each key leaves a mark once the list it closed had opened and the sheet stood
    after it: the last picture alone is also the sheet's before anything was done."""
    marks = set()

    def actions(scene, wid):
        marks.clear()
        xdotool("windowfocus", "--sync", wid)
        for keys in (["Escape"], ["Up", "Return"]):
            point_at(wid, 490, 141)
            click()
            watch(run.path("list-open.png"), SCENE, 30, looks.view_list_open)
            key(*keys)
            watch(run.path("list-shut.png"), SCENE, 30, looks.view_list_shut)
            marks.add(" ".join(keys))

    def look(p):
        looks.view_list_shut(p)
        unmarked = [k for k in ("Escape", "Up Return") if k not in marks]
        if unmarked:
            raise looks.Refused(f"no list was opened and closed alone by {unmarked}")
    sheet(run, run.photo("dialog-list-keys"), look, actions=actions)


def test_open_list_closes_when_the_window_turns_inactive(run):
    """The screen mode's list opened by a click, then another program's window (xlogo) takes
    the focus; it left the list standing open over the inactive window before."""
    closed = []

    def actions(scene, wid):
        closed.clear()
        xdotool("windowfocus", "--sync", wid)
        point_at(wid, 490, 141)
        click()
        watch(run.path("inactive-open.png"), SCENE, 30, looks.view_list_open)
        other = subprocess.Popen(["xlogo", "-geometry", "100x100+1000+780"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = []
            until(10, lambda: found.append(search("^xlogo$")) or found[-1])
            if found[-1]:
                xdotool("windowfocus", "--sync", found[-1])
                watch(run.path("inactive-shut.png"), SCENE, 30, looks.view_list_shut)
                closed.append(True)
        finally:
            other.kill()
            other.wait()

    def look(p):
        looks.view_list_shut(p)
        if not closed:
            raise looks.Refused("the sheet's open list did not close when another window took the focus")
    sheet(run, run.photo("dialog-list-inactive"), look, actions=actions)


def test_arrows_in_a_list_opened_by_a_click_start_from_the_item_shown(run):
    """The page effects' list (高速, 通常 shown, なし) opened by a click, Up and Enter pick 高速,
    and the list opened again lights 高速 as chosen, where the first Up went round to なし."""
    def actions(scene, wid):
        xdotool("windowfocus", "--sync", wid)
        point_at(wid, 490, 225)
        click()
        watch(run.path("arrows-open.png"), SCENE, 30, looks.effects_list(True))
        key("Up", "Return")
        watch(run.path("arrows-shut.png"), SCENE, 30, looks.effects_list(False))
        click()
        watch(run.path("arrows-again.png"), SCENE, 30, looks.effects_list(True))
    sheet(run, run.photo("dialog-list-arrows"), looks.effects_fast_chosen, actions=actions)


def test_tabs_used_as_a_player_uses_them(run):
    """Twice round the four pages by clicks on their tabs, first with the pointer resting on
    each tab (the scene shows it hovered) before the press, then with the scene held
    (SIGSTOP) while the pointer moves onto the tab and presses, so that both land in one
    frame as on a busy machine; then round them by the keyboard (each arrow along the tabs
    shows its tab's page, Space keeps it) and by Ctrl+Tab; last, Ctrl+Tab from a page's control
    leaves the keyboard on the new page's tab, lit bright, where Right turns on. After each,
    the page shows its own controls and its tab alone is lit. The picture of each page is
    kept (tabs-N.png) for the looks' own tests."""
    names = looks.SHEET_PAGES
    # The pointer off the sheet, which lights a control under it.
    xdotool("mousemove", 1200, 1000)
    scene = start_scene(run, "dialog_scene", run.path("dialog_tabs.log"), {"SCENE_DIALOG": "view"}, trace=True)
    try:
        scene.traced("scene: the first frame was shown", FIRST_FRAME_LIMIT)

        def shows(page, done):
            return scene.shows(run.photo("dialog-tabs"), 30, looks.sheet_page(page), f"{done} did not show the {names[page]} page",
                               SCENE)
        wid = shows(0, "the sheet's start")
        for page in (2, 3, 1, 0):
            point_at(wid, looks.TAB_X[page], 69)
            watch(run.path("tab-hovered.png"), SCENE, 30, looks.tab_hovered(page))
            click()
            shows(page, f"a click on the {names[page]} tab")
            shoot(wid).save(run.path(f"tabs-{page}.png"))
        for page in (2, 3, 1, 0):
            scene.stop()
            point_at(wid, looks.TAB_X[page], 69)
            click()
            scene.go_on()
            shows(page, f"a click on the {names[page]} tab in the frame the pointer reached it")
        # The first arrow may only show where the keyboard is: four to the left end on the
        # first tab. Space on the shown page's tab changes nothing to see, so its picture could
        # be taken before the program read it: Ctrl+Tab, pressed after it, turns to the page
        # after the one Space left, and once that shows, Ctrl+Shift+Tab goes back.
        xdotool("windowfocus", "--sync", wid)
        key("Left", "Left", "Left", "Left")
        for page in (1, 2, 3):
            key("Right")
            shows(page, f"Right to the {names[page]} tab")
            key("space", "ctrl+Tab")
            shows((page + 1) % 4, f"Space on the {names[page]} tab and then Ctrl+Tab")
            key("ctrl+shift+Tab")
            shows(page, f"Ctrl+Shift+Tab back to the {names[page]} tab")
        key("Left", "Left", "Left")
        shows(0, f"Left three times back to the {names[0]} tab")
        # Ctrl+Tab turns to the next page and Ctrl+Shift+Tab to the one before, round the ends.
        for page in (1, 2, 3, 0):
            key("ctrl+Tab")
            shows(page, f"Ctrl+Tab to the {names[page]} tab")
        key("ctrl+shift+Tab")
        shows(3, f"Ctrl+Shift+Tab back to the {names[3]} tab")
        # From a page's control, with the pointer off the sheet, Ctrl+Tab takes the keyboard to
        # the new page's tab, lit bright as the keyboard's, and the next arrow turns from there:
        # it stayed on the control of the page gone, the tab pale and the arrow in the page.
        point_at(wid, 720, 300)
        key("Down")
        def left_the_tab(p):
            if looks.tab_bright_share(p.rgb, 3) >= 0.5:
                raise looks.Refused("the keyboard did not leave the sound tab")
        watch(run.path("tab-left.png"), SCENE, 30, left_the_tab)
        key("ctrl+Tab")
        scene.shows(run.photo("dialog-tabs"), 30, looks.sheet_page_keyboard(0),
                    "Ctrl+Tab from a control of the sound page did not leave the keyboard on the view tab", SCENE)
        key("Right")
        shows(1, "Right after Ctrl+Tab from a page's control")
        scene.end("dialog scene")
    finally:
        scene.kill()



def test_tab_and_shift_tab_go_round_the_sheet(run):
    """Tab and Shift+Tab on the display page take the keyboard round the sheet as the system's
    dialogs do, its frame drawn where it stands: Shift+Tab from the page's first control onto
    the tab strip, Tab back to the screen mode's list and on along the page to the density
    slider, where Home takes the knob to the left end; Shift+Tab back past the list and the
    strip round to Cancel, then OK; Tab twice past Cancel (Apply, disabled, takes no keyboard)
    round to the strip. They did nothing before, anywhere on the sheet."""
    xdotool("mousemove", 1200, 1000)
    scene = start_scene(run, "dialog_scene", run.path("dialog_tab_keys.log"), {"SCENE_DIALOG": "view"}, trace=True)
    try:
        scene.traced("scene: the first frame was shown", FIRST_FRAME_LIMIT)
        wid = scene.shows(run.photo("dialog-tab-keys"), 30, looks.sheet_page(0), "the sheet did not show", SCENE)
        xdotool("windowfocus", "--sync", wid)
        for keys, look, where in [(["shift+Tab"], looks.keyboard_on("the display tab"), "on the display tab"),
                                  (["Tab"], looks.keyboard_on("the screen mode's list"), "on the screen mode's list"),
                                  (["Tab"] * 3, looks.keyboard_on("the density slider"), "on the density slider"),
                                  (["Home"], looks.density_knob_at_left, "with the density at its left end"),
                                  (["shift+Tab"] * 5, looks.keyboard_on("Cancel"), "on Cancel"),
                                  (["shift+Tab"], looks.keyboard_on("OK"), "on OK"),
                                  (["Tab"] * 2, looks.keyboard_on("the display tab"), "back on the display tab")]:
            key(*keys)
            scene.shows(run.photo("dialog-tab-keys"), 30, look, f"{' '.join(keys)} did not leave the keyboard {where}", SCENE)
        scene.end("dialog scene")
    finally:
        scene.kill()
