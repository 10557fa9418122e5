"""The sample game's gallery (tests/scenes/gallery_scene.cpp), and the game going on after
the row of its story that opened it."""
import os
import re
import shutil
import time

import pytest

import looks
from drive import GAME, Program, Story, click, point_at, show_scene, watch, xdotool


def test_gallery_page_shows_seen_and_unseen_thumbnails(run):
    show_scene(run, "gallery_scene", "gallery scene", 4, run.photo("gallery"), looks.gallery_page)


def test_viewer_shows_the_wide_picture_centred(run):
    show_scene(run, "gallery_scene", "gallery scene", 6, run.photo("gallery-viewer"), looks.gallery_viewer,
               {"SCENE_GALLERY": "viewer"})


# The return from the gallery: the game's own program in a data folder of its own, with the
# sample's archives and a story of its own (a settings file beside it names the story's
# folder and a save place, so nothing is asked): a page on the night harbour, the row that
# opens the gallery, a page on the dawn harbour after it.
STORY = """%line%,%seq%,%bg%,%text%
1,@t01_tg_entry_,,
2,,1,ギャラリーの前のページ。
3,$exit _AbortSubtitle_for_Memory_,,
4,,5,ギャラリーから戻ったページ。
5,$exit,,
"""


def start(s):
    folder = s.folder = s.run.path("gallery-return")
    os.makedirs(os.path.join(folder, "saves"))
    shutil.copytree(os.path.join(s.run.sample, "data"), os.path.join(folder, "data"))
    shutil.copytree(os.path.join(s.run.sample, "scenario"), os.path.join(folder, "story"))
    open(os.path.join(folder, "story", "main.csv"), "wb").write(STORY.encode("cp932"))
    settings = open(os.path.join(s.run.sample, "config.org"), "rb").read()
    settings = re.sub(rb"(?m)^scenario=.*", b"scenario=story", settings)
    settings = re.sub(rb"(?m)^\[config\]", b"[config]\nsavedest=" + os.path.join(folder, "saves").encode(), settings)
    open(os.path.join(folder, "config.cfg"), "wb").write(settings)
    s.game = Program([s.run.game], s.run.path("gallery-return.log"), folder,
                     {"XDG_CONFIG_HOME": s.run.path("gallery-config"), "XDG_RUNTIME_DIR": s.run.work})


def act_until(s, state, state_png, action, brought, brought_png, seconds):
    """Brings the game from one state to the next: while a picture shows the state the action
    needs, the action (on the window) is done, and pictures are looked at until one passes
    the look of what it brings. An action the game missed leaves the state standing, and it
    is done again; once the state is gone nothing more is done, so that nothing is passed by
    mistake."""
    end, first = time.monotonic() + seconds, seconds
    while time.monotonic() < end:
        s.game.alive()
        try:
            action(watch(state_png, GAME, first, state))
        except looks.Refused:
            pass
        first = 2
        try:
            watch(brought_png, GAME, 8, brought)
            return
        except looks.Refused as refused:
            last = refused
    s.game.fail(f"{last}")


def night_page(s):
    """The title at rest; a click on its first button starts the story: the night page."""
    def start_story(wid):
        point_at(wid, 160, 322)
        click()
    act_until(s, looks.title, s.run.photo("gallery-title"), start_story, looks.story_night, s.run.photo("gallery-before"), 60)


def gallery_opened(s):
    """A click on the night page goes on to the exit row: the gallery, its frames empty
    (nothing was seen in this fresh save place) under its completion figure."""
    def go_on(wid):
        point_at(wid, 400, 300)
        click()
    act_until(s, looks.story_page, s.run.path("gallery-page.png"), go_on, looks.gallery_opened, s.run.photo("gallery-opened"), 60)


def gallery_left(s):
    """Escape leaves the gallery; the game goes on after the exit row, on the dawn page."""
    act_until(s, looks.gallery_opened, s.run.photo("gallery-opened"), lambda wid: xdotool("key", "--window", wid, "Escape"),
              looks.story_dawn, s.run.photo("gallery-return"), 60)


def quit_(s):
    s.game.end("game on its own story", os.path.join(s.folder, "saves"))


@pytest.fixture(scope="module")
def story(run):
    story = Story(start, night_page, gallery_opened, gallery_left, quit_)
    story.run = run
    yield story
    if hasattr(story, "game"):
        story.game.kill()


def test_title_starts_the_story(story):
    story.reach(night_page)


def test_exit_row_opens_the_gallery(story):
    story.reach(gallery_opened)


def test_game_goes_on_after_the_row_that_opened_the_gallery(story):
    story.reach(gallery_left)


def test_game_on_its_own_story_quits_cleanly(story):
    story.reach(quit_)
