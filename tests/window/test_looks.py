"""The looks refuse what lacks what they look for: pictures made here (no X needed), settings
files, and, marked kept, wrong screens the run photographed (each look shown another step's
picture, or its own step's before the key or click)."""
import functools
import math
import os
import random
import re

import pytest

import looks
from pictures import Picture

WIDTH, HEIGHT = 800, 600
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, os.environ.get("BUILD_DIR", "build"))


def clamp(v):
    return min(max(v, 0.0), 1.0)


def mix(x, y, s):
    return tuple(round(a + s * (b - a)) for a, b in zip(looks.old_page(x, y), looks.new_page(x, y)))


def page_rows(y):
    return y // 40 % 2, (y - 25) // 40 % 2


def painted(colour, row_key=None):
    colour.row_key = row_key or (lambda y: y)
    return Picture.painted(WIDTH, HEIGHT, colour)


def black():
    return Picture(WIDTH, HEIGHT, bytes(WIDTH * HEIGHT * 3))


# What a transition held halfway must not look like: either page standing still, a flat
# window of one page colour, the old page above and the new one below, an even blend of the
# two, each pixel one page or the other at random, the new page 25 px lower than it stands;
# or held halfway other than asked: a wipe from the right (the picture "wipe-left"), the
# new page left of the middle and the old one right of it with no block between them, one
# from the top, the old page above the new one with a soft band between, the cross fade's
# blend at the points of a grid 20 px apart and black elsewhere, or each pixel its own blend.
def transition_picture(kind):
    pick = random.Random(7)

    def band(y):
        return clamp((400 - y) / 150) if kind == "wipe-down" else clamp((y - 260) / 80)
    colours = {
        "old": (lambda x, y: looks.old_page(x, y), lambda y: 0),
        "new": (lambda x, y: looks.new_page(x, y), page_rows),
        "shifted": (lambda x, y: looks.new_page(x, y - 25), page_rows),
        "flat": (lambda x, y: (0xE0, 0x80, 0x20), lambda y: 0),
        "torn": (lambda x, y: looks.old_page(x, y) if y < HEIGHT // 2 else looks.new_page(x, y),
                 lambda y: (page_rows(y), y < HEIGHT // 2)),
        "blend": (lambda x, y: tuple((a + b) // 2 for a, b in zip(looks.old_page(x, y), looks.new_page(x, y))), page_rows),
        "scatter": (lambda x, y: looks.old_page(x, y) if pick.random() < 0.5 else looks.new_page(x, y),
                    lambda y: (page_rows(y), y % 8)),
        "wipe-left": (lambda x, y: mix(x, y, clamp((500 - (WIDTH - 1 - x)) / 200)), page_rows),
        "wipe-right": (lambda x, y: mix(x, y, clamp((500 - x) / 200)), page_rows),
        "cut": (lambda x, y: looks.new_page(x, y) if x < 400 else looks.old_page(x, y), page_rows),
        "wipe-down": (lambda x, y: mix(x, y, band(y)), lambda y: (page_rows(y), band(y))),
        "softband": (lambda x, y: mix(x, y, band(y)), lambda y: (page_rows(y), band(y))),
        "gridblend": (lambda x, y: mix(x, y, 0.75) if x % 20 == 10 and x % 50 and y % 20 == 10 else (0, 0, 0),
                      lambda y: (page_rows(y), y % 20 == 10)),
        "noise": (lambda x, y: mix(x, y, pick.random()), lambda y: (page_rows(y), y % 16)),
    }
    colour, key = colours[kind]
    return painted(colour, key)


# The rule fade's look reads a rule of rings round the middle.
RINGS = [bytes(((x - 400) ** 2 + (y - 300) ** 2) // 64 % 256 for x in range(WIDTH)) for y in range(HEIGHT)]


def transition_passes(picture, kinds):
    passed = []
    for kind in kinds:
        try:
            looks.transition(picture, kind, 0.5, 1, RINGS)
            passed.append(kind)
        except looks.Refused:
            pass
    return passed


@pytest.mark.parametrize("picture", ["old", "new", "flat", "torn", "blend", "scatter", "shifted", "wipe-left", "wipe-right",
                                     "cut", "wipe-down", "softband", "gridblend", "noise"])
def test_transition_looks_refuse_a_picture_of_no_transition_under_way(picture):
    # The wipe from the left is the wipe's own.
    kinds = [k for k in looks.TRANSITIONS if not (picture == "wipe-right" and k == "wipe")]
    assert transition_passes(transition_picture(picture), kinds) == []


def test_wipe_look_takes_a_wipe_from_the_left():
    assert transition_passes(transition_picture("wipe-right"), ["wipe"]) == ["wipe"]


def test_block_look_refuses_a_cut_with_no_block_on_its_way():
    with pytest.raises(looks.Refused, match="moves no block"):
        looks.transition(transition_picture("cut"), "block", 0.5, 1)


# The block fade held halfway as the transition scene asks for it, drawn here pixel by
# pixel: the old page in blocks 40 px wide, leaving column by column from the left over the
# new page, each sliding right as it goes, drifting, turning and fading by its own draws.
# Blocks between x = 360 and 560 are on their way then. With flat, each block on its way is
# drawn in the one colour of the old page at its middle, as a block that lost its texture.
BAND = range(360, 560)


def block_fade(flat=False):
    pixels = bytearray(painted(lambda x, y: looks.new_page(x, y), page_rows).pixels)
    pick, t = random.Random(3), 4000
    for row in range(15):
        for column in range(20):
            delay = 300 * column - pick.randrange(100)
            duration = 2000 * 100 // (100 + pick.randrange(20))
            angle, drift = pick.random() * 2 * math.pi, 20 * 100 // (100 + pick.randrange(20))
            spin = pick.randrange(100) / 100 * 2 * math.pi
            elapsed = t - delay
            if elapsed >= duration:
                continue
            if elapsed < 0:
                turn, dx, dy, alpha = 0.0, 0, 0, 255
            else:
                ease = looks.block_ease(elapsed, duration)
                turn, alpha = spin * elapsed / duration, int(255 * math.cos(math.pi / 2 * elapsed / duration))
                dx, dy = int(math.sin(angle) * ease * drift) + int(ease * 100), int(math.cos(angle) * ease * drift)
            cx, cy, cos, sin = 40 * column + 20 + dx, 40 * row + 20 + dy, math.cos(turn), math.sin(turn)
            for y in range(max(cy - 29, 0), min(cy + 29, HEIGHT)):
                for x in range(max(cx - 29, 0), min(cx + 29, WIDTH)):
                    # The point of the block drawn here, turned back.
                    u = (x - cx) * cos + (y - cy) * sin + 20
                    v = -(x - cx) * sin + (y - cy) * cos + 20
                    if not (0 <= u < 40 and 0 <= v < 40):
                        continue
                    over = looks.old_page(40 * column + (20 if flat and elapsed >= 0 else int(u)), 0)
                    at = (y * WIDTH + x) * 3
                    pixels[at:at + 3] = bytes(b + alpha * (o - b) // 255 for b, o in zip(pixels[at:at + 3], over))
    return Picture(WIDTH, HEIGHT, pixels)


def band_painted(picture, colour, holes):
    """The picture with the points between the pages in colour (of the new page's colour
    there) where they show the new page (holes: the blocks moved over nothing), or else where
    they show a block."""
    out = picture.copy()
    for y in range(HEIGHT):
        for x in BAND:
            under = looks.new_page(x, y)
            if looks.near(out.rgb(x, y), under, 2) == holes:
                out.paint(x, y, colour(under))
    return out


def specked(picture, share):
    """The picture with black specks at a share of the points of the blocks between the pages."""
    out, pick = picture.copy(), random.Random(5)
    for y in range(HEIGHT):
        for x in BAND:
            if not looks.near(out.rgb(x, y), looks.new_page(x, y), 2) and pick.random() < share:
                out.paint(x, y, (0, 0, 0))
    return out


def veiled(under, share):
    return tuple(round(u + share * (b - u)) for u, b in zip(under, looks.OLD_BLUE))


# What the blocks must not show, and the look's word for it: holes where the new page should
# show through, in black, grey, white, blue or the new page half veiled in blue; the blocks
# grey; black specks at 1.5 % of the blocks' points.
BLOCK_FAULTS = {
    "black holes": (lambda p: band_painted(p, lambda under: (0, 0, 0), True), "neither page holds"),
    "grey holes": (lambda p: band_painted(p, lambda under: (128, 128, 128), True), "neither page holds"),
    "grey blocks": (lambda p: band_painted(p, lambda under: (128, 128, 128), False), "neither page holds"),
    "white holes": (lambda p: band_painted(p, lambda under: looks.OLD_WHITE, True), "stronger than its blocks"),
    "blue holes": (lambda p: band_painted(p, lambda under: looks.OLD_BLUE, True), "stronger than its blocks"),
    "half-blue holes": (lambda p: band_painted(p, lambda under: veiled(under, 0.5), True), "stronger than its blocks"),
    "black specks": (lambda p: specked(p, 0.015), "neither page holds"),
}


@functools.lru_cache(maxsize=None)
def block_picture(flat=False):
    return block_fade(flat)


def test_block_look_takes_blocks_moved_over_the_new_page():
    looks.transition(block_picture(), "block", 0.5, 1)


@pytest.mark.parametrize("fault", BLOCK_FAULTS)
def test_block_look_refuses_blocks_moved_over_holes_or_flat_colours(fault):
    paint, word = BLOCK_FAULTS[fault]
    with pytest.raises(looks.Refused, match=word):
        looks.transition(paint(block_picture()), "block", 0.5, 1)


def test_block_look_refuses_blocks_of_one_flat_colour():
    with pytest.raises(looks.Refused, match="no texture"):
        looks.transition(block_picture(flat=True), "block", 0.5, 1)


def test_block_look_refuses_a_veil_with_no_block_moving():
    """The new page under a veil of 40 % blue between the pages, the old page beyond them."""
    def colour(x, y):
        return looks.old_page(x, y) if x >= BAND[-1] + 1 else veiled(looks.new_page(x, y), 0.4) if x in BAND else looks.new_page(x, y)
    with pytest.raises(looks.Refused, match="stronger than its blocks"):
        looks.transition(painted(colour, page_rows), "block", 0.5, 1)


# Screens with what their looks must not take: the title's night sky with its lighthouse,
# the preview's row without its name plate, or with its line running on to x = 640 and no
# name; the director's stage with another page's line; the game's backlog with the latest
# or the oldest page's line; the gallery with the group's dawn picture as its thumbnail; the
# save screen with the first save's sky in every used slot; the dialog scene's backdrop once
# its dialog has gone.
def title_night(x, y):
    return (0xF6, 0xF0, 0xE0) if 380 <= x < 420 and 230 <= y < 430 else (0x1C, 0x26, 0x42)


def preview_row(line_end, name):
    def colour(x, y):
        if (x // 3) % 2 == 0 and (60 <= x < line_end and 460 <= y < 480 or name and 45 <= x < 70 and 404 <= y < 426):
            return (0xFF, 0xFF, 0xFF)
        if y >= 424:
            return (0xA0, 0xAA, 0xB9) if 12 <= x < 17 else (0x28, 0x31, 0x4D)
        return (0x2A, 0x33, 0x44)
    return colour


def text_line(x_end, ground):
    """One line of text, x = 30 to x_end, in the message window over a ground."""
    def colour(x, y):
        if 30 <= x < x_end and 472 <= y < 486 and (x // 3) % 2 == 0:
            return (0xFF, 0xFF, 0xFF)
        return ground(x, y)
    return colour


def director_stage(x, y):
    if y >= 440:
        return (0x10, 0x20, 0x40)
    if 50 <= x < 150 and 200 <= y < 330:
        return (0xF0, 0xC8, 0xA0)
    if x < 200 and y >= 330:
        return (0xC0, 0x30, 0x50)
    return (0x60, 0x90, 0xD0) if y < 360 else (0x20, 0x50, 0x60)


def veiled_stage(x, y):
    return (41, 58, 84) if y < 360 else (23, 40, 53) if y < 440 else (0x10, 0x20, 0x40)


def gallery_dawn(x, y):
    if 84 <= x < 164 and 146 <= y < 206:
        return (0xF1, 0xBB, 0x84) if y < 185 else (0x30, 0x4F, 0x6B)
    if 222 <= x < 302 and 146 <= y < 206:
        return (0x10, 0x13, 0x1C)
    if 600 <= x < 650 and 60 <= y < 80 and (x // 3) % 2 == 0:
        return (0xFF, 0xFF, 0xFF)
    return (0x23, 0x2C, 0x4C)


def save_alike(x, y):
    if any(x0 <= x < x0 + 64 and y0 <= y < y0 + 48 for x0, y0 in ((40, 144), (270, 144), (40, 328))) or (
            535 <= x < 735 and 164 <= y < 314):
        return (0x60, 0x90, 0xD0) if y < (254 if x >= 535 else 172 if y < 300 else 356) else (0x20, 0x50, 0x60)
    return (33, 40, 71)


SCREENS = {
    "black": black,
    "title": lambda: painted(title_night),
    "bare": lambda: painted(preview_row(370, True)),
    "long-line": lambda: painted(preview_row(640, False)),
    "director-before": lambda: painted(text_line(252, director_stage)),
    "backlog-latest": lambda: painted(text_line(318, veiled_stage)),
    "backlog-oldest": lambda: painted(text_line(360, veiled_stage)),
    "gallery-dawn": lambda: painted(gallery_dawn),
    "save-alike": lambda: painted(save_alike),
    "backdrop": lambda: painted(lambda x, y: looks.DIALOG_BACKDROP, lambda y: 0),
}


@pytest.mark.parametrize("look, screen", [
    ("preview", "bare"),  # the preview's row without a name plate
    ("first_page", "bare"),  # a page with a speaker's name as the first page
    ("first_page", "long-line"),  # a page with a longer line as the first page
    ("game_backlog", "backlog-latest"),  # the latest page as the page before it
    ("game_backlog", "backlog-oldest"),  # the oldest page as the page before the latest
    ("bar", "title"),
    ("bar", "black"),
    ("sheet", "title"),  # the title as the settings sheet over it
    ("director", "director-before"),  # the page before the first as the director's first page
    ("gallery_page", "gallery-dawn"),  # the group's dawn picture as its thumbnail
    ("save_screen", "save-alike"),  # the first save's thumbnail in every used slot
    ("again_typed", "black"),  # an all-black picture as the second name dialog
    ("view_list_open", "backdrop"),  # the settings sheet gone as its list open
    ("view_list_shut", "backdrop"),  # the settings sheet gone as its list closed
    ("names_typed", "backdrop"),  # the name dialog gone as names typed into it
])
def test_looks_refuse_screens_made_wrong(look, screen):
    with pytest.raises(looks.Refused):
        getattr(looks, look)(SCREENS[screen]())


def test_page_gone_on_refuses_a_black_window():
    with pytest.raises(looks.Refused):
        looks.went_on("0" * 13200)(black())


# The settings sheet as the looks see it: the blue backdrop, the four tabs' faces (the wanted
# one lit) and the wanted page's controls white.
LIT, PLAIN = (152, 186, 225), looks.TAB_PLAIN
# The one pixel of each tab and the points of each page that the sheet's look read before.
TAB_PROBES = [(152, 66), (190, 66), (230, 66), (293, 66)]
PAGE_PROBES = [[(450, 220), (540, 252)], [(440, 440), (560, 450)], [(232, 250), (232, 312), (380, 480)],
               [(450, 200), (450, 240), (500, 272)]]


def sheet_picture(want):
    def colour(x, y):
        for page, (left, top, right, bottom) in enumerate(looks.TAB_FACES):
            if left <= x < right and top <= y < bottom:
                return LIT if page == want else PLAIN
        if any(left <= x < right and top <= y < bottom for left, top, right, bottom in looks.PAGE_CONTROLS[want]):
            return (255, 255, 255)
        return looks.DIALOG_BACKDROP if x < 140 else looks.BODY
    return painted(colour)


def paint_block(picture, block, colour, but=()):
    left, top, right, bottom = block
    for x in range(left, right):
        for y in range(top, bottom):
            if (x, y) not in but:
                picture.paint(x, y, colour)


@pytest.mark.parametrize("want", range(4), ids=looks.SHEET_PAGES)
def test_sheet_page_look(want):
    picture = sheet_picture(want)
    looks.sheet_page(want)(picture)
    for other in set(range(4)) - {want}:
        with pytest.raises(looks.Refused):
            looks.sheet_page(other)(picture)
    # A second tab lit everywhere but the one pixel read before.
    second = (want + 1) % 4
    lit = picture.copy()
    paint_block(lit, looks.TAB_FACES[second], LIT, but={TAB_PROBES[second]})
    with pytest.raises(looks.Refused, match="tab alone"):
        looks.sheet_page(want)(lit)
    # The page's controls grey but for the points read before.
    grey = picture.copy()
    for block in looks.PAGE_CONTROLS[want]:
        paint_block(grey, block, (197, 197, 197), but=set(PAGE_PROBES[want]))
    with pytest.raises(looks.Refused, match="controls"):
        looks.sheet_page(want)(grey)


def part(block, top=0.0, right=1.0, bottom=1.0):
    """The share of a block (left, top, right, bottom) above bottom, below top and left of right
    (shares of its height and width)."""
    x0, y0, x1, y1 = block
    return x0, y0 + round(top * (y1 - y0)), x0 + round(right * (x1 - x0)), y0 + round(bottom * (y1 - y0))


def right_part(block, left):
    """The block right of the share left of its width."""
    x0, y0, x1, y1 = block
    return x0 + round(left * (x1 - x0)), y0, x1, y1


def grey_row(p, block, y):
    paint_block(p, (block[0], y, block[2], y + 1), (197, 197, 197))


def middle_row_grey(p, want):
    block = looks.PAGE_CONTROLS[want][0]
    grey_row(p, block, (block[1] + block[3]) // 2)


def bottom_row_grey(p, want):
    block = looks.PAGE_CONTROLS[want][-1]
    grey_row(p, block, block[3] - 1)


def page_grey_but_controls(p, want):
    """The page grey everywhere but inside its controls' blocks, which the look reads whole."""
    blocks = looks.PAGE_CONTROLS[want]
    left, top, right, bottom = looks.PAGE_AREA
    for y in range(top - 5, bottom + 5):
        for x in range(left - 5, right + 5):
            if not any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in blocks):
                p.paint(x, y, (197, 197, 197))


# What the sheet showing page want must not show: (paint, the look's word for it).
SHEET_FAULTS = {
    "another tab lit on its left half": (lambda p, want: paint_block(p, part(looks.TAB_FACES[(want + 1) % 4], right=0.5), LIT), "tab alone"),
    "another tab lit on its top half": (lambda p, want: paint_block(p, part(looks.TAB_FACES[(want + 3) % 4], bottom=0.5), LIT), "tab alone"),
    "its own tab lit on its top two thirds": (lambda p, want: paint_block(p, part(looks.TAB_FACES[want], top=0.67), PLAIN), "tab alone"),
    "its own tab lit on its left three quarters": (lambda p, want: paint_block(p, right_part(looks.TAB_FACES[want], 0.75), PLAIN), "tab alone"),
    "a control grey on its middle row": (middle_row_grey, "controls"),
    "a control grey on its bottom row": (bottom_row_grey, "controls"),
    "the page grey but its controls": (page_grey_but_controls, "body"),
}


def sheet_fault(picture, want, fault):
    paint, word = SHEET_FAULTS[fault]
    wrong = picture.copy()
    paint(wrong, want)
    return wrong, word


@pytest.mark.parametrize("fault", SHEET_FAULTS)
@pytest.mark.parametrize("want", range(4), ids=looks.SHEET_PAGES)
def test_sheet_page_look_refuses_a_tab_partly_lit_or_a_page_partly_grey(want, fault):
    wrong, word = sheet_fault(sheet_picture(want), want, fault)
    with pytest.raises(looks.Refused, match=word):
        looks.sheet_page(want)(wrong)


def test_sheet_keyboard_look_wants_the_tab_bright():
    """The shown page's tab as bright as the keyboard lights it, and as pale as a sheet
    without the keyboard shows it."""
    for want in range(4):
        bright = sheet_picture(want)
        paint_block(bright, looks.TAB_FACES[want], (100, 168, 248))
        looks.sheet_page_keyboard(want)(bright)
        with pytest.raises(looks.Refused, match="pale"):
            looks.sheet_page_keyboard(want)(sheet_picture(want))
        # Bright on its left 0.3 alone, pale on the rest.
        partly = sheet_picture(want)
        paint_block(partly, part(looks.TAB_FACES[want], right=0.3), (100, 168, 248))
        assert 0.28 <= looks.tab_bright_share(partly.rgb, want) <= 0.32
        with pytest.raises(looks.Refused, match="pale"):
            looks.sheet_page_keyboard(want)(partly)


# The settings as the game holds them once its first start is answered, and as the exit must
# leave them: the screen line back under [setting], every other line as it was.
@pytest.fixture
def held():
    # The build copies it into the sample game's data as it is.
    org = open(os.path.join(ROOT, "game", "config.org"), "rb").read()
    return looks.unwrite_screen(org.replace(b"[config]\r\n", b"[config]\r\nsavedest=/saves/\r\n"))


def written(held):
    return held.replace(b"[setting]\r\n", b"[setting]\r\nscreen=window\r\n")


def test_settings_written_back_pass(held):
    assert b"[setting]\r\n" in held and b"\npos=" in held
    looks.written_back(held, written(held))


@pytest.mark.parametrize("after", [
    lambda held: held,  # never written back
    lambda held: b"[setting]\r\nscreen=window\r\n",  # written anew with the screen mode alone
    lambda held: written(held).replace(b"\r\n", b"\n"),  # written with Linux line endings
    lambda held: re.sub(rb"(?m)^(pos=[^\r\n]*)", rb"\1  ", written(held)),  # blanks after a value
    lambda held: written(held).replace(b"screen=window", b"screen=window "),  # blanks after its own
], ids=["unwritten", "anew", "unix", "blank-pos", "blank-screen"])
def test_settings_written_back_refused(held, after):
    wrong = after(held)
    with pytest.raises(looks.Refused):
        looks.written_back(held, wrong)


# Wrong screens this run photographed: its own pictures in the build folder (a name) and
# those it kept in its work folder (a file name).
@pytest.fixture
def kept(request):
    if not os.path.exists(os.path.join(BUILD, "game", "quillbrae")) and not os.environ.get("SMOKE_WHOLE_RUN"):
        pytest.skip(f"no build in {BUILD}: these pictures come from a run of the window tests (scripts/smoke-window)")
    run = request.getfixturevalue("run")

    def picture(name):
        path = run.path(name) if name.endswith(".png") else run.photo(name)
        if not os.path.exists(path):
            if os.environ.get("SMOKE_WHOLE_RUN"):
                pytest.fail(f"the run kept no picture {path}")
            pytest.skip(f"no picture {path}: its step did not run")
        return Picture.load(path)
    return picture


KEPT_REFUSALS = [
    ("sheet", "logo"),  # the maker's logo as the settings sheet
    ("sheet", "dialog-choose"),  # the first start's folder dialog as the settings sheet
    ("closing_page", "logo"),
    ("story_page", "logo"),
    ("title", "menu-sheet"),  # a page of the game as the title
    ("first_start_other", "first-start"),  # the question as its second, opened by Down and Enter
    ("first_start", "first-start-other.png"),  # the second question as the first, brought back by Escape
    ("file_menu", "page-bar.png"),  # the menu bar over the page as its File menu open
    ("view_list_open", "dialog-view"),  # the sheet with its list shut as the list open
    ("view_list_shut", "dialog-list"),  # the sheet with its list open as the list closed
    ("game_menu_lit", "page-menu.png"),  # the game's menu before the pointer came onto it as its 設定 lit
    ("first_page", "page-backlog"),  # the page two after the first, its line of dots typed
    ("chooser", "chooser-boxed.png"),  # the box still over the folder chooser as the chooser alone
    ("chooser", "dialog-choose"),
    ("chooser", "dialog-view"),
    ("again_typed", "again-empty.png"),  # the second name dialog before the typing
] + [(f"dialog {mode}", f"dialog-{other}") for mode in ("first", "choose", "name")
     for other in ("first", "choose", "name", "system") if other != mode]


@pytest.mark.kept
@pytest.mark.parametrize("look, name", KEPT_REFUSALS)
def test_looks_refuse_the_wrong_screens_the_run_kept(kept, look, name):
    what = looks.dialog(look.split()[1]) if look.startswith("dialog ") else getattr(looks, look)
    with pytest.raises(looks.Refused):
        what(kept(name))


def with_mark_lit(picture):
    """Five samples of the text's signature turned white below its text, as the waiting
    mark's light does."""
    lit = picture.copy()
    for x in range(700, 710, 2):
        lit.paint(x, 518, (255, 255, 255))
    return lit


def faded(a, b, share):
    """Picture a share (per cent) of the way to picture b."""
    return Picture(a.width, a.height, bytes((u * (100 - share) + v * share) // 100 for u, v in zip(a.pixels, b.pixels)))


@pytest.mark.kept
def test_page_looks_refuse_pages_that_did_not_go_on(kept):
    """The page the last click left, as it stood before that click, also with its waiting mark
    lit, a page with the game's menu or the backlog over it, as a page gone on; the backlog
    halfway and most of its closing fade into the page as the page again."""
    page = kept("page-text.png")
    sig = looks.text_signature(page)
    for wrong in (page, with_mark_lit(page), kept("page-menu.png"), kept("page-backlog.png")):
        with pytest.raises(looks.Refused):
            looks.went_on(sig)(wrong)
    for share in (50, 80):
        with pytest.raises(looks.Refused):
            looks.page_back(sig)(faded(kept("page-backlog.png"), page, share))


@pytest.mark.kept
def test_backlog_look_refuses_a_later_page_in_its_window(kept):
    """The backlog over the first page with a later page's window and name: the name plate's
    rows from the page left of the backlog's buttons, the message window below."""
    backlog, page = kept("page-backlog.png"), kept("page-text.png")
    line, cut = WIDTH * 3, 540 * 3
    pixels = bytearray(backlog.pixels)
    for y in range(395, 425):
        pixels[y * line:y * line + cut] = page.pixels[y * line:y * line + cut]
    pixels[425 * line:] = page.pixels[425 * line:]
    with pytest.raises(looks.Refused):
        looks.page_backlog(Picture(WIDTH, HEIGHT, pixels))


@pytest.mark.kept
@pytest.mark.parametrize("kind, other", [("rotate", "zoom"), ("zoom", "rotate")])
def test_rotate_and_zoom_looks_refuse_each_other(kept, kind, other):
    with pytest.raises(looks.Refused):
        looks.transition(kept(f"transition-{other}"), kind, 0.5, 1)


@pytest.mark.kept
@pytest.mark.parametrize("fault", BLOCK_FAULTS)
def test_block_look_refuses_the_run_s_block_fade_over_holes_or_flat_colours(kept, fault):
    """The block fade the run photographed, which its look took, with the faults painted in."""
    paint, word = BLOCK_FAULTS[fault]
    with pytest.raises(looks.Refused, match=word):
        looks.transition(paint(kept("transition-block")), "block", 0.5, 1)


@pytest.mark.kept
@pytest.mark.parametrize("shown", range(4), ids=looks.SHEET_PAGES)
def test_sheet_page_look_refuses_the_pages_the_tabs_showed(kept, shown):
    """Every other page's picture, and the right page with one pixel of a second tab lit."""
    picture = kept(f"tabs-{shown}.png")
    for want in range(4):
        if want == shown:
            picture = picture.copy()
            picture.paint(*TAB_PROBES[(want + 1) % 4], LIT)
        with pytest.raises(looks.Refused):
            looks.sheet_page(want)(picture)


@pytest.mark.kept
@pytest.mark.parametrize("fault", SHEET_FAULTS)
@pytest.mark.parametrize("shown", range(4), ids=looks.SHEET_PAGES)
def test_sheet_page_look_refuses_the_tabs_pictures_partly_lit_or_grey(kept, shown, fault):
    """The pages the tabs showed, which the look took, with the faults painted in."""
    wrong, word = sheet_fault(kept(f"tabs-{shown}.png"), shown, fault)
    with pytest.raises(looks.Refused, match=word):
        looks.sheet_page(shown)(wrong)


def ring_picture(where, knob_x=None):
    """The display page with the keyboard's frame round where (the tab then bright), and the
    density slider's knob at knob_x when given."""
    picture = sheet_picture(0)
    if where == "the display tab":
        paint_block(picture, looks.TAB_FACES[0], (66, 150, 250))
    left, top, right, bottom = looks.RING_BOXES[where]
    inner = {(x, y) for x in range(left + 3, right - 2) for y in range(top + 3, bottom - 2)}
    paint_block(picture, (left, top, right + 1, bottom + 1), looks.KEYBOARD_RING, but=inner)
    if knob_x is not None:
        paint_block(picture, (knob_x, 344, knob_x + 10, 358), (107, 173, 251))
    return picture


def test_keyboard_look_wants_its_frame_whole_round_that_place_alone():
    for where in looks.RING_BOXES:
        looks.keyboard_on(where)(ring_picture(where))
        for other in set(looks.RING_BOXES) - {where}:
            with pytest.raises(looks.Refused):
                looks.keyboard_on(where)(ring_picture(other))
        broken = ring_picture(where)
        left, top, right, bottom = looks.RING_BOXES[where]
        paint_block(broken, (left, top, left + (right - left) // 2, top + 3), looks.BODY)  # half its top gone
        with pytest.raises(looks.Refused, match="frame"):
            looks.keyboard_on(where)(broken)
    with pytest.raises(looks.Refused):
        looks.keyboard_on("OK")(sheet_picture(0))


def test_density_knob_look_wants_it_at_the_left_end():
    looks.density_knob_at_left(ring_picture("the density slider", 430))
    for x in (540, None):
        with pytest.raises(looks.Refused, match="knob"):
            looks.density_knob_at_left(ring_picture("the density slider", x))


def without_white(picture, x0, x1, y0, y1):
    """The picture with the white (text) of an area painted in the colour found below the
    message window's text."""
    wrong = picture.copy()
    for y in range(y0, y1):
        for x in range(x0, x1):
            if min(picture.rgb(x, y)) > 225:
                wrong.paint(x, y, picture.rgb(x, 540))
    return wrong


def second_page_alone(picture):
    """The window as a load that kept the second page alone shows it: its line moved up into
    the first line's place, nothing under it."""
    top = [min(y for x in range(60, 700) for y in range(y0, y1) if min(picture.rgb(x, y)) > 225)
           for y0, y1 in ((455, 487), (487, 520))]
    wrong = without_white(picture, 20, 780, 455, 520)
    for y in range(455, 487):
        for x in range(20, 780):
            if min(picture.rgb(x, y + top[1] - top[0])) > 225:
                wrong.paint(x, y, picture.rgb(x, y + top[1] - top[0]))
    return wrong


CHOICE_FAULTS = {
    "the second page alone": second_page_alone,
    "no first line": lambda p: without_white(p, 20, 780, 455, 487),
    "no second line": lambda p: without_white(p, 20, 780, 487, 520),
    "no name on the plate": lambda p: without_white(p, 40, 210, 400, 428),
}


@pytest.mark.kept
@pytest.mark.parametrize("fault", CHOICE_FAULTS)
def test_choice_over_two_pages_look_refuses_a_window_that_lost_a_page_or_the_name(kept, fault):
    saved = kept("choice-load-saved")
    looks.choice_over_two_pages(saved)
    with pytest.raises(looks.Refused):
        looks.choice_over_two_pages(CHOICE_FAULTS[fault](saved))


@pytest.mark.kept
def test_load_looks_refuse_each_other_s_screens(kept):
    """The choice as the load's question over it, the question with the other button focused,
    and the choice standing as a screen between two runs."""
    asked, answered, choice = kept("choice-load-question-no.png"), kept("choice-load-question.png"), kept("choice-load-saved")
    for look, wrong in ((looks.choice_over_two_pages, answered), (looks.game_question("yes"), asked),
                        (looks.game_question("no"), answered), (looks.game_question("no"), choice),
                        (looks.no_choice, choice)):
        with pytest.raises(looks.Refused):
            look(wrong)
