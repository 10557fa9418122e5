"""The game's window under window managers: the click that brings it to the front, a manager
that starts late, a pointer at rest while the window moves under it, a manager that holds
every map, the place kept over starts under managers that frame the window their own way."""
import os
import re
import subprocess

import pytest

import looks
from drive import FIRST_FRAME_LIMIT, GAME, click, key, point_at, until, watch, xdotool
from managed import Managed, client_origin, framed, start_manager


@pytest.fixture
def managed(run, request):
    runs = []

    def make(name):
        runs.append(Managed(run, name))
        return runs[-1]
    yield make
    for m in runs:
        m.close()


def click_starts_a_new_game(m, wid, png, what):
    click()
    m.game.shows(png, 15, looks.first_page, f"{what} started no new game")


def test_click_that_brings_the_window_to_the_front_acts(run, managed):
    """Once the title takes the pointer, another program's window (xlogo, which takes the
    focus) is clicked, then one click on はじめから, the pointer brought onto it, starts a new
    game."""
    m = managed("focus-click")
    m.start_x("openbox")
    m.start_x("xlogo", "-geometry", "200x200+1000+780")
    m.start_game()
    wid = m.title("under openbox")
    point_at(wid, 160, 322)
    watch(run.path("managed-title.png"), GAME, 20, looks.title_focused)

    def xlogo_focused():
        xdotool("mousemove", 1100, 880, "click", 1)
        return xdotool("getwindowfocus", "getwindowname").strip() == "xlogo"
    assert until(10, xlogo_focused, 0.2), "xlogo did not take the focus"
    point_at(wid, 160, 322)
    click_starts_a_new_game(m, wid, run.photo("focus-click"), "the click that brought the window to the front")
    m.end()


def test_first_click_into_a_window_a_late_manager_took_over_acts(run, managed):
    """The same once a window manager that starts after the game (its title at rest) has
    taken the window over and framed it."""
    m = managed("late-manager")
    m.start_game()
    wid = m.title("before the window manager")
    m.start_x("openbox")

    def framed_yet():
        m.game.alive()
        return framed(wid)
    if not until(60, framed_yet):
        m.game.fail("the window manager that started late did not frame the window within 60 s")
    point_at(wid, 160, 322)
    watch(run.path("managed-title.png"), GAME, 20, looks.title_focused)
    click_starts_a_new_game(m, wid, run.photo("late-manager"), "the first click into the window a late manager took over")
    m.end()


def test_still_click_under_a_pointer_at_rest_acts(run, managed):
    """A pointer at rest since before the window showed, where はじめから comes once the window
    has been moved (as a window manager or the player's keys move it) 200 px right and 100
    down under the pointer, which then stands on the button's upper edge (before the move it
    stood on the lighthouse). Once the button lights under that pointer (the game has read
    where it stands), one still click there starts a new game."""
    m = managed("still-click")
    xdotool("mousemove", 360, 405)
    m.start_game()
    wid = m.title("under the pointer at rest")
    xdotool("windowmove", wid, 200, 100)
    assert until(5, lambda: client_origin(wid) == (200, 100)), "the window did not move to 200 100"
    m.game.shows(run.path("managed-title.png"), 20, looks.title_focused, "はじめから did not light under the pointer at rest")
    click_starts_a_new_game(m, wid, run.photo("still-click"), "a still click on はじめから under a pointer at rest")
    m.end()


HOLDER = """
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
x.XSelectInput(d, x.XDefaultRootWindow(d), 1 << 20)  # substructure redirect
x.XSync(d, 0)
print("holding", flush=True)
time.sleep(600)
"""


def test_window_a_manager_held_shows_under_the_next(run, managed):
    """A program that takes every map request, grants none and does not say it is a window
    manager holds the game's window: after five seconds the game says what it saw (the window
    asked to be shown, and nothing showed it) and goes on. Once the game has shown its logo (every map it waits for is asked by then),
    that manager ends and openbox starts: the window shows the title."""
    m = managed("held-map")
    holder = m.start_x("python3", "-c", HOLDER)
    programs = os.path.join(m.folder, "x-programs.log")
    # The game starts only once the holder holds: on a busy machine its start can take over
    # ten seconds, and a game started before it maps its window at once.
    assert until(FIRST_FRAME_LIMIT, lambda: "holding" in open(programs).read() or holder.poll() is not None), \
        "the manager that holds every map did not start"
    assert "holding" in open(programs).read(), f"the manager that holds every map did not start:\n{open(programs).read()}"
    game = m.start_game()
    game.traced("was not mapped within 5000 ms: it was asked to be shown, and nothing showed it", 60)
    game.traced("title: the maker's logo stands", 120)
    game.alive()
    holder.kill()
    holder.wait()
    m.start_x("openbox")
    game.shows(run.photo("held-map"), 60, looks.title, "the window a manager held did not show under the next one")
    m.end()


def kept_place(m):
    """The window's place the game wrote into its settings at its end."""
    found = re.search(rb"(?m)^pos=(-?\d+),(-?\d+)", open(os.path.join(m.folder, "config.cfg"), "rb").read())
    return (int(found[1]), int(found[2])) if found else None


@pytest.mark.parametrize("manager, starts", [("fluxbox", 5), ("twm", 2)])
def test_window_keeps_its_place_over_starts(run, managed, manager, starts):
    """fluxbox names its frame and moves the window into it a moment later; twm frames it
    without naming the frame. Under each, a game started at 120,80 and ended again and again
    keeps 120,80. The place crept by the frame's corner: under twm at every start, under
    fluxbox only at the starts where its move came after the game's look, hence more of them."""
    m = managed(f"place-{manager}")
    m.keep_place(120, 80)
    start_manager(m, manager)
    for start in range(1, starts + 1):
        m.start_game()
        m.title(f"under {manager}, start {start}")
        m.end()
        assert kept_place(m) == (120, 80), \
            f"under {manager} the place kept after start {start} is {kept_place(m)}, not 120,80"


def placed(wid):
    """The window's corner on the screen and its size, from xwininfo."""
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", info, re.M))
    keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    return tuple(int(values[k]) for k in keys) if all(k in values for k in keys) else None


def test_full_screen_under_twm_covers_the_screen(run, managed):
    """twm frames the window and grants no full screen: Alt+Enter lays the window over the
    whole screen, the frame's title and borders off it (the window lay the title's height down
    the screen, its bottom rows cut off)."""
    m = managed("full-twm")
    start_manager(m, "twm")
    m.start_game()
    wid = m.title("under twm")
    point_at(wid, 400, 300)
    key("alt+Return")
    screen = (0, 0, 1280, 1024)
    if not until(30, lambda: placed(wid) == screen, 0.2):
        m.game.fail(f"full screen under twm left the window at {placed(wid)}, not over the screen {screen}")
    m.end()
