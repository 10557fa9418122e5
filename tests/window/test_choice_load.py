"""A game saved where a choice stands and loaded again: the game's own program in a data
folder of its own, on a story of its own (two pages of one speaker, the first pausing so
that the second's text, which begins with a line break, runs on under it in the same
window, the second pausing too, then a choice). F1 saves where the choice stands, F5 loads that save (its question answered yes),
and the choice stands again over the message window as it was: both pages' text, one line
each, and the speaker's name plate."""
import os
import re
import shutil

import pytest

import looks
from drive import FIRST_FRAME_LIMIT, Program, Story, click, key, point_at, retry, seen, until, xdotool

STORY = """%line%,%seq%,%bg%,%truename%,%name%,%pageflag%,%text%
1,@t01_tg_entry_,,,,,
2,,1,Kessa,ケッサ,p,鐘が鳴ってる。
3,,,Kessa,ケッサ,p,\\n灯台の丘へ、いっしょに急いで行こうよ！
4,$menu_begin どうする？,,,,,
↓,"$menu_item 1,丘へ急ぐ,hill",,,,,
↓,"$menu_item 2,家に寄る,hill",,,,,
↓,$menu_end,,,,,
5,*hill,,,,,
6,,,,,,丘へ走った。
7,$exit,,,,,
"""
MARK = "page: the waiting mark shows"


def start(s):
    folder = s.folder = s.run.path("choice-load")
    s.saves = os.path.join(folder, "saves")
    os.makedirs(s.saves)
    shutil.copytree(os.path.join(s.run.sample, "data"), os.path.join(folder, "data"))
    shutil.copytree(os.path.join(s.run.sample, "scenario"), os.path.join(folder, "story"))
    open(os.path.join(folder, "story", "main.csv"), "wb").write(STORY.encode("cp932"))
    settings = open(os.path.join(s.run.sample, "config.org"), "rb").read()
    settings = re.sub(rb"(?m)^scenario=.*", b"scenario=story", settings)
    settings = re.sub(rb"(?m)^\[config\]", b"[config]\nsavedest=" + s.saves.encode(), settings)
    open(os.path.join(folder, "config.cfg"), "wb").write(settings)
    s.game = Program([s.run.game], s.run.path("choice-load.log"), folder,
                     {"GEAR_DEBUG_TRACE": "1", "XDG_CONFIG_HOME": s.run.path("choice-load-config"),
                      "XDG_RUNTIME_DIR": s.run.work})


def marks_more(s, than, why):
    """Waits until the game has said more often than `than` that a page's waiting mark shows:
    the page has typed all it shows and takes a click."""
    if not until(60, lambda: s.game.count(MARK) > than or not s.game.running()):
        s.game.fail(why)
    s.game.alive()


def first_page(s):
    """The title at rest; a click on its first button starts the story: the first page,
    typed out."""
    s.wid = s.game.shows(s.run.path("choice-load-title.png"), FIRST_FRAME_LIMIT, looks.title, "no title")

    def start_story(attempt):
        if seen(s.run.path("choice-load-title.png"), 5, looks.title):
            point_at(s.wid, 160, 322)
            click()
    retry(s.game, start_story, s.run.path("choice-load-page.png"), 20, looks.story_page, tries=4,
          why="the title's first button started no story")
    marks_more(s, 0, "the first page did not wait for a click")


def at_choice(s):
    """A click goes on to the second page, whose text runs on under the first's; a click on
    it brings the choice over both."""
    point_at(s.wid, 400, 300)
    click()
    marks_more(s, 1, "the second page did not wait for a click")
    click()
    s.game.shows(s.run.photo("choice-load-saved"), 30, looks.choice_over_two_pages,
                 "the choice did not stand over both pages' text")


def saved(s):
    """F1 saves the game where the choice stands, into quick save 1."""
    done = s.game.count("request: qsave ended")
    path = os.path.join(s.saves, "qsave01.sav")
    xdotool("key", "--window", s.wid, "F1")
    if not until(30, lambda: s.game.count("request: qsave ended") > done and os.path.isfile(path)):
        s.game.fail("F1 saved no quick save where the choice stood")


def loaded(s):
    """F5 asks whether to load quick save 1; the focus moved onto はい and Enter load it. The
    game goes from its run to a new one, without the choice between them, and the choice
    stands again over the window as it was saved: both pages' text and the name plate."""
    loads = s.game.count("request: qload ended")
    asked, answered = s.run.path("choice-load-question-no.png"), s.run.path("choice-load-question.png")
    s.game.shows(answered, 5, looks.choice_over_two_pages, "the choice did not stand before F5")
    for _ in range(4):
        if s.game.count("request: qload ended") > loads:
            break
        # An Enter the game missed leaves the question with はい focused.
        if not seen(answered, 3, looks.game_question("yes")):
            if not seen(asked, 3, looks.game_question("no")):
                xdotool("key", "--window", s.wid, "F5")
            s.game.shows(asked, 20, looks.game_question("no"), "F5 asked no question")
            key("Left")
            s.game.shows(answered, 10, looks.game_question("yes"), "Left did not move the focus onto はい")
        key("Return")
        until(10, lambda: s.game.count("request: qload ended") > loads)
    if s.game.count("request: qload ended") <= loads:
        s.game.fail("はい to F5's question loaded nothing")
    # The run that asked ends with a fade of its last screen, the choice closed; a picture of
    # the choice from then on is the loaded game's.
    s.game.shows(s.run.path("choice-load-between.png"), 60, looks.no_choice, "the choice stood on through the load")
    s.game.shows(s.run.photo("choice-load-loaded"), 60, looks.choice_over_two_pages,
                 "the loaded game's choice did not stand over both pages' text and the name plate")


def quit_(s):
    s.game.end("game on its own story", s.saves)


@pytest.fixture(scope="module")
def story(run):
    story = Story(start, first_page, at_choice, saved, loaded, quit_)
    story.run = run
    yield story
    if hasattr(story, "game"):
        story.game.kill()


def test_choice_stands_over_both_pages(story):
    story.reach(at_choice)


def test_game_loaded_at_the_choice_shows_both_pages_and_the_name_plate(story):
    story.reach(loaded)


def test_game_on_its_own_story_quits_cleanly(story):
    story.reach(quit_)
