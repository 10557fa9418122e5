"""A lost display: the game on its own copy of the sample's data (a settings file beside it
names a save place, so nothing is asked) in an X server of its own, which is ended while
the title stands, or the settings sheet over it, or during the start, just before the game
makes its window or its renderer (the game, preloaded with pause_before, stops itself
there and goes on once the server is gone). The game must end within 30 s (a sanitizer
build on a busy machine took up to 10 s) without a failure, saying on stderr that the
display was lost, having written back its settings (the screen mode, taken out of the file)
and written its global save, and leave nothing running in its folder. Every call that waits
on the window system's answer must give up once the connection is gone, or the game spins
for ever."""
import os
import re
import shutil
import time

import pytest

import looks
from drive import FIRST_FRAME_LIMIT, Program, XServer, act_on_title, click, on_display, point_at, until, written_since


@pytest.fixture(scope="module")
def folder(run):
    lost = run.path("lost-display")
    os.makedirs(os.path.join(lost, "saves"))
    shutil.copytree(os.path.join(run.sample, "data"), os.path.join(lost, "data"))
    # config.org ends its lines in CR LF, and so does the line added here: the write-back
    # look holds every line the game does not write to its bytes.
    settings = open(os.path.join(run.sample, "config.org"), "rb").read()
    settings = re.sub(rb"(?m)^\[config\]\r$", b"[config]\r\nsavedest=" + os.path.join(lost, "saves").encode() + b"\r", settings)
    open(os.path.join(lost, "config.cfg"), "wb").write(settings)
    return lost


def lose_display(run, lost, what, action=None, look=None, pause_before=None):
    log = run.path(f"lost-display-{what.replace(' ', '-')}.log")
    server = XServer(run.path("lost-xvfb.log"), reset=True)
    env = {"XDG_CONFIG_HOME": run.path("lost-config"), "XDG_RUNTIME_DIR": run.work}
    if pause_before:
        env.update(LD_PRELOAD=run.scene("libpause_before.so"), GEAR_PAUSE_BEFORE=pause_before)
    try:
        with on_display(server.display):
            game = Program([run.game], log, lost, env)
            if pause_before:
                def paused():
                    game.alive()
                    return game.state() == "T"
                if not until(FIRST_FRAME_LIMIT, paused):
                    game.fail(f"the game did not reach {pause_before}")
            else:
                wid = game.shows(run.path("lost-title.png"), FIRST_FRAME_LIMIT, looks.title,
                                 "the title did not show on the display to be lost")
            if action:
                act_on_title(game, lambda: action(wid), run.path("lost-title.png"), run.photo(f"lost-{what}"), look,
                             f"no {what} to lose the display under")
            game.alive()
        settings = os.path.join(lost, "config.cfg")
        held = looks.unwrite_screen(open(settings, "rb").read())
        open(settings, "wb").write(held)
        stamp = run.path("lost-stamp")
        open(stamp, "w").close()
        lost_at = time.monotonic()
        server.stop()
        if pause_before:
            game.go_on()
        if not until(30, lambda: not game.running()):
            game.fail(f"the game did not end within 30 s of losing its display over the {what}")
        took = time.monotonic() - lost_at
        if game.process.wait() != 0:
            game.fail(f"the game that lost its display over the {what} exited with {game.process.returncode}")
        if "connection to the window system was lost" not in game.output():
            game.fail(f"the game did not say that it lost its display over the {what}")
        looks.written_back(held, open(settings, "rb").read())
        assert written_since(os.path.join(lost, "saves"), "gsave.dat", stamp), \
            f"the global save was not written after the display went: {os.listdir(os.path.join(lost, 'saves'))}"
        left = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{pid}/cwd").startswith(lost):
                    left.append(f"{pid}: {open(f'/proc/{pid}/cmdline').read()}")
            except OSError:
                pass
        assert not left, f"left running after the display went: {left}"
        print(f"the game ended with its saves written {took:.0f} s after its display went over the {what}")
    finally:
        server.stop()
        if "game" in locals():
            game.kill()


def test_display_lost_while_the_title_stands(run, folder):
    lose_display(run, folder, "title")


def test_display_lost_while_the_settings_sheet_stands(run, folder):
    def open_sheet(wid):
        point_at(wid, 160, 430)
        click()
    lose_display(run, folder, "settings", open_sheet, looks.sheet)


def test_display_lost_just_before_the_window_is_made(run, folder):
    lose_display(run, folder, "start before the window", pause_before="SDL_CreateWindow")


def test_display_lost_just_before_the_renderer_is_made(run, folder):
    """This run does not show that the backend guards the renderer's making: Xvfb's software
    renderer never touches the dead connection there, and the game passes with that guard
    taken out. The backend's own test of a server lost during the start
    (SdlWindowSystem.AServerLostDuringTheStartEndsEveryLaterCallAndAsksTheGameToQuit) catches
    that; this run shows the game's end from there: its saves written and nothing left."""
    lose_display(run, folder, "start before the renderer", pause_before="SDL_CreateRenderer")
