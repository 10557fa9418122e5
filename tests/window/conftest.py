"""The run's fixtures: the build folder ($BUILD_DIR, built by scripts/smoke-window), a private
work folder, the X server the windows show in, and the photographs kept in the build folder
(smoke-window-NAME.png). A failed run leaves the work folder's pictures and logs in
$BUILD_DIR/smoke-window-failed."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from drive import XServer  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


# The order of a whole run: the game's own start first, on a fresh user folder; the looks'
# own tests last, once the pictures they refuse were taken.
ORDER = ["test_start", "test_preview", "test_scenes", "test_transitions", "test_gallery", "test_choice_load", "test_dialogs",
         "test_sheet", "test_pages", "test_managers", "test_lost_display", "test_looks"]
# Each test's limit: a test of a late step also takes the steps of its run before it, and a
# sanitizer build waits up to five minutes for a first frame.
TIME_LIMIT = 1200


def pytest_collection_modifyitems(items):
    def place(item):
        name = item.module.__name__
        return ORDER.index(name) if name in ORDER else len(ORDER)
    items.sort(key=place)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    def over(signum, frame):
        raise TimeoutError(f"{item.name} ran past its limit of {TIME_LIMIT} s")
    was = signal.signal(signal.SIGALRM, over)
    signal.alarm(TIME_LIMIT)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, was)


class Run:
    def __init__(self, build, work):
        self.build, self.work = build, work
        self.game = os.path.join(build, "game", "quillbrae")
        self.sample = os.path.join(build, "sample")
        self.picture_tool = os.path.join(build, "tools", "picture_tool", "picture-tool")
        self.preview_send = os.path.join(build, "tools", "preview_send", "preview-send")

    def photo(self, name):
        """A photograph kept in the build folder."""
        return os.path.join(self.build, f"smoke-window-{name}.png")

    def path(self, *names):
        """A file of the run's work folder."""
        return os.path.join(self.work, *names)

    def scene(self, name):
        return os.path.join(self.build, "tests", name)


def sample_top(folder):
    """What the top of the sample folder holds, by name, type and mode: a configure of the
    build (one run beside this run, as CI runs the sanitizer suite) makes and removes
    temporary files of CMake's own there, which changes that folder's time but none of the
    sample data."""
    out = []
    for name in sorted(os.listdir(folder)):
        st = os.lstat(os.path.join(folder, name))
        out.append((name, st.st_mode))
    return out


@pytest.fixture(scope="session")
def run(request):
    build = os.path.abspath(os.path.join(ROOT, os.environ.get("BUILD_DIR", "build")))
    failed_folder = os.path.join(build, "smoke-window-failed")
    shutil.rmtree(failed_folder, ignore_errors=True)
    work = tempfile.mkdtemp()
    r = Run(build, work)
    # What the games save by default stays in the run's folder, not the user's. In a
    # sanitizer build a report ends the program with a failure status, which fails its
    # test; leaks are left to the test suite, since the system's display and bus libraries
    # keep memory to the end of the process.
    saved = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "ASAN_OPTIONS", "DISPLAY")}
    os.environ["XDG_DATA_HOME"] = r.path("data")
    os.environ["ASAN_OPTIONS"] = "detect_leaks=0" + (":" + saved["ASAN_OPTIONS"] if saved["ASAN_OPTIONS"] else "")
    stamp = r.path("stamp")
    open(stamp, "w").close()
    top = sample_top(r.sample)
    server = XServer(r.path("xvfb.log"))
    os.environ["DISPLAY"] = server.display
    try:
        yield r
    finally:
        server.stop()
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        # The game ran on its data as a player's does and the scenes on copies of it: nothing
        # of the build's sample data may have changed.
        changed = subprocess.run(["find", r.sample, "-mindepth", "1", "-newer", stamp],
                                 capture_output=True, text=True).stdout.split()
        if sample_top(r.sample) != top:
            changed.append(f"{r.sample}, its entries: {top} before, {sample_top(r.sample)} after")
        if request.session.testsfailed or changed:
            for base, dirs, files in os.walk(work):
                if base.count(os.sep) - work.count(os.sep) > 1:
                    continue
                for f in files:
                    if f.endswith((".png", ".log", ".actions", ".check", ".out")):
                        to = os.path.join(failed_folder, os.path.relpath(base, work))
                        os.makedirs(to, exist_ok=True)
                        shutil.copy(os.path.join(base, f), to)
        shutil.rmtree(work, ignore_errors=True)
    assert not changed, "the build's sample data changed:\n" + "\n".join(changed)
