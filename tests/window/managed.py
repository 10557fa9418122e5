"""The game under window managers: on its own copy of the sample's data (a settings file
beside it names a save place and puts the window in the top-left corner, so nothing is
asked) in an X server of its own for each run."""
import os
import re
import shutil
import struct
import subprocess

import looks
from drive import FIRST_FRAME_LIMIT, GAME, Program, XServer, on_display, until, watch


class Managed:
    def __init__(self, run, name):
        self.run, self.name = run, name
        self.folder = run.path("managed")
        if not os.path.exists(os.path.join(self.folder, "data")):
            shutil.copytree(os.path.join(run.sample, "data"), os.path.join(self.folder, "data"))
        for old in ("saves", "config"):
            shutil.rmtree(os.path.join(self.folder, old), ignore_errors=True)
        self.saves = os.path.join(self.folder, "saves")
        os.makedirs(self.saves)
        settings = open(os.path.join(run.sample, "config.org"), "rb").read()
        settings = re.sub(rb"(?m)^\[config\]", b"[config]\nsavedest=" + self.saves.encode(), settings)
        settings = re.sub(rb"(?m)^pos=.*", b"pos=0,0", settings)
        open(os.path.join(self.folder, "config.cfg"), "wb").write(settings)
        self.server = XServer(os.path.join(self.folder, "xvfb.log"))
        self.display = on_display(self.server.display)
        self.display.__enter__()
        self.programs, self.game = [], None
        self.log = os.path.join(self.folder, f"{name}.log")

    def start_x(self, *args):
        """A program of the run's server."""
        program = subprocess.Popen(args, stdout=open(os.path.join(self.folder, "x-programs.log"), "ab"),
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.programs.append(program)
        return program

    def keep_place(self, x, y):
        """The window's place the settings name, as a game that ended there keeps it."""
        path = os.path.join(self.folder, "config.cfg")
        settings = re.sub(rb"(?m)^pos=.*", b"pos=%d,%d" % (x, y), open(path, "rb").read())
        open(path, "wb").write(settings)

    def start_game(self):
        self.game = Program([self.run.game], self.log, self.folder,
                            {"GEAR_DEBUG_TRACE": "1", "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
                             "XDG_RUNTIME_DIR": self.run.work})
        return self.game

    def title(self, why):
        """Waits for the title at rest; a title that does not show keeps what was seen for a
        look, and says where the game's windows stood and whether the game still ran."""
        shot = self.run.path("managed-title.png")
        try:
            return watch(shot, GAME, FIRST_FRAME_LIMIT, looks.title)
        except looks.Refused as refused:
            seen = f"last look in {self.run.photo('managed-title')}"
            if os.path.exists(shot):
                shutil.copy(shot, self.run.photo("managed-title"))
            else:
                seen = "no picture of the window could be taken"
            tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
            windows = "\n".join(line for line in tree.splitlines() if "quillbrae" in line.lower()) or "no window of the game"
            ran = "the game still ran" if self.game.running() else "the game had ended"
            self.game.fail(f"the title did not show {why}: {refused}\n{seen}\n{windows}\n{ran}")

    def end(self):
        self.game.end(f"game under a window manager ({self.name})", self.saves)

    def close(self):
        if self.game:
            self.game.kill()
        for program in self.programs:
            program.kill()
            program.wait()
        self.server.stop()
        self.display.__exit__(None, None, None)


def client_origin(wid):
    """The window's top-left corner on the screen, from its xwd header."""
    header = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True).stdout[:100]
    if len(header) < 100:
        return None
    h = struct.unpack(">25I", header)
    return h[22], h[23]


def framed(wid):
    """True once a window manager has taken the window into a frame of its own: its parent is
    no longer the root window."""
    tree = subprocess.run(["xwininfo", "-tree", "-id", wid], capture_output=True, text=True)
    parents = [line for line in tree.stdout.splitlines() if line.strip().startswith("Parent window id: ")]
    return tree.returncode == 0 and bool(parents) and "(the root window)" not in parents[0]


def start_manager(m, name):
    """Starts the window manager, its own files in the run's folder, and returns once it frames
    a window (not all managers announce themselves: some only take the screen's map requests)."""
    home = os.path.join(m.folder, f"home-{name}")
    os.makedirs(home, exist_ok=True)
    m.start_x("env", f"HOME={home}", name)
    probe = m.start_x("xlogo", "-geometry", "100x100+1100+880")

    def probe_framed():
        ids = subprocess.run(["xdotool", "search", "--name", "^xlogo$"], capture_output=True, text=True).stdout.split()
        return bool(ids) and framed(ids[0])
    if not until(FIRST_FRAME_LIMIT, probe_framed, 0.2):
        raise AssertionError(f"{name} framed no window within {FIRST_FRAME_LIMIT} s:\n"
                             f"{open(os.path.join(m.folder, 'x-programs.log'), errors='replace').read()}")
    probe.kill()
    probe.wait()
