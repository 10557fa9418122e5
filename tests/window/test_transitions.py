"""Each page transition (tests/scenes/transition_scene.cpp) from blue and white columns to
orange and dark rows over 8 s, held halfway (reached in half a second): photographed once
the scene's trace says it holds there, and looked at in points drawn afresh each run (from
the seed it reports; SMOKE_SEED draws them again). Then the screen shake."""
import functools
import os
import random
import subprocess

import pytest

import looks
from drive import show_scene
from pictures import read_png

HOLD = 0.5
SEED = int(os.environ.get("SMOKE_SEED") or random.randrange(32768))


@functools.lru_cache(maxsize=None)
def rule_rows(picture_tool, amap):
    """The grey rows of the rule picture the scene wrote, read through picture-tool."""
    subprocess.run([picture_tool, "png", amap, amap + ".png"], check=True, capture_output=True)
    width, height, values = read_png(open(amap + ".png", "rb").read())
    if len(values) != width * height:
        raise AssertionError("the rule picture is not grey")
    return [values[y * width:(y + 1) * width] for y in range(height)]


@pytest.mark.parametrize("kind", looks.TRANSITIONS)
def test_transition_held_halfway(run, kind):
    def look(p):
        rule = rule_rows(run.picture_tool, run.path("pic", "rings.amap")) if kind == "rule" else None
        try:
            looks.transition(p, kind, HOLD, SEED, rule)
        except looks.Refused as refused:
            raise looks.Refused(f"{refused} (points from seed {SEED}; SMOKE_SEED={SEED} draws them again)")
    show_scene(run, "transition_scene", "transition scene", 3, run.photo(f"transition-{kind}"), look,
               {"SCENE_TRANSITION": kind, "SCENE_HOLD": str(HOLD)}, trace="scene: the transition holds at")


def test_screen_shake_moves_the_picture(run):
    show_scene(run, "transition_scene", "transition scene", 2, run.photo("transition-shake"), looks.shake,
               {"SCENE_TRANSITION": "shake"})
