#!/usr/bin/python3
"""The student's choice of language in the real client, used as a screen reader's user uses it.

Starts the client binary with a home of its own against the local platform server, with
accessibility on, and works its login card over AT-SPI: the language switch pressed turns the
card to English at once; the choice holds at the next start; `--language ar` gives one run in
Arabic without changing what is saved; a `--language` the client does not speak stops it with
a message.

Arguments: the client, the local platform server, store_probe, the server's configuration.
Runs inside the test session (scripts/with-test-session.sh), with Debian's Python and its
AT-SPI binding.
"""
import os
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_client  # noqa: E402  (the server and client helpers; reads the first four arguments)

SWITCH_AR = "تغيير اللغة: "
SWITCH_EN = "Change language: "
LOGIN_AR = "تسجيل الدخول"
LOGIN_EN = "Log in"


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Lumeno-لومينو":
            return app
    return None


def buttons(app):
    """The names of the push buttons showing, and the nodes themselves."""
    found = {}

    def walk(node):
        for child in node:
            if child is None:
                continue
            if child.getRoleName() == "push button" and child.getState().contains(pyatspi.STATE_SHOWING):
                found[child.name or ""] = child
            walk(child)
    for _ in range(20):
        try:
            app.clear_cache()
            found.clear()
            walk(app)
            return found
        except Exception:  # a node gone while read: read again
            time.sleep(0.1)
    return found


def wait_for_button(name, timeout=20):
    app = real_client.wait_for(application, 20, "the client on the accessibility bus")
    return real_client.wait_for(lambda: buttons(app).get(name), timeout, f"a button named {name!r}")


def started(client, *arguments):
    client.start(*arguments)
    client.wait_log("Replacing every route by \"/dektop-login\"", 30)


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        server = real_client.Server(work)
        client = real_client.Client(server, os.path.join(work, "home"))
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        try:
            # A first start: Arabic. The card's switch names English in English.
            started(client)
            wait_for_button(LOGIN_AR)
            switch = wait_for_button(SWITCH_AR + "English")
            switch.queryAction().doAction(0)
            wait_for_button(LOGIN_EN)
            wait_for_button(SWITCH_EN + "العربية")
            real_client.check(client.close() == 0, "the client did not end cleanly")
            print("PASS   : the login card's switch turns the card to English at once")

            # The choice holds at the next start.
            started(client)
            wait_for_button(LOGIN_EN)
            client.kill()
            print("PASS   : the choice holds at the next start")

            # --language gives one run in Arabic; the saved English stays.
            started(client, "--language", "ar")
            wait_for_button(LOGIN_AR)
            client.kill()
            started(client)
            wait_for_button(LOGIN_EN)
            client.kill()
            print("PASS   : --language ar for one run, the saved choice untouched")

            # A language the client does not speak: a message and an error code, no window.
            out = subprocess.run([real_client.CLIENT, "--config", server.written, "--language", "fr"], env=client.env(),
                                 capture_output=True, text=True, timeout=30)
            real_client.check(out.returncode == 2 and "--language takes one of: ar, en" in out.stderr,
                              f"--language fr: {out.returncode} {out.stderr[-300:]}")
            print("PASS   : --language fr is refused with a message")
        except Exception:
            failures += 1
            print(f"FAIL!  : {traceback.format_exc()}")
            if client.proc:
                print("\n".join("    " + l for l in client.log().splitlines()
                                if not l.startswith(("│", "┌", "└", "├")))[-3000:])
        finally:
            client.kill()
            server.stop()
    print(f"Totals: {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
