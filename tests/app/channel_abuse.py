#!/usr/bin/env python3
"""The running client's screen-capture channel under abuse, through the real client.

A peer sends a line of 10 MB, 400 MB without a newline, invalid UTF-8, JSON of the wrong
shape and an unknown method; a thousand connections are opened and left idle, and one peer
connects and never writes. The client answers what it can, closes what it must with a
warning, keeps its memory bounded, stays responsive (the guard's sender still blanks the
window at once afterwards), and its socket is reachable by its own user only.

Arguments: the client, the screen-capture sender. Runs inside the test session.
"""
import os
import socket
import stat
import subprocess
import sys
import tempfile
import time

CLIENT, SENDER = sys.argv[1:3]
MIB = 1024 * 1024


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError(f"not within {timeout} s: {what}")


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))


def open_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def main():
    home = tempfile.mkdtemp()
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
               QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")
    log_path = os.path.join(home, "client.log")
    log_file = open(log_path, "wb")
    proc = subprocess.Popen([CLIENT], env=env, stdout=log_file, stderr=subprocess.STDOUT)

    def log():
        with open(log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    try:
        # Measured from a settled client: the login form shown and its catalogue requests over.
        wait_for(lambda: "Login form drawn" in log(), 20, "the login form")
        time.sleep(2)
        path = os.path.join(runtime, "lumeno", "screen_privacy")
        wait_for(lambda: os.path.exists(path), 5, "the channel's socket")

        # Another user cannot reach the socket: its folder is the user's alone, and so is it.
        folder = os.stat(os.path.dirname(path))
        check(folder.st_uid == os.getuid() and stat.S_IMODE(folder.st_mode) == 0o700,
              f"the socket's folder is {oct(stat.S_IMODE(folder.st_mode))}")
        check(stat.S_IMODE(os.stat(path).st_mode) & 0o077 == 0,
              f"the socket is {oct(stat.S_IMODE(os.stat(path).st_mode))}")

        def connect():
            # A full backlog (the client accepts on its own pace) is tried again.
            deadline = time.monotonic() + 10
            while True:
                peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                peer.settimeout(10)
                try:
                    peer.connect(path)
                    return peer
                except BlockingIOError:
                    peer.close()
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.01)

        def call(line):
            with connect() as peer:
                peer.sendall(line)
                answer = b""
                while not answer.endswith(b"\n"):
                    chunk = peer.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
                return answer

        def flood(total):
            """Writes up to total bytes without a newline; the bytes the client took before it
            closed the connection."""
            sent = 0
            chunk = b"x" * MIB
            with connect() as peer:
                try:
                    while sent < total:
                        sent += peer.send(chunk[:min(MIB, total - sent)])
                except (BrokenPipeError, ConnectionResetError, socket.timeout):
                    pass
            return sent

        hwm_before = status(proc.pid, "VmHWM")
        fds_before = open_fds(proc.pid)
        results = []

        # Long lines: the connection is closed once a line outgrows the bound.
        for total in (10 * MIB, 400 * MIB):
            taken = flood(total)
            results.append(f"{total // MIB} MB without a newline: {taken // 1024} KiB taken before the close")
            check(taken < 10 * MIB, f"{taken} bytes of a {total}-byte line were taken")
        wait_for(lambda: log().count("a line longer than the channel takes") >= 2, 5, "the long lines' warnings")

        # Lines that are no call are answered with an error and a warning; an unknown method
        # is answered and changes nothing.
        for line in (b'{"method":"\xff\xfe"}\n', b"[1,2]\n", b'{"method":5}\n', b"\xc3\x28\n"):
            check(call(line) == b'{"error":"not a method call"}\n', f"{line!r} was answered otherwise")
        wait_for(lambda: log().count("ignored a line that is not a method call") >= 4, 5, "the bad lines' warnings")
        check(call(b'{"method":"noSuchMethod"}\n') == b'{"result":null}\n', "an unknown method was not answered")

        # A thousand connections left idle: the client keeps a bounded number open.
        idle = []
        for _ in range(1000):
            idle.append(connect())
        time.sleep(1)
        fds_flooded = open_fds(proc.pid)
        check(fds_flooded - fds_before <= 32, f"{fds_flooded - fds_before} more descriptors open with 1000 idle peers")
        # The guard's sender still gets through, and the window goes black at once.
        started = time.monotonic()
        subprocess.run([SENDER, "hideApp"], env=env, check=True, timeout=10)
        wait_for(lambda: 'Replacing every route by "/blankPage"' in log(), 2, "the blank page after hideApp")
        results.append(f"hideApp answered and the blank page opened {time.monotonic() - started:.2f} s after, "
                       f"with 1000 idle peers")
        for peer in idle:
            peer.close()

        # A peer that connects and never writes is let go after a while.
        silent = connect()
        silent.settimeout(15)
        check(silent.recv(1) == b"", "a silent peer was not disconnected")
        silent.close()
        check("no call came in time" in log(), "the silent peer's close was not reported")

        growth = (status(proc.pid, "VmHWM") - hwm_before) / 1024
        results.append(f"peak memory grew by {growth:.1f} MiB")
        print("\n".join(results))
        check(growth < 16, f"the client's peak memory grew by {growth:.1f} MiB")
        check(proc.poll() is None, "the client ended")
        print("channel abuse: answered what it could, closed the rest, memory bounded")
    except AssertionError as error:
        print(f"FAIL: {error}")
        print("\n".join(line for line in log().splitlines()[-40:] if not line.startswith(("│", "┌", "└", "├"))))
        return 1
    finally:
        proc.kill()
        proc.wait()
        log_file.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
