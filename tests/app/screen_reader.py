#!/usr/bin/python3
# The console as a screen reader sees it, over the accessibility bus (AT-SPI):
# on a virtual screen and a session bus of its own, with tk52-sim (station 7,
# 9600 bit/s) mapped as COM1 and COM3 and settings that restore COM3 at 600
# bit/s, it turns accessibility on as a screen reader does and checks that
#  - the port and rate lists carry their names and their entries can be read
#    ("COM3", "600"), the names by the "labelled by" relation too;
#  - the visible search button, pressed through the bus, finds the module:
#    the lists then read "COM1" and "9600" and the station field "7".
#
#   screen_reader.py <tk52-console> <tk52-sim>
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

console, sim = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="tk52-a11y-")
children = []  # stopped in reverse order at the end
failures = []


def start(args, **kw):
    p = subprocess.Popen(args, **kw)
    children.append(p)
    return p


def stop_all():
    for p in reversed(children):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def wait_for(what, probe, seconds=60):
    """Polls probe() until it gives something true; generous, never timed."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            got = probe()
        except Exception:  # the bus or the window is not there yet
            got = None
        if got:
            return got
        time.sleep(0.2)
    raise SystemExit(f"FAIL: {what} within {seconds} s")


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: {got!r}, wanted {want!r}")
    print(f"{'ok  ' if got == want else 'FAIL'} {what}: {got!r}")


try:
    # A virtual screen of its own, on a display number no one else holds:
    # the number's lock file names the server that holds it, and the server
    # is ready once it takes a connection. A server that finds its number
    # taken ends at once; the next number is tried. It never resets when its
    # last client goes (the checks here and the bus come and go as clients).
    def accepts(number):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            try:
                sock.connect(f"/tmp/.X11-unix/X{number}")
                return True
            except OSError:
                return False

    def lock_owner(number):
        try:
            with open(f"/tmp/.X{number}-lock") as lock:
                return int(lock.read().strip())
        except (OSError, ValueError):
            return None

    display = None
    first = 100 + (os.getpid() * 7) % 800
    for number in range(first, first + 60):
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        xvfb = start(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                      "-noreset"],
                     stderr=subprocess.DEVNULL)
        end = time.monotonic() + 30
        while xvfb.poll() is None and time.monotonic() < end:
            if lock_owner(number) == xvfb.pid and accepts(number):
                display = str(number)
                break
            time.sleep(0.05)
        if display:
            break
        if xvfb.poll() is None:
            xvfb.terminate()
        xvfb.wait()
    if not display:
        raise SystemExit("FAIL: Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display

    # A session bus of its own; the accessibility bus is started on it.
    out = subprocess.run(["dbus-launch", "--sh-syntax"], check=True, capture_output=True,
                         text=True).stdout
    bus_pid = None
    for line in out.splitlines():
        key, _, value = line.partition("=")
        value = value.rstrip(";").strip("'")
        if key == "DBUS_SESSION_BUS_ADDRESS":
            os.environ[key] = value
        elif key == "DBUS_SESSION_BUS_PID":
            bus_pid = int(value)
    # What a screen reader does when it starts: accessibility on.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                   check=True, stdout=subprocess.DEVNULL)

    link = os.path.join(work, "tk52-sim")
    start([sim, "--link", link, "--address", "7"], stdout=subprocess.DEVNULL)
    wait_for("tk52-sim's line", lambda: os.path.exists(link), 30)

    config = os.path.join(work, "config", "TK52 调试软件")
    os.makedirs(config)
    with open(os.path.join(config, "TK52 调试软件.ini"), "w") as f:
        f.write("[Config]\nComPort=1\nBaudrate=1\n")  # COM3, 600
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               TK52_PORTS=f"1={link},3={link}", LANG="C", LANGUAGE="", LC_ALL="",
               QT_QPA_PLATFORM="xcb", ASAN_OPTIONS="detect_leaks=0")
    app = start([console], env=env, stdout=subprocess.DEVNULL)

    import pyatspi  # after the bus is known

    def main_window():
        if app.poll() is not None:
            raise SystemExit(f"FAIL: tk52-console ended (status {app.returncode})")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is None or a.name != "tk52-console":
                continue
            for j in range(a.childCount):
                win = a.getChildAtIndex(j)
                if win is not None and win.name.startswith("TK52 热电阻型"):
                    return win
        return None

    def find(root, role, name):
        if root.getRoleName() == role and root.name == name:
            return root
        for i in range(root.childCount):
            c = root.getChildAtIndex(i)
            if c is not None:
                hit = find(c, role, name)
                if hit:
                    return hit
        return None

    def entry(node):
        return node.queryText().getText(0, -1)

    def labels(node):
        names = []
        for rel in node.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                names += [rel.getTarget(i).name for i in range(rel.getNTargets())]
        return names

    win = wait_for("the main window on the accessibility bus", main_window)
    port = wait_for("the port list", lambda: find(win, "combo box", "端口"))
    rate = find(win, "combo box", "波特率")
    station = find(win, "text", "通信站地址")
    search = find(win, "push button", "查找模块")
    for what, node in [("rate list", rate), ("station field", station),
                       ("search button", search)]:
        if node is None:
            raise SystemExit(f"FAIL: no {what} on the bus")

    check("port list entry", wait_for("the restored port", lambda: entry(port)), "COM3")
    check("rate list entry", entry(rate), "600")
    check("port list labelled by", "端口" in labels(port), True)
    check("rate list labelled by", "波特率" in labels(rate), True)

    # The visible search button, pressed as a screen reader user would.
    action = search.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)
    # COM1 answers at 9600 after 300 ... 4800 went unanswered: a few seconds.
    wait_for("the search's answer", lambda: entry(station) == "7" or None, 90)
    check("station after the search", entry(station), "7")
    check("port list after the search", entry(port), "COM1")
    check("rate list after the search", entry(rate), "9600")
finally:
    stop_all()
    if "bus_pid" in dir() and bus_pid:
        try:
            os.kill(bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    subprocess.run(["rm", "-rf", work])

if failures:
    print("\n".join(["FAIL: " + f for f in failures]), file=sys.stderr)
    sys.exit(1)
print("the lists' entries and the search can be worked over AT-SPI")
