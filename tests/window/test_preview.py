"""The live preview (--preview): the game waits with its text on black under the preview's
title; a row handed over by preview-send shows on the game's page with the speaker's plate
and the text in white. Then it quits cleanly."""
import os
import subprocess
import time

import pytest

import looks
from drive import FIRST_FRAME_LIMIT, Program, Story, shoot, until, xdotool


def start(s):
    s.game = Program([s.run.game, "--preview"], s.run.path("preview.log"), s.run.sample,
                     {"XDG_CONFIG_HOME": s.run.path("config"), "XDG_RUNTIME_DIR": s.run.work})
    socket = s.run.path("GearScenarioTest", "preview.sock")

    def found():
        s.wid = (xdotool("search", "--name", "^GearScenarioTest$").split() or [None])[-1]
        return (s.wid and os.path.exists(socket)) or not s.game.running()
    # Waited for as long as any first frame: a sanitizer build on a busy machine starts slowly.
    until(FIRST_FRAME_LIMIT, found, 0.2)
    if not s.wid:
        s.game.fail("the preview's window was not found")


def looked(s, png, look, seconds):
    """Photographs the preview's window every quarter second until the look passes."""
    refused = None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.25)
        picture = shoot(s.wid)
        if picture is None:
            continue
        picture.save(png)
        try:
            look(picture)
            return
        except looks.Refused as why:
            refused = why
    s.game.fail(f"{refused}; picture in {png}")


def waiting(s):
    looked(s, s.run.photo("preview-wait"), looks.preview_wait, FIRST_FRAME_LIMIT)


def row_shown(s):
    rows = s.run.path("rows.csv")
    open(rows, "wb").write("%line%,%seq%,%bg%,%music%,%voice%,%name%,%text%,%comment%\r\n"
                           "1,,2,,,凛,プレビューで送った行です。,\r\n".encode())
    # The preview answers busy while a frame runs long (a sanitizer build on a busy machine):
    # the rows are sent again until they are taken.
    for _ in range(120):
        sent = subprocess.run([s.run.preview_send, "--utf8", rows], env={**os.environ, "XDG_RUNTIME_DIR": s.run.work},
                              capture_output=True, text=True)
        if sent.returncode == 0 or "refused: busy" not in sent.stderr:
            break
        time.sleep(0.5)
    if sent.returncode:
        s.game.fail(f"the preview did not take the rows sent to it: {sent.stderr}")
    looked(s, s.run.photo("preview"), looks.preview, 60)


def quit_(s):
    s.game.end("preview")


@pytest.fixture(scope="module")
def preview(run):
    story = Story(start, waiting, row_shown, quit_)
    story.run = run
    yield story
    if hasattr(story, "game"):
        story.game.kill()


def test_preview_waits_with_its_text(preview):
    preview.reach(waiting)


def test_preview_shows_the_row_it_was_sent(preview):
    preview.reach(row_shown)


def test_preview_quits_cleanly(preview):
    preview.reach(quit_)
