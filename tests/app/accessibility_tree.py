#!/usr/bin/python3
"""What a screen reader meets in the real client, read over AT-SPI as one reads it.

Starts the client binary against the local platform server with accessibility on, walks its
AT-SPI tree on the login screen and checks that every node is showing, that every control and
text has a name (the password field by its label, as a password text), and that the
screen-capture cover's message is there only while the cover is up (raised and lowered through
the screen-capture sender).

Arguments: the client, the local platform server, store_probe, the server's configuration,
the screen-capture sender. Runs inside the test session (scripts/with-test-session.sh), with
Debian's Python and its AT-SPI binding.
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

SENDER = sys.argv[5]
COVER = "لا يمكن استخدام البرنامج"


def is_cover(node):
    # The cover is a panel named by its message; the blank page left behind shows the same
    # message as a label.
    return node["role"] == "panel" and COVER in node["name"]
NAMED_ROLES = {"push button", "text", "password text", "label", "link", "check box", "radio button",
               "list item", "image", "dialog", "alert", "heading", "combo box"}


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Lumeno-لومينو":
            return app
    return None


def tree(app):
    # A node may go away while it is read (a route replaced meanwhile): read the tree again.
    for _ in range(20):
        try:
            return read_tree(app)
        except Exception:
            time.sleep(0.1)
    return read_tree(app)


def read_tree(app):
    # The live tree, as a reader that starts now reads it: the binding's cache goes first.
    app.clear_cache()
    nodes = []

    def walk(node, path):
        for child in node:
            if child is None:
                continue
            state = child.getState()
            entry = {"role": child.getRoleName(), "name": child.name or "",
                     "showing": state.contains(pyatspi.STATE_SHOWING), "path": path}
            nodes.append(entry)
            walk(child, f"{path} / {entry['role']} {entry['name']!r}")
    walk(app, "application")
    return nodes


def faults(nodes):
    found = []
    for node in nodes:
        where = f"{node['path']} / {node['role']} {node['name']!r}"
        if not node["showing"]:
            found.append("not shown: " + where)
        elif node["role"] in NAMED_ROLES and not node["name"].strip():
            found.append("no name: " + where)
    return found


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        server = real_client.Server(work)
        client = real_client.Client(server, os.path.join(work, "home"))
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        try:
            client.start()
            client.wait_log("Replacing every route by \"/dektop-login\"", 30)
            app = real_client.wait_for(application, 20, "the client on the accessibility bus")

            def login_tree():
                nodes = tree(app)
                return nodes if any(n["role"] == "password text" for n in nodes) else None
            nodes = real_client.wait_for(login_tree, 20, "the login form in the accessibility tree")
            real_client.check(not faults(nodes), "\n".join(faults(nodes)))
            fields = [(n["role"], n["name"]) for n in nodes if n["role"] in ("text", "password text")]
            real_client.check(fields == [("text", "رقم الهاتف"), ("password text", "كلمة المرور")], f"fields: {fields}")
            real_client.check(not any(is_cover(n) for n in nodes), "the hidden cover is in the tree")
            print("PASS   : the login form, named and without the hidden cover")

            env = client.env()
            subprocess.run([SENDER, "hideApp"], env=env, check=True, timeout=10)
            real_client.wait_for(lambda: any(is_cover(n) and n["showing"] for n in tree(app)), 10,
                                 "the cover's message while the cover is up")
            subprocess.run([SENDER, "showApp"], env=env, check=True, timeout=10)
            real_client.wait_for(lambda: not any(is_cover(n) for n in tree(app)), 10,
                                 "the cover's message gone with the cover")
            print("PASS   : the cover's message only while the cover is up")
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
