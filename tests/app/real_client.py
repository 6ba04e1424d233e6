#!/usr/bin/env python3
"""The real client against the local platform server, as a student starts and ends it.

Each case starts the client binary with a home of its own (and, where it needs one, a token
stored beforehand in the session's credential store) and checks what the host and the server
see: the window's title as X11 carries it, the sign-in gate's requests counted by the server's
running numbers (with what their Authorization header carried), a credential store that
answers late, and a logout followed at once by closing the window.

Arguments: the client, the local platform server, store_probe, the server's configuration.
Runs inside the test session (scripts/with-test-session.sh): a virtual display and a session
bus with an unlocked keyring.
"""
import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request

CLIENT, SERVER, PROBE, SERVER_CONFIG = sys.argv[1:5]
TITLE = "منصة لومينو"
STUDENT = "791111111"


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"not within {timeout} s: {what}")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Server:
    def __init__(self, workdir):
        self.written = os.path.join(workdir, "client.json")
        self.log = open(os.path.join(workdir, "server.log"), "wb")
        self.proc = subprocess.Popen([SERVER, "--config", SERVER_CONFIG, "--port", "0", "--write-config", self.written,
                                      "--exit-with-parent"], stdout=self.log, stderr=subprocess.STDOUT)

        def written():
            try:
                with open(self.written) as f:
                    return json.load(f)
            except (OSError, ValueError):
                return None
        self.client = wait_for(written, 10, "the server's configuration for the client")
        self.api = self.client["apiBaseUrl"]
        self.origin = self.api.split("/api/")[0]

    def call(self, method, url, body=None, headers=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(url, data=data, method=method, headers=headers or {})
        if data is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read() or b"null")

    def control(self, method, path, body=None):
        return self.call(method, self.origin + path, body)

    def requests(self):
        return self.control("GET", "/control/requests")["requests"]

    def last_seq(self):
        return max((r["seq"] for r in self.requests()), default=0)

    def since(self, seq, path_end=None, method=None):
        return [r for r in self.requests() if r["seq"] > seq and (path_end is None or r["path"].endswith(path_end))
                and (method is None or r["method"] == method)]

    def log_in(self):
        answer = self.call("POST", self.api + "login", {"username": STUDENT, "password": "lumeno2026", "country_code": "962"},
                           {"x-api-key": self.client["apiKey"]})
        return answer["data"]["token"]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class X11:
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""

    def __init__(self):
        self.lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def close_window(self, window):
        display = self.lib.XOpenDisplay(None)
        check(display, "no X display")
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(display)
        self.lib.XCloseDisplay(display)


class Keyring:
    """The session's credential store daemon, which a case may stop and resume."""

    def __init__(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                              "string:org.freedesktop.secrets"], capture_output=True, text=True, check=True)
        self.pid = int(out.stdout.split()[-1])
        self.stopped = False

    def stop(self):
        os.kill(self.pid, signal.SIGSTOP)
        self.stopped = True

    def resume(self):
        if self.stopped:
            os.kill(self.pid, signal.SIGCONT)
            self.stopped = False


class Client:
    def __init__(self, server, home):
        self.home = home
        self.documents = os.path.join(home, "Documents")
        os.makedirs(self.documents, exist_ok=True)
        os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
        self.server = server
        self.proc = None

    def env(self):
        return dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_RUNTIME_DIR=os.path.join(self.home, "run"), QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")

    def probe(self, *arguments):
        out = subprocess.run([PROBE, self.documents, *arguments], env=self.env(), capture_output=True, text=True,
                             timeout=30)
        check(out.returncode == 0, f"store_probe {' '.join(arguments[:1])} failed: {out.stderr[-500:]}")
        return out.stdout

    def stored_token(self):
        line = [l for l in self.probe("get-token").splitlines() if l.startswith("token=")][0]
        value = line[len("token="):]
        return None if value == "<none>" else value

    def start(self, *arguments):
        self.log_path = os.path.join(self.home, "client.log")
        self.log_file = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([CLIENT, "--config", self.server.written, *arguments], env=self.env(),
                                     stdout=self.log_file, stderr=subprocess.STDOUT)

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_log(self, text, timeout=20):
        return wait_for(lambda: text in self.log(), timeout, f"{text!r} in the client's log")

    def window(self):
        def found():
            out = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)], capture_output=True, text=True)
            windows = out.stdout.split()
            # The visible top-level window carries the title; Qt's helper windows carry none.
            for window in windows:
                name = subprocess.run(["xprop", "-id", window, "_NET_WM_NAME"], capture_output=True, text=True).stdout
                if "=" in name:
                    return int(window)
            return None
        return wait_for(found, 20, "the client's window")

    def close(self, timeout=10):
        X11().close_window(self.window())
        self.proc.wait(timeout=timeout)
        self.log_file.close()
        return self.proc.returncode

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc:
            self.log_file.close()


# ---- The cases -----------------------------------------------------------------------------

def title_reads_exactly(server, client, keyring):
    client.start()
    client.wait_log("First frame drawn")
    window = client.window()
    name = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME"], capture_output=True, text=True).stdout.strip()
    check(name == f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"', f"the title bar reads {name!r}")
    wm_class = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], capture_output=True, text=True).stdout.strip()
    check('"lumeno-desktop"' in wm_class, f"the window's class is {wm_class!r}")
    check(client.close() == 0, "the client did not end cleanly when its window was closed")


def gate_runs_once_with_a_stored_token(server, client, keyring):
    client.probe("set-token", server.log_in())
    seq = server.last_seq()
    client.start()
    client.wait_log('Replacing every route by "/dektop-nav"')
    time.sleep(2)  # a second run would have come by now
    profiles = server.since(seq, "/panel/profile-setting")
    check(len(profiles) == 1, f"{len(profiles)} profile requests")
    check(profiles[0]["bearer"] == "token" and profiles[0]["status"] == 200, f"the profile request: {profiles[0]}")
    check(client.log().count('Replacing every route by "/dektop-nav"') == 1, "the shell was opened more than once")
    # The home controller's start-up fetches wait for the stored token: the purchases, then
    # the notifications, each once and signed.
    fetches = [r for r in server.since(seq) if r["path"].endswith(("/panel/webinars/purchases", "/panel/notifications"))]
    check([r["path"].rsplit("/", 1)[-1] for r in fetches] == ["purchases", "notifications"],
          f"the home's start-up fetches: {fetches}")
    check(all(r["bearer"] == "token" and r["status"] == 200 for r in fetches), f"the home's start-up fetches: {fetches}")
    # The start-up benchmark's mark: the signed-in home's first frame, once, and no login form.
    log = client.log()
    check(log.count("Signed-in home drawn") == 1 and "Login form drawn" not in log,
          "the signed-in home's frame was not logged once, or the login form's was")
    client.close()


def an_expired_token_logs_out_once_with_the_old_token(server, client, keyring):
    client.probe("set-token", server.log_in())
    server.control("POST", "/control/expire-tokens", {"mobile": STUDENT})
    seq = server.last_seq()
    client.start()
    client.wait_log('Replacing every route by "/dektop-login"')
    # The start-up benchmark's end point: logged once the login form is in a frame.
    client.wait_log("Login form drawn")
    log = client.log()
    check(log.index('Replacing every route by "/dektop-login"') < log.index("Login form drawn") and
          log.count("Login form drawn") == 1, "the login form's frame was not logged once, after its route")
    wait_for(lambda: server.since(seq, "/logout"), 10, "the logout request")
    time.sleep(2)
    profiles = server.since(seq, "/panel/profile-setting")
    logouts = server.since(seq, "/logout")
    check(len(profiles) == 1, f"{len(profiles)} profile requests")
    check(len(logouts) == 1, f"{len(logouts)} logout requests: {logouts}")
    check(logouts[0]["bearer"] == "token", f"the logout carried {logouts[0]['bearer']!r}, not the old token")
    client.close()
    check(client.stored_token() is None, "the token is still stored after the logout")


def a_slow_credential_store_still_counts(server, client, keyring):
    token = server.log_in()
    client.probe("set-token", token)
    seq = server.last_seq()
    keyring.stop()
    client.start()
    # The window does not wait for the store.
    client.wait_log("First frame drawn", timeout=10)
    check(keyring.stopped, "the store answered already")
    elapsed = time.monotonic() - client.started
    if elapsed < 3:
        time.sleep(3 - elapsed)
    check(not server.since(seq, "/panel/profile-setting"), "the gate went on before the store answered")
    check("kept in memory" not in client.log(), "the client gave the slow store up")
    keyring.resume()
    client.wait_log('Replacing every route by "/dektop-nav"')
    profiles = server.since(seq, "/panel/profile-setting")
    check(len(profiles) == 1 and profiles[0]["bearer"] == "token", f"the profile requests: {profiles}")
    client.close()


def closing_right_after_a_logout_keeps_no_token(server, client, keyring):
    client.probe("set-token", server.log_in())
    server.control("POST", "/control/expire-tokens", {"mobile": STUDENT})
    # The gate's profile answer held back, so the store can be stopped before the logout.
    server.control("POST", "/control/faults", {"path": "profile-setting", "delay_ms": 1500, "times": 1})
    seq = server.last_seq()
    client.start()
    client.wait_log("Access token read from the credential store")
    keyring.stop()
    wait_for(lambda: server.since(seq, "/logout"), 10, "the logout request")
    window = client.window()
    X11().close_window(window)
    time.sleep(0.5)
    check(client.proc.poll() is None, "the client ended with the token's deletion still on its way")
    keyring.resume()
    client.proc.wait(timeout=10)
    client.log_file.close()
    check(client.stored_token() is None, "the next start would sign in with the token the student logged out of")


CASES = [title_reads_exactly, gate_runs_once_with_a_stored_token, an_expired_token_logs_out_once_with_the_old_token,
         a_slow_credential_store_still_counts, closing_right_after_a_logout_keeps_no_token]


def main():
    only = sys.argv[5:]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        server = Server(work)
        keyring = Keyring()
        try:
            for case in CASES:
                if only and case.__name__ not in only:
                    continue
                home = tempfile.mkdtemp(dir=work)
                client = Client(server, home)
                server.control("DELETE", "/control/faults")
                try:
                    case(server, client, keyring)
                    print(f"PASS   : {case.__name__}")
                except Exception:
                    failures += 1
                    print(f"FAIL!  : {case.__name__}\n{traceback.format_exc()}")
                    if client.proc:
                        print("  the client's log, last lines:")
                        print("\n".join("    " + l for l in client.log().splitlines()
                                        if not l.startswith(("│", "┌", "└", "├")))[-3000:])
                finally:
                    keyring.resume()
                    client.kill()
                    shutil.rmtree(home, ignore_errors=True)
        finally:
            server.stop()
    print(f"Totals: {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
