"""scripts/play's build progress and its start of the game, over a stand-in cmake that
configures and builds in steps as Ninja reports them, and a stand-in game."""
import os
import pty
import subprocess

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STEPS = 40

FAKE_CMAKE = r"""#!/usr/bin/env bash
set -e
if [ "$1" != --build ]; then
  dir=${4}
  [ -f "$dir/CMakeCache.txt" ] || echo "-- The CXX compiler identification is GNU"
  touch "$dir/CMakeCache.txt"
  echo "-- Build files have been written to: $dir"
  exit 0
fi
dir=$2
echo "[0/2] Re-checking globbed directories..."
echo "[1/1] Re-running CMake..."
for i in $(seq STEPS); do
  echo "[$i/STEPS] Building step $i"
  [ "$i" != "${FAKE_FAIL_AT:-}" ] || { echo "step $i: error: it broke" >&2; exit 1; }
done
mkdir -p "$dir/sample" "$dir/game"
printf '#!/bin/sh\necho "game in $PWD with $*"\n' >"$dir/game/quillbrae"
chmod +x "$dir/game/quillbrae"
""".replace("STEPS", str(STEPS))


@pytest.fixture
def play(tmp_path):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "cmake").write_text(FAKE_CMAKE)
    (bin_dir / "cmake").chmod(0o755)
    build = tmp_path / "build"
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", BUILD_DIR=str(build), CMAKE_BUILD_PARALLEL_LEVEL="2")
    env.pop("FAKE_FAIL_AT", None)

    def run(*args, fail_at=None, terminal=False):
        if fail_at:
            env["FAKE_FAIL_AT"] = str(fail_at)
        command = [os.path.join(ROOT, "scripts", "play"), *args]
        if not terminal:
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
            return done.returncode, done.stdout
        # On a terminal: stdout is a pseudo-terminal, read to its end.
        main, side = pty.openpty()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=side, stderr=side)
        os.close(side)
        out = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(main)
        return process.wait(timeout=300), out.decode()
    run.build = build
    return run


def test_a_first_build_shows_its_progress_in_tenths_and_says_the_game_comes_next(play):
    status, out = play("--preview")
    assert status == 0, out
    lines = out.splitlines()
    tenths = [f"play: building, step {s} of {STEPS} ({100 * s // STEPS}%)" for s in [1] + list(range(4, STEPS + 1, 4))]
    assert [line for line in lines if line.startswith("play: building, step")] == tenths
    assert lines.index("play: configuring the build first") < lines.index(tenths[0])
    assert lines[-2].startswith("play: built; starting the game") and "where saves go" in lines[-2]
    assert lines[-1] == f"game in {play.build}/sample with --preview"
    log = (play.build / "play-build.log").read_text()
    assert f"[{STEPS}/{STEPS}] Building step {STEPS}" in log and "The CXX compiler identification" in log
    # Configured once, the next start goes straight to the build.
    status, out = play()
    assert status == 0 and "configuring" not in out


def test_on_a_terminal_the_progress_is_one_line_rewritten(play):
    status, out = play(terminal=True)
    assert status == 0, out
    assert out.count("\rplay: building, step") == STEPS
    assert f"\rplay: building, step {STEPS} of {STEPS} (100%) \r\n" in out
    assert "step 0 of" not in out


def test_a_failed_build_shows_the_log_s_end_and_starts_nothing(play):
    status, out = play(fail_at=7)
    assert status == 1
    assert "step 7: error: it broke" in out and "play: the build failed" in out
    assert "play: built" not in out and "game in /" not in out
