#!/usr/bin/env python3
"""The public catalogue's arrival while the sign-in gate's animation plays.

Starts the local platform server and makes it answer each of the six catalogue requests with
a large list: 1,000 courses (about 5 MB) for the featured courses and for each of the four
course lists, 1,000 packages for the packages. The records are made from the server's demo
answers, each one varied (ids, Arabic and English titles, some with quotes, backslashes and
line breaks, prices, paragraphs, key order), so no two are alike.

Then, in fresh processes with empty homes, it alternates the client with the catalogue
(from the first frame until the six lists are filled) and without it (over a window of the
same length: the median of the runs with the catalogue so far), and takes the UI thread's
worst stall of each. Last, with the server's own demo data, the peak memory of the
signed-in home against a bare Qt Quick Controls window.

Arguments: bench_catalogue, bare_window, lumeno-server, the server's configuration (API
key), the media directory, the number of rounds. Run it through scripts/bench-catalogue.sh,
which builds the programs and provides the display and the session bus.
"""
import copy
import json
import multiprocessing
import os
import random
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

LIST_SIZE = 1000
RUN_TIMEOUT_S = 90


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"),
                QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")


class Server:
    def __init__(self, program, config, media, workdir):
        self.written = os.path.join(workdir, "client.json")
        self.log = open(os.path.join(workdir, "server.log"), "wb")
        # Niced: it stands in for a remote machine, so its work should not take the client's
        # turns on the CPU.
        self.proc = subprocess.Popen(["nice", "-n", "10", program, "--config", config, "--port", "0",
                                      "--media", media, "--write-config", self.written, "--exit-with-parent"],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        self.client = None
        while self.client is None:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("the server did not start")
            time.sleep(0.05)
            try:
                with open(self.written) as f:
                    self.client = json.load(f)
            except (OSError, ValueError):
                pass
        self.origin = self.client["webOrigin"]
        self.api_base = self.client["apiBaseUrl"]
        self.api_path = urllib.parse.urlparse(self.api_base).path

    def api(self, path, locale="ar"):
        request = urllib.request.Request(self.api_base + path, headers={
            "x-api-key": self.client["apiKey"], "x-locale": locale, "Accept": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def control(self, method, path, body=None):
        """A control request. A body may be an open file, sent as it is read; the answer is
        read to its end but parsed only when small (the rules' answer repeats the rules)."""
        headers = {"Content-Type": "application/json"}
        if hasattr(body, "read"):
            headers["Content-Length"] = str(os.fstat(body.fileno()).st_size)
        elif body is not None:
            body = json.dumps(body).encode()
        request = urllib.request.Request(self.origin + "/control/" + path, data=body, method=method, headers=headers)
        with urllib.request.urlopen(request, timeout=60) as answer:
            if int(answer.headers.get("Content-Length", 0)) > 1 << 16:
                while answer.read(1 << 16):
                    pass
                return None
            return json.load(answer)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def pipe(source, target):
    try:
        while chunk := source.recv(1 << 16):
            target.sendall(chunk)
        target.shutdown(socket.SHUT_WR)
    except OSError:
        pass


class Relay:
    """A loopback relay from the client to the server that takes brotli ("br") out of the
    client's Accept-Encoding, so answers come gzipped: the server compresses brotli at its
    highest quality, seconds of CPU for each 5 MB answer on the machine that also runs the
    client, which no web server does for dynamic answers. One request per connection (the
    client opens a connection for each request anyway)."""

    def __init__(self, target):
        self.target = target
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        with client, socket.create_connection(self.target) as server:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(1 << 16)
                if not chunk:
                    return
                head += chunk
            head, rest = head.split(b"\r\n\r\n", 1)
            lines = []
            for line in head.split(b"\r\n"):
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"accept-encoding":
                    kept = [v.strip() for v in value.split(b",") if v.strip().split(b";")[0] != b"br"]
                    line = b"Accept-Encoding: " + b", ".join(kept)
                elif name.strip().lower() == b"connection":
                    continue
                lines.append(line)
            lines.append(b"Connection: close")
            server.sendall(b"\r\n".join(lines) + b"\r\n\r\n" + rest)
            threading.Thread(target=pipe, args=(client, server), daemon=True).start()
            pipe(server, client)


# Paragraphs for the descriptions, beside the demo ones: the platform's descriptions are
# HTML, a few paragraphs long, mostly Arabic. The server writes a rule's answer with its own
# JSON writer, which sends non-ASCII text as UTF-8 and escapes quotes, backslashes and control
# characters: those are the escapes the client meets here (no \uXXXX for Arabic letters).
ARABIC = [
    "في هذه الدورة نبدأ من الأساسيات ونتدرج خطوة بخطوة حتى تتقن المهارة وتطبقها في مشاريع حقيقية.",
    "كل درس قصير ومركّز، ويتبعه تمرين عملي واختبار قصير لتقيس تقدمك.",
    "تحصل على ملفات PDF قابلة للتنزيل وملخص لكل وحدة، وشهادة إتمام عند نهاية الدورة.",
    "المدرّب متاح للإجابة عن أسئلتك في قسم التعليقات خلال ٤٨ ساعة.",
    "يقول أحد الطلاب: \"أفضل شرح وجدته حتى الآن، واضح ومنظم\".",
    "مناسبة لطلاب التوجيهي والجامعة، ولكل من يريد مراجعة المادة قبل الامتحان.",
    "تتضمن الدورة جلسات مباشرة أسبوعية لمراجعة الواجبات ومناقشة الحلول.",
    "المتطلبات: جهاز حاسوب واتصال بالإنترنت، ولا تحتاج إلى أي خبرة سابقة.",
]
ENGLISH = [
    "Short, focused lessons, each followed by a practical exercise and a quiz.",
    "Downloadable PDF notes for every unit, and a certificate at the end.",
    "Students say: \"the clearest explanation I have found\".",
    "Set up your workspace in C:\\Projects\\lumeno or ~/projects, as you prefer.",
    "Prerequisites: a computer and an internet connection.\nNo prior experience needed.",
    "Weekly live sessions\tto review the assignments together.",
]
LEVELS_AR = ["المستوى الأول", "المستوى الثاني", "المستوى المتقدم", "مراجعة شاملة", "الفصل الصيفي", "دورة \"مكثفة\""]
LEVELS_EN = ["Level 1", "Level 2", "Advanced", "Full review", "Summer term", "\"Intensive\" track", "part 2 \\ revision"]
TEACHERS = ["أ. ليلى حداد", "د. محمد الزعبي", "م. رنا الخطيب", "أ. يوسف القيسي", "Dr. Hana Saleh", "Mr. James O'Neil"]


def shuffle_a_little(record, rng):
    """The same keys, two or three neighbours swapped: servers do not keep one key order."""
    items = list(record.items())
    for _ in range(rng.randint(2, 3)):
        i = rng.randrange(len(items) - 1)
        items[i], items[i + 1] = items[i + 1], items[i]
    return dict(items)


def make_course(base, english_base, course_id, rng, free):
    course = copy.deepcopy(base)
    ar_title = f"{base['title']} — {rng.choice(LEVELS_AR)} {course_id % 97}"
    en_title = f"{english_base['title']} ({rng.choice(LEVELS_EN)}) #{course_id % 89}"
    if rng.random() < 0.05:
        ar_title += " 🚀"
    paragraphs = [base["description"], english_base["description"]]
    paragraphs += [f"<p>{rng.choice(ARABIC)}</p>" for _ in range(rng.randint(12, 16))]
    paragraphs += [f"<p>{rng.choice(ENGLISH)}</p>" for _ in range(rng.randint(3, 6))]
    rng.shuffle(paragraphs)
    price = 0 if free else rng.choice([5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60, 75, 90, 120])
    discount = 0 if price == 0 or rng.random() < 0.7 else rng.choice([10, 15, 20, 25, 50])
    best = price * (100 - discount) // 100
    sales = rng.randint(0, 5000)
    course.update({
        "id": course_id,
        "title": ar_title if rng.random() < 0.85 else en_title,
        "description": "".join(paragraphs),
        "link": f"{base['link']}-{course_id}",
        "sales_count_number": sales,
        "sales": {"count": sales, "amount": int(sales * best)},
        "price": price,
        "price_string": f"{best} د.أ" if price else "مجاني",
        "best_ticket_string": f"{best} د.أ" if price else "مجاني",
        "best_ticket_price": best,
        "price_with_discount": best,
        "discount_percent": discount,
        "discount_amount": price - best,
        "duration": rng.randint(30, 3000),
        "students_count": sales + rng.randint(0, 300),
        "rate": round(rng.uniform(2.5, 5.0), 2),
        "reviews_count": rng.randint(0, 900),
        "created_at": base["created_at"] - rng.randint(0, 3 * 365 * 86400),
        "lessons": rng.randint(3, 80),
    })
    course["start_date"] = course["created_at"]
    if isinstance(course.get("teacher"), dict):
        course["teacher"] = dict(course["teacher"], id=3000 + course_id % 500, full_name=rng.choice(TEACHERS))
    if isinstance(course.get("translations"), list):
        course["translations"] = [
            dict(t, id=course_id * 10 + n, title=ar_title if t.get("locale") == "ar" else en_title)
            for n, t in enumerate(course["translations"], 1)]
    return shuffle_a_little(course, rng)


def make_package(base, package_id, rng):
    package = copy.deepcopy(base)
    package.update({
        "id": package_id,
        "name": f"{base['name']} {package_id % 113}" + (" \"الذهبية\"" if rng.random() < 0.1 else ""),
        "description": " ".join(rng.choice(ARABIC) for _ in range(rng.randint(1, 3))),
        "price": float(rng.choice([9, 15, 19, 29, 39, 49, 99])),
        "how_much_webinar_can_select": rng.randint(1, 12),
    })
    return shuffle_a_little(package, rng)


def catalogue_rules(server, rng):
    """Fault rules that answer the six catalogue requests with 1,000 records each."""
    demo = server.api("courses?offset=0&limit=50")["data"]
    english = {c["id"]: c for c in server.api("courses?offset=0&limit=50", "en")["data"]}
    packages = server.api("pakages")["data"]

    def courses(first_id, free=False):
        return {"success": True, "data": [
            make_course(base, english.get(base["id"], base), first_id + i, rng, free)
            for i, base in ((i, rng.choice(demo)) for i in range(LIST_SIZE))]}

    def answer(path, body, times=None):
        rule = {"method": "GET", "path": server.api_path + path, "status": 200, "body": body}
        if times:
            rule["times"] = times
        return rule

    # A rule hits every request whose path contains its "path", and the first rule in the
    # list that hits wins. The queries are not part of the path, so the four course lists
    # (free, newest, best rated, best sellers) are one path: four single-use rules give each
    # request a list of its own. The featured list's path contains "courses" but not
    # "<api>/courses"; its rule still goes first.
    rules = [answer("featured-courses", courses(100_000)),
             answer("pakages", {"success": True, "data": [
                 make_package(rng.choice(packages), 500_000 + i, rng) for i in range(LIST_SIZE)]})]
    rules += [answer("courses", courses(200_000 + n * 10_000, free=(n == 0)), times=1) for n in range(4)]
    sizes = [len(json.dumps(rule["body"], ensure_ascii=False, separators=(",", ":")).encode()) for rule in rules]
    print("catalogue answers: " + ", ".join(f"{size / 1e6:.1f} MB" for size in sizes), flush=True)
    return rules


def write_rules(server, path):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(catalogue_rules(server, random.Random(2026)), f, ensure_ascii=False)


def run_bench(program, config, *options):
    with tempfile.TemporaryDirectory() as home:
        out = subprocess.run([program, "--config", config, *options], env=fresh_env(home),
                             capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    lines = [line for line in out.stdout.splitlines() if line.startswith("{")]
    if out.returncode != 0 or not lines:
        sys.exit(f"bench_catalogue {' '.join(options)} failed ({out.returncode}): {out.stderr[-3000:]}")
    return json.loads(lines[-1])


def bare_rss(program):
    """Peak memory of the bare window: from its end, after its first frame and 0.5 s."""
    with tempfile.TemporaryDirectory() as home:
        proc = subprocess.Popen([program], env=fresh_env(home), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        drawn = False
        for raw in proc.stderr:
            if b"First frame drawn" in raw:
                drawn = True
                break
        time.sleep(0.5)
        proc.terminate()
        _, _, usage = os.wait4(proc.pid, 0)
    if not drawn:
        sys.exit(f"{program} drew no frame")
    return usage.ru_maxrss / 1024.0


def main():
    bench, bare, server_program, server_config, media = sys.argv[1:6]
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 5
    with tempfile.TemporaryDirectory() as work:
        server = Server(server_program, server_config, media, work)
        try:
            relay = Relay(("127.0.0.1", urllib.parse.urlparse(server.origin).port))
            config = os.path.join(work, "relayed.json")
            with open(config, "w") as f:
                json.dump(dict(server.client, apiBaseUrl=f"http://127.0.0.1:{relay.port}{server.api_path}"), f)
            measure(server, bench, bare, config, work, rounds)
        finally:
            server.stop()


def measure(server, bench, bare, config, work, rounds):
    # The rules are made in a child process and sent from a file: a child started later
    # inherits this process's peak memory (it survives exec), which would count in the
    # peak memory of the programs measured below.
    rules = os.path.join(work, "rules.json")
    maker = multiprocessing.get_context("fork").Process(target=write_rules, args=(server, rules))
    maker.start()
    maker.join()
    if maker.exitcode != 0:
        sys.exit("the catalogue answers could not be made")

    def with_catalogue():
        server.control("DELETE", "faults")
        with open(rules, "rb") as f:
            server.control("POST", "faults", f)
        result = run_bench(bench, config)
        counts = result["courses"]
        if set(counts.values()) != {LIST_SIZE}:
            sys.exit(f"the lists were not all filled: {counts}")
        return result

    catalogue_runs, alone_runs = [], []
    warm = with_catalogue()  # warms the caches and gives the first window; not counted
    windows = [warm["window_ms"]]
    run_bench(bench, config, "--no-catalogue", "--window-ms", str(round(warm["window_ms"])))
    for i in range(rounds):
        order = ("without", "with") if i % 2 == 0 else ("with", "without")
        for side in order:
            if side == "with":
                catalogue_runs.append(with_catalogue())
                windows.append(catalogue_runs[-1]["window_ms"])
            else:
                window = round(statistics.median(windows))
                alone_runs.append(run_bench(bench, config, "--no-catalogue", "--window-ms", str(window)))

    def median(runs, key):
        return statistics.median(r[key] for r in runs)

    def listed(runs, key):
        return ", ".join(f"{r[key]:.0f}" for r in runs)

    stall, alone = median(catalogue_runs, "worst_stall_ms"), median(alone_runs, "worst_stall_ms")
    print(f"rounds: {rounds}; each list {LIST_SIZE} records; load average {os.getloadavg()[0]:.1f}")
    print(f"with the catalogue:    worst stall {listed(catalogue_runs, 'worst_stall_ms')} ms; "
          f"filled after {listed(catalogue_runs, 'filled_ms')} ms")
    print(f"without the catalogue: worst stall {listed(alone_runs, 'worst_stall_ms')} ms; "
          f"over windows of {listed(alone_runs, 'window_ms')} ms")
    print(f"median worst stall:    {stall:.1f} ms with the catalogue, {alone:.1f} ms without: "
          f"{stall / alone:.2f}x (goal: within 1.5x, and under 50 ms)")
    for label, runs in (("with", catalogue_runs), ("without", alone_runs)):
        print(f"  of it, {label + ':':8s} UI thread on CPU {median(runs, 'worst_stall_cpu_ms'):.1f} ms, waiting for "
              f"the render thread {median(runs, 'worst_stall_render_wait_ms'):.1f} ms (medians)")
    print(f"median time to filled: {median(catalogue_runs, 'filled_ms'):.0f} ms after the first frame")

    # The signed-in home against the bare window, with the server's demo data.
    server.control("DELETE", "faults")
    home_rss, bare_peak = [], []
    for i in range(rounds):
        order = ("home", "bare") if i % 2 == 0 else ("bare", "home")
        for side in order:
            if side == "home":
                home_rss.append(run_bench(bench, config, "--home")["peak_rss_mib"])
            else:
                bare_peak.append(bare_rss(bare))
    home_median, bare_median = statistics.median(home_rss), statistics.median(bare_peak)
    print("signed-in home peak RSS: " + ", ".join(f"{m:.1f}" for m in home_rss) + " MiB")
    print("bare window peak RSS:    " + ", ".join(f"{m:.1f}" for m in bare_peak) + " MiB")
    print(f"median peak RSS: home {home_median:.1f} MiB, bare window {bare_median:.1f} MiB: "
          f"{home_median / bare_median:.2f}x (goal: within 1.5x); this driver's own peak "
          f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
