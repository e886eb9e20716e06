#!/usr/bin/python3
"""A user's afternoon with the built program, driven from outside as a user drives it: a private
X server with a D-Bus session and the accessibility bus, keys and clicks through the X server,
what is on the screen read through the accessibility tree.

  journey.py PROGRAM_DIR             the journey below, on Xvfb
  journey.py --wayland PROGRAM_DIR   the program starts as a Wayland client of a headless weston

Start with two files, choose a format with the keyboard only, convert, quit, start again and find
the list as it was; kill the program in the middle of a batch, start again and find nothing left
behind. Everything lives in a temporary folder (its own HOME and runtime folder, a copy of the
program folder); every process started here is ended here, by its id."""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_S = 60  # the longest any single step may take before the journey fails


class JourneyFailed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise JourneyFailed(what)


class Session:
    """Xvfb, a session bus, the accessibility bus and the program, each ended by its id."""

    def __init__(self, program_dir):
        self.work = tempfile.mkdtemp(prefix="zorbin-journey.")
        self.home = os.path.join(self.work, "home")
        self.run_dir = os.path.join(self.work, "run")
        self.app = os.path.join(self.work, "app")
        self.media = os.path.join(self.work, "media")
        os.makedirs(self.home)
        os.makedirs(self.media)
        os.mkdir(self.run_dir, 0o700)
        os.mkdir(os.path.join(self.work, "tmp"))
        # The program folder holds the settings and the list (a portable install): a copy of its
        # own, without what a run of the build tree left there.
        keep = ("zorbin", "Format.dat", "Group.dat", "skin", "Help", "LibAV")
        os.makedirs(self.app)
        for name in os.listdir(program_dir):
            if name in keep:
                source = os.path.join(program_dir, name)
                target = os.path.join(self.app, name)
                (shutil.copytree if os.path.isdir(source) else shutil.copy2)(source, target)
        self.helpers = []
        self.program = None
        self.env = dict(os.environ)
        for name in ("DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.run_dir, XDG_CONFIG_HOME=self.home + "/.config",
                        XDG_DATA_HOME=self.home + "/.local/share", QT_ACCESSIBILITY="1",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", SDL_AUDIODRIVER="dummy", LC_ALL="C.UTF-8",
                        TMPDIR=os.path.join(self.work, "tmp"))

    def start_desktop(self):
        # A display of our own, away from the numbers people use by hand; Xvfb refuses a taken one.
        for number in random.sample(range(200, 900), 20):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            read_end, write_end = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                                     "1600x1000x24", "-nolisten", "tcp"], pass_fds=[write_end], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            # The number and a new line once it serves (the pipe must stay open until both are
            # written), nothing when it gave up.
            ready = b""
            while not ready.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                ready += chunk
            os.close(read_end)
            if ready:
                self.helpers.append(xvfb)
                self.env["DISPLAY"] = f":{number}"
                break
            xvfb.wait()
        check("DISPLAY" in self.env and self.helpers, "Xvfb did not start")
        self.start_buses()

    def start_buses(self):
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.helpers.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                             env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL, start_new_session=True))
        # The accessibility library reads where the buses are when it is first used.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS") if k in self.env})

    def start_wayland(self):
        """A headless Wayland compositor instead of the X server: the program is then a Wayland client."""
        socket = "zorbin-wayland"
        self.helpers.append(subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={socket}",
                                              "--idle-time=0"], env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + WAIT_S
        while not os.path.exists(os.path.join(self.run_dir, socket)):
            check(self.helpers[-1].poll() is None and time.monotonic() < deadline, "weston did not start")
            time.sleep(0.1)  # polling for the socket the compositor makes
        self.env.update(WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
        self.start_buses()

    def make_media(self, name, seconds, size):
        path = os.path.join(self.media, name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc=size={size}:rate=25:duration={seconds}", "-f", "lavfi", "-i",
                        f"sine=frequency=440:duration={seconds}", "-c:v", "libx264", "-preset", "ultrafast",
                        "-c:a", "aac", "-shortest", path], check=True)
        return path

    def start_program(self, *files):
        log = open(os.path.join(self.work, "zorbin.out"), "ab")
        self.program = subprocess.Popen([os.path.join(self.app, "zorbin"), *files], env=self.env,
                                        stdout=log, stderr=log)

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        for helper in reversed(self.helpers):
            if helper.poll() is None:
                # The launcher's own bus and registry are its children, in its process group.
                if helper.args[0].endswith("at-spi-bus-launcher"):
                    os.killpg(helper.pid, signal.SIGTERM)
                else:
                    helper.terminate()
                helper.wait()
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


class Screen:
    """What the program shows, read through the accessibility bus; keys and clicks through X."""

    def __init__(self, session):
        import pyatspi  # after the session's buses are known
        self.pyatspi = pyatspi
        self.session = session

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.session.env, capture_output=True, text=True).stdout

    def app(self):
        for app in self.pyatspi.Registry.getDesktop(0):
            if app is not None and "zorbin" in (app.name or "").lower():
                return app
        return None

    def nodes(self):
        found = []

        def walk(node):
            try:
                found.append(node)
                for child in node:
                    if child is not None:
                        walk(child)
            except Exception:
                pass
        app = self.app()
        if app is not None:
            walk(app)
        return found

    def showing(self, node):
        try:
            return node.getState().contains(self.pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def find(self, name=None, role=None, showing=True, contains=None):
        for node in self.nodes():
            try:
                text = (node.name or "").strip()
                if name is not None and text != name:
                    continue
                if contains is not None and contains not in text and contains not in self.content(node):
                    continue
                if role is not None and node.getRoleName() != role:
                    continue
                if showing and not self.showing(node):
                    continue
                return node
            except Exception:
                continue
        return None

    @staticmethod
    def content(node):
        """The text a text control holds (a message box's selectable text), else empty."""
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount) or ""
        except Exception:
            return ""

    def windows(self):
        """The program's showing windows with their showing controls' names, for a failure report."""
        app = self.app()
        if app is None:
            return "no program on the accessibility bus"
        report = []
        for window in app:
            if window is None or not self.showing(window):
                continue
            names = []

            def walk(node, depth):
                try:
                    for child in node:
                        if child is not None and self.showing(child):
                            if child.name:
                                names.append(f"{child.getRoleName()} '{child.name}'")
                            if depth < 6:
                                walk(child, depth + 1)
                except Exception:
                    pass
            walk(window, 0)
            report.append(f"[{window.getRoleName()} '{window.name}': {', '.join(names[:40])}]")
        return " ".join(report)

    def focused(self):
        for node in self.nodes():
            try:
                # Items keep their focus state inside a closed list: the control is what counts.
                if node.getRoleName() not in ("table cell", "list item", "list") and node.getState().contains(
                        self.pyatspi.STATE_FOCUSED):
                    return node.getRoleName(), (node.name or "").strip()
            except Exception:
                continue
        return None

    def rows(self):
        """The file list's cells, four to a row: name, duration, output size, format."""
        tree = self.find(name="File list", role="tree")
        if tree is None:
            return []
        cells = [(c.name or "") for c in tree if c is not None and c.getRoleName() == "table cell"]
        rows = [list(cells[i:i + 4]) for i in range(0, len(cells) - len(cells) % 4, 4)]
        for row in rows:
            # The first cell reads the whole row to a screen reader: "name, duration, size, format".
            whole = ", " + ", ".join(row[1:])
            if row[0].endswith(whole):
                row[0] = row[0][:-len(whole)]
        return [tuple(row) for row in rows]

    def wait(self, condition, what, seconds=WAIT_S):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.1)  # polling what the screen shows, not a guess at how long a step takes
        raise JourneyFailed("waited in vain for " + what)

    def focus_window(self):
        window = self.xdotool("search", "--onlyvisible", "--name", "Halvane Zorbin").split()
        check(window, "no main window on the screen")
        self.xdotool("windowfocus", "--sync", window[0])

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def tab_to(self, role, name):
        """Moves the keyboard focus with Tab to the control, as a user without a mouse does."""
        seen = []
        for _ in range(40):
            now = self.focused()
            seen.append(now)
            if now == (role, name):
                return
            self.key("Tab")
            self.wait(lambda: self.focused() is not None, "a focused control")
        raise JourneyFailed(f"Tab never reached {role} '{name}', only {seen}")

    def box_with(self, text):
        """The showing dialog that holds text, else None."""
        node = self.find(contains=text)
        while node is not None:
            try:
                if node.getRoleName() == "dialog":
                    return node
                node = node.parent
            except Exception:
                return None
        return None

    def click_in(self, container, name, role="push button"):
        """A mouse click on the named control inside container, when it is there."""
        def walk(node):
            for child in node:
                if child is None:
                    continue
                if (child.name or "").strip() == name and child.getRoleName() == role:
                    return child
                found = walk(child)
                if found is not None:
                    return found
            return None
        try:
            node = walk(container)
            if node is None:
                return
            box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            self.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
        except Exception:
            pass

    def click(self, name, role="push button"):
        node = self.wait(lambda: self.find(name=name, role=role), f"{role} '{name}'")
        box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        self.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")


def files_under(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(root, name)


def probe_duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout.strip()
    return float(out) if out else 0.0


def journey(session, seen):
    first = session.make_media("first clip.mp4", 3, "320x240")
    second = session.make_media("second clip.mp4", 3, "320x240")
    long_clip = session.make_media("long clip.mp4", 40, "1280x720")
    session.start_desktop()

    # Two files on the command line, as a file manager hands them over.
    session.start_program(first, second)
    screen = Screen(session)
    seen.append(screen)
    rows = screen.wait(lambda: len(screen.rows()) == 2 and screen.rows(), "the two files in the list")
    check([r[0] for r in rows] == ["first clip.mp4", "second clip.mp4"], f"list: {rows}")
    check(all(r[1] == "00:00:03" for r in rows), f"durations: {rows}")

    # The format, with the keyboard only: Tab to the field, open its list, two down, Enter.
    screen.focus_window()
    before = screen.find(role="combo box").name
    screen.tab_to("combo box", before)
    screen.key("alt+Down")
    screen.wait(lambda: screen.find(role="list item", name=before), "the format list open")
    screen.key("Down", "Down", "Return")
    chosen = screen.wait(lambda: screen.find(role="combo box").name != before and screen.find(role="combo box").name,
                         "another format")
    rows = screen.wait(lambda: all(r[3] == chosen for r in screen.rows()) and screen.rows(),
                       f"every row in {chosen}")
    extension = os.path.splitext(rows[0][0])[1]
    check(extension and extension != ".mp4", f"outputs still named {rows}")

    # Convert, also from the keyboard, and read the result.
    screen.tab_to("push button", "Convert")
    screen.key("space")
    screen.wait(lambda: screen.find(contains="File conversion is completed!"), "the end of the batch", 180)
    screen.click("OK")
    # The output folder is the user's documents folder or the program folder's.
    outputs = {os.path.basename(p): p for p in files_under(session.work)
               if p.endswith(extension) and not p.startswith(session.media)}
    for name in ("first clip" + extension, "second clip" + extension):
        check(name in outputs, f"no {name} among {sorted(outputs)}")
        check(abs(probe_duration(outputs[name]) - 3.0) < 0.3, f"{name} is not 3 s long")

    # Quit, start again: the list is as it was.
    screen.click("Close")
    session.program.wait(timeout=WAIT_S)
    check(session.program.returncode == 0, f"the program ended with {session.program.returncode}")
    session.start_program()
    again = screen.wait(lambda: len(screen.rows()) == 2 and screen.rows(), "the list restored")
    check(again == rows, f"restored {again}, left {rows}")

    # A long batch, killed while it writes; the next start clears what it left.
    screen.click("Close")
    session.program.wait(timeout=WAIT_S)
    session.start_program(long_clip)
    screen.wait(lambda: len(screen.rows()) == 3, "the long file added")
    screen.focus_window()
    screen.tab_to("push button", "Convert")
    screen.key("space")
    folder = os.path.dirname(outputs["first clip" + extension])

    def writing_long():
        return [p for p in files_under(folder) if "long clip" in os.path.basename(p) and os.path.getsize(p) > 0]
    partial = screen.wait(writing_long, "the long file being written", 180)
    session.program.send_signal(signal.SIGKILL)
    session.program.wait()
    check(any(os.path.exists(p) for p in partial), "the killed batch left nothing to clear")
    session.start_program()
    # The start says what it cleared, and the list is still there.
    note = screen.wait(lambda: screen.find(contains="left by a conversion"), "the note on what was cleared")
    said = " ".join((screen.content(note) or note.name).split())  # the box breaks long lines
    check("long clip" in said, f"the note: {said}")
    # The start also offers to continue the cut-short batch: decline it, and close the note,
    # whichever of the two boxes is on top (a click on the one below does nothing).
    screen.wait(lambda: screen.find(contains="cut short"), "the offer to continue")
    for _ in range(6):
        question = screen.box_with("cut short")
        box = screen.box_with("left by a conversion")
        if question is None and box is None:
            break
        if question is not None:
            screen.click_in(question, "Cancel")
        if box is not None:
            screen.click_in(box, "OK")
        time.sleep(0.5)  # the boxes close on the program's next pass of its event loop
    check(not screen.find(contains="cut short"), "the offer to continue stayed open")
    screen.wait(lambda: len(screen.rows()) == 3, "the list after the kill")
    left = [p for p in files_under(folder) if "long clip" in os.path.basename(p)]
    check(not left, f"left behind: {left}")
    screen.click("Close")
    session.program.wait(timeout=WAIT_S)


def wayland_start(session, seen):
    """The program as a Wayland client: it starts, lists its file, and quits on a termination
    request with its list saved."""
    clip = session.make_media("first clip.mp4", 3, "320x240")
    session.start_wayland()
    session.start_program(clip)
    screen = Screen(session)
    seen.append(screen)
    rows = screen.wait(lambda: len(screen.rows()) == 1 and screen.rows(), "the file in the list")
    check(rows[0][:2] == ("first clip.mp4", "00:00:03"), f"list: {rows}")
    session.program.send_signal(signal.SIGTERM)
    session.program.wait(timeout=WAIT_S)
    check(session.program.returncode == 0, f"the program ended with {session.program.returncode}")
    log = open(os.path.join(session.work, "zorbin.out"), errors="replace").read()
    check("wayland" not in log.lower() or "could not" not in log.lower(), f"the program said: {log[-2000:]}")


def main():
    args = sys.argv[1:]
    run = journey
    if args[:1] == ["--wayland"]:
        run = wayland_start
        args = args[1:]
    if len(args) != 1:
        print(__doc__)
        return 2
    session = Session(os.path.abspath(args[0]))
    screen = []
    try:
        run(session, screen)
        print("journey completed in", session.work)
        shutil.rmtree(session.work, ignore_errors=True)
        return 0
    except (JourneyFailed, subprocess.SubprocessError, OSError) as failure:
        print("journey failed:", failure, file=sys.stderr)
        print("the journey's files stay in", session.work, file=sys.stderr)
        if screen:
            print("windows on the screen:", screen[0].windows(), file=sys.stderr)
        try:
            print(open(os.path.join(session.work, "zorbin.out")).read()[-4000:], file=sys.stderr)
        except OSError:
            pass
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
