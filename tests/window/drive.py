"""Driving programs in an X server: starting them, photographing their windows until a look
passes, pointer and keys through xdotool, their traces, and the steps a player retries on
a busy machine (retry, act_on_title, bring_menu_bar)."""
import contextlib
import os
import queue
import select
import signal
import subprocess
import threading
import time

import looks
from looks import Refused
from pictures import Picture

# The game's window, by its title (a pattern: the search does not match its non-ASCII end).
GAME = "^Quillbrae"

# The longest wait for a window's first frame: a sanitizer build starts slowly on a busy
# machine (a dialog's first frame took 6 s of it at a load of 45).
FIRST_FRAME_LIMIT = 300


def until(seconds, done, pause=0.1):
    """True once done() is, within the seconds."""
    end = time.monotonic() + seconds
    while not done():
        if time.monotonic() >= end:
            return False
        time.sleep(pause)
    return True


class XServer:
    """An Xvfb of its own, on a free display it picks and names through a pipe."""

    def __init__(self, log, reset=False):
        read, write = os.pipe()
        args = ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]
        # A server that resets when its last client leaves has none for the next scene.
        self.process = subprocess.Popen(args + ([] if reset else ["-noreset"]), pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=open(log, "wb"))
        os.close(write)
        number = b""
        # On a busy machine with many displays taken, finding a free one takes seconds.
        end = time.monotonic() + 120
        while not number.endswith(b"\n") and time.monotonic() < end and self.process.poll() is None:
            if select.select([read], [], [], 0.2)[0]:
                got = os.read(read, 64)
                if not got:
                    break
                number += got
        os.close(read)
        if not number.strip():
            self.stop()
            raise RuntimeError(f"Xvfb did not start:\n{open(log, errors='replace').read()}")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


@contextlib.contextmanager
def on_display(display):
    """The programs started and the windows looked at inside are on display."""
    was = os.environ["DISPLAY"]
    os.environ["DISPLAY"] = display
    try:
        yield
    finally:
        os.environ["DISPLAY"] = was


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True).stdout


def key(*keys):
    xdotool("key", *keys)


def click():
    xdotool("click", "1")


def search(title):
    """The newest visible window of a title (a pattern), or None."""
    found = xdotool("search", "--onlyvisible", "--name", title).split()
    return found[-1] if found else None


def point_at(wid, x, y):
    """Moves the pointer onto (x, y) of the window as a player's pointer moves: a warp beside
    the point, then relative motion onto it (the window may not see a warp)."""
    xdotool("mousemove", "--window", wid, x - 10, y + 8, "mousemove_relative", "--", 10, -8)


def shoot(wid):
    shot = subprocess.run(["xwd", "-silent", "-id", str(wid)], capture_output=True)
    return Picture.from_xwd(shot.stdout) if shot.returncode == 0 else None


def shots(title, seconds, pause):
    """Pictures of the newest visible window of a title, taken by a thread of their own so
    that looking at one does not delay the next, with that window."""
    taken = queue.Queue(maxsize=4)
    stop = threading.Event()

    def take():
        end, window, lookup = time.monotonic() + seconds, None, 0
        while time.monotonic() < end and not stop.is_set():
            # The window is looked up again each second and once it is gone: the program may
            # make it anew.
            if window is None or time.monotonic() > lookup:
                window, lookup = search(title), time.monotonic() + 1
            if window is not None:
                shot = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True)
                if shot.returncode == 0:
                    taken.put((window, shot.stdout))
                    time.sleep(pause)
                    continue
            window = None
            time.sleep(0.05)
        taken.put(None)
    thread = threading.Thread(target=take, daemon=True)
    thread.start()
    try:
        while (item := taken.get()) is not None:
            yield item
    finally:
        stop.set()
        while thread.is_alive():
            with contextlib.suppress(queue.Empty):
                taken.get(timeout=0.1)


def watch(png, title, seconds, look, pause=0.2):
    """Photographs the newest visible window of a title (a pattern) until a picture passes
    the look, for at most the seconds, pause seconds apart (with 0, as fast as pictures
    come); keeps the picture that passed as PNG, or the last one seen when none did, and
    raises the look's last refusal then. Returns the window."""
    failed, seen = Refused(f"no window \"{title}\" to look at within {seconds} s"), None
    for window, data in shots(title, seconds, pause):
        try:
            picture = Picture.from_xwd(data)
        except (ValueError, IndexError):
            continue
        seen = picture
        try:
            look(picture)
        except Refused as refused:
            failed = refused
            continue
        picture.save(png)
        return window
    if seen is not None:
        seen.save(png)
    raise Refused(f"{failed}\nlast look in {png}")


def seen(png, seconds, look, title=GAME):
    """True when watch finds a picture the look passes within the seconds."""
    try:
        watch(png, title, seconds, look)
        return True
    except Refused:
        return False


def passes(look, picture):
    try:
        look(picture)
        return True
    except Refused:
        return False


def log_text(path):
    try:
        return open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def written_since(folder, name, stamp):
    """True when a file of that name in the folder is newer than the file stamp."""
    since = os.path.getmtime(stamp)
    return any(os.path.getmtime(os.path.join(d, name)) > since for d, _, files in os.walk(folder) if name in files)


class Program:
    """A program of the run in the current display, its output in a log; with stop_at, it is
    stopped (SIGSTOP) once that line is in its output, and stopped is set."""

    def __init__(self, args, log, cwd, env=None, stop_at=None):
        self.log, self.name = log, os.path.basename(args[0])
        self.stopped = threading.Event()
        out = subprocess.PIPE if stop_at else open(log, "wb")
        self.process = subprocess.Popen(args, cwd=cwd, env={**os.environ, **(env or {})}, stdout=out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if stop_at:
            threading.Thread(target=self._read, args=(stop_at.encode(),), daemon=True).start()

    def _read(self, line):
        seen = b""
        with open(self.log, "ab", buffering=0) as log:
            while chunk := self.process.stdout.read1(65536):
                log.write(chunk)
                seen = (seen + chunk)[-4096:]
                if not self.stopped.is_set() and line in seen:
                    self.process.send_signal(signal.SIGSTOP)
                    self.stopped.set()

    def output(self):
        return log_text(self.log)

    def fail(self, why):
        raise AssertionError(f"{why}\n--- {self.log}:\n{self.output()}")

    def shows(self, png, seconds, look, why, title=GAME):
        """watch, failing with why and the program's output when no picture passes."""
        try:
            return watch(png, title, seconds, look)
        except Refused as refused:
            self.fail(f"{why}: {refused}")

    def alive(self):
        if self.process.poll() is not None:
            self.fail(f"the {self.name} ended early (status {self.process.returncode})")

    def running(self):
        return self.process.poll() is None

    def stop(self):
        """Stops the program and waits until it stands."""
        self.process.send_signal(signal.SIGSTOP)
        until(30, lambda: self.state() in ("T", None), 0.01)

    def go_on(self):
        self.process.send_signal(signal.SIGCONT)

    def state(self):
        try:
            return open(f"/proc/{self.process.pid}/stat").read().rsplit(") ", 1)[1].split()[0]
        except (OSError, IndexError):
            return None

    def count(self, text):
        return self.output().count(text)

    def traced(self, text, seconds=30, times=1):
        """Waits until the program's output has the text (times times)."""
        if not until(seconds, lambda: self.count(text) >= times):
            self.fail(f"no line \"{text}\" in the trace within {seconds} s")

    def end(self, what, gsave=None):
        """Ends the program as a session would and checks that it quit cleanly; with gsave,
        the game's save folder, where its global save must be written at its end. A program
        that hangs at its end fails here, not at CI's limit."""
        stamp = self.log + ".quit-stamp"
        open(stamp, "w").close()
        self.process.terminate()
        try:
            status = self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.fail(f"the {what} did not end within 60 s of SIGTERM")
        if status != 0:
            self.fail(f"the {what} exited with {status}")
        if gsave and not written_since(gsave, "gsave.dat", stamp):
            self.fail(f"the {what} did not write its global save at its end")

    def kill(self):
        """The program may still be writing into its folder: it is given 10 s to end."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.send_signal(signal.SIGCONT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def retry(program, act, png, seconds, look, tries, why=None, title=GAME):
    """Acts (act(attempt), attempts counted from 0), then watches until a picture passes the
    look within the seconds (a number, or seconds(attempt)). A program busy elsewhere may
    miss the act and still show what stood before: while it runs it is acted on again, tries
    times in all. Returns the window; the last refusal fails the program with why, or is
    raised without one."""
    for attempt in range(tries):
        program.alive()
        act(attempt)
        try:
            return watch(png, title, seconds(attempt) if callable(seconds) else seconds, look)
        except Refused as refused:
            last = refused
    program.alive()
    if why:
        program.fail(f"{why}: {last}")
    raise last


def act_on_title(program, act, title_png, png, look, why):
    """Acts on the game's title at rest (act()) until a picture passes the look: an act the
    title missed leaves it standing, and it is done again. The screen it opens may be slow
    to show its first frame (the settings sheet), and an act that comes meanwhile reaches
    it: the act is done only while the title stands, and the last wait is a first frame's."""
    def on_title(attempt):
        if seen(title_png, 5, looks.title):
            act()
    return retry(program, on_title, png, lambda attempt: FIRST_FRAME_LIMIT if attempt == 3 else 20, look, tries=4, why=why)


def point_at_top_edge(wid):
    """The pointer comes onto the window's top edge from below, as a player's brings the menu
    bar."""
    point_at(wid, 400, 120)
    point_at(wid, 400, 5)


def bring_menu_bar(program, wid, png, why=None):
    """The menu bar slides in with the pointer at the top edge. Its delays run on the game's
    frames: while it does not show, the pointer leaves the edge and comes back."""
    return retry(program, lambda attempt: point_at_top_edge(wid), png, 8, looks.bar, tries=5, why=why)


class Story:
    """The steps of one program's run, in order: reaching a step takes those before it that
    have not been taken, so that a test of a later step also runs alone. Once a step has
    failed, the steps after it fail at once."""

    def __init__(self, *steps):
        self.steps, self.done, self.broken = steps, set(), None

    def reach(self, step):
        if step in self.done:
            return
        for s in self.steps:
            if self.broken:
                raise AssertionError(f"an earlier step of this run failed: {self.broken}")
            if s in self.done:
                continue
            try:
                s(self)
            except BaseException:
                self.broken = s.__name__
                raise
            self.done.add(s)
            if s is step:
                return


# Scenes with the menu bar or a dialog, whose first frame may take long; their trace says
# when it was shown.
SLOW_FIRST_FRAME = {"dialog_scene", "director_scene", "save_scene"}


def start_scene(run, name, log, env=None, trace=False):
    """A test-only scene in the current display, its settings and runtime files in the run's."""
    return Program([run.scene(name)], log, run.work,
                   {"XDG_CONFIG_HOME": run.path("config"), "XDG_RUNTIME_DIR": run.work,
                    **({"GEAR_DEBUG_TRACE": "1"} if trace else {}), **(env or {})})


def show_scene(run, name, title, wait, png, look, env=None, trace=None, ready=None, actions=None):
    """Runs a test-only scene (its window's title a pattern) and photographs it until the
    picture passes the look, within several times its usual time (wait, seconds), since a
    busy machine draws late; keeps the picture as PNG, then ends the scene. A scene the user
    acts on (actions, called with the scene's Program and its window) is acted on once it is
    ready for that: once its trace shows the line trace, or a picture passes the look ready.
    When the picture after the actions fails, the scene starts again from the beginning and
    is acted on anew, while the step's time lasts. A scene of SLOW_FIRST_FRAME is looked at
    once its first frame was shown."""
    pattern, log, notes = f"^{title}$", run.path(f"{name}.log"), run.path(f"{name}.actions")
    usual = 5 * wait + 10
    drawn = "scene: the first frame was shown" if name in SLOW_FIRST_FRAME else None
    # Room for three starts, each with its wait to be ready and its look.
    deadline = time.monotonic() + usual * (6 if actions else 1)
    while True:
        scene = start_scene(run, name, log, env, bool(trace or drawn))
        try:
            # The wait for the first frame does not count against the step's time.
            if drawn:
                since = time.monotonic()
                scene.traced(drawn, FIRST_FRAME_LIMIT)
                deadline += time.monotonic() - since
            if trace:
                scene.traced(trace, 60)
            if ready:
                watch(run.path(f"{name}-ready.png"), pattern, usual, ready)
            if actions:
                try:
                    actions(scene, search(pattern))
                except Exception as failed:  # the look after them says whether they did what they should
                    with open(notes, "a") as out:
                        out.write(f"{failed}\n")
            left = max(5, deadline - time.monotonic())
            try:
                watch(png, pattern, min(left, usual), look)
            except Refused as refused:
                if not actions or time.monotonic() >= deadline:
                    if not scene.running():
                        scene.fail(f"the {title} ended early; {refused}")
                    raise
                print(f"the {title} did not show what its actions should do; it starts again")
                scene.end(title)
                continue
            scene.end(title)
            return
        finally:
            scene.kill()


def bind_spare_keys(characters):
    """xdotool types a character the keyboard lacks by binding it to a spare key for the time
    of its press, and a slow program that reads the press after the binding is gone sees no
    character (the sanitizer build under load lost one in three): the characters are bound
    to spare keys for the whole step, so each press means its character whenever it is read."""
    table = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True).stdout.splitlines()
    spare = [line.split()[1] for line in table if len(line.split()) == 3]
    binds = []
    for code, c in zip(spare, characters):
        binds += ["-e", f"keycode {code} = U{ord(c):04X} U{ord(c):04X}"]
    subprocess.run(["xmodmap", *binds], check=True)


def type_text(text):
    xdotool("type", "--delay", 80, text)
