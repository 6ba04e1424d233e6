#!/usr/bin/env python3
"""The blog: an article of 2,000 comments and replies opened, and the article list grown
page by page to 100 articles.

Starts the local platform server on its own port, reads its demo articles (for the shape of
the records: people, badges, pictures) and makes the answers from them:

1. One article with 2,000 comments listed at the top level as the platform lists them:
   1,400 comments and 600 replies, each reply also listed under the comment it answers
   (so the page shows 1,400 comments), by 150 people, with texts of a few words to a few
   paragraphs. Served as the list's first page, then opened from its card: the UI thread's
   worst stall (the lateness of a 1 ms timer) from the opening call until the processed
   article has been shown and a frame swapped after it; the window's length; and whether
   the comments were prepared on a thread other than the UI thread. The same article with
   four comments, opened the same way, shows what the page costs without the comments.
2. Ten pages of ten articles, with pictures from the server (one article a page without
   one), HTML teasers and bodies, badges, and a few comments each. The list is scrolled to
   its end until it holds all 100; of pages 2 and 10, the UI thread's CPU time from the
   page's arrival until its ten cards are built and laid out and a frame has been swapped.

Each run is a fresh process with an empty home; Mesa's shader cache is kept across the runs
(see SHADER_CACHE); the first run of each kind is not counted. Medians over the rounds.

Arguments: bench_blog, lumeno-server, the server's configuration (API key), the prepared
media directory, the number of rounds. Run it through scripts/bench-blog.sh, which builds
the programs and provides the display and the session bus. With LUMENO_BENCH_TRACE=DIR, one
more run of each kind with --trace writes its trace to DIR/article.trace, DIR/article-small.trace
and DIR/pages.trace.
"""
import copy
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

# The local server, started as the course benchmark starts it; and the loopback relay that
# keeps it from compressing its answers with brotli at its highest quality (seconds of its
# CPU for the article's 4 MB), as the catalogue benchmark does.
from catalogue import Relay
from course import Server

TOP_LEVEL = 1400
REPLIES = 600
# The same article with a handful of comments: what opening the page costs without them.
SMALL_TOP_LEVEL = 3
SMALL_REPLIES = 1
PEOPLE = 150
PAGES = 10
PAGE_SIZE = 10
RUN_TIMEOUT_S = 180
STALL_GOAL_MS = 50.0
GROWTH_GOAL = 1.5

# Mesa's compiled shaders, kept for the whole benchmark (and filled by the runs that are not
# counted), as a machine that has run the client before keeps them.
SHADER_CACHE = None

WORDS_AR = ("الدرس", "المقال", "شكراً", "جزيلاً", "على", "هذا", "الشرح", "الواضح", "استفدت", "كثيراً", "من",
            "الفكرة", "التي", "ذكرتها", "في", "الفقرة", "الثانية", "هل", "يمكن", "أن", "تشرح", "أكثر", "عن",
            "طريقة", "المراجعة", "قبل", "الامتحان", "جربت", "النصيحة", "ونجحت", "معي", "والحمد", "لله",
            "أتمنى", "لو", "كان", "هناك", "أمثلة", "إضافية", "حول", "الموضوع", "نفسه", "مع", "التمارين",
            "المحلولة", "والأسئلة", "الشائعة", "بصراحة", "أفضل", "ما", "قرأت", "هذا", "الأسبوع", "المعلم",
            "والطلاب", "الجامعة", "المدرسة", "الوقت", "الدراسة", "اليومية", "النتيجة", "الملاحظات")
WORDS_EN = ("thanks", "for", "the", "clear", "lesson", "I", "tried", "this", "method", "before", "my", "exam",
            "and", "it", "worked", "could", "you", "explain", "second", "part", "more", "examples", "would",
            "help", "a", "lot", "great", "article", "study", "notes", "every", "day", "review", "question")
FIRST_NAMES = ("سارة", "عمر", "لينا", "ريم", "أحمد", "يوسف", "مريم", "خالد", "نور", "هبة", "زيد", "دانة",
               "Sami", "Maya", "Tariq", "Rana")
LAST_NAMES = ("العلي", "الحسن", "الخطيب", "النجار", "الزعبي", "المصري", "حداد", "عبيدات", "Haddad", "Nasser")


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), MESA_SHADER_CACHE_DIR=SHADER_CACHE,
                QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")


def api(server, path, locale="ar"):
    """An answer of the server's own, as the client asks for it."""
    request = urllib.request.Request(server.client["apiBaseUrl"] + path, headers={
        "x-api-key": server.client["apiKey"], "x-locale": locale, "Accept": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.load(answer)


# ---- The answers ----------------------------------------------------------------------

def words(rng, count):
    pool = WORDS_AR if rng.random() < 0.8 else WORDS_EN
    return " ".join(rng.choice(pool) for _ in range(count))


def comment_text(rng):
    """A few words, a few sentences, or (one in ten) a few paragraphs."""
    roll = rng.random()
    count = rng.randint(3, 12) if roll < 0.3 else rng.randint(12, 60) if roll < 0.9 else rng.randint(60, 160)
    text = words(rng, count)
    if count > 60:
        text = text.replace(" " + rng.choice(WORDS_AR) + " ", ".\n", 2)
    return text + rng.choice(("", ".", "!", "؟", " 👍"))


def html_paragraphs(rng, count, link=False):
    parts = []
    for i in range(count):
        sentence = words(rng, rng.randint(15, 45))
        if i == 0:
            head, _, rest = sentence.partition(" ")
            sentence = f"<strong>{head}</strong> {rest}"
        if link and i == count - 1:
            sentence += ' <a href="https://lumeno.example/blog">' + words(rng, 3) + "</a>"
        parts.append(f"<p>{sentence}.</p>")
    if count > 3:
        items = "".join(f"<li>{words(rng, rng.randint(4, 10))}</li>" for _ in range(rng.randint(3, 6)))
        parts.insert(2, f"<ul>{items}</ul>")
    return "".join(parts)


def demo_material(server):
    """The demo's articles (newest first) and every person record in them."""
    articles = api(server, "blogs?offset=0&limit=100")["data"]
    people = {}
    for article in articles:
        for person in [article.get("author")] + [c.get("user") for c in article["comments"]] + \
                [r.get("user") for c in article["comments"] for r in c.get("replies") or []]:
            if isinstance(person, dict):
                people[person["id"]] = person
    if len(articles) < PAGE_SIZE or not people:
        sys.exit("the server's demo articles are missing")
    return articles, list(people.values())


def make_people(demo_people, rng):
    people = []
    for i in range(PEOPLE):
        person = copy.deepcopy(demo_people[i % len(demo_people)])
        person["id"] = 50000 + i
        person["full_name"] = f"{rng.choice(FIRST_NAMES)} {rng.choice(LAST_NAMES)}"
        people.append(person)
    return people


def short_form(article):
    keys = ("id", "title", "image", "description", "created_at", "author", "comment_count", "category")
    return {key: article[key] for key in keys}


def comment_record(comment_id, person, created, text, article):
    return {"id": comment_id, "status": "active",
            "comment_user_type": "student" if person["role_name"] == "user" else "teacher",
            "create_at": created, "comment": text, "blog": short_form(article), "webinar": None,
            "user": person, "replies": []}


def add_comments(article, top_level, replies, people, rng, first_id):
    """The comments as the platform lists them: every one at the top level, oldest first,
    and each reply also under the comment it answers."""
    kinds = ["comment"] + rng.sample(["comment"] * (top_level - 1) + ["reply"] * replies, top_level - 1 + replies)
    article["comment_count"] = len(kinds)
    created = article["created_at"] + 600
    listed, parents = [], []
    for i, kind in enumerate(kinds):
        created += rng.randint(30, 4000)
        record = comment_record(first_id + i, rng.choice(people), created, comment_text(rng), article)
        listed.append(record)
        if kind == "comment":
            parents.append(record)
        else:
            parent = rng.choice(parents)
            parent["replies"].append({key: record[key] for key in ("id", "comment_user_type", "user", "create_at", "comment")})
    article["comments"] = listed


def article_answers(demo, people, rng):
    """The article with its 2,000 comments, and the same article with a handful."""
    article = copy.deepcopy(demo[0])
    article["id"] = 90001
    article["content"] = html_paragraphs(rng, 8, link=True)
    small = copy.deepcopy(article)
    add_comments(article, TOP_LEVEL, REPLIES, people, rng, 600001)
    add_comments(small, SMALL_TOP_LEVEL, SMALL_REPLIES, people, rng, 600001)
    return {"success": True, "data": [article]}, {"success": True, "data": [small]}


def page_answers(demo, people, rng):
    badges = [a["badges"] for a in demo if a.get("badges")]
    pages = []
    for page in range(PAGES):
        data = []
        for row in range(PAGE_SIZE):
            n = page * PAGE_SIZE + row
            base = demo[n % len(demo)]
            article = copy.deepcopy(base)
            article["id"] = 100001 + n
            article["title"] = f"{base['title']} ({n + 1})"
            article["created_at"] = base["created_at"] - 86400 * n
            # One article a page without a picture; the others the demo's.
            article["image"] = "" if row == PAGE_SIZE - 1 else base["image"]
            article["description"] = html_paragraphs(rng, rng.randint(1, 3), link=row % 3 == 0)
            article["content"] = html_paragraphs(rng, rng.randint(5, 10), link=True)
            article["author"] = rng.choice(people)
            article["badges"] = copy.deepcopy(badges[n % len(badges)]) if row % 2 == 0 else []
            for badge in article["badges"]:
                badge["targetable_id"] = article["id"]
            add_comments(article, rng.randint(1, 4), rng.randint(0, 2), people, rng, 700001 + n * 100)
            data.append(article)
        pages.append({"success": True, "data": data})
    return pages


# ---- The runs -------------------------------------------------------------------------

def run_bench(program, config, *options, trace_to=None):
    with tempfile.TemporaryDirectory() as home:
        out = subprocess.run([program, "--config", config, *options] + (["--trace"] if trace_to else []),
                             env=fresh_env(home), capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    if trace_to:
        with open(trace_to, "w") as f:
            f.write(out.stderr)
    lines = [line for line in out.stdout.splitlines() if line.startswith("{")]
    if out.returncode != 0 or not lines:
        sys.exit(f"bench_blog {' '.join(options)} failed ({out.returncode}): {out.stderr[-3000:]}")
    return json.loads(lines[-1])


def open_article(bench, config, answer_file, shown=TOP_LEVEL, trace_to=None):
    result = run_bench(bench, config, "--article", answer_file, trace_to=trace_to)
    # The first comment may sit below the article's body, out of view: its card is built in
    # a later frame and is no part of what the reader waits for.
    if result["comments"] != shown:
        sys.exit(f"the article page shows {result['comments']} comments, not {shown}")
    return result


def grow_list(bench, config, pages_file, trace_to=None):
    result = run_bench(bench, config, "--pages", pages_file, trace_to=trace_to)
    if result["articles"] != PAGES * PAGE_SIZE or not result["ids_as_served"] or len(result["pages"]) != PAGES - 1:
        sys.exit(f"the list holds {result['articles']} articles (as served: {result['ids_as_served']}) "
                 f"after {len(result['pages'])} pages")
    return {p["page"]: p for p in result["pages"]}


def listed(values, digits=1):
    return ", ".join(f"{v:.{digits}f}" for v in values)


def main():
    bench, server_program, server_config, media = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    trace_dir = os.environ.get("LUMENO_BENCH_TRACE")
    global SHADER_CACHE
    with tempfile.TemporaryDirectory() as work:
        SHADER_CACHE = os.path.join(work, "shader-cache")
        # Not niced, as before the course benchmark gave its server the choice.
        server = Server(server_program, server_config, os.path.abspath(media), work, niced=False)
        try:
            relay = Relay(("127.0.0.1", urllib.parse.urlparse(server.client["webOrigin"]).port))
            config = os.path.join(work, "relayed.json")
            with open(config, "w") as f:
                api_path = urllib.parse.urlparse(server.client["apiBaseUrl"]).path
                json.dump(dict(server.client, apiBaseUrl=f"http://127.0.0.1:{relay.port}{api_path}"), f)
            rng = random.Random(2026)
            demo, demo_people = demo_material(server)
            people = make_people(demo_people, rng)
            answer_file = os.path.join(work, "article.json")
            small_file = os.path.join(work, "article-small.json")
            pages_file = os.path.join(work, "pages.json")
            answer, small = article_answers(demo, people, rng)
            with open(answer_file, "w") as f:
                json.dump(answer, f, ensure_ascii=False)
            with open(small_file, "w") as f:
                json.dump(small, f, ensure_ascii=False)
            with open(pages_file, "w") as f:
                json.dump(page_answers(demo, people, rng), f, ensure_ascii=False)
            print(f"answers: the article {os.path.getsize(answer_file) / 1e6:.1f} MB; "
                  f"{PAGES} pages of {PAGE_SIZE} articles, {os.path.getsize(pages_file) / 1e6 / PAGES:.2f} MB a page")

            # Warm-up, not counted: the programs, the shaders, the server's pictures.
            open_article(bench, config, answer_file)
            open_article(bench, config, small_file, SMALL_TOP_LEVEL)
            grow_list(bench, config, pages_file)
            articles, smalls, growths = [], [], []
            for i in range(rounds):
                order = ("article", "small", "pages") if i % 2 == 0 else ("pages", "small", "article")
                for kind in order:
                    if kind == "article":
                        articles.append(open_article(bench, config, answer_file))
                    elif kind == "small":
                        smalls.append(open_article(bench, config, small_file, SMALL_TOP_LEVEL))
                    else:
                        growths.append(grow_list(bench, config, pages_file))
            if trace_dir:
                os.makedirs(trace_dir, exist_ok=True)
                open_article(bench, config, answer_file, trace_to=os.path.join(trace_dir, "article.trace"))
                open_article(bench, config, small_file, SMALL_TOP_LEVEL, trace_to=os.path.join(trace_dir, "article-small.trace"))
                grow_list(bench, config, pages_file, trace_to=os.path.join(trace_dir, "pages.trace"))
        finally:
            server.stop()

    print(f"1. Opening an article of {TOP_LEVEL + REPLIES:,} comments and replies ({TOP_LEVEL:,} shown), "
          "from the opening call to the first frame after the processed article")
    print(f"  worst UI stall:  {listed(r['worst_stall_ms'] for r in articles)} ms, at "
          f"{listed((r['worst_stall_at_ms'] for r in articles), 0)} ms, the UI thread on CPU "
          f"{listed(r['worst_stall_cpu_ms'] for r in articles)} ms of it")
    print(f"  window:          {listed((r['window_ms'] for r in articles), 0)} ms (processed article shown after "
          f"{listed((r['processed_ms'] for r in articles), 0)} ms; the opening call {listed(r['open_call_ms'] for r in articles)} ms)")
    print(f"  longest gap between frames: {listed(r['worst_frame_gap_ms'] for r in articles)} ms")
    print(f"  the same page with {SMALL_TOP_LEVEL + SMALL_REPLIES} comments and replies: worst UI stall "
          f"{listed(r['worst_stall_ms'] for r in smalls)} ms; window {listed((r['window_ms'] for r in smalls), 0)} ms")
    off_thread = all(r["off_ui_thread"] for r in articles)
    print(f"  comments prepared off the UI thread: {'yes' if off_thread else 'NO'} in "
          f"{sum(r['off_ui_thread'] for r in articles)} of {len(articles)} runs")

    print(f"2. The list grown to {PAGES * PAGE_SIZE} articles: the UI thread's CPU time from a page's arrival to "
          "the first frame with its ten cards laid out")
    for page in range(2, PAGES + 1):
        runs = [g[page] for g in growths]
        print(f"  page {page:2d}: CPU {listed(r['cpu_ms'] for r in runs)} ms; over "
              f"{listed((r['wall_ms'] for r in runs), 0)} ms")
    ratios = [g[PAGES]["cpu_ms"] / g[2]["cpu_ms"] for g in growths]
    print(f"  page {PAGES} / page 2 by run: {listed(ratios, 2)}")

    stall = statistics.median(r["worst_stall_ms"] for r in articles)
    window = statistics.median(r["window_ms"] for r in articles)
    first = statistics.median(g[2]["cpu_ms"] for g in growths)
    last = statistics.median(g[PAGES]["cpu_ms"] for g in growths)
    rows = [
        ("article: worst UI stall", f"{stall:.1f} ms", f"max {max(r['worst_stall_ms'] for r in articles):.1f} ms",
         f"< {STALL_GOAL_MS:.0f} ms", stall < STALL_GOAL_MS),
        ("article: the window", f"{window:.0f} ms", "", "", None),
        (f"  {SMALL_TOP_LEVEL + SMALL_REPLIES} comments: worst UI stall",
         f"{statistics.median(r['worst_stall_ms'] for r in smalls):.1f} ms", "", "", None),
        ("article: comments off the UI thread", "yes" if off_thread else "no", "", "yes", off_thread),
        ("pages: page 2, UI CPU", f"{first:.1f} ms", "", "", None),
        (f"pages: page {PAGES}, UI CPU", f"{last:.1f} ms", f"{last / first:.2f}x page 2",
         f"<= {GROWTH_GOAL}x page 2", last / first <= GROWTH_GOAL),
    ]
    print(f"\nrounds: {rounds} (medians); load average {os.getloadavg()[0]:.1f}")
    header = ("measure", "value", "", "goal", "")
    table = [header] + [(*r[:4], "" if r[4] is None else ("met" if r[4] else "MISSED")) for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
