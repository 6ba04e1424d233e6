#!/usr/bin/python3
"""What a screen reader meets in the real client, read over AT-SPI as one reads it.

Starts the client binary against the local platform server with accessibility on, walks its
AT-SPI tree on the login screen and checks that every node is showing, that every control and
text has a name (the password field by its label, as a password text), and that the
screen-capture cover's message is there only while the cover is up (raised and lowered through
the screen-capture sender). Then tabs through the login form, the reset sheet's code step (in
both languages), a course and the blog as a keyboard user does: every control the keyboard
reaches must be the tree's focused node, with a name, so no filter of the tree hides one.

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


def focused(app):
    """The node that has the keyboard, or None when the tree holds none."""
    app.clear_cache()

    # The deepest focused node: the window's own panes report the focus they hold too.
    def walk(node, path):
        for child in node:
            if child is None:
                continue
            entry = f"{path} / {child.getRoleName()} {child.name!r}"
            found = walk(child, entry)
            if found:
                return found
            if child.getState().contains(pyatspi.STATE_FOCUSED):
                return {"role": child.getRoleName(), "name": child.name or "", "path": entry, "node": child}
        return None
    return walk(app, "application")


def tab_walk(app, where, tabs=30):
    """Tabs through the screen twice round: every control the keyboard reaches is in the tree,
    named. A control the tree leaves out is missed on each round; one miss alone is the
    bus answering late (a label beside it changing every second), and is allowed."""
    seen, misses, repeats = [], [], 0
    for _ in range(2 * tabs):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        time.sleep(0.15)
        node = None
        for _ in range(30):
            node = focused(app)
            if node:
                break
            time.sleep(0.1)
        if node is None:
            misses.append(f"after {seen[-1]['name'] if seen else 'the start'!r}")
            real_client.check(len(misses) < 2, f"{where}: Tab reached a control not in the tree ({misses}; "
                              f"reached {[n['name'] for n in seen]})")
            continue
        real_client.check(node["name"].strip(), f"{where}: a control without a name: {node['path']}")
        if any(n["path"] == node["path"] for n in seen):
            # Round two: as many Tabs again as round one found controls.
            repeats += 1
            if repeats >= len(seen):
                break
        else:
            seen.append(node)
    return seen


def press(app, role, name, timeout=10):
    """Presses the control as a screen reader does (its first action)."""
    def find():
        return next((n for n in tree_nodes(app) if n.getRoleName() == role and n.name == name), None)
    node = real_client.wait_for(find, timeout, f"the {role} {name!r}")
    node.queryAction().doAction(0)


def tree_nodes(app):
    app.clear_cache()
    nodes = []

    def walk(node):
        for child in node:
            if child is not None:
                nodes.append(child)
                walk(child)
    try:
        walk(app)
    except Exception:
        return []
    return nodes


def keyboard_controls_are_in_the_tree(server, work):
    """Login, reset, course and blog screens, tabbed through as a keyboard user does."""
    client = real_client.Client(server, os.path.join(work, "keys"))
    try:
        client.start()
        client.wait_log("Login form drawn", 30)
        app = real_client.wait_for(application, 20, "the client on the accessibility bus")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(client.window())], check=True)
        time.sleep(0.5)
        names = [n["name"] for n in tab_walk(app, "login")]
        real_client.check("رقم الهاتف" in names and "كلمة المرور" in names, f"login: {names}")
        press(app, "push button", "نسيت كلمة المرور؟")
        real_client.wait_for(lambda: focused(app) and focused(app)["role"] == "text", 10, "the sheet's number field")
        subprocess.run(["xdotool", "type", "791111111"], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        for language, name in (("ar", "رمز التحقق"), ("en", "Verification code")):
            code = real_client.wait_for(lambda: next((n for n in tree(app) if n["role"] == "text" and n["name"] == name),
                                                     None), 10, f"the code field named {name!r}")
            names = [n["name"] for n in tab_walk(app, f"reset sheet, code step ({language})")]
            real_client.check(name in names, f"the code field is not reached by Tab: {names}")
            # The field says what was typed in it.
            node = real_client.wait_for(lambda: next((n["node"] for n in [focused(app)] if n and n["name"] == name),
                                                     None) or (subprocess.run(["xdotool", "key", "Tab"]) and None),
                                        10, "the code field with the keyboard")
            subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
            subprocess.run(["xdotool", "type", "123"], check=True)
            real_client.wait_for(lambda: node.queryText().getText(0, -1) == "123", 5, "the code's value")
            if language == "ar":
                subprocess.run(["xdotool", "key", "ctrl+shift+l"], check=True)
        client.close()

        # Signed in: a course and the blog.
        client = real_client.Client(server, os.path.join(work, "keys-signed-in"))
        client.probe("set-token", server.log_in())
        client.start()
        client.wait_log('Replacing every route by "/dektop-nav"', 30)
        app = real_client.wait_for(application, 20, "the client on the accessibility bus")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(client.window())], check=True)
        press(app, "push button", "متابعة")
        press(app, "push button", "دوراتي")
        press(app, "push button", "أساسيات الجبر")
        real_client.wait_for(lambda: any(n.getRoleName() == "list" and n.name == "محتوى الدورة" for n in tree_nodes(app)),
                             20, "the course's content")
        time.sleep(1)
        names = [n["name"] for n in tab_walk(app, "course", 40)]
        real_client.check(len(names) >= 3, f"course: {names}")
        for _ in range(3):
            press(app, "push button", "رجوع")
            time.sleep(0.8)
        press(app, "push button", "الاخبار")
        real_client.wait_for(lambda: sum(n.getRoleName() == "push button" for n in tree_nodes(app)) > 6, 20, "the blog")
        time.sleep(1)
        names = [n["name"] for n in tab_walk(app, "blog", 40)]
        real_client.check(len(names) >= 2, f"blog: {names}")
        press(app, "push button", "خمس عادات للطالب الناجح")
        real_client.wait_for(lambda: any(n.getRoleName() == "tool bar" and n.name == "المقال" for n in tree_nodes(app)),
                             20, "the article")
        time.sleep(1)
        names = [n["name"] for n in tab_walk(app, "blog article", 40)]
        real_client.check(names, f"blog article: {names}")
    finally:
        client.kill()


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
            client.kill()
            keyboard_controls_are_in_the_tree(server, work)
            print("PASS   : every control the keyboard reaches is in the tree, named")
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
