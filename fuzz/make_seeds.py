#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora from the local platform server's demo answers.

Arguments: the local server, its configuration, the corpus folder (fuzz/corpus). Answers go
to answers/, the HTML they carry (notification messages, article contents) to html/; the
deep links, channel lines and configuration files are small hand-made seeds beside them.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

SERVER, CONFIG, OUT = sys.argv[1:4]


def write(kind, data):
    if isinstance(data, str):
        data = data.encode()
    folder = os.path.join(OUT, kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


def without_bank_keys(value):
    """The answer without the bank-transfer keys of the translations, which the client never
    reads (their long name is noise in the seeds)."""
    if isinstance(value, dict):
        return {k: without_bank_keys(v) for k, v in value.items() if not k.startswith("offline_bank_")}
    if isinstance(value, list):
        return [without_bank_keys(v) for v in value]
    return value


def strings(value, keys):
    if isinstance(value, dict):
        for key, item in value.items():
            if key in keys and isinstance(item, str) and "<" in item:
                yield item
            yield from strings(item, keys)
    elif isinstance(value, list):
        for item in value:
            yield from strings(item, keys)


with tempfile.TemporaryDirectory() as work:
    written = os.path.join(work, "client.json")
    server = subprocess.Popen([SERVER, "--config", CONFIG, "--port", "0", "--write-config", written,
                               "--exit-with-parent"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not os.path.exists(written) or not os.path.getsize(written):
            time.sleep(0.05)
        time.sleep(0.1)
        client = json.load(open(written))
        api = client["apiBaseUrl"]
        headers = {"x-api-key": client["apiKey"], "Accept": "application/json", "Content-Type": "application/json",
                   "x-locale": "ar"}

        def call(path, body=None, token=None):
            request = urllib.request.Request(api + path, data=None if body is None else json.dumps(body).encode(),
                                             headers=dict(headers, **({"Authorization": "Bearer " + token} if token else {})),
                                             method="GET" if body is None else "POST")
            try:
                with urllib.request.urlopen(request, timeout=10) as answer:
                    return answer.read()
            except urllib.error.HTTPError as error:
                return error.read()

        login = call("login", {"username": "791111111", "password": "lumeno2026", "country_code": "962"})
        token = json.loads(login)["data"]["token"]
        answers = [login, call("login", {"username": "791111111", "password": "wrong", "country_code": "962"})]
        for path in ("panel/profile-setting", "panel/webinars/purchases", "panel/notifications", "courses?limit=5",
                     "featured-courses", "pakages", "instructors", "is-in-review", "blogs?offset=0&limit=10",
                     "blogs/categories", "blogs/1", "courses/1/content"):
            answers.append(call(path, token=token))
        for answer in answers:
            try:
                parsed = without_bank_keys(json.loads(answer))
            except ValueError:
                write("answers", answer)
                continue
            write("answers", json.dumps(parsed, ensure_ascii=False, separators=(",", ":")))
            for html in strings(parsed, {"message", "content", "description"}):
                write("html", html)
        write("config", open(CONFIG if CONFIG.endswith("client.json") else written, "rb").read())
    finally:
        server.terminate()
        server.wait()

for link in ("lumeno://open#/dektop-nav", "lumeno://open#/dektop-course-videos", "lumeno://open#/dektop-nav%00",
             "lumeno://open#%2Fdektop-nav", "https://example.org/#/dektop-nav", "lumeno:"):
    write("deeplink", link)
for line in ('{"method":"hideApp"}', '{"method":"showApp","arguments":[1]}', '{"method":"security_alert"}',
             '[1,2]', '{"method":5}'):
    write("channel_line", line)
write("config", '{"apiBaseUrl": "https://lumeno.example/api/development/", "webOrigin": "https://lumeno.example"}')
