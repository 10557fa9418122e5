"""The settings sheet over the title and pages of the game under openbox, on the game's own
copy of the sample's data. The sheet is opened by a quick click on 設定 (its press and
release within one frame) and closed each way a player closes it: OK, Escape, its close box
and キャンセル; each time the pointer then moves (relative motion) onto a button of the
title, which lights under it, and one click there acts: 設定 opens the sheet again, and
last はじめから starts a new game. On the game's page: the backlog, then the settings sheet
from the menu bar and from the game's own menu, after each of which one click on the page
goes on."""
import shutil

import pytest

import looks
from drive import Story, act_on_title, bring_menu_bar, click, key, point_at, retry, until, xdotool
from managed import Managed

MARK = "page: the waiting mark shows"


def start(s):
    s.m = Managed(s.run, "sheet-closed")
    s.m.start_x("openbox")
    s.game = s.m.start_game()
    s.wid = s.m.title("for the settings sheet")


def sheet_opens(s):
    point_at(s.wid, 160, 430)
    act_on_title(s.game, click, s.run.path("managed-title.png"), s.run.path("sheet-closed.png"), looks.sheet,
                 "設定 opened no settings sheet")


def close_and_click(s, how, close, move, lit, after, what):
    """Closes the sheet (close), moves the pointer (move); then the button under it must light
    (lit), and one click must show after."""
    png = s.run.photo(f"sheet-{how}")
    close()
    s.game.shows(png, 20, looks.title, f"the settings sheet did not close by {how}")
    move()
    s.game.shows(png, 5, lit, f"after the sheet closed by {how}, the button under the pointer did not light")
    click()
    s.game.shows(png, 15, after, f"after the sheet closed by {how}, one click on the button under the pointer did not {what}")


def clicked(s, x, y):
    def act():
        point_at(s.wid, x, y)
        click()
    return act


def moved(dx, dy):
    return lambda: xdotool("mousemove_relative", "--", dx, dy)


def closed_by_ok(s):
    close_and_click(s, "ok", clicked(s, 393, 545), moved(-233, -115), looks.settings_lit, looks.sheet, "open the sheet again")


def closed_by_escape(s):
    close_and_click(s, "escape", lambda: key("Escape"), lambda: None, looks.settings_lit, looks.sheet, "open the sheet again")


def closed_by_close_box(s):
    close_and_click(s, "close-box", clicked(s, 644, 41), moved(-484, 389), looks.settings_lit, looks.sheet, "open the sheet again")


def closed_by_cancel(s):
    close_and_click(s, "cancel", clicked(s, 497, 545), moved(-342, -220), looks.title_focused, looks.first_page,
                    "start a new game")


def keep_text(s):
    """Keeps the signature of the page's text once the page has typed it all: once the trace
    has said that the page's waiting mark shows more often than while the page before it
    stood (a page still typing changes without a click, and a click on it only completes it),
    from two pictures alike (the frame after that line drawn)."""
    if not until(60, lambda: s.game.count(MARK) > s.marks or not s.game.running()):
        s.game.fail("the page did not show its waiting mark")
    s.game.alive()
    seen = []

    def still(p):
        seen.append(looks.text_signature(p))
        if len(seen) < 2 or looks.apart(*seen[-2:]) > 12:
            raise looks.Refused("the page's text did not stand still")
    s.game.shows(s.run.path("page.png"), 30, still, "the page's text did not stand still")
    s.sig = seen[-1]
    # The picture the signature was taken from: the looks' own tests refuse it as a page gone on.
    shutil.copy(s.run.path("page.png"), s.run.path("page-text.png"))
    s.marks = s.game.count(MARK)


def mark_back(s, request):
    """A screen over the page has closed once the trace said that its request ended: waits
    until the page's waiting mark shows again after that line, and counts from there."""
    ended = f"request: {request} ended"

    def back():
        out = s.game.output()
        return ended in out and f"\n{MARK}" in out[out.rindex(ended):]
    if not until(60, back):
        s.game.fail(f"the page did not wait again after the {request} screen")
    s.marks = s.game.count(MARK)


def request_ended(s, request, before, why):
    """Waits until the game has said more often than before that the request ended (the
    backlog, the settings; the game's menu ends its own as its 設定 asks for the settings):
    from then on the page takes a click. A screen that closes ends in a fade inside its
    request, which takes no click, and whose pictures may pass for the page."""
    if not until(60, lambda: s.game.count(f"request: {request} ended") > before or not s.game.running()):
        s.game.fail(why)
    s.game.alive()


def goes_on_after(s, request, close, png, what):
    """Closes a screen over the page with a click on ■ or キャンセル (close), and once the page
    stands alone again as it stood, one click on it goes on."""
    ended = s.game.count(f"request: {request} ended")
    point_at(s.wid, *close)
    click()
    request_ended(s, request, ended, f"the click did not close the {what}")
    mark_back(s, request)
    s.game.shows(s.run.path("page.png"), 10, looks.page_back(s.sig), f"the page did not stand alone again after the {what}")
    # From the closing button onto the page, away from its buttons.
    xdotool("mousemove_relative", "--", 300 - close[0], 300 - close[1])
    click()
    s.game.shows(png, 10, looks.went_on(s.sig), f"after the {what} closed, one click on the page did not go on")


def backlog(s):
    """ログ is greyed until a page has gone by: the first click goes on. Then one quick click
    on ログ (decided on its release) opens the backlog: the veiled page and the page before
    in its window; once its ■ has closed it, one click on the page goes on."""
    s.marks = 0
    keep_text(s)
    point_at(s.wid, 300, 200)
    click()
    s.game.shows(s.run.path("page.png"), 10, looks.went_on(s.sig), "one click on the first page did not go on")
    keep_text(s)
    point_at(s.wid, 745, 573)
    click()
    s.game.shows(s.run.photo("page-backlog"), 10, looks.page_backlog, "one click on ログ did not open the backlog")
    shutil.copy(s.run.photo("page-backlog"), s.run.path("page-backlog.png"))
    goes_on_after(s, "history", (594, 400), s.run.photo("page-backlog"), "backlog")


def sheet_over_page(s):
    """The settings sheet from the menu bar over the page, closed by キャンセル."""
    keep_text(s)
    bring_menu_bar(s.game, s.wid, s.run.path("page-bar.png"), "no menu bar over the page")
    point_at(s.wid, 30, 9)
    click()
    s.game.shows(s.run.path("page-file.png"), 10, looks.file_menu, "a click on the bar's first title opened no File menu over the page")
    point_at(s.wid, 45, 163)
    click()
    s.game.shows(s.run.photo("page-sheet"), 30, looks.sheet, "the menu bar's 設定 opened no sheet over the page")
    goes_on_after(s, "config", (497, 545), s.run.photo("page-sheet"), "sheet over the page")


def sheet_from_game_menu(s):
    """The same sheet from the game's own menu: one click on メニュー, one on its 設定. The
    menu takes no input while it fades in, and a pointer that came meanwhile lights nothing
    until it moves again: the pointer comes onto 設定 until its row lights, and the click
    follows."""
    keep_text(s)
    point_at(s.wid, 510, 573)
    click()
    # The menu's picture is a wrong page for the looks' own tests.
    s.game.shows(s.run.path("page-menu.png"), 30, looks.game_menu, "one click on メニュー opened no menu")
    retry(s.game, lambda attempt: point_at(s.wid, 642, 491), s.run.path("menu-lit.png"), 5, looks.game_menu_lit, tries=5,
          why="設定 in the game's menu did not light under the pointer")
    click()
    s.game.shows(s.run.photo("menu-sheet"), 30, looks.sheet, "one click on メニュー and one on its 設定 opened no sheet")
    goes_on_after(s, "config", (497, 545), s.run.photo("menu-sheet"), "sheet from the game's menu")


def quit_(s):
    s.m.end()


@pytest.fixture(scope="module")
def game(run):
    story = Story(start, sheet_opens, closed_by_ok, closed_by_escape, closed_by_close_box, closed_by_cancel,
                  backlog, sheet_over_page, sheet_from_game_menu, quit_)
    story.run = run
    yield story
    if hasattr(story, "m"):
        story.m.close()


def test_quick_click_on_settings_opens_the_sheet(game):
    game.reach(sheet_opens)


@pytest.mark.parametrize("how", ["ok", "escape", "close_box", "cancel"])
def test_after_the_sheet_closes_one_click_on_the_lit_button_acts(game, how):
    game.reach(globals()[f"closed_by_{how}"])


def test_after_the_backlog_one_click_on_the_page_goes_on(game):
    game.reach(backlog)


def test_after_the_sheet_over_the_page_one_click_goes_on(game):
    game.reach(sheet_over_page)


def test_after_the_sheet_from_the_game_menu_one_click_goes_on(game):
    game.reach(sheet_from_game_menu)


def test_game_under_openbox_quits_cleanly(game):
    game.reach(quit_)
