"""What each screen must look like. A look takes a Picture and raises Refused, saying what
is wrong, when the picture is not that screen; points and colours are the window's own at
800 x 600 unless a look says otherwise."""
import functools
import math
import random
import re


class Refused(AssertionError):
    pass


def near(c, want, d=8):
    return all(abs(a - b) <= d for a, b in zip(c, want))


def refuse_faults(what, faults):
    if faults:
        raise Refused(f"{what}:\n  " + "\n  ".join(faults))


def point_faults(p, points, d=8):
    """Faults of the (xy, want, what) points whose colour is not near want."""
    return [f"{what} at {xy}: {p.rgb(*xy)}, expected {want}" for xy, want, what in points if not near(p.rgb(*xy), want, d)]


def has_text(p, x0, x1, y0, y1, over=600):
    return any(sum(p.rgb(x, y)) > over for x in range(x0, x1) for y in range(y0, y1))


# The first start, the maker's logo and the title.

def first_start(p):
    """The first start's question: its light panel and the blue button of the default place."""
    panel, button = p.rgb(400, 200), p.rgb(200, 342)
    if min(panel) < 220 or not (button[2] > button[0] + 40 and button[2] > 200):
        raise Refused(f"no first-start question (panel {panel}, button {button})")


def first_start_other(p):
    """The second first-start question: its wider panel beside the dark backdrop."""
    if min(p.rgb(80, 300)) < 220 or max(p.rgb(20, 300)) > 60:
        raise Refused(f"no second first-start question ({p.rgb(80, 300)} at (80, 300), {p.rgb(20, 300)} at (20, 300))")


def logo(p):
    """The maker's logo: its cream ground, the ring and the amber beacon."""
    if not (near(p.rgb(20, 20), (0xF7, 0xF0, 0xE3), 6) and near(p.rgb(330, 260), (0x3C, 0x6E, 0x7E), 6)
            and near(p.rgb(400, 280), (0xF0, 0xB3, 0x5E), 6)):
        raise Refused(f"no maker's logo ({p.rgb(20, 20)}, {p.rgb(330, 260)}, {p.rgb(400, 280)})")


def window_size(p):
    if (p.width, p.height) != (800, 600):
        raise Refused(f"the window is {p.width}x{p.height}, expected 800x600")


def bar(p):
    """The menu bar at rest: a light band across the window's top rows (a title may be
    highlighted) with the dark text of its titles on the left, and the picture below it."""
    def bar_light(c):
        return min(c) >= 140 and max(c) - min(c) <= 4
    band = [(x, y) for x in range(0, p.width, 8) for y in range(0, 18, 3)]
    share = sum(bar_light(p.rgb(x, y)) for x, y in band) / len(band)
    titles = sum(1 for x in range(4, p.width // 2) for y in range(3, 18) if max(p.rgb(x, y)) < 100)
    if share < 0.75 or titles < 20 or bar_light(p.rgb(p.width // 2, 40)):
        raise Refused(f"no menu bar at rest (light share of the top rows {share:.2f}, {titles} pixels of text on its left)")


def title(p):
    """The title at rest: the night sky, the standing picture and the edition's ribbon
    entered whole (a page of the game has the same sky and character, and no ribbon)."""
    if not (near(p.rgb(20, 20), (0x1C, 0x26, 0x42)) and near(p.rgb(625, 225), (0xF6, 0xDC, 0xC8))
            and near(p.rgb(80, 210), (0xC5, 0x79, 0x6B))):
        raise Refused(f"no title at rest ({p.rgb(20, 20)}, {p.rgb(625, 225)}, {p.rgb(80, 210)})")


def title_lit(y):
    """The title with the amber highlight above the button at row y (298 はじめから, 406 設定)."""
    def look(p):
        title(p)
        if not near(p.rgb(160, y), (0xF0, 0xB3, 0x5E)):
            raise Refused(f"no highlight at (160, {y}): {p.rgb(160, y)}")
    return look


title_focused = title_lit(298)
settings_lit = title_lit(406)


# Pages of the game.

def any_page(p):
    """A page of the game: the sky of its background, the message window's light frame at
    the bottom and its text in white."""
    if max(p.rgb(300, 100)) > 100 or sum(p.rgb(14, 500)) < 400:
        raise Refused(f"no page of the game ({p.rgb(300, 100)} at (300, 100), {p.rgb(14, 500)} at (14, 500))")
    white = sum(1 for y in range(455, 490) for x in range(60, 490) if min(p.rgb(x, y)) > 225)
    if white < 200:
        raise Refused(f"no text in the message window ({white} white pixels)")


def first_line(p):
    """The first page of a new game, not one after it (as a click taken twice would show):
    no speaker's name above the window, its one line ends before x = 500, and it begins with
    a character of full height (港, where the page two on begins with dots, ……)."""
    name = sum(1 for y in range(400, 428) for x in range(40, 210) if min(p.rgb(x, y)) > 200)
    further = sum(1 for y in range(455, 490) for x in range(520, 770) if min(p.rgb(x, y)) > 225)
    rows = [y for y in range(455, 490) for x in range(60, 85) if min(p.rgb(x, y)) > 225] or [0]
    if name > 5 or further > 5 or max(rows) - min(rows) < 14:
        raise Refused(f"not the first page ({name} pixels of a name above the window, {further} of text past its "
                      f"first line, its first character {max(rows) - min(rows) + 1} rows high)")


def first_page(p):
    any_page(p)
    first_line(p)


def story_page(p):
    """A page of a story: white text in the dark message window (a light screen, such as the
    maker's logo, is white there throughout) and the window's light frame."""
    white = sum(1 for y in range(455, 490) for x in range(60, 490) if min(p.rgb(x, y)) > 225)
    if not 100 <= white <= 3000 or sum(p.rgb(14, 500)) < 400:
        raise Refused(f"no page of the story ({white} white pixels of text, {p.rgb(14, 500)} at the frame)")


def page_alone(p):
    """A page with nothing over it: neither the backlog's buttons (its ■ at (594, 400)) nor
    the game's menu (its light rim down x = 595)."""
    any_page(p)
    if min(p.rgb(594, 400)) >= 200:
        raise Refused("the backlog's ■ over the page")
    if game_menu_rim(p) > 5:
        raise Refused("the game's menu over the page")


def game_menu_rim(p):
    return sum(near(p.rgb(595, y), (174, 191, 208)) for y in range(380, 580, 4))


def game_menu(p):
    if game_menu_rim(p) < 40:
        raise Refused("no game's menu (its rim down x = 595)")


def game_menu_lit(p):
    """The game's menu with its 設定 lit under the pointer."""
    game_menu(p)
    if any(not near(p.rgb(x, 491), (105, 89, 79), 12) for x in (700, 735, 765)):
        raise Refused(f"設定 not lit: {[p.rgb(x, 491) for x in (700, 735, 765)]}")


def text_signature(p):
    """The white of the message window's text, sampled every other pixel."""
    return "".join("1" if min(p.rgb(x, y)) > 225 else "0" for y in range(440, 520, 2) for x in range(60, 720, 2))


def apart(a, b):
    """How far two signatures are apart. The page's waiting mark (▼) after the text turns and
    lights on its own, with white in it when lit: some five samples; a line of text has
    hundreds: signatures at most 12 apart are one page."""
    return sum(p != q for p, q in zip(a, b))


def went_on(sig):
    """A page alone whose text is not the page's of signature sig."""
    def look(p):
        page_alone(p)
        if apart(text_signature(p), sig) <= 12:
            raise Refused("the page did not go on")
    return look


def page_back(sig):
    """The page of signature sig alone again, as it stood before a screen covered it."""
    def look(p):
        page_alone(p)
        if apart(text_signature(p), sig) > 12:
            raise Refused("not the page as it stood")
    return look


def page_backlog(p):
    """The game's backlog over the veiled page (its moon dimmed), its ■ button, and in the
    message window the page before the latest, the first page."""
    if min(p.rgb(594, 400)) < 200 or max(p.rgb(625, 110)) > 0xC0:
        raise Refused(f"no backlog over the page (■ {p.rgb(594, 400)}, moon {p.rgb(625, 110)})")
    first_line(p)


def sheet(p):
    """The settings sheet over the title: its light body across the middle of the window,
    its title bar, and its OK and cancel buttons at the foot, which no other light screen (a
    dialog, the maker's logo) has there."""
    block = [(x, y) for x in range(200, 600, 8) for y in range(200, 400, 8)]
    share = sum(min(p.rgb(x, y)) >= 225 for x, y in block) / len(block)
    own = [(xy, want) for xy, want in [((400, 42), (209, 209, 209)), ((355, 545), (170, 204, 244)), ((455, 540), (170, 204, 244))]
           if not near(p.rgb(*xy), want, 10)]
    if share < 0.6 or own:
        raise Refused(f"no settings sheet (light share of the middle {share:.2f}, "
                      f"{[(xy, p.rgb(*xy)) for xy, _ in own]} not its title bar and buttons)")


def file_menu(p):
    """The File menu under the bar: its light panel down the window's left side (the next
    title's menu hangs further right)."""
    block = [(x, y) for x in range(40, 120, 4) for y in range(60, 200, 4)]
    share = sum(min(p.rgb(x, y)) >= 235 for x, y in block) / len(block)
    if share < 0.7:
        raise Refused(f"no File menu under the bar (light share {share:.2f})")


# The live preview.

def preview_wait(p):
    """The preview waiting: its text on black."""
    if p.rgb(400, 300) != (0, 0, 0) or not any(min(p.rgb(x, y)) > 200 for x in range(0, 200) for y in range(0, 20)):
        raise Refused("no waiting text on black")


def preview(p):
    """The row sent: the message window's frame and its text in white, and above it the
    speaker's name plate: its teal body, its light rim along the top, the sky round it, and
    the name in white on it."""
    if sum(p.rgb(14, 500)) < 400:
        raise Refused("no message window")
    white = sum(1 for y in range(455, 490) for x in range(60, 370) if min(p.rgb(x, y)) > 225)
    if white < 200:
        raise Refused("no text in the message window")
    teal = (0x36, 0x5E, 0x6E)
    body = [(x, y) for x in range(80, 206, 6) for y in range(400, 421, 4)]
    rim = [x for x in range(60, 190, 4)
           if any(min(p.rgb(x, y)) > 120 and max(p.rgb(x, y)) - min(p.rgb(x, y)) < 30 for y in (395, 396, 397))]
    round_it = [(x, 390) for x in range(60, 190, 10)] + [(226, y) for y in range(400, 420, 5)]
    name = sum(1 for x in range(45, 205) for y in range(402, 428) if min(p.rgb(x, y)) > 200)
    if (sum(near(p.rgb(*q), teal, 12) for q in body) < 0.8 * len(body) or len(rim) < 0.8 * len(range(60, 190, 4))
            or any(near(p.rgb(*q), teal, 30) for q in round_it) or name < 20):
        raise Refused("no name plate as drawn over the preview row")


# Settings written back at the game's end.

def written_back(before, after):
    """The game writes its screen mode back into its settings at its end. The line is taken
    out of the file while the game runs, so only that write brings it back, as one line of
    the [setting] section ending as that section's header does; every other line must come
    through the exit byte for byte, its line ending too (before and after: the file's bytes)."""
    def lines(data):
        return re.findall(rb"[^\n]*\n|[^\n]+$", data)
    before, after = lines(before), lines(after)
    screen = [i for i, line in enumerate(after) if line.startswith(b"screen=")]
    faults = []
    if len(screen) != 1:
        faults.append(f"{len(screen)} screen lines after the exit")
    else:
        i = screen[0]
        headers = [line for line in after[:i] if line.startswith(b"[")]
        header = headers[-1] if headers else b""
        want = b"screen=window" + (b"\r\n" if header.endswith(b"\r\n") else b"\n")
        if header.rstrip(b"\r\n") != b"[setting]" or after[i] != want:
            faults.append(f"the screen line {after[i]!r} under {header!r}, not {want!r} under the [setting] header")
        rest = after[:i] + after[i + 1:]
        for n, (was, now) in enumerate(zip(before, rest)):
            if was != now:
                faults.append(f"line {n + 1} was {was!r}, after the exit {now!r}")
                break
        if len(rest) != len(before):
            faults.append(f"{len(before)} other lines before the exit, {len(rest)} after it")
    refuse_faults("the settings did not come through the exit with the screen mode written back", faults)


def unwrite_screen(data):
    """The settings without their screen line, which only the game's end writes back."""
    return re.sub(rb"(?m)^screen=[^\n]*\n?", b"", data)


# Test-only scenes.

BACKDROP = (0x20, 0x30, 0x40)


def sprites(p):
    """The sprite scene: pixels of each sprite have the colours it draws."""
    def half_white(c):
        return tuple(v + round((255 - v) * 128 / 255) for v in c)
    back, orange = BACKDROP, (0xE0, 0x80, 0x20)
    red, green, blue, yellow = (0xE0, 0x40, 0x40), (0x40, 0xC0, 0x40), (0x40, 0x60, 0xE0), (0xE0, 0xC0, 0x40)
    refuse_faults("the sprite scene is not as drawn", point_faults(p, [
        ((20, 20), back, "the backdrop"), ((780, 580), back, "the backdrop"),
        ((80, 80), red, "the picture"), ((200, 80), green, "the picture"),
        ((80, 200), blue, "the picture"), ((180, 150), yellow, "the picture"),
        ((350, 100), orange, "the box"),
        ((620, 115), red, "the turned picture"), ((705, 200), green, "the turned picture"),
        ((535, 200), blue, "the turned picture"), ((620, 285), yellow, "the turned picture"),
        ((520, 100), back, "the turned picture's corner"),
        ((300, 300), half_white(back), "the half-opaque sprite"), ((180, 200), half_white(yellow), "the half-opaque sprite"),
        ((350, 200), half_white(orange), "the half-opaque sprite")], 3))


def standing(p):
    """Two standing characters: the left one blinks, the right one bobs on a move; both
    stand on the screen's bottom edge."""
    back, skin, blue, green = BACKDROP, (0xF0, 0xC8, 0xA0), (0x30, 0x50, 0xC0), (0x40, 0xA0, 0x60)
    eyes = [(0x20, 0x20, 0x20), (0x80, 0x60, 0x50), (0xC0, 0x30, 0x30)]
    faults = []
    for xy, wants, what in [((400, 300), [back], "the backdrop"), ((30, 580), [back], "the backdrop"),
                            ((200, 500), [blue], "the blinker's dress"), ((200, 300), [skin], "the blinker's head"),
                            ((200, 338), eyes, "the blinker's eyes"), ((600, 500), [green], "the mover's dress"),
                            ((600, 590), [green, back], "the mover's hem"), ((130, 300), [back], "beside the blinker's head")]:
        if not any(near(p.rgb(*xy), w, 3) for w in wants):
            faults.append(f"{what} at {xy}: {p.rgb(*xy)}, expected one of {wants}")
    refuse_faults("the standing characters are not as drawn", faults)


def shake(p):
    """The shake holds the old page 39 px to the left."""
    if not (near(p.rgb(5, 300), (0x30, 0x50, 0xC0), 6) and near(p.rgb(20, 300), (0xF0, 0xF0, 0xF0), 6)):
        raise Refused(f"the screen was not shaken: {p.rgb(5, 300)} {p.rgb(20, 300)}")


SKY, SEA, SKIN, DRESS, BOX = (0x60, 0x90, 0xD0), (0x20, 0x50, 0x60), (0xF0, 0xC8, 0xA0), (0xC0, 0x30, 0x50), (0x10, 0x20, 0x40)


def director(p):
    """The sample game's first page shown by the scenario director: its background (sky over
    sea), the character on the stage, and the message window with the page's one line, which
    ends at x = 318 (another page's ends elsewhere, a later one's has a name or more lines)."""
    faults = point_faults(p, [((600, 100), SKY, "the background's sky"), ((600, 400), SEA, "the background's sea"),
                              ((100, 250), SKIN, "the character's head"), ((100, 400), DRESS, "the character's dress"),
                              ((10, 590), BOX, "the message window")], 3)
    text = [(x, y) for x in range(20, 780) for y in range(445, 595) if sum(p.rgb(x, y)) > 500]
    if not text:
        faults.append("no text in the message window")
    elif not (30 <= min(x for x, _ in text) <= 36 and 305 <= max(x for x, _ in text) <= 330
              and 465 <= min(y for _, y in text) and max(y for _, y in text) <= 490):
        faults.append(f"the text from {min(text)} to {max(text)}, not the first page's one line (x = 30 to 318, y = 471 to 484)")
    refuse_faults("the director's page is not as shown", faults)


def director_ready(p):
    """The director's page stands: its sky, the message window drawn."""
    if not near(p.rgb(600, 100), SKY, 3) or sum(p.rgb(10, 590)) > 150:
        raise Refused("the director's page does not stand")


def director_menubar(p):
    bar(p)
    file_menu(p)


def director_backlog(p):
    """The director's own backlog screen: the frame's panel over the stage, the newest of
    three pages selected in the middle of the list, text in it."""
    faults = point_faults(p, [((10, 10), SKY, "the stage's sky outside the frame"), ((400, 560), (29, 37, 65), "the frame's panel"),
                              ((600, 310), (92, 83, 80), "the highlight of the newest page"),
                              ((600, 200), (40, 49, 82), "the panel beside an older line, not selected")], 12)
    if not has_text(p, 70, 330, 300, 325):
        faults.append("no text on the selected line")
    if not has_text(p, 70, 300, 205, 230):
        faults.append("no text on the line above it")
    refuse_faults("the backlog screen is not as shown", faults)


def game_backlog(p):
    """The game's backlog over the director's page: the veiled stage and the page before the
    latest in the message window, whose one line ends at x = 252 (the latest page's at 318,
    the oldest's further on)."""
    faults = point_faults(p, [((600, 100), (41, 58, 84), "the sky under the veil"), ((600, 400), (23, 40, 53), "the sea under the veil"),
                              ((10, 590), BOX, "the message window above the veil")])
    text = [x for x in range(20, 780) for y in range(455, 590) if sum(p.rgb(x, y)) > 500]
    if not text:
        faults.append("no text in the message window")
    elif not 30 <= min(text) <= 36 or not 240 <= max(text) <= 265:
        faults.append(f"the text from x = {min(text)} to {max(text)}, not the page before the latest's (30 to 252)")
    refuse_faults("the game's backlog is not as shown", faults)


def game_window(what, points, texts):
    """One of the game's own windows over the dark green backdrop: (xy, want, name) points
    and (x0, x1, y0, y1) areas with text."""
    def look(p):
        faults = point_faults(p, points, 12)
        faults += [f"no text in {name}" for area, name in texts if not has_text(p, *area)]
        refuse_faults(f"the {what} is not as drawn", faults)
    return look


GREEN_BACKDROP, PANEL = (0x20, 0x40, 0x30), (35, 46, 72)
choice = game_window("choice", [
    ((400, 180), GREEN_BACKDROP, "above the items"), ((560, 232), PANEL, "the first item"),
    ((400, 262), GREEN_BACKDROP, "between the items"), ((560, 289), PANEL, "the second item"),
    ((560, 346), PANEL, "the third item"), ((400, 400), GREEN_BACKDROP, "below the items")],
    [((195, 300, 220, 245), "the first item"), ((195, 300, 334, 360), "the third item")])
common_menu = game_window("common menu", [
    ((300, 300), GREEN_BACKDROP, "left of the menu"), ((480, 255), PANEL, "the frame"),
    ((450, 283), (105, 90, 80), "the highlight"), ((470, 360), (30, 39, 65), "the frame's foot")],
    [((325, 400, 245, 265), "the first item"), ((325, 480, 335, 355), "the last item")])
yes_no = game_window("yes/no question", [
    ((200, 300), GREEN_BACKDROP, "left of the question"), ((500, 300), PANEL, "the frame"),
    ((340, 343), PANEL, "the yes button"), ((460, 343), (60, 110, 126), "the focused no button")],
    [((275, 520, 245, 270), "the question")])
notices = game_window("notices", [
    ((300, 300), GREEN_BACKDROP, "below the notices"), ((700, 65), (30, 39, 65), "the first notice"),
    ((760, 140), (30, 39, 65), "the second notice"), ((560, 126), GREEN_BACKDROP, "left of the second notice")],
    [((560, 780, 40, 65), "the first notice"), ((620, 780, 115, 140), "the second notice")])


EMPTY_FRAME = (0x10, 0x13, 0x1C)


def gallery_page(p):
    """The gallery's first page: a seen group, whose thumbnail is of its first picture (the
    lantern at night, not the dawn sea it also holds), beside an unseen one, whose frame
    stays empty, and the completion figure."""
    faults = []
    if not near(p.rgb(250, 180), EMPTY_FRAME, 6):
        faults.append(f"the unseen group's frame is not empty: {p.rgb(250, 180)}")
    seen = [p.rgb(x, y) for x in range(72, 172, 4) for y in range(152, 222, 4)]
    if sum(not near(c, EMPTY_FRAME, 20) for c in seen) < len(seen) // 2:
        faults.append("the seen group's thumbnail shows no picture")
    faults += [f"the thumbnail's {f}" for f in point_faults(p, [
        ((90, 152), (31, 42, 70), "night sky"), ((124, 174), (240, 180, 94), "lantern"), ((100, 200), (61, 109, 125), "sea")], 16)]
    if not has_text(p, 570, 640, 56, 86, 500):
        faults.append("no completion figure")
    refuse_faults("the gallery page is not as shown", faults)


def gallery_viewer(p):
    """The viewer with the 1600-pixel picture centred."""
    refuse_faults("the viewer is not as shown", point_faults(p, [
        ((20, 60), (0xF1, 0xBB, 0x84), "the dawn sky"), ((400, 500), (0x30, 0x4F, 0x6B), "the sea"),
        ((338, 333), (0xF7, 0xF0, 0xE3), "the sail, 400 pixels in from the picture's left"),
        ((760, 330), (0xFD, 0xEA, 0xCA), "the sun near the screen's right edge")]))


def gallery_opened(p):
    """The gallery in a fresh save place: its frames empty under its completion figure."""
    if not near(p.rgb(250, 180), EMPTY_FRAME, 6) or not has_text(p, 570, 640, 56, 86, 500):
        raise Refused("no gallery with empty frames")


def story_night(p):
    """The story's night page, come from the title."""
    story_page(p)
    if max(p.rgb(300, 40)) > 100 or near(p.rgb(625, 225), (0xF6, 0xDC, 0xC8)):
        raise Refused("not the night page")


def story_dawn(p):
    """The story's dawn page, after the row that opened the gallery."""
    story_page(p)
    r, g, b = p.rgb(300, 40)
    if min(r, g, b) < 120 or r < b:
        raise Refused(f"not the dawn page: {p.rgb(300, 40)} at (300, 40)")


def save_screen(p):
    """The save screen: each used slot shows its own save's sky, an empty one its dark
    panel, the first slot picked into the preview."""
    faults = point_faults(p, [((60, 150), SKY, "slot 1's thumbnail"), ((290, 150), (0xC0, 0x70, 0x40), "slot 2's thumbnail"),
                              ((60, 335), (0x60, 0x30, 0x20), "slot 5's thumbnail"), ((600, 200), SKY, "the preview's thumbnail"),
                              ((600, 290), SEA, "the preview's thumbnail")])
    if sum(p.rgb(60, 262)) > 200:
        faults.append(f"slot 3 is not empty: {p.rgb(60, 262)}")
    refuse_faults("the save screen is not as shown", faults)


def load_screen(p):
    """The load screen's automatic-save page, newest first, with the newest picked."""
    newest = (0x60, 0xC0, 0xE0)
    faults = point_faults(p, [((70, 155), newest, "the newest automatic save"), ((300, 155), (0xD0, 0x90, 0x60), "the second newest"),
                              ((70, 250), (0x80, 0x60, 0xC0), "the third newest"), ((300, 250), (0xA0, 0xC0, 0x80), "the oldest"),
                              ((600, 200), newest, "the preview's thumbnail")])
    if sum(p.rgb(70, 340)) > 200:
        faults.append(f"the fifth slot is not empty: {p.rgb(70, 340)}")
    refuse_faults("the load screen is not as shown", faults)


def closing_page(p):
    """The second closing page: its cream ground whole between its lines (the maker's logo,
    on the same cream, has its ring there; the page still coming in through its blur is
    mottled), the dark title text on it and the maker's name in teal under the staff."""
    cream, teal = (0xF7, 0xF0, 0xE3), (0x3C, 0x6E, 0x7E)
    faults = []
    ground = [(x, y) for x in range(20, 800, 40) for y in (20, 150, 250, 360, 470, 580)]
    off = [q for q in ground if not near(p.rgb(*q), cream, 6)]
    if off:
        faults.append(f"the page's ground at {len(off)} of {len(ground)} points, such as {p.rgb(*off[0])} at {off[0]}")
    if not any(sum(p.rgb(x, y)) < 300 for x in range(330, 470) for y in range(192, 226)):
        faults.append("no title text on the page")
    if sum(near(p.rgb(x, y), teal, 24) for x in range(320, 480) for y in range(398, 426)) < 60:
        faults.append("no maker's name in teal under the staff")
    refuse_faults("the second closing page is not as shown", faults)


# Transitions: from blue and white columns to orange and dark rows.

TRANSITIONS = ["cross", "rule", "shadeoff", "rotate", "zoom", "panel", "block", "wipe", "raster"]


def old_page(x, y):
    return (0xF0, 0xF0, 0xF0) if (x // 50) % 2 else (0x30, 0x50, 0xC0)


def new_page(x, y):
    return (0x30, 0x20, 0x20) if (y // 40) % 2 else (0xE0, 0x80, 0x20)


OLD_BLUE, OLD_WHITE = (0x30, 0x50, 0xC0), (0xF0, 0xF0, 0xF0)


@functools.lru_cache(maxsize=None)
def old_over_new(c, under):
    """The opacities (a, b) at which the old page's blue and white lie over the new page's
    colour under (at that point) to give colour c: c = under + a (blue - under) + b (white -
    under), a and b at least 0 and at most 1 together, within 4 of a level for rounding; None
    when c is no such mix."""
    u, v, w = ([a - b for a, b in zip(over, under)] for over in (OLD_BLUE, OLD_WHITE, c))
    dot = lambda f, g: sum(x * y for x, y in zip(f, g))
    uu, uv, vv, wu, wv = dot(u, u), dot(u, v), dot(v, v), dot(w, u), dot(w, v)
    a, b = (wu * vv - wv * uv) / (uu * vv - uv * uv), (wv * uu - wu * uv) / (uu * vv - uv * uv)
    rest = max(abs(x - a * y - b * z) for x, y, z in zip(w, u, v))
    if a < -0.03 or b < -0.03 or a + b > 1.03 or rest > 4:
        return None
    return max(a, 0.0), max(b, 0.0)


# The block fade as the transition scene asks for it: blocks 40 px wide, 20 columns of 15, 8 s,
# each block a quarter of it (a block's own time 84 to 100 % of that), leaving column by column
# from the left, each up to 1/20 of its time early; as it goes it slides 100 px to the right,
# drifts up to 20 px, turns and fades.
BLOCK_MS, BLOCK_TIME, BLOCK_COLUMNS = 8000, 2000, 20


def block_ease(elapsed, duration):
    done = min(max(elapsed, 0), duration)
    return 1 - (done - duration) ** 2 / duration ** 2


def block_reach(t):
    """For each column of blocks at time t (ms): the most opacity its blocks can have, the
    columns of the window [left, right) they can cover, and the old page's colours they carry."""
    spacing, shortest = (BLOCK_MS - BLOCK_TIME) // BLOCK_COLUMNS, BLOCK_TIME * 100 // 119
    out = []
    for column in range(BLOCK_COLUMNS):
        earliest, latest = t - spacing * column, t - spacing * column + BLOCK_TIME // 20 - 1
        home = 40 * column
        if latest < 0:
            strongest, left, right = 1.0, home, home + 40
        else:
            strongest = 1.0 if earliest < 0 else 0.0 if earliest >= BLOCK_TIME else math.cos(math.pi / 2 * earliest / BLOCK_TIME)
            least = int(block_ease(earliest, BLOCK_TIME) * 100) - 20
            most = int(block_ease(latest, shortest) * 100) + 20
            # A turned block's corners stand up to 8.3 px outside its square, and each is cut
            # to a whole pixel.
            left, right = home + least - 10, home + 40 + most + 10
        out.append((strongest, left, right, {old_page(x, 0) for x in range(home, home + 40)}))
    return out


def block_faults(rgb, t):
    """What the blocks of the old page at time t (ms) show that no such block gives: a colour
    that is no mix of the old page's blue and white over the new page; either colour stronger
    than the blocks that carry it and can reach that column give, each stacked three deep (a
    point lies under at most three rows of them); and, between the pages, no block's texture:
    the old page's blue and white meet inside a block under one opacity where its columns'
    edge crosses it, where a block of one flat colour has none."""
    reach = block_reach(t)
    strongest = {}
    for colour in (OLD_BLUE, OLD_WHITE):
        bound = []
        for x in range(800):
            kept = 1.0
            for most, left, right, colours in reach:
                if left <= x < right and colour in colours:
                    kept *= (1 - most) ** 3
            bound.append(1 - kept + 0.03)
        strongest[colour] = bound
    # The columns of the window that blocks on their way can reach.
    moving = [(left, right) for most, left, right, _ in reach if 0 < most < 1]
    x0, x1 = (min(l for l, _ in moving), max(r for _, r in moving)) if moving else (0, 0)
    x0, x1 = max(x0, 0), min(x1, 799)
    foreign, strong, points, edges = [], [], 0, 0
    for y in range(0, 600, 2):
        for x in range(0, 800, 2):
            layers = old_over_new(rgb(x, y), new_page(x, y))
            inside = x0 <= x < x1
            points += inside
            if layers is None:
                foreign.append((x, y))
                continue
            a, b = layers
            if a > strongest[OLD_BLUE][x] or b > strongest[OLD_WHITE][x]:
                strong.append((x, y, a, b))
        for x in range(x0, x1):
            here = old_over_new(rgb(x, y), new_page(x, y))
            if not here or not 0.1 <= sum(here) <= 0.98:
                continue
            for q in ((x + 1, y), (x, y + 1)):
                there = old_over_new(rgb(*q), new_page(*q))
                if there and abs(sum(there) - sum(here)) <= 0.02 and abs(here[0] / sum(here) - there[0] / sum(there)) > 0.7:
                    edges += 1
                    break
    faults = []
    if len(foreign) > 0.002 * max(points, 1):
        x, y = foreign[0]
        faults.append(f"shows what neither page holds at {len(foreign)} of {points} points where blocks move, such as {rgb(x, y)} at {(x, y)}")
    if strong:
        x, y, a, b = strong[0]
        faults.append(f"shows the old page stronger than its blocks can at {len(strong)} points, such as {rgb(x, y)} at {(x, y)} "
                      f"(blue {a:.2f}, white {b:.2f}; at most {strongest[OLD_BLUE][x]:.2f} and {strongest[OLD_WHITE][x]:.2f} there)")
    if moving and edges < 50:
        faults.append(f"shows blocks of no texture: the old page's blue and white meet inside a block at {edges} points")
    return faults


def transition(p, kind, hold, seed, rule=None):
    """A page transition of a kind held at the share hold of its way. The kinds that leave
    each pixel in its place are held to the share of the new page each point shows by the
    shape of that kind and the direction it was asked for (the rule fade to its rule's grey
    rows, rule), at points drawn at random from seed; the raster to its rows sliding
    sideways; rotate and zoom, which move the pages, to the pages' colours, blended."""
    rgb = p.rgb

    def at(x, y):
        """What (x, y) shows of the two pages at that same point: "old", "new", "blend" with the
        new page's share, or "off" when it is no mix of them there."""
        c, o, n = rgb(x, y), old_page(x, y), new_page(x, y)
        d = [b - a for a, b in zip(o, n)]
        s = sum((v - a) * e for v, a, e in zip(c, o, d)) / sum(e * e for e in d)
        s = min(max(s, 0.0), 1.0)
        if max(abs(v - (a + s * e)) for v, a, e in zip(c, o, d)) > 10:
            return "off", None
        return ("old", 0.0) if near(c, o) else ("new", 1.0) if near(c, n) else ("blend", s)

    def fail(why):
        raise Refused(f"the {kind} transition {why}")

    # Points 6 px or more off the pages' own edges (columns 50 px wide, rows 40 px high),
    # where blurs and turns mix them.
    pick = random.Random(seed)
    points = []
    while len(points) < 5000:
        x, y = pick.randrange(800), pick.randrange(600)
        if 6 <= x % 50 <= 44 and 6 <= y % 40 <= 34:
            points.append((x, y))
    looks = {q: at(*q) for q in points}
    count = {k: sum(v[0] == k for v in looks.values()) for k in ("old", "new", "blend", "off")}
    share = {k: v / len(looks) for k, v in count.items()}
    shares = sorted(s for k, s in looks.values() if k == "blend")
    state = f"old {count['old']}, new {count['new']}, blend {count['blend']}, off {count['off']} of {len(looks)} points"

    def in_place(least):
        if share["off"] > 1 - least:
            fail(f"shows at {count['off']} of {len(looks)} points what neither page holds there")

    def follows(want, what, tolerance=0.06):
        """Each point shows the new page by the share want(x, y), at 97 of 100 points."""
        wrong = [q for q, (k, s) in looks.items() if k == "off" or abs(s - want(*q)) > tolerance]
        if len(wrong) > 0.03 * len(looks):
            x, y = wrong[0]
            fail(f"is no {what}: {len(wrong)} of {len(looks)} points show another share of the new page, such as "
                 f"{looks[wrong[0]][1]} for {want(x, y):.2f} at {wrong[0]} ({state})")

    clamp = lambda v: min(max(v, 0.0), 1.0)
    # The fades that ease do so out of the page transition's default curve: the new page's
    # share 1 - (1 - hold)^2.
    eased = 1 - (1 - hold) ** 2
    if kind == "cross":
        follows(lambda x, y: eased, f"even blend at {eased:.2f} of the new page")
    elif kind == "rule":
        # Each point turns when the eased level passes its value in the rule picture, over a
        # range of 64 values: the high values first.
        level, vague = int((1 - eased) * 255), 64
        top = ((level + 1) * (vague + 255)) >> 8

        def turned(x, y):
            v = rule[y][x]
            return 0.0 if v < top - vague else 1.0 if v >= top else (v - (top - vague)) / vague
        in_place(0.97)
        follows(turned, "fade through its rule picture", 0.08)
    elif kind == "wipe":
        # Asked for from left to right, with a soft edge 200 px wide: the columns left of the
        # edge show the new page, those right of it the old one.
        front = hold * (800 + 200)
        follows(lambda x, y: clamp((front - x) / 200), f"wipe from the left with its edge at x = {front - 100:.0f}")
    elif kind == "shadeoff":
        # A cross fade away from the edges, with one page blurred: 2 px beside its edges the
        # colours of its neighbouring stripes mix, which no blend at that point gives.
        in_place(0.95)
        if shares and shares[-1] - shares[0] > 0.12:
            fail(f"is no even blend away from the edges (shares {shares[0]:.2f} to {shares[-1]:.2f})")
        ys, xs = [pick.randrange(600) for _ in range(40)], [pick.randrange(800) for _ in range(40)]
        blurred = max(sum(at(x, y)[0] == "off" for x, y in edges) / len(edges) for edges in (
            [(50 * i + d, y) for i in range(1, 16) for d in (-2, 2) for y in ys],
            [(x, 40 * j + d) for j in range(1, 15) for d in (-2, 2) for x in xs]))
        if blurred < 0.3:
            fail(f"blurs neither page (at most {blurred:.2f} of the points beside a page's edges are mixed)")
    elif kind == "block":
        # Square blocks 40 px wide leave in turn from the left, a quarter of the time each: the
        # cells whose blocks have gone show the new page whole, those whose blocks have not left
        # the old page whole, and between them blocks move. Points of each cell 10 px or more
        # inside it, where blocks of the row below, rising as they leave, do not reach.
        cells, looks = {}, {}
        for column in range(20):
            for row in range(15):
                for _ in range(6):
                    q = (column * 40 + pick.randrange(10, 31), row * 40 + pick.randrange(10, 31))
                    looks[q] = at(*q)
                    cells.setdefault((column, row), set()).add(looks[q][0])
        count = {k: sum(v[0] == k for v in looks.values()) for k in ("old", "new", "blend", "off")}
        state = f"old {count['old']}, new {count['new']}, blend {count['blend']}, off {count['off']} of {len(looks)} points"

        def cell(c):
            return "new" if c == {"new"} else "old" if c == {"old"} else "other"
        t, spacing = hold * 8000, 6000 / 20
        for (column, row), c in cells.items():
            if column * spacing + 400 < t - 2000 and cell(c) != "new":
                fail(f"shows no new page whole in the cell at {(column * 40, row * 40)}, whose block has gone ({state})")
            if column * spacing - 400 > t and cell(c) != "old":
                fail(f"shows no old page whole in the cell at {(column * 40, row * 40)}, whose block has not left ({state})")
        moving = [q for q, (k, s) in looks.items() if cell(cells[(q[0] // 40, q[1] // 40)]) == "other"]
        # Between the columns gone and those not yet left, blocks are on their way: a cut
        # from one page to the other leaves none.
        if not moving or sum(looks[q][0] == "off" for q in moving) < 0.2 * len(moving):
            fail(f"moves no block: {len(moving)} points between the pages, few of them moved ({state})")
        # What moved there is the old page's blue and white away from their places, laid over
        # the new page as the blocks fade, as strong as the blocks that reach there can be: a
        # hole where the new page should show through (black, grey, a flat colour or a veil) is
        # not.
        faults = block_faults(rgb, t)
        if faults:
            fail("\n  ".join(faults) + f" ({state})")
    elif kind == "panel":
        # The screen in panels 100 px wide, eight to a row, which turn and fade in turn, row by
        # row: panel k of 48 starts at k/49 of the first half and fades over the second half,
        # its old page's share ((4000 - its time) / 4000)^2. Each point shows the new page under
        # the old page's blue or white, by its panel's share.
        t = hold * 8000

        def kept(column, row):
            start = int((row * 8 + column + 1) * 4000 / 49)
            return ((4000 - clamp((t - start) / 4000) * 4000) / 4000) ** 2
        faults = 0
        for (x, y) in points:
            dx, dy = x % 100 - 50, y % 100 - 50
            if dx * dx + dy * dy > 30 * 30:
                continue
            shown, under, want = rgb(x, y), new_page(x, y), kept(x // 100, y // 100)
            fits = [max(abs(v - (b + want * (o - b))) for v, b, o in zip(shown, under, page))
                    for page in ((0xF0, 0xF0, 0xF0), (0x30, 0x50, 0xC0))]
            faults += min(fits) > 24
        inner = sum(1 for x, y in points if (x % 100 - 50) ** 2 + (y % 100 - 50) ** 2 <= 30 * 30)
        if faults > 0.1 * inner:
            fail(f"fades no panels in turn: {faults} of {inner} points near their panel's centre show another share of the old page")
    elif kind == "raster":
        # Each row of the old page slides sideways by its own amount under the new page fading
        # in and a flash: in the middle of the screen, away from the gaps at the rows' ends, each
        # row shows the old page's stripes, 50 px wide and each of one colour, moved.
        shifts = []
        for y in [pick.randrange(600) for _ in range(40)]:
            along = [rgb(x, y) for x in range(250, 550)]
            edges = [x for x in range(299) if sum(abs(a - b) for a, b in zip(along[x], along[x + 1])) > 60]
            if len(edges) < 4 or any(abs(b - a - 50) > 1 for a, b in zip(edges, edges[1:])):
                fail(f"does not slide the old page's stripes along the row y = {y} (edges at {[250 + e for e in edges][:12]})")
            for a, b in zip([-1] + edges, edges + [299]):
                # An edge at the row's first pixel leaves no stripe before it (and a slice to
                # -1 would take the whole row).
                stripe = along[a + 2:b - 1] if b - 1 > a + 2 else []
                if stripe and any(not near(c, stripe[len(stripe) // 2], 12) for c in stripe):
                    fail(f"shows a stripe of the old page in more than one colour along the row y = {y}, x = {252 + a} to {249 + b}")
            shifts.append((250 + edges[0] + 1) % 50)
        if len(set(shifts)) < 4 or sum(s != 0 for s in shifts) < len(shifts) // 4:
            fail(f"does not ripple row by row (the old page's columns move by {sorted(set(shifts))} in {len(shifts)} rows)")
        orange = [rgb(*q) for q in points if (q[1] // 40) % 2 == 0]
        dark = [rgb(*q) for q in points if (q[1] // 40) % 2]
        mean = lambda cs: [sum(c[k] for c in cs) / len(cs) for k in range(3)]
        shown = sum(a - b for a, b in zip(mean(orange), mean(dark))) / (0xE0 + 0x80 + 0x20 - 0x30 - 0x20 - 0x20)
        if not 0.1 <= shown <= 0.95:
            fail(f"shows the new page's rows at {shown:.2f} of their strength")
    else:
        # Rotate and zoom move the pages: every colour a blend of the four of the pages, a
        # share of it blended (the new page fading in), and not both pages standing in place.
        def det(a, b, c):
            return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])
        dark, others = (0x30, 0x20, 0x20), [(0xF0, 0xF0, 0xF0), (0x30, 0x50, 0xC0), (0xE0, 0x80, 0x20)]
        corners = [[a - b for a, b in zip(c, dark)] for c in others]

        def of_the_pages(c):
            v = [a - b for a, b in zip(c, dark)]
            w = [det(*[v if i == k else corners[i] for i in range(3)]) / det(*corners) for k in range(3)]
            return min(w) >= -0.05 and sum(w) <= 1.05
        foreign = [q for q in looks if not of_the_pages(rgb(*q))]
        if len(foreign) > len(looks) // 20:
            fail(f"shows what neither page holds at {len(foreign)} of {len(looks)} points, such as {rgb(*foreign[0])} at {foreign[0]}")
        pure = sum(any(near(rgb(*q), c) for c in others + [dark]) for q in looks)
        if pure > len(looks) * 0.8:
            fail(f"blends nothing: {pure} of {len(looks)} points show a page's colour unmixed")
        if share["off"] < 0.1:
            fail(f"moves neither page ({state})")
        # Rotate turns the pages, zoom keeps them upright: along rows 15 px apart, the colours'
        # edges of upright pages stand at the same places, those of turned pages drift.
        places, per_row = [], []
        for y in range(150, 450, 15):
            along = [rgb(x, y) for x in range(100, 700)]
            edges = [x for x in range(599) if sum(abs(a - b) for a, b in zip(along[x], along[x + 1])) > 60]
            edges = [e for n, e in enumerate(edges) if n == 0 or e - edges[n - 1] > 3]
            per_row.append(len(edges))
            places += [e for e in edges if all(abs(e - q) > 3 for q in places)]
        drift = len(places) / max(sum(per_row) / len(per_row), 1)
        if kind == "rotate" and drift < 2:
            fail(f"turns neither page: the edges along its rows stand at {len(places)} places, about {drift:.1f} rows' worth")
        if kind == "zoom" and drift > 1.5:
            fail(f"turns the pages: the edges along its rows stand at {len(places)} places, about {drift:.1f} rows' worth")
    return state


# Dialogs and the settings sheet (the dialog scene, over its blue backdrop).

DIALOG_BACKDROP, BODY, BUTTON, WHITE = (0x20, 0x40, 0x60), (240, 240, 240), (170, 204, 244), (255, 255, 255)


def dialog_ready(p):
    if p.rgb(5, 5) != DIALOG_BACKDROP or sum(p.rgb(400, 300)) < 600:
        raise Refused("no dialog over the backdrop")


def dialog(mode):
    """A dialog of the scene: the backdrop shows round it, its light body holds dark text
    (the top-left corner turns red when the game behind the dialog sees a key); the folder
    dialog's one-line labels end before the browse button and the folder's edit box beside
    them. Each of the first start's dialogs and the hero-name dialog shows controls that only
    it has where they stand."""
    own = {"first": [((180, 320), BUTTON, "the default place's button"), ((620, 375), BUTTON, "the default place's button"),
                     ((180, 405), BUTTON, "the other place's button"), ((620, 425), BUTTON, "the other place's button"),
                     ((400, 280), BODY, "the body above the buttons"), ((400, 390), BODY, "the body between the buttons")],
           "choose": [((92, 222), (66, 150, 250), "the default's radio button, chosen"), ((92, 284), WHITE, "the other radio button"),
                      ((720, 302), BUTTON, "the browse button"), ((575, 430), BUTTON, "the decide button"),
                      ((700, 398), WHITE, "the folder's edit box"), ((400, 350), BODY, "the body above the edit box")],
           "name": [((400, 200), DIALOG_BACKDROP, "the backdrop above the dialog"), ((400, 400), DIALOG_BACKDROP, "the backdrop below it"),
                    ((350, 340), BUTTON, "the OK button"), ((520, 340), BUTTON, "the cancel button"),
                    ((450, 291), WHITE, "the given name's field"), ((400, 310), BODY, "the body under the fields")]}

    def look(p):
        faults = []
        if p.rgb(5, 5) != DIALOG_BACKDROP:
            faults.append(f"the backdrop at (5, 5) is {p.rgb(5, 5)}")
        if sum(p.rgb(400, 300)) < 600 and mode != "name":
            faults.append(f"no dialog body at the centre: {p.rgb(400, 300)}")
        left, top, right, bottom = (275, 283, 375, 300) if mode == "name" else (150, 100, 650, 500)
        if not any(sum(p.rgb(x, y)) < 200 for x in range(left, right) for y in range(top, bottom)):
            faults.append(f"no text in {(left, top, right, bottom)}")
        if mode == "choose":
            for what, (left, top, right, bottom) in [("the browse button's left end", (569, 290, 587, 316)),
                                                      ("the edit box's left end", (186, 390, 193, 407))]:
                if any(sum(p.rgb(x, y)) < 300 for x in range(left, right) for y in range(top, bottom)):
                    faults.append(f"a label's text runs into {what}")
        faults += point_faults(p, own.get(mode, []), 10)
        if mode == "name" and not any(sum(p.rgb(x, y)) < 300 for x in range(398, 500) for y in range(283, 300)):
            faults.append("no given name in its field")
        refuse_faults(f"the {mode} dialog is not as drawn", faults)
    return look


SHEET_PAGES = ["view", "control", "system", "sound"]
# The middle of each tab, on the row y = 69.
TAB_X = [167, 205, 257, 322]
TAB_PLAIN = (197, 204, 213)
# Each tab's face (left, top, right, bottom), from its rim to the line under the tabs.
TAB_FACES = [(150, 61, 184, 78), (189, 61, 223, 78), (228, 61, 288, 78), (293, 61, 353, 78)]
# Blocks of white list and slider fields, radio buttons and check boxes that only one page
# has there (left, top, right, bottom), each white throughout.
PAGE_CONTROLS = [[(445, 218, 578, 233), (445, 250, 578, 265)],
                 [(520, 438, 578, 453), (500, 470, 578, 485), (203, 382, 218, 395)],
                 [(228, 247, 237, 256), (228, 310, 237, 319), (405, 472, 423, 486)],
                 [(430, 196, 536, 212), (430, 228, 536, 243), (480, 259, 578, 274)]]


def tab_lit_share(rgb, page):
    """The share of a tab's face in the blue of a lit or hovered tab (its name's ink there
    too), where a plain tab and its ink are grey."""
    left, top, right, bottom = TAB_FACES[page]
    face = [rgb(x, y) for x in range(left, right) for y in range(top, bottom)]
    return sum(b - r > 25 for r, g, b in face) / len(face)


# The sheet's page below its tabs and above its buttons: its light grey body round its
# controls, group frames and labels (0.85 to 0.88 of these points on each page).
PAGE_AREA = (150, 90, 650, 520)


def page_body_share(rgb):
    left, top, right, bottom = PAGE_AREA
    points = [(x, y) for x in range(left, right, 5) for y in range(top, bottom, 5)]
    return sum(near(rgb(x, y), BODY, 4) for x, y in points) / len(points)


def page_shown(rgb, page):
    return all(min(rgb(x, y)) >= 250 for left, top, right, bottom in PAGE_CONTROLS[page]
               for x in range(left, right) for y in range(top, bottom))


def sheet_page(want, rgb=None):
    """The settings sheet showing page want: its own controls whole, and its tab alone lit,
    lit throughout, the others plain throughout. With rgb, the sheet is read through it (as
    laid out in a window of another size)."""
    def look(p):
        read = rgb or p.rgb
        faults = []
        shown = [page for page in range(4) if page_shown(read, page)]
        if shown != [want]:
            faults.append(f"the controls of {[SHEET_PAGES[q] for q in shown] or 'no page'} show, not of the {SHEET_PAGES[want]} page")
        shares = [tab_lit_share(read, page) for page in range(4)]
        # A lit tab's face is lit but for a few pixels of its name's edges (0.96 to 0.98).
        if shares[want] < 0.85 or any(share > 0 for page, share in enumerate(shares) if page != want):
            faults.append(f"the tabs' faces lit {[f'{share:.2f}' for share in shares]}, not the {SHEET_PAGES[want]} tab alone")
        body = page_body_share(read)
        if body < 0.7:
            faults.append(f"the page's body round its controls is light grey at {body:.2f} of its points")
        if read(5, 5) != DIALOG_BACKDROP:
            faults.append("the game behind the sheet saw a key")
        refuse_faults(f"the settings sheet does not show the {SHEET_PAGES[want]} page", faults)
    return look


def tab_bright_share(rgb, page):
    """The share of a tab's face in the bright blue of the keyboard's tab or one under the
    pointer, far from grey, where the shown page's tab of a sheet without the keyboard is
    paler."""
    left, top, right, bottom = TAB_FACES[page]
    face = [rgb(x, y) for x in range(left, right) for y in range(top, bottom)]
    return sum(b - r > 110 for r, g, b in face) / len(face)


def sheet_page_keyboard(want):
    """The settings sheet showing page want with the keyboard on its tab, as bright as a click
    leaves it under the pointer."""
    page = sheet_page(want)

    def look(p):
        page(p)
        share = tab_bright_share(p.rgb, want)
        if share < 0.5:
            raise Refused(f"the {SHEET_PAGES[want]} tab is lit pale ({share:.2f} bright), not as the keyboard's")
    return look


def sheet_page_dialog(want):
    """A page of the settings sheet as one of the scene's dialogs."""
    page = sheet_page(want)
    mode = dialog(SHEET_PAGES[want])

    def look(p):
        mode(p)
        page(p)
    return look


def tab_hovered(page):
    def look(p):
        if tab_lit_share(p.rgb, page) < 0.6:
            raise Refused(f"the {SHEET_PAGES[page]} tab does not show the pointer on it")
    return look


def list_open(p):
    """The screen mode's list open under it: its two choices, the shown one highlighted."""
    faults = []
    highlight, second = [p.rgb(x, y) for x, y in [(560, 165), (590, 165)]], [p.rgb(x, y) for x, y in [(560, 183), (590, 183)]]
    if any(not near(c, (195, 221, 252), 12) for c in highlight):
        faults.append(f"no highlighted first choice at (560, 165) and (590, 165): {highlight}")
    if any(min(c) < 250 for c in second) or not any(sum(p.rgb(x, y)) < 300 for x in range(405, 500) for y in range(177, 191)):
        faults.append(f"no second choice on white under the list: {second}")
    refuse_faults("the screen mode's list did not open", faults)


def list_shut(p):
    if any(sum(p.rgb(x, y)) < 300 for x in range(405, 500) for y in range(177, 191)):
        raise Refused("the screen mode's list is still open")


def view_page_with(look):
    """The display page of the settings sheet with look."""
    page = sheet_page(0)

    def both(p):
        page(p)
        look(p)
    return both


view_list_open = view_page_with(list_open)
view_list_shut = view_page_with(list_shut)


def slider_at_left(p):
    """The sound-effect volume's knob at the left end of its slider, not where it stood."""
    def knob(x, y):
        r, g, b = p.rgb(x, y)
        return r < 120 and 150 <= g <= 190 and b > 230
    moved = sum(knob(x, y) for x in range(427, 470) for y in range(197, 212))
    stayed = sum(knob(x, y) for x in range(530, 560) for y in range(197, 212))
    if moved < 100 or stayed or p.rgb(5, 5) != DIALOG_BACKDROP:
        raise Refused(f"the sound-effect slider's knob is not at its left end "
                      f"({moved} knob pixels there, {stayed} where it stood, the corner {p.rgb(5, 5)})")


def small_fit(p):
    """The settings sheet in a 640 x 480 window: its caption and its OK and Cancel buttons
    inside the window."""
    faults = []
    if (p.width, p.height) != (640, 480):
        faults.append(f"the window is {p.width} x {p.height}")
    caption = sum(near(p.rgb(x, y), (209, 209, 209), 6) for x in range(200, 440) for y in range(0, 60))
    buttons = sum(near(p.rgb(x, y), BUTTON, 6) for x in range(240, 560) for y in range(400, 480))
    if caption < 1000:
        faults.append(f"no caption of the sheet in the window's top rows ({caption} pixels of its colour)")
    if buttons < 1000:
        faults.append(f"no OK and Cancel buttons in the window's bottom rows ({buttons} pixels of their colour)")
    refuse_faults("the settings sheet does not fit a small window", faults)


def small_glyphs(p):
    """Texts drawn from glyphs made at the small window's size, texel for pixel, whose edges
    stay grey (two labels of the display page: about six grey pixels to a dark one), where
    glyphs made at the full size and shrunk kept their dark cores (about two to one)."""
    small_fit(p)
    dark = grey = 0
    for x0, y0, x1, y1 in ((158, 104, 260, 122), (158, 274, 290, 292)):
        for x in range(x0, x1):
            for y in range(y0, y1):
                v = sum(p.rgb(x, y)) // 3
                dark += v < 60
                grey += 60 <= v < 180
    if grey < 4 * dark:
        raise Refused(f"the labels have {grey} grey pixels to {dark} dark ones")


def small_sound_page(p):
    """The sound page of the sheet in the small window, read where it is drawn (four fifths)."""
    small_fit(p)
    sheet_page(3, lambda x, y: p.rgb(x * 4 // 5, y * 4 // 5))(p)


def chooser(p):
    """The folder chooser alone, no longer dimmed: its title bar, its white list, also where
    the box stood, and its OK and cancel buttons, which no other dialog has there."""
    refuse_faults("the folder chooser does not stand alone", point_faults(p, [
        ((5, 5), DIALOG_BACKDROP, "the backdrop"), ((580, 110), (209, 209, 209), "the title bar"),
        ((400, 200), WHITE, "the list"), ((300, 270), WHITE, "the list"), ((400, 330), WHITE, "the list"),
        ((500, 420), WHITE, "the list"), ((180, 462), BUTTON, "the OK button"), ((350, 462), BUTTON, "the cancel button"),
        ((400, 485), BODY, "the body under the buttons")], 10))


def chooser_boxed(p):
    """The box over the folder chooser."""
    if min(p.rgb(400, 200)) > 200 or min(p.rgb(400, 300)) < 240:
        raise Refused("no box over the folder chooser")


def _count(p, left, top, right, bottom, test):
    return sum(1 for x in range(left, right) for y in range(top, bottom) if test(p.rgb(x, y)))


def _dark(c):
    return sum(c) < 300


def _paper(c):
    return min(c) >= 250


def name_fields(p):
    return _count(p, 272, 282, 376, 300, _paper) >= 500 and _count(p, 397, 282, 501, 300, _paper) >= 500


def names_typed(p):
    """The hero-name dialog with text in both its fields."""
    faults = []
    if not name_fields(p):
        faults.append("no name dialog with its two fields")
    elif _count(p, 275, 283, 375, 300, _dark) < 40:
        faults.append("no typed family name")
    if _count(p, 398, 283, 500, 300, _dark) < 40:
        faults.append("no typed given name")
    refuse_faults("typing into the name dialog failed", faults)


def name_dialog_gone(p):
    """The dialog gone, and the game behind it saw no key."""
    faults = []
    if sum(p.rgb(400, 300)) > 400:
        faults.append(f"the dialog still stands: {p.rgb(400, 300)} at its centre")
    if p.rgb(5, 5) != DIALOG_BACKDROP:
        faults.append("the game behind the dialog saw a key")
    refuse_faults("the name dialog did not end as asked", faults)


def again_empty(p):
    """The second name dialog before the typing: both fields white, nothing in them but the
    family name's caret."""
    if not name_fields(p) or _count(p, 275, 283, 375, 300, _dark) >= 40 or _count(p, 398, 283, 500, 300, _dark) > 10:
        raise Refused("no second name dialog with empty fields")


def again_typed(p):
    """The second name dialog with what was typed in its family name, none in the given name."""
    faults = []
    if not name_fields(p):
        faults.append("no name dialog with its two fields")
    elif _count(p, 275, 283, 375, 300, _dark) < 40:
        faults.append("nothing typed shows in the family name")
    elif _count(p, 398, 283, 500, 300, _dark) > 10:
        faults.append("the typing went into the given name")
    refuse_faults("the second name dialog did not take what was typed into it", faults)


def effects_list_open(p):
    return any(sum(p.rgb(x, y)) < 300 for x in range(405, 451) for y in range(277, 290))


def effects_list(open_):
    def look(p):
        if effects_list_open(p) != open_:
            raise Refused(f"the page effects' list is {'shut' if open_ else 'open'}")
    return look


def effects_fast_chosen(p):
    """The page effects' list opened again with 高速 lit as chosen, 通常 on white."""
    fast, usual = p.rgb(560, 249), p.rgb(560, 266)
    if not (fast[2] > fast[0] + 40 and min(usual) > 240) or p.rgb(5, 5) != DIALOG_BACKDROP:
        raise Refused(f"not the item above the one shown picked (高速's row {fast}, 通常's row {usual}, the corner {p.rgb(5, 5)})")


# The keyboard going round the settings sheet's display page by Tab and Shift+Tab.

# The frame the toolkit draws round the item that has the keyboard, three pixels wide.
KEYBOARD_RING = (100, 168, 248)
# Where that frame stands (left, top, right, bottom, its outer edges) round the display
# page's places: its tab, the screen mode's list, the text window's density slider, and
# the sheet's OK and Cancel buttons.
RING_BOXES = {"the display tab": (146, 56, 187, 81), "the screen mode's list": (398, 128, 603, 153),
              "the density slider": (423, 338, 586, 363), "OK": (342, 531, 444, 556),
              "Cancel": (446, 531, 548, 556)}


def _ring_sides(p, box):
    """The share of each side of box (top, bottom, left, right) that the keyboard's frame
    covers, and its pixels in the sheet outside box."""
    left, top, right, bottom = box

    def ring(x, y):
        return near(p.rgb(x, y), KEYBOARD_RING, 4)
    sides = (sum(any(ring(x, y) for y in range(top, top + 3)) for x in range(left, right + 1)) / (right - left + 1),
             sum(any(ring(x, y) for y in range(bottom - 2, bottom + 1)) for x in range(left, right + 1)) / (right - left + 1),
             sum(any(ring(x, y) for x in range(left, left + 3)) for y in range(top, bottom + 1)) / (bottom - top + 1),
             sum(any(ring(x, y) for x in range(right - 2, right + 1)) for y in range(top, bottom + 1)) / (bottom - top + 1))
    outside = sum(ring(x, y) for x in range(143, 658, 2) for y in range(50, 568, 2)
                  if not (left <= x <= right and top <= y <= bottom))
    return sides, outside


def keyboard_on(where):
    """The display page of the sheet with the keyboard's frame whole round where (a name of
    RING_BOXES) and nowhere else."""
    page = sheet_page(0) if where != "the display tab" else sheet_page_keyboard(0)

    def look(p):
        page(p)
        sides, outside = _ring_sides(p, RING_BOXES[where])
        if min(sides) < 0.75 or outside > 5:
            raise Refused(f"the keyboard's frame is not round {where} alone (its sides "
                          f"{[f'{s:.2f}' for s in sides]} framed, {outside} of its pixels elsewhere)")
    return look


def density_knob_at_left(p):
    """The text window's density slider with the keyboard, its knob at the left end, not at
    the right where it stood."""
    keyboard_on("the density slider")(p)

    def knob(x, y):
        return near(p.rgb(x, y), (107, 173, 251), 3)
    moved = sum(knob(x, y) for x in range(427, 447) for y in range(344, 358))
    stayed = sum(knob(x, y) for x in range(460, 583) for y in range(344, 358))
    if moved < 80 or stayed:
        raise Refused(f"the density slider's knob is not at its left end ({moved} knob pixels there, {stayed} elsewhere)")


# A choice over a message window whose text ran on from one page into the next.

CHOICE_PANEL, NIGHT_SEA_SKY = (35, 46, 74), (44, 63, 93)


def choice_items_shown(p):
    return all(near(p.rgb(560, y), CHOICE_PANEL, 8) for y in (260, 318))


def _text_right(p, y0, y1):
    xs = [x for x in range(20, 780) for y in range(y0, y1) if min(p.rgb(x, y)) > 225]
    return max(xs) if xs else None


def choice_over_two_pages(p):
    """The choice's two items over the night harbour, nothing over them (the load's question
    gone from beside them), and below them the message window as two pages of one speaker
    left it: her name on the plate above the window, the first page's short line (to
    x = 210) and under it the second page's long one (to x = 504). A window that kept the
    second page alone shows its long line first and nothing under it."""
    faults = []
    if not choice_items_shown(p):
        faults.append(f"no choice's items ({p.rgb(560, 260)} at (560, 260), {p.rgb(560, 318)} at (560, 318))")
    if not near(p.rgb(120, 300), NIGHT_SEA_SKY, 10):
        faults.append(f"something over the sky beside the items: {p.rgb(120, 300)} at (120, 300)")
    name = sum(1 for y in range(400, 428) for x in range(40, 210) if min(p.rgb(x, y)) > 225)
    if name < 60:
        faults.append(f"no name on the plate ({name} white pixels)")
    first, second = _text_right(p, 455, 487), _text_right(p, 487, 520)
    if first is None or not 190 <= first <= 235:
        faults.append(f"the first line ends at x = {first}, not where the first page's text ends (210)")
    if second is None or not 480 <= second <= 525:
        faults.append(f"the second line ends at x = {second}, not where the second page's text ends (504)")
    refuse_faults("the choice does not stand over both pages' text", faults)


def no_choice(p):
    """Anything but the choice's items: a screen between two runs of the game."""
    if choice_items_shown(p):
        raise Refused("the choice's items stand")


def game_question(focus):
    """The game's yes/no question over the page, its text on one line and its はい (focus
    "yes") or いいえ button focused."""
    lit = {"yes": (500, 329), "no": (620, 329)}[focus]

    def look(p):
        faults = point_faults(p, [(lit, (60, 110, 126), f"the focused {focus} button"),
                                  ((120, 300), (32, 41, 70), "the question's panel")], 12)
        if not has_text(p, 120, 680, 262, 285, 600):
            faults.append("no question's text")
        refuse_faults("no yes/no question over the page", faults)
    return look
