"""The session's end (SIGTERM, SIGHUP) ends the game whatever stands in its way: a box shown in a
window of its own before the game's window is made (settings that cannot be read), or the lock
of its settings and saves folders held by a copy of the game that was stopped (kill -STOP, a
suspended session) while it held them. Each must end within 60 s of the signal; a game that
waited on either did not end at all."""
import fcntl
import os
import re
import shutil
import signal
import subprocess

import pytest

from drive import FIRST_FRAME_LIMIT, GAME, Program, search, until, xdotool

LOCK = ".gear-folder.lock"


def shown(process):
    """A visible window of the process."""
    return xdotool("search", "--onlyvisible", "--pid", process.pid).split()


def ended(game, what, sig):
    game.process.send_signal(sig)
    try:
        return game.process.wait(60)
    except subprocess.TimeoutExpired:
        game.fail(f"the game did not end within 60 s of {sig.name} {what}")


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP], ids=["SIGTERM", "SIGHUP"])
def test_a_box_before_the_window_waits_for_nobody(run, sig):
    folder = run.path(f"no-settings-{sig.name}")
    os.makedirs(folder)
    game = Program([run.game], run.path(f"no-settings-{sig.name}.log"), folder,
                   env={"XDG_CONFIG_HOME": os.path.join(folder, "config")})
    try:
        if not until(FIRST_FRAME_LIMIT, lambda: shown(game.process) or not game.running()):
            game.fail("no box within the limit")
        game.alive()
        assert ended(game, "while its box stood", sig) == 1, game.output()
        assert "アプリケーション設定ファイルが読み込めませんでした" in game.output()
    finally:
        game.kill()


@pytest.fixture
def held(run):
    """A game's folder (its settings beside its data, its saves below) whose locks a stopped
    process holds."""
    folder = run.path("locks-held")
    saves = os.path.join(folder, "saves")
    os.makedirs(saves)
    os.symlink(os.path.join(run.sample, "data"), os.path.join(folder, "data"))
    settings = open(os.path.join(run.sample, "config.org"), "rb").read()
    settings = re.sub(rb"(?m)^\[config\]\r$", b"[config]\r\nsavedest=" + saves.encode() + b"\r", settings)
    open(os.path.join(folder, "config.cfg"), "wb").write(settings)
    read, write = os.pipe()
    holder = os.fork()
    if holder == 0:
        try:
            # The folders themselves too, as anyone who may open them could.
            for where in (folder, saves):
                fcntl.flock(os.open(os.path.join(where, LOCK), os.O_RDONLY | os.O_CREAT, 0o600), fcntl.LOCK_EX)
                fcntl.flock(os.open(where, os.O_RDONLY | os.O_DIRECTORY), fcntl.LOCK_EX)
            os.write(write, b"held")
            os.kill(os.getpid(), signal.SIGSTOP)
        finally:
            os._exit(0)
    os.close(write)
    assert os.read(read, 4) == b"held"
    os.close(read)
    try:
        yield folder
    finally:
        os.kill(holder, signal.SIGKILL)
        os.waitpid(holder, 0)
        shutil.rmtree(folder, ignore_errors=True)


def test_locks_a_stopped_copy_holds_do_not_keep_the_game_from_ending(run, held):
    game = Program([run.game], run.path("locks-held.log"), held)
    try:
        if not until(FIRST_FRAME_LIMIT, lambda: search(GAME) or not game.running()):
            game.fail("no game window within the limit")
        game.alive()
        assert ended(game, "while another process held its locks", signal.SIGTERM) == 0, game.output()
        assert f"/{LOCK}: held by another process" in game.output()
        assert os.path.exists(os.path.join(held, "saves", "gsave.dat")), game.output()
    finally:
        game.kill()
