#!/usr/bin/env python3
"""End-to-end tests of the `kova` command-line host against server.py.

Run by CTest with KOVA_BIN (the program) and KOVA_E2E_DIR (the running test
server's folder: ports.json, ca.pem). Each test uses its own API keys, so the
server's request records of parallel tests stay apart.

KOVA_GENERATED, when set, is the folder of the shell completion and manual
page the build generated, compared with what the program prints.

The Windows build's kova.exe runs through KOVA_RUNNER (a command prefix,
scripts/wine-run.sh), with file names given to it as Windows paths. The
DemoParity case compares its demo with a native kova's (KOVA_NATIVE_BIN).
"""
import base64
import datetime
import fcntl
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import urllib.request

BIN = os.environ.get("KOVA_BIN", "kova")
DIR = os.environ.get("KOVA_E2E_DIR", "")
RUNNER = shlex.split(os.environ.get("KOVA_RUNNER", ""))
WINDOWS = BIN.lower().endswith(".exe")
# Seconds a runner (Wine, valgrind) may add to a run, on top of a bound.
RUNNER_SLACK = 5.0 if RUNNER else 0.0
# A colour or weight: what --no-color and NO_COLOR must leave out. (Under Wine
# the console itself adds cursor sequences, so any ESC [ would not do.)
SGR = re.compile(rb"\x1b\[[0-9;]*m")
# What no service text may bring to the terminal: C0 controls but the line
# ends kova writes itself, DEL, C1 controls.
CONTROLS = re.compile(r"[\x00-\x09\x0b-\x1f\x7f-\x9f]")
# On Windows the console's code page decides whether kova draws its symbols
# in Unicode; Wine's console has code page 437 here (the Unix locale gives it
# no other), so kova.exe on a terminal draws them in ASCII. Redirected, the
# output is UTF-8 on both.
TERMINAL_UNICODE = not WINDOWS
OK_MARK = "\u2713 OK" if TERMINAL_UNICODE else "+ OK"
ELLIPSIS = "\u2026" if TERMINAL_UNICODE else "..."

# Texts a service could send, and how kova shows them: a control picture for
# each C0 control and DEL (it says which one came), U+FFFD for C1 controls and
# for bytes that are not UTF-8, a space for a tab; valid text passes as it is.
HOSTILE_TEXTS = [  # (bytes in the answer, as shown)
    (b"evil\x1b]0;PWNED\x07 title", "evil\u241b]0;PWNED\u2407 title"),  # retitles the terminal
    (b"clear\x1b[2J\x1b[Hscreen", "clear\u241b[2J\u241b[Hscreen"),
    (b"bell\x07ring", "bell\u2407ring"),
    (b"forged\r\nkova: line", "forged\u240d\u240akova: line"),
    (b"C1 CSI \xc2\x9b2J", "C1 CSI \ufffd2J"),
    (b"8-bit CSI \x9b2J", "8-bit CSI \ufffd2J"),
    (b"del\x7fete", "del\u2421ete"),
    (b"not UTF-8 \xff\xfe \xe2\x28", "not UTF-8 \ufffd\ufffd \ufffd("),
    (b"a\ttab", "a tab"),
    (b"C0 \x01\x1f edges", "C0 \u2401\u241f edges"),
    (b"Am\xc3\xa9lie \xe5\x8d\x83", "Am\u00e9lie \u5343"),
]


def native(path):
    """A file name as the program under test takes it: under Wine, the Unix
    file system is drive Z:."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def command(*args):
    return RUNNER + [BIN] + list(args)


LOCALE_VARS = ("LC_ALL", "LC_CTYPE", "LANG")


def program_env(base=None, locale=None, **extra):
    """The environment of one run: no configuration or colour choice
    inherited, and a UTF-8 locale (Wine converts the command line with it
    too), or the locale variables given in `locale` and no others."""
    e = {k: v for k, v in (base or os.environ).items()
         if k not in ("KOVA_CONFIG", "NO_COLOR") + LOCALE_VARS}
    e.update({"LC_ALL": "C.UTF-8"} if locale is None else locale)
    e.update(extra)
    return e


def run(cmd, env, timeout=60, stdin=None):
    """subprocess.run with the output captured as text. Under a runner the
    output goes through files: the helper processes Wine starts along with a
    program inherit its standard handles, and would hold a pipe open until
    Wine shuts down."""
    if not RUNNER:
        return subprocess.run(cmd, capture_output=True, text=True, encoding="utf-8", env=env, timeout=timeout,
                              input=stdin)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as inp:
        inp.write((stdin or "").encode("utf-8"))
        inp.seek(0)
        r = subprocess.run(cmd, stdin=inp, stdout=out, stderr=err, env=env, timeout=timeout)
        out.seek(0)
        err.seek(0)
        r.stdout, r.stderr = out.read().decode("utf-8"), err.read().decode("utf-8")
        return r


def on_terminal(args, env, stdout_tty, stderr_tty, columns=100, interrupt=None):
    """Runs kova with stdout and/or stderr on a pseudo-terminal `columns`
    wide; returns the exit status and what the terminal received. With
    `interrupt(proc)`, that runs on a thread of its own (to press Ctrl-C)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
    proc = subprocess.Popen(command(*args), stdin=subprocess.DEVNULL,
                            stdout=slave if stdout_tty else subprocess.DEVNULL,
                            stderr=slave if stderr_tty else subprocess.DEVNULL, env=env)
    os.close(slave)
    if interrupt:
        threading.Thread(target=interrupt, args=(proc,), daemon=True).start()
    out = b""
    while True:
        ready, _, _ = select.select([master], [], [], 10)
        try:
            chunk = os.read(master, 65536) if ready else b""
        except OSError:
            chunk = b""
        if not chunk:
            if ready or proc.poll() is not None:
                break
            continue
        out += chunk
    os.close(master)
    return proc.wait(timeout=30), out


def screen_text(raw):
    """The text a terminal shows, near enough: Wine's console draws a run of
    blanks as a cursor move and hides the cursor around its writes."""
    raw = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), raw)
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", raw)


def ports():
    with open(os.path.join(DIR, "ports.json")) as f:
        return json.load(f)


def recorded(key):
    url = "http://127.0.0.1:%d/__requests?apikey=%s" % (ports()["http"], key)
    with urllib.request.urlopen(url, timeout=10) as r:
        return json.loads(r.read())


# What the test server's reverse-proxy keys ask for (server.py: needauth,
# needheader).
PROXY_USER, PROXY_PASSWORD, PROXY_TOKEN = "kova", "s3cret:pa55 w\u00f6rd", "t0ken-for-the-proxy"
PROXY_BASIC = "Basic " + base64.b64encode(("%s:%s" % (PROXY_USER, PROXY_PASSWORD)).encode()).decode()
# The transport's constructor, as its refusals name it.
TRANSPORT_NEW = "kova_winhttp_new" if WINDOWS else "kova_curl_new"


def closed_port():
    """A port on 127.0.0.1 that nothing listens on (it did a moment ago)."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cli(unittest.TestCase):
    def setUp(self):
        if not DIR:
            self.skipTest("KOVA_E2E_DIR is not set")
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.p = ports()

    def config(self, services, name="config.json", **top):
        """Writes a configuration; services maps a name to its object."""
        path = os.path.join(self.tmp.name, name)
        doc = dict(services)
        doc.update(top)
        with open(path, "w") as f:
            json.dump(doc, f)
        os.chmod(path, 0o600)
        return path

    def svc(self, key, https=False, **extra):
        obj = {"Host": "127.0.0.1", "APIKey": key, "UseHttps": "true" if https else "false",
               "Port": str(self.p["https"] if https else self.p["http"])}
        obj.update(extra)
        return obj

    def run_kova(self, *args, config=None, env=None, timeout=60, stdin=None, locale=None):
        e = program_env(locale=locale, HOME=self.tmp.name)  # no stray ~/.config/kova/config.json
        e.pop("XDG_CONFIG_HOME", None)
        if env:
            e.update(env)
        cmd = command(*(["--config", native(config)] if config else []), *args)
        t0 = time.monotonic()
        r = run(cmd, e, timeout=timeout, stdin=stdin)
        r.seconds = time.monotonic() - t0
        return r

    # ------------------------------------------------------------------
    def test_help_for_every_command_and_usage_errors(self):
        for cmd in ["", "demo", "config", "test", "search", "lookup", "releases", "add", "get", "queue", "calendar", "parse",
                    "version"]:
            r = self.run_kova(*([cmd] if cmd else []), "--help")
            self.assertEqual(r.returncode, 0, cmd)
            self.assertIn("usage: kova", r.stdout, cmd)
        for args in (["frobnicate"], ["search", "--frob"], ["test", "--yes"], ["search", "--limit", "x"],
                     ["releases", "series", "12"], ["get", "series", "tt1"], []):
            r = self.run_kova(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertTrue(r.stderr.startswith("kova: ") or "usage:" in r.stderr, r.stderr)

    def test_demo_runs_the_whole_chain_offline(self):
        r = self.run_kova("demo")
        self.assertEqual(r.returncode, 0, r.stderr)
        for text in ("[1/6] Connection tests", "indexers: 1337x, EZTV, RuTracker.org", "stage 2", "dropped 1 rows",
                     "1 of 3 indexers failed", "Adding series details to library", "S01E05",
                     "Found movie Night of the Living Dead",
                     "(no POST: the film was found in the library)", '"results": [', "Done:",
                     "sent: POST http://sonarr.home.lan:8989/api/v3/release?apikey=***",
                     "Sent release 1 to Sonarr's download client:", "2 library writes",
                     "Bluray-1080p", "     rejected: Existing file on disk is of equal or higher preference\n",
                     "indexers: YTS, The Pirate Bay", "Prowlarr: 2 results (stage 1: IMDb id)",
                     # the recorded queue entry, its time left by the moment it was recorded
                     "[5/6] Radarr: the download queue\n  $ kova queue movie\n  Radarr: 1 download\n",
                     "Goodfellas 1990 25th Anniversary REMASTERED BRRip x264 1080p-NPW  \u2591\u2591\u2591\u2591"
                     "\u2591\u2591\u2591\u2591\u2591\u2591   0.1%  5.8 GiB  5.8 GiB     1h 33m  downloading  deluge\n"):
            self.assertIn(text, r.stdout)
        self.assertNotIn("\x1b[", r.stdout)  # a pipe gets no colours
        # The library's log keys are for its developers: only with -v.
        self.assertNotIn("SonarrV3_Series_Add", r.stdout)
        self.assertIn("SonarrV3_Series_Add", self.run_kova("demo", "-v").stdout)
        doc = json.loads(self.run_kova("demo", "--json").stdout)
        self.assertEqual(doc["rc"], 0)
        self.assertEqual(len(doc["results"]), 3)

    def test_colours_only_on_a_terminal_and_never_with_no_color(self):
        # On Windows the terminal is a console: the text reaches it as UTF-16
        # and comes out here as the same UTF-8.
        cases = [({}, ["demo"], True), ({"NO_COLOR": "1"}, ["demo"], False), ({}, ["demo", "--no-color"], False)]
        for extra, args, want in cases:
            status, out = on_terminal(args, program_env(TERM="xterm", **extra), True, False)
            self.assertEqual(status, 0)
            self.assertEqual(bool(SGR.search(out)), want, (extra, args))
            text = screen_text(out)
            self.assertIn(b"Done:", text)
            self.assertIn(OK_MARK.encode(), text)

    def test_spinner_only_when_stderr_is_a_terminal(self):
        cfg = self.config({"Radarr": self.svc("slow")})
        status, out = on_terminal(["--config", native(cfg), "--timeout", "900", "test", "radarr"],
                                  program_env(HOME=self.tmp.name, TERM="xterm"), False, True)
        self.assertEqual(status, 1)
        self.assertIn(b"testing Radarr", screen_text(out))
        self.assertIn(b"\r\x1b[2K", out)  # the spinner's line is erased at the end
        r = self.run_kova("test", "radarr", "--timeout", "900", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertNotIn("\r", r.stderr)  # a pipe gets no spinner

    def test_config_check_over_http_and_https(self):
        ca = native(os.path.join(DIR, "ca.pem"))
        # The test CA is in no certificate store; WinHTTP trusts nothing else.
        trust = {"Insecure": True} if WINDOWS else {"CAFile": ca}
        cfg = self.config({
            "Jackett": self.svc("cc-j"),
            "Sonarr": dict(self.svc("cc-s", https=True, UrlBase="/sonarr", **trust), Host="localhost"),
            "Radarr": self.svc("cc-r", https=True, Insecure=True),
        })
        r = self.run_kova("config", "check", config=cfg)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("http://127.0.0.1:%d" % self.p["http"], r.stdout)
        self.assertIn("https://localhost:%d/sonarr" % self.p["https"], r.stdout)
        self.assertEqual(r.stdout.count("ok"), 3)
        self.assertTrue(all(x["path"].startswith("/sonarr/api/v3/") for x in recorded("cc-s")))

        doc = json.loads(self.run_kova("config", "check", "--json", config=cfg).stdout)
        self.assertEqual(doc["sonarr"]["code"], 0)
        self.assertEqual(doc["radarr"]["answer"]["URL"], "https://127.0.0.1:%d" % self.p["https"])

        cases = [  # settings, answer code, words in the line
            (dict(self.svc("cc-tls", https=True), Host="localhost"), -4, "unreachable"),  # CA unknown
            (self.svc("cc-tls", https=True, CAFile=ca), -4, "unreachable"),  # not the certificate's name
            (self.svc("k401"), -1, "key rejected"),
            (self.svc("k404"), -2, "not found"),
            (self.svc("k500"), -4, "unreachable"),
        ]
        for settings, code, words in cases:
            r = self.run_kova("config", "check", "sonarr", config=self.config({"Sonarr": settings}))
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("%d %s" % (code, words), r.stdout)
            if settings.get("UseHttps") == "true":  # the connection test says what the transport met
                self.assertIn("hint: 'kova test sonarr' makes the same requests", r.stdout)
                r = self.run_kova("test", "sonarr", config=self.config({"Sonarr": settings}))
                self.assertRegex(r.stderr, r"kova: the transport said: GET https://.*certificate")
            # WinHTTP has no CA file: the Windows certificate store decides.
            self.assertEqual("kova: warning: Sonarr.CAFile is not used: the Windows certificate store" in r.stderr,
                             WINDOWS and "CAFile" in settings, r.stderr)

    def test_connection_tests_and_their_failures(self):
        cfg = self.config({"Jackett": self.svc("t-j"), "Sonarr": self.svc("t-s"), "Radarr": self.svc("t-r")})
        r = self.run_kova("test", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        for text in ("indexers: 1337x, RuTracker.org", "rootfolder: /data/media", "profile: Any, HD-1080p"):
            self.assertIn(text, r.stdout)
        doc = json.loads(self.run_kova("test", "sonarr", "--json", config=cfg).stdout)
        self.assertEqual(doc["sonarr"]["result"], "OK")
        self.assertEqual([p["id"] for p in doc["sonarr"]["quality_profiles"]], [1, 4])
        # The key travels as X-Api-Key (KeyInHeader, on by default), out of
        # the URLs a proxy would log.
        self.assertEqual([(x["path"], x["query"], x["x_api_key"]) for x in recorded("t-s")][:2],
                         [("/api/v3/rootfolder", "", "t-s"), ("/api/v3/qualityprofile", "", "t-s")])

        cases = [("k401", "kova: Sonarr rootfolder: HTTP 401 (API key rejected)"),
                 ("k404", "kova: Sonarr rootfolder: HTTP 404"),
                 ("k500", "kova: Sonarr rootfolder: HTTP 500")]
        for key, err in cases:
            r = self.run_kova("test", "sonarr", config=self.config({"Sonarr": self.svc(key)}))
            self.assertEqual(r.returncode, 1)
            self.assertIn(err, r.stderr)

        r = self.run_kova("test", "radarr", config=cfg.replace("config.json", "missing.json"))
        self.assertEqual(r.returncode, 2)
        r = self.run_kova("test", "radarr", config=self.config({"Sonarr": self.svc("x")}))
        self.assertEqual(r.returncode, 2)
        self.assertIn("Radarr is not configured", r.stderr)

    def test_a_slow_service_fails_within_the_time_out(self):
        cfg = self.config({"Radarr": self.svc("slow")})
        r = self.run_kova("test", "radarr", "--timeout", "500", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Radarr rootfolder: transport failure", r.stderr)
        self.assertLess(r.seconds, 4.0 + RUNNER_SLACK)
        r = self.run_kova("test", "radarr", config=self.config({"Radarr": self.svc("slow")}, TimeoutMs=500))
        self.assertEqual(r.returncode, 1)
        self.assertLess(r.seconds, 4.0 + RUNNER_SLACK)

    def test_search_prints_a_table_or_the_result_document(self):
        cfg = self.config({"Jackett": self.svc("s-j")})
        r = self.run_kova("search", "--imdb", "tt0063350", "--title", "Night of the Living Dead", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Night of the Living Dead 1968 1080p BluRay x264", r.stdout)
        self.assertIn("stage 2", r.stdout)
        self.assertIn("8.0 GiB", r.stdout)
        self.assertIn("FL", r.stdout)
        queries = [x["query"] for x in recorded("s-j")]
        self.assertEqual(queries[:2], ["apikey=s-j&Query=tt0063350",
                                      "apikey=s-j&Query=Night%20of%20the%20Living%20Dead"])

        doc = json.loads(self.run_kova("search", "--json", "free", "words", config=cfg).stdout)
        self.assertEqual((doc["stage"], doc["rc"], len(doc["results"])), (3, 0, 1))
        self.assertEqual(recorded("s-j")[-1]["query"], "apikey=s-j&Query=free%20words")

        r = self.run_kova("search", "nothing", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Jackett: no results", r.stderr)

    # ------------------------------------------------------------------
    # The first hour of a new user
    # ------------------------------------------------------------------
    def test_a_title_lookup_lists_what_it_found(self):
        cfg = self.config({"Sonarr": self.svc("lt-s"), "Radarr": self.svc("lt-r")})
        r = self.run_kova("lookup", "series", "The Twilight Zone", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(re.findall(r"^ +\d  The Twilight Zone +(1959|1985|2002|2019) ", r.stdout, re.M)), 4, r.stdout)
        self.assertNotIn("*", r.stdout)
        doc = json.loads(self.run_kova("lookup", "series", "The Twilight Zone", "--json", config=cfg).stdout)
        self.assertEqual((doc["rc"], doc["match"], len(doc["entries"]), doc["entries"][0]["library_id"]), (0, None, 4, None))
        # With the IMDb id the match is marked.
        r = self.run_kova("lookup", "series", "--imdb", "tt0052520", "--title", "The Twilight Zone", config=cfg)
        self.assertIn("\n  *  1  The Twilight Zone  1959  tt0052520", r.stdout)
        # A positional word: a series' is a title unless it starts with tt
        # ("1923" is a series); a film's can only be an id.
        cases = [(["series", "1923"], "lt-s", "term=1923"), (["series", "tt0052520"], "lt-s", "term=tt0052520"),
                 (["movie", "63350"], "lt-r", "imdbId=tt0063350")]
        for args, key, query in cases:
            self.run_kova("lookup", *args, config=cfg)
            self.assertEqual(recorded(key)[-1]["query"], query, args)

    def test_tables_fit_the_width_and_the_title_gets_it(self):
        """Three releases of one episode stay three different titles, and no
        row is wider than the width: COLUMNS, or the terminal's."""
        ends = ["1080p WEB h264-EDITH", "720p HDTV x264-SYNCOPY", "2160p AMZN WEB-DL DDP5.1 H.265-NTb"]
        rows = [{"Title": "Worst Cooks in America S22E00 Celebrity Edition Special " + e, "Tracker": "TorrentLeech",
                 "Size": 2 ** 31, "Seeders": 10, "Peers": 12, "PublishDate": "2024-01-02T03:04:05Z",
                 "Category": [5000, 5040, 100042, 100043]} for e in ends]
        answer = os.path.join(self.tmp.name, "cooks.json")
        with open(answer, "w") as f:
            json.dump({"Results": rows, "Indexers": [{"ID": "tl", "Name": "TorrentLeech", "Status": 2}]}, f)
        for columns in (80, 120):
            r = self.run_kova("parse", "jackett", native(answer), env={"COLUMNS": str(columns)})
            lines = r.stdout.splitlines()
            self.assertTrue(all(len(x) <= columns for x in lines), (columns, lines))
            titles = [x.split("  ")[2] for x in lines if "Worst Cooks" in x]
            self.assertEqual(len(set(titles)), 3, titles)
            for e, t in zip(ends, titles):  # each ends as its release does
                self.assertTrue(t.endswith(e[-12:]), (t, e))
            # The categories went first; at 120 the titles are whole.
            self.assertNotIn("Categories", lines[1])
            self.assertEqual(all(r["Title"] in lines[i + 2] for i, r in enumerate(rows)), columns == 120, lines)
            if not WINDOWS:  # a terminal says its width itself
                status, out = on_terminal(["parse", "jackett", answer], program_env(TERM="xterm", NO_COLOR="1"),
                                          True, False, columns=columns)
                self.assertEqual([x for x in screen_text(out).decode("utf-8").splitlines() if "Worst" in x],
                                 [x for x in lines if "Worst" in x])
        r = self.run_kova("demo", env={"COLUMNS": "80"})
        table_rows = [x for x in r.stdout.splitlines() if re.match(r"^  +\d  ", x)]
        self.assertTrue(table_rows and all(len(x) <= 80 for x in table_rows), table_rows)

    def test_a_404_blames_the_url_base_only_for_the_connection_test(self):
        cfg = self.config({"Radarr": self.svc("nf-r", UrlBase="/radarr")})
        self.assertEqual(self.run_kova("test", "radarr", config=cfg).returncode, 0)
        r = self.run_kova("releases", "movie", "999", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: hint: Radarr answered 404 Not Found: it has no such item (check the id)", r.stderr)
        self.assertNotIn("URL base", r.stderr)
        r = self.run_kova("test", "radarr", config=self.config({"Radarr": self.svc("k404", UrlBase="/radarr")}))
        self.assertIn("answered 404 Not Found under the URL base /radarr", r.stderr)

    def test_test_after_config_init_tests_what_is_configured(self):
        path = os.path.join(self.tmp.name, "first.json")
        self.assertEqual(self.run_kova("config", "init", config=path).returncode, 0)
        r = self.run_kova("test", config=path)
        self.assertEqual(r.returncode, 2)
        self.assertIn("kova: Jackett has no API key", r.stderr)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        doc["Sonarr"].update(Url="http://127.0.0.1:%d" % self.p["http"], APIKey="first-s")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        r = self.run_kova("test", config=path)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("Jackett", "Radarr", "Prowlarr"):
            self.assertIn("%s  not configured: no API key" % name, r.stdout)
        self.assertIn("rootfolder: /data/media", r.stdout)
        # --json lists what the table lists: the untested with what they
        # miss (None: no section at all) and nothing measured.
        only_sonarr = self.config({"Sonarr": self.svc("first-s")})
        for cfg, missing in ((path, "no API key"), (only_sonarr, None)):
            doc = json.loads(self.run_kova("test", "--json", config=cfg).stdout)
            self.assertEqual([(k, v["status"], v.get("missing"), v["rc"]) for k, v in doc.items()],
                             [(k, "not configured", missing, None) for k in ("jackett", "radarr", "prowlarr")] +
                             [("sonarr", "tested", None, 0)])
            self.assertEqual(set(doc["radarr"]) - {"missing"}, set(doc["sonarr"]))
            self.assertEqual({k: v for k, v in doc["prowlarr"].items() if v is not None},
                             {"instance": "Prowlarr", "service": "prowlarr", "status": "not configured"} |
                             ({"missing": missing} if missing else {}))
        # A refused connection: the library's log, then what it means.
        r = self.run_kova("test", env={"KOVA_RADARR_URL": "http://127.0.0.1:%d" % closed_port(),
                                       "KOVA_RADARR_API_KEY": "x"})
        self.assertEqual(r.returncode, 1)
        self.assertIn("    Get first Radarr Rootfolder\n", r.stdout)
        self.assertIn("    nothing was read from Radarr: no answer came\n", r.stdout)

    def test_mistakes_on_the_command_line_point_to_the_help(self):
        r = self.run_kova("serch", "x")
        self.assertEqual((r.returncode, r.stderr), (2, "kova: unknown command serch; did you mean search?\nTry 'kova --help'.\n"))
        for args, words in ((["--limit", "x", "search", "y"], "kova: --limit wants a number, 0 or more\nTry 'kova search --help'."),
                            (["releases", "movie", "31", "--grab", "0"], "Try 'kova releases --help'.")):
            r = self.run_kova(*args)
            self.assertEqual(r.returncode, 2)
            self.assertIn(words, r.stderr)
        help_text = self.run_kova("--help").stdout
        self.assertIn("  --completion SHELL", help_text)
        self.assertIn("  --man ", help_text)

    def test_the_demo_names_the_configuration_file_in_use(self):
        xdg = os.path.join(self.tmp.name, "xdg")
        env = {"XDG_CONFIG_HOME": xdg, "APPDATA": native(xdg)}
        r = self.run_kova("demo", env=env)
        # Wine sets APPDATA itself: there the place is whatever `config path` says.
        path = self.run_kova("config", "path", env=env).stdout.strip()
        if not WINDOWS:
            self.assertEqual(path, os.path.join(xdg, "kova", "config.json"))
        self.assertIn("writes a template to\n  %s\n" % path, r.stdout)

    def test_dry_runs_of_add_and_get_share_their_members(self):
        cfg = self.config({"Radarr": self.svc("dry-r")})
        add = json.loads(self.run_kova("add", "movie", "603", "--json", config=cfg).stdout)
        get = json.loads(self.run_kova("get", "movie", "tt0133093", "--json", config=cfg).stdout)
        self.assertEqual(sorted(add), sorted(get))
        self.assertEqual((add["title"], add["library_id"], add["tmdb"], add["would_add"]), (None, None, 603, True))
        self.assertEqual((get["title"], get["library_id"], get["tmdb"]), ("The Matrix", None, 603))
        held = json.loads(self.run_kova("get", "movie", "tt0063350", "--json", config=cfg).stdout)
        self.assertEqual((held["library_id"], held["would_add"], held["root"], held["path"]), (31, False, None, None))

    # ------------------------------------------------------------------
    # Several instances of a service
    # ------------------------------------------------------------------
    def test_instances_are_tested_at_once_and_chosen_by_name(self):
        cfg = self.config({"Radarr": self.svc("in-hd"), "Radarr4K": self.svc("in-4k", Service="Radarr", UrlBase="/radarr"),
                           "Sonarr": self.svc("in-s")})
        r = self.run_kova("test", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Testing 3 services at once, each in a session of its own, over one transport:", r.stdout)
        # In the file's order, whichever answered first.
        heads = re.findall(r"^(\w+)  (http\S+)$", r.stdout, re.M)
        base = "http://127.0.0.1:%d" % self.p["http"]
        self.assertEqual(heads, [("Radarr", base), ("Radarr4K", base + "/radarr"), ("Sonarr", base)])
        self.assertEqual(r.stdout.count("rootfolder: /data/media"), 3)
        self.assertTrue(all(x["path"].startswith("/radarr/api/v3/") for x in recorded("in-4k")))
        self.assertEqual(r.stdout, self.run_kova("test", config=cfg).stdout)  # the same every time
        doc = json.loads(self.run_kova("test", "radarr", "--json", config=cfg).stdout)
        self.assertEqual(sorted(doc), ["Radarr4K", "radarr"])
        self.assertEqual((doc["Radarr4K"]["instance"], doc["Radarr4K"]["service"], doc["Radarr4K"]["rc"]), ("Radarr4K", "radarr", 0))

        # --instance chooses one, for test and for any command of its service.
        before, hd = len(recorded("in-4k")), len(recorded("in-hd"))
        r = self.run_kova("releases", "movie", "31", "--instance", "radarr4k", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(recorded("in-hd")), hd)
        self.assertGreater(len(recorded("in-4k")), before)
        r = self.run_kova("test", "--instance", "Radarr4K", config=cfg)
        self.assertNotIn("Sonarr", r.stdout)
        r = self.run_kova("test", "--instance", "Radarr8K", config=cfg)
        self.assertEqual(r.returncode, 2)
        self.assertIn("kova: --instance Radarr8K: no such instance in the configuration (known: Radarr, Radarr4K, Sonarr)",
                      r.stderr)
        r = self.run_kova("lookup", "series", "tt0052520", "--instance", "Radarr4K", config=cfg)
        self.assertEqual(r.returncode, 2)
        shown = json.loads(self.run_kova("config", "show", "--json", config=cfg).stdout)["instances"]
        self.assertEqual([(x["name"], x["service"]) for x in shown],
                         [("Radarr", "radarr"), ("Radarr4K", "radarr"), ("Sonarr", "sonarr")])
        # A failing instance fails the run; the others are reported still.
        bad = self.config({"Radarr": self.svc("in-ok"), "RadarrOld": self.svc("k401", Service="Radarr")})
        r = self.run_kova("test", config=bad)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: RadarrOld: Radarr rootfolder: HTTP 401 (API key rejected)", r.stderr)
        self.assertIn("rootfolder: /data/media", r.stdout)

    def test_prowlarr_searches_when_jackett_is_not_configured(self):
        cfg = self.config({"Prowlarr": self.svc("p-1", UrlBase="/prowlarr")})
        r = self.run_kova("test", "prowlarr", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("indexers: LimeTorrents, Nyaa.si, RuTor, The Pirate Bay, YTS", r.stdout)
        cases = [  # arguments, the search requests in order, a title in the table
            (["--imdb", "63350", "--movie"], ["query=%7BImdbId%3Att0063350%7D&type=movie"], "Night of the Living Dead (1968)"),
            (["--imdb", "tt0052520", "--tv", "--season", "1", "--episode", "5"],
             ["query=%7BImdbId%3Att0052520%7D%7BSeason%3A1%7D%7BEpisode%3A5%7D&type=tvsearch"], "The Twilight Zone S01E05"),
            (["Severance"], ["query=Severance&type=search"], "Severance - S02 - Mp4 x264 AC3 1080p"),
        ]
        for args, queries, title in cases:
            before = len(recorded("p-1"))
            r = self.run_kova("search", *args, config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(title, r.stdout)
            self.assertRegex(r.stdout, r"Prowlarr: \d+ results?")
            searches = [x["query"] for x in recorded("p-1")[before:] if x["path"] == "/prowlarr/api/v1/search"]
            self.assertEqual(searches, queries)

        # Beside Jackett, Jackett answers unless --via says otherwise.
        both = self.config({"Jackett": self.svc("p-j"), "Prowlarr": self.svc("p-2")})
        self.assertIn("Jackett: 1 result", self.run_kova("search", "living", "dead", config=both).stdout)
        r = self.run_kova("search", "living", "dead", "--via", "prowlarr", config=both)
        self.assertIn("Prowlarr: 3 results", r.stdout)
        self.assertEqual(len(recorded("p-j")), 1)
        for args in (["--via", "sonarr"], ["--movie"], ["--via", "prowlarr", "--movie", "--tv"],
                     ["--via", "prowlarr", "--season", "1"], ["--via", "jackett", "--grab", "1"]):
            r = self.run_kova("search", "living", *args, config=both)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn("Try 'kova search --help'.", r.stderr)

        # Indexers Prowlarr holds back after failures: a partial outcome, or
        # a failure when it holds back all of them.
        r = self.run_kova("search", "Severance", env={"KOVA_PROWLARR_URL": "http://127.0.0.1:%d" % self.p["http"],
                                                      "KOVA_PROWLARR_API_KEY": "heldback"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("LimeTorrents failed: held back after failures since", r.stdout)
        self.assertIn("partial: Prowlarr: 1 of 5 indexers failed", r.stdout)
        r = self.run_kova("search", "Severance", config=self.config({"Prowlarr": self.svc("allheldback")}))
        self.assertEqual(r.returncode, 1)

    def test_grabbing_a_prowlarr_release(self):
        posts = lambda key: [json.loads(x["body"]) for x in recorded(key) if x["method"] == "POST"]
        args = ["search", "--imdb", "tt0063350", "--movie", "--grab", "1"]
        cfg = self.config({"Prowlarr": self.svc("pg-1")})
        r = self.run_kova(*args, config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Would send release 1 to Prowlarr's download client:\n"
                      "  Night of the Living Dead (1968) 1080p BluRay x264 -YTS\n  from YTS\n", r.stdout)
        self.assertEqual(posts("pg-1"), [])
        doc = json.loads(self.run_kova(*args, "--yes", "--json", config=cfg).stdout)
        self.assertEqual((doc["service"], doc["release"], doc["rc"]), ("prowlarr", 1, 0))
        self.assertEqual(posts("pg-1"), [{"guid": "https://yts.gg/torrent/download/0063350", "indexerId": 4}])
        # Prowlarr forgot the search: search again.
        r = self.run_kova(*args, "--yes", config=self.config({"Prowlarr": self.svc("expired")}))
        self.assertEqual(r.returncode, 1)
        self.assertIn("no longer knows release", r.stderr)
        self.assertIn("kova:   Prowlarr: Couldn't find requested release in cache, try searching again", r.stderr)

    def test_lookups_and_releases(self):
        cfg = self.config({"Sonarr": self.svc("l-s"), "Radarr": self.svc("l-r")})
        r = self.run_kova("lookup", "series", "tt0052520", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("The Twilight Zone", r.stdout)
        self.assertIn("73587", r.stdout)
        doc = json.loads(self.run_kova("lookup", "movie", "tt0063350", "--json", config=cfg).stdout)
        self.assertEqual((doc["match"], doc["entries"][0]["tmdb"], doc["entries"][0]["library_id"]), (0, 10331, 31))
        r = self.run_kova("lookup", "movie", "tt9999999", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Radarr lookup: movie not found (HTTP 404)", r.stderr)

        r = self.run_kova("releases", "series", "12", "--season", "1", "--episode", "5", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("The.Twilight.Zone.S01E05.720p.BluRay.x264", r.stdout)
        self.assertIn("S01E05", r.stdout)
        self.assertEqual([x["query"] for x in recorded("l-s")][-2:],
                         ["seriesId=12&seasonNumber=1", "episodeId=905"])
        doc = json.loads(self.run_kova("releases", "movie", "31", "--json", config=cfg).stdout)
        self.assertEqual(len(doc["results"]), 1)
        self.assertEqual(recorded("l-r")[-1]["query"], "movieId=31")

    def test_library_writes_need_yes(self):
        cfg = self.config({"Sonarr": self.svc("w-s")})
        get = ["get", "series", "tt0052520", "--season", "1", "--episode", "5", "--profile", "HD-1080p"]
        r = self.run_kova(*get, config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("is not in Sonarr's library", r.stdout)
        self.assertIn("Nothing was changed", r.stdout)
        self.assertFalse([x for x in recorded("w-s") if x["method"] == "POST"])

        r = self.run_kova(*get, "--yes", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Adding series details to library", r.stdout)
        self.assertIn("The.Twilight.Zone.S01E05", r.stdout)
        posts = [x for x in recorded("w-s") if x["method"] == "POST"]
        self.assertEqual(len(posts), 1)
        self.assertEqual((posts[0]["path"], posts[0]["query"], posts[0]["content_type"]),
                         ("/api/v3/series", "tvdbId=73587", "application/json"))
        body = json.loads(posts[0]["body"])
        self.assertEqual((body["qualityProfileId"], body["monitored"], body["rootFolderPath"]),
                         (4, False, "/data/media"))

        r = self.run_kova("add", "series", "73587", "--profile", "4", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Would add the series with TVDB id 73587 to Sonarr under /data/media", r.stdout)
        r = self.run_kova("add", "series", "73587", "--profile", "hd-1080p", "--yes", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Added to Sonarr as library id 12", r.stdout)
        r = self.run_kova("add", "series", "73587", "--profile", "Bogus", "--yes", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn('kova: Sonarr: no quality profile "Bogus"; Sonarr has: Any (1), HD-1080p (4)', r.stderr)
        self.assertEqual(len([x for x in recorded("w-s") if x["method"] == "POST"]), 2)

    def test_adding_a_film(self):
        cfg = self.config({"Radarr": self.svc("m-r")})
        r = self.run_kova("add", "movie", "603", "--root", "/films/", "--yes", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Added to Radarr as library id 44", r.stdout)
        post = [x for x in recorded("m-r") if x["method"] == "POST"][0]
        self.assertEqual((post["path"], post["query"]), ("/api/v3/movie", ""))
        body = json.loads(post["body"])
        self.assertEqual((body["path"], body["rootFolderPath"], body["qualityProfileId"]),
                         ("/films/thematrix-tt0133093", "/films", 1))
        self.assertEqual(body["addOptions"], {"searchForMovie": False, "monitor": "none"})
        r = self.run_kova("add", "movie", "10331", "--yes", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Radarr add: movie is already in the library (id 31)", r.stderr)
        r = self.run_kova("add", "movie", "1", "--yes", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Radarr add: tmdb id not found", r.stderr)

    def test_tables_fit_the_terminal(self):
        """On a terminal the title column gives way to the terminal's width;
        a pipe gets every title whole."""
        title = "A.Very.Long.Release.Title." + "x" * 150 + ".1080p.BluRay"
        answer = os.path.join(self.tmp.name, "long.json")
        with open(answer, "w") as f:
            json.dump({"Results": [{"Title": title, "Tracker": "t1", "Size": 1, "Seeders": 1, "Peers": 1}],
                       "Indexers": [{"ID": "t1", "Name": "T1", "Status": 2}]}, f)
        for columns in (60, 100):
            status, out = on_terminal(["parse", "jackett", native(answer)], program_env(TERM="xterm", NO_COLOR="1"),
                                      True, False, columns=columns)
            self.assertEqual(status, 0)
            rows = [line for line in screen_text(out).decode("utf-8").splitlines() if "A.Very.Long" in line]
            self.assertEqual(len(rows), 1, rows)
            self.assertIn(ELLIPSIS, rows[0])
            # A Windows console wraps at its last column: one column less there.
            self.assertEqual(len(rows[0].rstrip()), columns - (1 if WINDOWS else 0), rows[0])
        r = self.run_kova("parse", "jackett", native(answer))
        self.assertIn(title, r.stdout)

    def test_parse_saved_answers_offline(self):
        def saved(name, text):
            path = os.path.join(self.tmp.name, name)
            with open(path, "w") as f:
                f.write(text)
            return native(path)
        jackett = saved("j.json", json.dumps({"Results": [{"Title": "A.Film.2001.1080p", "Tracker": "t1",
                                                           "Size": 1536, "Seeders": 3, "Peers": 4}],
                                              "Indexers": [{"ID": "t1", "Name": "T1", "Status": 2}]}))
        r = self.run_kova("parse", "jackett", jackett)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("A.Film.2001.1080p", r.stdout)
        self.assertIn("1.5 KiB", r.stdout)
        r = self.run_kova("parse", "torznab", "-", stdin='<indexers><indexer id="x" configured="true">'
                                                         '<title>X &amp; Y</title></indexer></indexers>')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("X & Y", r.stdout)
        r = self.run_kova("parse", "releases", saved("r.json", "[]"), "--json")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(json.loads(r.stdout)["rc"], -7)
        self.assertIn("kova: no releases", r.stderr)
        r = self.run_kova("parse", "jackett", saved("bad.json", "[1]"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Jackett: response is not a JSON object", r.stderr)

    def test_the_api_key_never_shows(self):
        key = "Zz9SeCrEtKeY"
        cfg = self.config({"Jackett": self.svc(key), "Sonarr": self.svc(key, https=True),
                           "Radarr": {"Host": "127.0.0.1", "APIKey": key, "Port": 1}})
        runs = [("search", "free", "--verbose", "--timeout", "300"), ("test", "sonarr", "-v"),
                ("test", "radarr", "-v"), ("config", "check", "-v"), ("test", "--json")]
        saw_redacted = False
        for args in runs:
            r = self.run_kova(*args, config=cfg)
            self.assertNotIn(key, r.stdout + r.stderr, args)
            saw_redacted = saw_redacted or "apikey=***" in r.stderr
        self.assertTrue(saw_redacted)

    def test_bad_configuration_files(self):
        path = os.path.join(self.tmp.name, "bad.json")
        for text, words in (("{", "bad.json"), ('{"Sonarr": 5}', "Sonarr must be an object"),
                            ('{"Sonarr": {"Host": "h", "APIKey": "k", "Port": 70000}}', "out of range")):
            with open(path, "w") as f:
                f.write(text)
            r = self.run_kova("test", config=path)
            self.assertEqual(r.returncode, 2, text)
            self.assertIn(words, r.stderr)
        with open(path, "w") as f:  # comments and trailing commas are welcome
            f.write('{ // mine\n "Jackett": {"Host": "127.0.0.1", "APIKey": "cfg-j", "Port": %d,},}' % self.p["http"])
        r = self.run_kova("test", "jackett", env={"KOVA_CONFIG": native(path)})
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_kova("test", "jackett", env={"KOVA_CONFIG": native(path + ".missing")})
        self.assertEqual(r.returncode, 2)
        self.assertIn("cannot read " + native(path + ".missing"), r.stderr)

    def test_the_default_configuration_file(self):
        """Without --config and $KOVA_CONFIG: the XDG place or ~/.config on
        Linux, %APPDATA%\\kova\\config.json on Windows."""
        jackett = '{"Jackett": {"Host": "127.0.0.1", "APIKey": "cfg-d", "Port": %d}}' % self.p["http"]
        if WINDOWS:
            # Wine sets APPDATA from its prefix, whatever the environment
            # says: ask Wine where that is on this side.
            r = self.run_kova("config", "path")
            self.assertEqual(r.returncode, 0, r.stderr)
            shown = r.stdout.strip()
            self.assertRegex(shown, r"^[A-Za-z]:\\.*\\AppData\\Roaming\\kova\\config\.json$")
            w = run(RUNNER + ["winepath", "-u", shown], program_env())
            if w.returncode != 0 or not w.stdout.startswith("/"):
                self.skipTest("the runner cannot translate %s to a path here" % shown)
            places = [(w.stdout.strip(), shown, {})]
        else:
            xdg = os.path.join(self.tmp.name, "xdg")
            home = os.path.join(self.tmp.name, ".config", "kova", "config.json")
            places = [(home, home, {}),
                      (os.path.join(xdg, "kova", "config.json"), os.path.join(xdg, "kova", "config.json"),
                       {"XDG_CONFIG_HOME": xdg}),
                      (home, home, {"XDG_CONFIG_HOME": "relative/xdg"})]  # not absolute: ignored
        for path, shown, env in places:  # as this side sees it, as kova names it
            r = self.run_kova("test", "jackett", env=env)
            self.assertEqual(r.returncode, 2, (path, env))
            self.assertIn("Jackett is not configured: add a \"Jackett\" object to %s, " % shown, r.stderr)
            self.assertEqual(self.run_kova("config", "path", env=env).stdout, shown + "\n")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(jackett)
            try:
                r = self.run_kova("test", "jackett", env=env)
            finally:
                os.remove(path)  # under Wine it lies in the shared prefix
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("indexers: 1337x", r.stdout)

    def test_a_configuration_others_can_read_is_flagged(self):
        """On Linux a configuration others may read is flagged; on Windows the
        mode bits say nothing about who may read a file, and kova is silent."""
        svc = {"Jackett": self.svc("mode-j")}
        for mode, flagged in ((0o600, False), (0o640, True), (0o604, True)):
            cfg = self.config(svc)
            os.chmod(cfg, mode)
            r = self.run_kova("config", "check", "jackett", config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual("is readable by other users" in r.stderr, flagged and not WINDOWS, oct(mode))

    def test_words_beyond_ascii(self):
        """Arguments, file names and output in UTF-8, whatever the platform
        uses inside."""
        cfg = self.config({"Jackett": self.svc("u-j")})
        r = self.run_kova("search", "Amélie", "Poulain", "\u5343\u3068\u5343\u5c0b", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(recorded("u-j")[-1]["query"],
                         "apikey=u-j&Query=Am%C3%A9lie%20Poulain%20%E5%8D%83%E3%81%A8%E5%8D%83%E5%B0%8B")

        folder = os.path.join(self.tmp.name, "réglages \u8a2d\u5b9a")
        os.makedirs(folder)
        moved = os.path.join(folder, "config.json")
        os.replace(cfg, moved)
        r = self.run_kova("test", "jackett", config=moved)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_kova("test", "jackett", env={"KOVA_CONFIG": native(moved)})
        self.assertEqual(r.returncode, 0, r.stderr)

        title = "Le Fabuleux Destin d\u2019Amélie Poulain \u5343\u3068\u5343\u5c0b"
        answer = os.path.join(folder, "réponse.json")
        with open(answer, "w", encoding="utf-8") as f:
            json.dump({"Results": [{"Title": title, "Tracker": "t1", "Size": 1, "Seeders": 1, "Peers": 1}],
                       "Indexers": [{"ID": "t1", "Name": "T1", "Status": 2}]}, f, ensure_ascii=False)
        r = self.run_kova("parse", "jackett", native(answer))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(title, r.stdout)

    def test_service_texts_never_reach_the_terminal_raw(self):
        """A title is shown with its controls made visible and harmless, in a
        pipe too (a pager may put it on a terminal); --json keeps the text for
        its reader."""
        answer = os.path.join(self.tmp.name, "hostile.xml")
        with open(answer, "wb") as f:
            f.write(b"<indexers>" + b"".join(b'<indexer id="i%d" configured="true"><title>%s</title></indexer>' % (i, raw)
                                             for i, (raw, _) in enumerate(HOSTILE_TEXTS)) + b"</indexers>")
        r = self.run_kova("parse", "torznab", native(answer))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIsNone(CONTROLS.search(r.stdout), ascii(r.stdout))
        for i, (raw, shown) in enumerate(HOSTILE_TEXTS):
            self.assertIn("i%d%s%s\n" % (i, " " * (4 - len(str(i))), shown), r.stdout, raw)
        names = [x["name"] for x in json.loads(self.run_kova("parse", "torznab", native(answer), "--json").stdout)["indexers"]]
        self.assertEqual(names[0], HOSTILE_TEXTS[0][0].decode())

        # From a live service: titles, indexer names and errors of a search;
        # test-log texts, warnings and errors of the connection tests.
        from server import HOSTILE
        shown = "evil\u241b]0;PWNED\u2407\u241b[2J\u240d\u240aoverwrite\ufffd31m\u2421 end"
        cfg = self.config({"Jackett": self.svc("hostile"), "Sonarr": self.svc("hostile")})
        r = self.run_kova("search", "x", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("  1  %s  %s  " % (shown, shown), r.stdout)
        self.assertIn("bad failed: " + shown, r.stdout)
        self.assertIsNone(CONTROLS.search(r.stdout + r.stderr), ascii(r.stdout + r.stderr))
        self.assertEqual(json.loads(self.run_kova("search", "x", "--json", config=cfg).stdout)["results"][0]["title"],
                         HOSTILE)
        r = self.run_kova("test", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("indexers: %s, RuTracker.org" % shown, r.stdout)
        self.assertIn("rootfolder: " + shown, r.stdout)
        self.assertIn("warning: Sonarr: evil", r.stdout)
        self.assertIsNone(CONTROLS.search(r.stdout + r.stderr), ascii(r.stdout + r.stderr))

    def test_a_refusal_shows_the_services_explanation(self):
        """The service's own words come under the error, and in --json."""
        cases = [  # key, command, the explanation
            ("e400servarr", ["add", "series", "73587", "--yes"],
             "Sonarr: RootFolderPath: Folder '/nope' does not exist"),
            ("e400problem", ["test", "sonarr"], "Sonarr: One or more validation errors occurred. Path: The Path field is required."),
            ("e400servarr", ["lookup", "series", "tt0052520"], "LanguageProfileId: Language profile does not exist"),
        ]
        for key, args, why in cases:
            cfg = self.config({"Sonarr": self.svc(key)})
            r = self.run_kova(*args, config=cfg)
            self.assertEqual(r.returncode, 1, (args, r.stderr))
            lines = r.stderr.splitlines()
            error = [i for i, line in enumerate(lines) if line.startswith("kova: Sonarr") and "HTTP 400" in line]
            self.assertTrue(error, r.stderr)
            self.assertIn(why, lines[error[0] + 1], r.stderr)
            doc = json.loads(self.run_kova(*args, "--json", config=cfg).stdout)
            warnings = doc["sonarr"]["warnings"] if "sonarr" in doc else doc["warnings"]
            self.assertTrue(any(why in w for w in warnings), doc)

    def test_the_url_base_is_in_every_url_shown(self):
        cfg = self.config({"Sonarr": self.svc("ub-s", UrlBase="sonarr/")})
        r = self.run_kova("test", "sonarr", "-v", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        base = "http://127.0.0.1:%d/sonarr" % self.p["http"]
        self.assertIn("Sonarr  %s\n" % base, r.stdout)
        self.assertIn("GET %s/api/v3/rootfolder?apikey=*** -> HTTP 200" % base, r.stderr)
        self.assertEqual(json.loads(self.run_kova("test", "sonarr", "--json", config=cfg).stdout)["sonarr"]["url"], base)
        self.assertTrue(all(x["path"].startswith("/sonarr/api/v3/") for x in recorded("ub-s")))
        r = self.run_kova("test", "sonarr", config=self.config({"Sonarr": self.svc("ub-bad", UrlBase="/a b")}))
        self.assertEqual(r.returncode, 2)
        self.assertIn("kova: ", r.stderr)
        self.assertFalse(recorded("ub-bad"))

    def test_grabbing_a_release_needs_yes(self):
        """--grab N counts as the table's # column does, from 1."""
        for kind, args in (("series", ["12", "--season", "1", "--episode", "5"]), ("movie", ["31"])):
            key = "g-" + kind
            cfg = self.config({"Sonarr": self.svc(key), "Radarr": self.svc(key)})
            service = "Sonarr" if kind == "series" else "Radarr"
            grabs = lambda: [x for x in recorded(key) if x["method"] == "POST"]
            r = self.run_kova("releases", kind, *args, "--grab", "1", config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("  1  The.Twilight.Zone.S01E05.720p.BluRay.x264", r.stdout)
            self.assertIn("Would send release 1 to %s's download client:\n"
                          "  The.Twilight.Zone.S01E05.720p.BluRay.x264\n  from 1337x\n" % service, r.stdout)
            self.assertIn("Nothing was sent", r.stdout)
            self.assertFalse(grabs())
            doc = json.loads(self.run_kova("releases", kind, *args, "--grab", "1", "--json", config=cfg).stdout)
            self.assertEqual((doc["dry_run"], doc["release"], doc["indexer"]), (True, 1, "1337x"))

            r = self.run_kova("releases", kind, *args, "--grab", "1", "--yes", config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("Sent release 1 to %s's download client:" % service, r.stdout)
            self.assertEqual([(x["path"], json.loads(x["body"])["guid"]) for x in grabs()], [("/api/v3/release", "rel-1")])

            r = self.run_kova("releases", kind, *args, "--grab", "2", "--yes", config=cfg)
            self.assertEqual(r.returncode, 1)
            self.assertIn("kova: there is no release 2: %s listed 1" % service, r.stderr)
            self.assertEqual(len(grabs()), 1)
        r = self.run_kova("releases", "movie", "31", "--grab", "0")
        self.assertEqual(r.returncode, 2)

    def test_ctrl_c_cancels_the_request(self):
        """Ctrl-C during a request cancels it: "cancelled", status 130, the
        spinner's line erased, at once rather than after the service's 5 s.
        Under Wine the runner becomes kova.exe, and Wine hands a SIGINT to the
        program as a console Ctrl-C."""
        for terminal in (False, True):
            key = "slow-cancel-%d-%d" % (os.getpid(), terminal)  # new records on a reused server
            args = ["--config", native(self.config({"Radarr": self.svc(key)})), "test", "radarr"]
            env = program_env(HOME=self.tmp.name, TERM="xterm")
            pressed = []

            def press_ctrl_c(proc):
                # Once the request is in flight: the server records it, then
                # holds the answer for 5 s.
                deadline = time.monotonic() + 60
                while not recorded(key) and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                time.sleep(0.3)  # long enough for the spinner to show
                pressed.append(time.monotonic())
                proc.send_signal(signal.SIGINT)

            if terminal:
                status, err = on_terminal(args, env, False, True, interrupt=press_ctrl_c)
            else:
                proc = subprocess.Popen(command(*args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env)
                threading.Thread(target=press_ctrl_c, args=(proc,), daemon=True).start()
                err = proc.communicate(timeout=60)[1]
                status = proc.returncode
            self.assertEqual(status, 130, err)
            self.assertLess(time.monotonic() - pressed[0], 3.0 + RUNNER_SLACK)  # not the service's 5 s
            self.assertRegex(screen_text(err) if terminal else err, rb"kova: cancelled\r*\n$")
            if terminal:
                self.assertIn(b"testing Radarr", screen_text(err))
                # The spinner's line erased first (a Windows console redraws
                # it its own way).
                self.assertIn(b"\r\x1b[2K" if WINDOWS else b"\r\x1b[2Kkova: cancelled", err)

    # ------------------------------------------------------------------
    # Configuration that explains itself
    # ------------------------------------------------------------------
    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o600)
        return path

    def shown_config(self, cfg=None, env=None):
        r = self.run_kova("config", "show", "--json", config=cfg, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    # (service, Url as pasted from a browser, the address the library makes of
    #  it: url, host, port, https, URL base)
    URL_FORMS = [
        ("Jackett", "http://127.0.0.1:9117", "http://127.0.0.1:9117", "127.0.0.1", 9117, False, None),
        ("Sonarr", "https://media.lan/sonarr/", "https://media.lan:443/sonarr", "media.lan", 443, True, "/sonarr"),
        ("Sonarr", "HTTP://Media.Lan:8989", "http://Media.Lan:8989", "Media.Lan", 8989, False, None),
        ("Radarr", "http://media.lan", "http://media.lan:80", "media.lan", 80, False, None),  # the browser's port
        ("Radarr", "http://[fd00::5]:7878/films", "http://[fd00::5]:7878/films", "fd00::5", 7878, False, "/films"),
        ("Radarr", "  http://h:1//a/b/  ", "http://h:1/a/b", "h", 1, False, "/a/b"),
        ("Jackett", "http://h:9117/UI/Dashboard", "http://h:9117", "h", 9117, False, None),  # its page, not its base
        ("Jackett", "http://h:9117/jackett/UI/Dashboard", "http://h:9117/jackett", "h", 9117, False, "/jackett"),
    ]
    # (Url, the words of its refusal: the first two kova's, the others the library's)
    BAD_URLS = [
        ("", "empty; write the address as http://host:port"),
        ("192.168.1.5:8989", 'no scheme: write "http://192.168.1.5:8989" (or https://)'),
        ("ftp://h", "Sonarr: invalid URL: the scheme must be http:// or https://"),
        ("http://", "Sonarr: invalid URL: the host is empty"),
        ("http://:8989", "Sonarr: invalid URL: the host is empty"),
        ("http://h:", "Sonarr: invalid URL: the port is not a number from 1 to 65535"),
        ("http://h:0", "Sonarr: invalid URL: the port is not a number from 1 to 65535"),
        ("http://h:65536", "Sonarr: invalid URL: the port is not a number from 1 to 65535"),
        ("http://h:89x", "Sonarr: invalid URL: the port is not a number from 1 to 65535"),
        ("http://user:secret@h:8989", "Sonarr: invalid URL: it holds user information"),
        ("http://h/sonarr?apikey=1", "Sonarr: invalid URL: it has a query"),
        ("http://h:8989/sonarr#/calendar", "Sonarr: invalid URL: it has a fragment"),
        ("http://fd00::5:8989", "; an IPv6 address goes in brackets: http://[fd00::5:8989]"),
        ("http://[fd00::5:8989", "Sonarr: invalid URL: the IPv6 address in brackets is not one"),
        ("http://[fd00::5]8989", "Sonarr: invalid URL: the host is followed by something other than a port"),
        ("http://h/my sonarr", "Sonarr: invalid URL base"),
        ("http://my host:8989", "Sonarr: invalid host"),
    ]

    def test_a_url_member_as_pasted_from_a_browser(self):
        for service, url, want, host, port, https, base in self.URL_FORMS:
            got = self.shown_config(self.config({service: {"Url": url, "APIKey": "k"}}))["services"][service.lower()]
            self.assertEqual((got["url"], got["host"], got["port"], got["https"], got["url_base"]),
                             (want, host, port, https, base), url)
            self.assertEqual(got["address_from"], "file")
        r = self.run_kova("config", "show", config=self.config({"Jackett": {"Url": "http://h:9117/UI/Dashboard"}}))
        self.assertIn("Jackett.Url: /UI/Dashboard is Jackett's dashboard page, not part of its address: left out",
                      r.stderr)
        for i, (url, words) in enumerate(self.BAD_URLS):
            r = self.run_kova("test", "sonarr", config=self.config({"Sonarr": {"Url": url, "APIKey": "k"}}))
            self.assertEqual(r.returncode, 2, url)
            self.assertIn('Sonarr.Url "%s": ' % url, r.stderr)
            self.assertIn(words, r.stderr, url)
            if i < 4:  # the environment's Url goes through the same reader
                r = self.run_kova("test", "sonarr", env={"KOVA_SONARR_URL": url or " ", "KOVA_SONARR_API_KEY": "k"})
                self.assertEqual(r.returncode, 2, url)
                self.assertIn('KOVA_SONARR_URL "%s": ' % (url or " "), r.stderr)
                self.assertIn(words, r.stderr, url)
        # Url or the parts, never both: no order between them would be obvious.
        for part, value in (("Host", "h"), ("Port", 8989), ("UseHttps", False), ("UrlBase", "/s")):
            r = self.run_kova("test", config=self.config({"Sonarr": {"Url": "http://h:1", part: value, "APIKey": "k"}}))
            self.assertEqual(r.returncode, 2, part)
            self.assertIn('Sonarr: give either "Url" or its parts (Host, Port, UseHttps, UrlBase), not both; "%s"'
                          % part, r.stderr)

    def test_a_url_reaches_the_service_as_its_parts_do(self):
        base = "http://127.0.0.1:%d" % self.p["http"]
        secure = "https://localhost:%d/radarr" % self.p["https"]
        trust = {"Insecure": True} if WINDOWS else {"CAFile": native(os.path.join(DIR, "ca.pem"))}
        cfg = self.config({"Jackett": {"Url": base, "APIKey": "url-j"},
                           "Sonarr": {"Url": base + "/sonarr/", "APIKey": "url-s"},
                           "Radarr": dict({"Url": secure, "APIKey": "url-r"}, **trust)})
        r = self.run_kova("config", "check", config=cfg)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for url in (base + "\n", base + "/sonarr\n", secure + "\n"):
            self.assertIn(url, r.stdout)
        r = self.run_kova("test", config=cfg)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(recorded("url-s") and all(x["path"].startswith("/sonarr/api/v3/") for x in recorded("url-s")))
        self.assertTrue(recorded("url-r") and all(x["tls"] and x["path"].startswith("/radarr/api/v3/")
                                                  for x in recorded("url-r")))

    def test_the_environment_configures_services_over_the_file(self):
        base = "http://127.0.0.1:%d" % self.p["http"]
        # Alone, with no file at all: a container's way.
        env = {"KOVA_SONARR_URL": base + "/sonarr", "KOVA_SONARR_API_KEY": "env-s"}
        r = self.run_kova("test", "sonarr", env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(recorded("env-s") and all(x["path"].startswith("/sonarr/") for x in recorded("env-s")))
        r = self.run_kova("config", "check", env=env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Jackett  -      not configured", r.stdout)

        # Over the file: what the environment names gives way, the rest stays.
        cases = [  # (the file's Sonarr, the environment, the key that reaches the server, from: address, key)
            ({"Host": "127.0.0.1", "Port": closed_port(), "APIKey": "env-k1"}, {"KOVA_SONARR_URL": base},
             "env-k1", "env", "file"),
            (self.svc("k401"), {"KOVA_SONARR_API_KEY": "env-k2"}, "env-k2", "file", "env"),
            ({"Url": "http://127.0.0.1:%d" % closed_port(), "APIKey": "k401"},
             {"KOVA_SONARR_URL": base, "KOVA_SONARR_API_KEY": "env-k3"}, "env-k3", "env", "env"),
        ]
        for settings, env, key, address_from, key_from in cases:
            cfg = self.config({"Sonarr": settings})
            r = self.run_kova("test", "sonarr", config=cfg, env=env)
            self.assertEqual(r.returncode, 0, (env, r.stderr))
            self.assertTrue(recorded(key), key)
            got = self.shown_config(cfg, env)["services"]["sonarr"]
            self.assertEqual((got["address_from"], got["api_key_from"]), (address_from, key_from))

        for env, words in (({"KOVA_SONARR_API_KEY": "x"}, 'Sonarr has no address: give its "Url" in '),
                           ({"KOVA_SONARR_URL": base}, 'Sonarr has no API key: put it in "APIKey" in '),
                           ({"KOVA_RADARR_URL": "127.0.0.1", "KOVA_RADARR_API_KEY": "x"},
                            'KOVA_RADARR_URL "127.0.0.1": no scheme')):
            r = self.run_kova("test", env=env)
            self.assertEqual(r.returncode, 2, env)
            self.assertIn(words, r.stderr)
        r = self.run_kova("test", "sonarr", env={"KOVA_SONARR_URL": base})
        self.assertIn("(or set KOVA_SONARR_API_KEY); Sonarr shows it in Settings > General > Security > API Key",
                      r.stderr)

    def test_unknown_members_are_named_with_the_nearest_known_one(self):
        cases = [  # (configuration, the warning)
            ({"Radar": {"Url": "http://h"}}, "Radar: unknown section, ignored; did you mean Radarr?"),
            ({"sonar": {}}, "sonar: unknown section, ignored; did you mean Sonarr?"),
            ({"Timout": 5}, "Timout: unknown member, ignored; did you mean TimeoutMs?"),
            ({"Sonarr": {"Hots": "h"}}, "Sonarr.Hots: unknown member, ignored; did you mean Host?"),
            ({"Sonarr": {"API_Key": "k"}}, "Sonarr.API_Key: unknown member, ignored; did you mean APIKey?"),
            ({"Sonarr": {"Prot": 1}}, "Sonarr.Prot: unknown member, ignored; did you mean Port?"),
            ({"Sonarr": {"BaseUrl": "/s"}}, "Sonarr.BaseUrl: unknown member, ignored; did you mean UrlBase?"),
            ({"Sonarr": {"Uri": "http://h"}}, "Sonarr.Uri: unknown member, ignored; did you mean Url?"),
            ({"Sonarr": {"Wibble": "p"}}, "Sonarr.Wibble: unknown member, ignored (known: Url, APIKey, Host, "
                                          "Port, UseHttps, UrlBase, Insecure, CAFile, Headers, Username, Password, "
                                          "AllowBasicOverHttp, KeyInHeader, ID, Service)"),
            ({"Sonarr": {"User": "me"}}, "Sonarr.User: unknown member, ignored; did you mean Username?"),
            ({"Plex": {}}, "Plex: unknown section, ignored (known: Jackett, Sonarr, Radarr, Prowlarr, TimeoutMs, Proxy)"),
        ]
        for doc, warning in cases:
            cfg = self.config(doc)
            r = self.run_kova("config", "show", config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("kova: warning: %s: %s\n" % (native(cfg), warning), r.stderr)
            self.assertEqual(self.shown_config(cfg)["warnings"], ["%s: %s" % (native(cfg), warning)])
        # Notes, and known names in any letter case, are no warning.
        quiet = self.config({"_comment": ["one", "two"], "sonarr": {"_note": 1, "url": "http://h", "apikey": "k"},
                             "timeoutms": 5})
        r = self.run_kova("config", "show", config=quiet)
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_a_host_that_holds_more_than_a_host(self):
        cases = [  # (Host, what the refusal says)
            ("http://192.168.1.5:8989", 'holds a scheme: write the host alone, or give the whole address as '
                                        '"Url": "http://192.168.1.5:8989" instead of Host'),
            ("media.lan/sonarr", "holds a path: write the host alone (a path goes in UrlBase), or use \"Url\""),
            ("[fd00::5]", "write an IPv6 address without brackets, or use \"Url\""),
            ("media.lan:8989", 'holds a port: write it in "Port": 8989, or use "Url"'),
        ]
        for host, words in cases:
            r = self.run_kova("test", config=self.config({"Sonarr": {"Host": host, "APIKey": "k"}}))
            self.assertEqual(r.returncode, 2, host)
            self.assertIn('Sonarr.Host "%s" %s' % (host, words) if not words.startswith("write")
                          else 'Sonarr.Host "%s": %s' % (host, words), r.stderr)
        # An IPv6 address as a Host is fine.
        self.assertEqual(self.shown_config(self.config({"Sonarr": {"Host": "fd00::5", "APIKey": "k"}}))
                         ["services"]["sonarr"]["url"], "http://[fd00::5]:8989")

    def test_config_init_then_check_is_a_first_run(self):
        path = os.path.join(self.tmp.name, "new", "kova", "config.json")
        r = self.run_kova("config", "init", config=path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Wrote a configuration template to %s, readable by you only." % native(path), r.stdout)
        self.assertIn("Give --config %s to every command" % native(path), r.stdout)
        if not WINDOWS:
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
            self.assertEqual(os.stat(os.path.dirname(path)).st_mode & 0o777, 0o700)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        doc = json.loads(text)  # strict JSON: its notes are "_comment" members
        self.assertEqual(sorted(k for k in doc if not k.startswith("_")), ["Jackett", "Prowlarr", "Radarr", "Sonarr"])
        self.assertIn("Settings > General > Security > API Key", doc["Sonarr"]["_comment"])
        self.assertIn("top of Jackett's dashboard", doc["Jackett"]["_comment"])

        # Never over a file.
        r = self.run_kova("config", "init", config=path)
        self.assertEqual(r.returncode, 1)
        self.assertIn("exists already: 'kova config init' never replaces a file", r.stderr)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), text)

        # As written, it reads without a warning, and the check says what to fill in.
        r = self.run_kova("config", "check", config=path)
        self.assertEqual(r.returncode, 1)
        self.assertNotIn("warning", r.stderr)
        self.assertIn("hint: Jackett has no API key: put it in \"APIKey\" in %s" % native(path), r.stdout)
        self.assertIn("Jackett shows its API Key at the top of its dashboard", r.stdout)

        # Edited as its notes say: the check passes.
        doc["Jackett"].update(Url="http://127.0.0.1:%d" % self.p["http"], APIKey="init-j")
        doc["Sonarr"].update(Url="http://127.0.0.1:%d/sonarr" % self.p["http"], APIKey="init-s")
        del doc["Radarr"], doc["Prowlarr"]
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=2)
        r = self.run_kova("config", "check", config=path)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stderr, "")
        self.assertEqual(r.stdout.count(" ok "), 2, r.stdout)

        # The default place, and the one $KOVA_CONFIG names, are made the same way.
        named = os.path.join(self.tmp.name, "by-env.json")
        r = self.run_kova("config", "init", env={"KOVA_CONFIG": native(named)})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("--config", r.stdout)
        self.assertTrue(os.path.exists(named))
        if not WINDOWS:  # (under Wine the default place is the shared prefix's)
            r = self.run_kova("config", "init")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(os.path.exists(os.path.join(self.tmp.name, ".config", "kova", "config.json")))

    def test_config_path_says_which_file_and_why(self):
        named = os.path.join(self.tmp.name, "named.json")
        cases = [  # (--config, environment, the file, its source, why)
            (named, {}, named, "option", "named by --config"),
            (None, {"KOVA_CONFIG": native(named)}, named, "env", "named by the environment variable KOVA_CONFIG"),
            (named, {"KOVA_CONFIG": native(named + ".other")}, named, "option", "named by --config"),
        ]
        if not WINDOWS:
            home = os.path.join(self.tmp.name, ".config", "kova", "config.json")
            xdg = os.path.join(self.tmp.name, "xdg")
            cases += [(None, {}, home, "default", "the default place, ~/.config/kova/config.json ($XDG_CONFIG_HOME is not set)"),
                      (None, {"XDG_CONFIG_HOME": xdg}, os.path.join(xdg, "kova", "config.json"), "default",
                       "the default place, $XDG_CONFIG_HOME/kova/config.json")]
        for option, env, path, source, why in cases:
            args = ["--config", native(option)] if option else []
            for exists in (False, True):
                if exists:
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write("{}")
                    os.chmod(path, 0o600)
                r = self.run_kova(*args, "config", "path", env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, native(path) + "\n")  # the path alone, for $(kova config path)
                self.assertIn("kova: %s\n" % why, r.stderr)
                self.assertIn("kova: it exists\n" if exists else
                              "kova: it does not exist yet: 'kova config init' writes a template there\n", r.stderr)
                doc = json.loads(self.run_kova(*args, "config", "path", "--json", env=env).stdout)
                self.assertEqual((doc["path"], doc["source"], doc["exists"]), (native(path), source, exists))
            os.remove(path)
        r = self.run_kova("config", "path", env={"KOVA_RADARR_URL": "http://h", "KOVA_SONARR_API_KEY": "k"})
        self.assertIn("kova: KOVA_SONARR_API_KEY set: over the file's key for Sonarr\n", r.stderr)
        self.assertIn("kova: KOVA_RADARR_URL set: over the file's address for Radarr\n", r.stderr)

    def test_config_show_hides_the_keys(self):
        key, secret = "Sh0wMeN0tKey", "pr0xyPa55"
        cfg = self.config({"Jackett": {"Url": "http://127.0.0.1:9117", "APIKey": key},
                           "Sonarr": {"Host": "media.lan", "UseHttps": True, "UrlBase": "sonarr", "APIKey": key,
                                      "Insecure": True, "CAFile": "/etc/ca.pem", "ID": "mine"}},
                          TimeoutMs=30000, Proxy="http://me:%s@proxy.lan:3128" % secret)
        env = {"KOVA_RADARR_URL": "https://[fd00::7]/radarr", "KOVA_RADARR_API_KEY": key}
        r = self.run_kova("config", "show", config=cfg, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        for text in ("http://127.0.0.1:9117\n", "https://media.lan:8989/sonarr\n",
                     "https://[fd00::7]:443/radarr  (from KOVA_RADARR_URL)\n",
                     "*** (12 characters)\n", "*** (12 characters, from KOVA_RADARR_API_KEY)\n",
                     "Insecure true: the TLS certificate is not checked\n", "/etc/ca.pem\n", "mine\n",
                     "30000 ms for each request\n", "http://me:***@proxy.lan:3128\n"):
            self.assertIn(text, r.stdout)
        doc = self.shown_config(cfg, env)
        self.assertEqual([doc["services"][k]["api_key"] for k in ("jackett", "sonarr", "radarr")], ["***"] * 3)
        self.assertEqual((doc["timeout_ms"], doc["proxy"]), (30000, "http://me:***@proxy.lan:3128"))
        for out in (r.stdout + r.stderr, json.dumps(doc)):
            self.assertNotIn(key, out)
            self.assertNotIn(secret, out)
        r = self.run_kova("config", "show", config=self.config({"Radarr": {"Url": "http://h"}}))
        self.assertIn("APIKey   (not set)\n", r.stdout)
        self.assertIn("Sonarr    not configured\n", r.stdout)

    def test_config_help_shows_the_file_format(self):
        r = self.run_kova("config", "--help")
        self.assertEqual(r.returncode, 0)
        for words in ("kova config init", "kova config path", "kova config show", '"Url": "https://media.lan/sonarr"',
                      "Settings > General > Security > API Key", "KOVA_JACKETT_URL, KOVA_JACKETT_API_KEY",
                      "Members whose names start with _ are notes"):
            self.assertIn(words, r.stdout)
        for args, words in ((["config"], "config: which action? (check, init, path, show)"),
                            (["config", "frob"], "config: unknown action frob"),
                            (["config", "path", "x"], "config path: too many arguments")):
            r = self.run_kova(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(words, r.stderr)

    def test_hints_for_the_common_failures_of_a_setup(self):
        http, https, closed = self.p["http"], self.p["https"], closed_port()
        trust = {"Insecure": True} if WINDOWS else {"CAFile": native(os.path.join(DIR, "ca.pem"))}
        redirect = ("%s answered with a redirect (HTTP %d); kova follows no redirect, so that the API key goes nowhere "
                    "else, and is not told where it points: run the command again with -v, whose line for this "
                    "request ends with the redirect's Location, and give that address, less its /api/ path, as the "
                    "service's address (https? a URL base?)")
        # config check's settings handler reports no HTTP status and no
        # transport reason: for those it points to the connection test.
        to_test = ("'kova test %s' makes the same requests and says what the transport met (why no answer came, an "
                   "answer's status, a redirect), with a hint when one fits")
        cases = [  # (service, settings, the hint, config check's when another; settings that follow the hint and work)
            ("Sonarr", {"Url": "https://127.0.0.1:%d" % http, "APIKey": "h-tls"},
             'is UseHttps right for this port? 127.0.0.1 port %d does not seem to speak TLS; if it serves plain '
             'HTTP: "Url": "http://127.0.0.1:%d"' % (http, http), to_test % "sonarr",
             {"Url": "http://127.0.0.1:%d" % http, "APIKey": "h-tls"}),
            ("Sonarr", dict(self.svc("h-plain"), Port=https, Insecure=True),
             'is UseHttps right for this port? 127.0.0.1 port %d gave no HTTP answer, as a TLS port does '
             'to plain HTTP; if it serves HTTPS: "UseHttps": true' % https, to_test % "sonarr",
             dict(self.svc("h-plain"), Port=https, Insecure=True, UseHttps=True)),
            ("Radarr", {"Url": "http://127.0.0.1:%d" % closed, "APIKey": "h-refused"},
             "nothing answers at 127.0.0.1 port %d: is Radarr running, and on that port? (Radarr listens on 7878 "
             "unless its settings say otherwise)" % closed, to_test % "radarr", None),
            ("Sonarr", self.svc("k401"), 'Sonarr refused the API key: copy it again into "APIKey" in CONFIG; '
                                         'Sonarr shows it in Settings > General > Security > API Key', None, None),
            ("Jackett", self.svc("k403"), "Jackett refused the API key: copy it again into \"APIKey\" in CONFIG; "
                                          "Jackett shows its API Key at the top of its dashboard", None, None),
            ("Sonarr", {"Url": "http://127.0.0.1:%d" % http, "APIKey": "needbase-h"},
             'Sonarr answered 404 Not Found: if it sits behind a reverse proxy under a path (a URL base), put that '
             'path in its address, e.g. "Url": "http://127.0.0.1:%d/sonarr"; Sonarr shows it in Settings > '
             'General > Host > URL Base' % http, None,
             {"Url": "http://127.0.0.1:%d/sonarr" % http, "APIKey": "needbase-h"}),
            ("Radarr", {"Url": "http://127.0.0.1:%d/radar" % http, "APIKey": "needbase-h2"},
             "Radarr answered 404 Not Found under the URL base /radar: is that the path Radarr answers at? Radarr "
             "shows it in Settings > General > Host > URL Base", None, None),
            ("Radarr", {"Url": "http://127.0.0.1:%d" % http, "APIKey": "redirect-https-h"},
             redirect % ("Radarr", 301), to_test % "radarr",
             dict({"Url": "https://localhost:%d" % https, "APIKey": "redirect-https-h"}, **trust)),
            ("Jackett", self.svc("redirect-base-h"), redirect % ("Jackett", 302), to_test % "jackett",
             {"Url": "http://127.0.0.1:%d/sonarr" % http, "APIKey": "redirect-base-h"}),
        ]
        for service, settings, hint, check_hint, fixed in cases:
            cfg = self.config({service: settings})
            hint = hint.replace("CONFIG", native(cfg))
            check_hint = check_hint or hint
            kind = service.lower()
            r = self.run_kova("config", "check", kind, config=cfg)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("hint: " + check_hint + "\n", r.stdout)
            doc = json.loads(self.run_kova("config", "check", kind, "--json", config=cfg).stdout)
            self.assertEqual(doc[kind]["hints"], [check_hint])
            r = self.run_kova("test", kind, config=cfg)
            self.assertEqual(r.returncode, 1)
            self.assertIn("kova: hint: " + hint + "\n", r.stderr)
            doc = json.loads(self.run_kova("test", kind, "--json", config=cfg).stdout)
            self.assertEqual(doc[kind]["hints"], [hint])
            if "redirect" in settings["APIKey"]:  # -v names the Location, its key hidden
                r = self.run_kova("test", kind, "-v", config=cfg)
                # (Radarr's key travels as X-Api-Key: its URLs hold none)
                self.assertRegex(r.stderr, r"kova: GET http://127\.0\.0\.1:%d/\S+ -> HTTP 30[12], .*, Location: "
                                           r"\S+/api/\S+%s" % (http, r"apikey=\*\*\*" if kind == "jackett" else ""))
                self.assertNotIn(settings["APIKey"] + "&", r.stdout + r.stderr)
            if fixed:
                r = self.run_kova("config", "check", kind, config=self.config({service: fixed}))
                self.assertEqual(r.returncode, 0, (fixed, r.stdout + r.stderr))
        # The other commands give them too, under their error.
        cfg = self.config({"Radarr": self.svc("k401"), "Jackett": {"Url": "https://127.0.0.1:%d" % http, "APIKey": "x"}})
        for args, words in ((["lookup", "movie", "tt0063350"], "Radarr refused the API key"),
                            (["search", "x"], "is UseHttps right for this port?")):
            r = self.run_kova(*args, config=cfg)
            self.assertEqual(r.returncode, 1, args)
            self.assertIn("kova: hint: " + words, r.stderr)
        # A 404 that means "no such film" is no reason to doubt the address.
        r = self.run_kova("lookup", "movie", "tt9999999", config=self.config({"Radarr": self.svc("h-nf")}))
        self.assertEqual(r.returncode, 1)
        self.assertNotIn("hint:", r.stderr)

    def test_a_deadline_bounds_the_whole_command(self):
        """--timeout bounds each request, so a command of several requests can
        take several times as long; --deadline bounds the command."""
        cfg = self.config({"Radarr": self.svc("slow-deadline-%d" % os.getpid())})
        cases = [  # (options, exit status, at least, at most seconds)
            (["--deadline", "700"], 124, 0.6, 3.0),
            (["--deadline", "700", "--json"], 124, 0.6, 3.0),
            # Each request is within its time-out; the second one is cut.
            (["--timeout", "6000", "--deadline", "6500"], 124, 6.4, 9.0),
        ]
        for options, status, least, most in cases:
            r = self.run_kova("test", "radarr", *options, config=cfg)
            self.assertEqual(r.returncode, status, (options, r.stderr))
            self.assertIn("kova: the deadline of %s ms passed (--deadline): stopped\n" % options[options.index("--deadline") + 1],
                          r.stderr)
            if "--json" in options:  # the failure document, as for any failure
                doc = json.loads(r.stdout)
                self.assertEqual((doc["exit_status"], doc["rc"], doc["error"]),
                                 (124, -1, "the deadline of 700 ms passed (--deadline): stopped"))
            else:
                self.assertEqual(r.stdout, "")
            self.assertGreater(r.seconds, least)
            self.assertLess(r.seconds, most + RUNNER_SLACK)
        r = self.run_kova("config", "check", "--deadline", "700", config=cfg)
        self.assertEqual(r.returncode, 124, r.stdout + r.stderr)
        for bad in ("0", "x", "-5"):
            r = self.run_kova("test", "--deadline", bad, config=cfg)
            self.assertEqual(r.returncode, 2, bad)
            self.assertIn("--deadline wants milliseconds", r.stderr)
        # Time enough: the command's own outcome.
        r = self.run_kova("test", "jackett", "--deadline", "30000", config=self.config({"Jackett": self.svc("dl-ok")}))
        self.assertEqual(r.returncode, 0, r.stderr)

    # A dry run promises only what --yes will do
    # ------------------------------------------------------------------
    def posts(self, key):
        return [x for x in recorded(key) if x["method"] == "POST"]

    def test_a_dry_run_and_yes_agree_on_every_refusal(self):
        """Each case runs without --yes and with it: the same exit status and
        the same message, and nothing written when either refuses."""
        cases = [  # key, command, exit status, words on stderr
            ("r-root", ["get", "movie", "tt0133093", "--root", "/"], 1,
             "kova: Radarr get: / is not one of Radarr's root folders: /data/media"),
            ("r-root", ["get", "movie", "tt0133093", "--root", "/films"], 1, "/films is not one of Radarr's root folders"),
            ("r-prof", ["add", "series", "73587", "--profile", "Bogus"], 1,
             'kova: Sonarr: no quality profile "Bogus"; Sonarr has: Any (1), HD-1080p (4)'),
            ("r-prof", ["get", "series", "tt0052520", "--season", "1", "--profile", "Bogus"], 1,
             'kova: Sonarr get: no quality profile "Bogus"; Sonarr has: Any (1), HD-1080p (4)'),
            ("dupprofiles", ["add", "series", "73587", "--profile", "Hd-1080P"], 1,
             'quality profile "Hd-1080P" could be any of HD-1080p (4), hd-1080p (6): give its id or its exact name'),
            ("noroot", ["add", "series", "73587"], 1, "Sonarr has no root folder; give one with --root"),
            ("noroot", ["get", "movie", "tt0133093"], 1, "kova: Radarr: no root folder, refusing to add at '/'"),
            ("noprofile", ["add", "movie", "603"], 1, "kova: Radarr: no quality profile"),
            ("noprofile", ["get", "movie", "tt0133093"], 1, "kova: Radarr: no quality profile\n"),
            ("k500", ["add", "series", "73587"], 1, "kova: Sonarr rootfolder: HTTP 500"),
            ("r-imdb", ["get", "movie", "xyz"], 2, 'get: "xyz" is not an IMDb id'),
        ]
        for key, args, status, words in cases:
            cfg = self.config({"Sonarr": self.svc(key), "Radarr": self.svc(key)})
            runs = [self.run_kova(*args, *yes, config=cfg) for yes in ([], ["--yes"])]
            for r in runs:
                self.assertEqual(r.returncode, status, (args, r.stderr))
                self.assertIn(words, r.stderr, args)
                self.assertNotIn("Would add", r.stdout, args)
            self.assertEqual(runs[0].stderr, runs[1].stderr, args)
            self.assertFalse(self.posts(key), args)
        # Whether a root folder of an add by id leaves a folder once trimmed
        # is the library's to say, when the add is about to be sent: the dry
        # run can only warn that it is not one of the service's.
        cfg = self.config({"Sonarr": self.svc("r-slash")})
        r = self.run_kova("add", "series", "73587", "--root", "/", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("kova: warning: / is not one of Sonarr's root folders (/data/media): Sonarr may refuse it", r.stderr)
        r = self.run_kova("add", "series", "73587", "--root", "//\\", "--yes", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova: Sonarr add: empty root folder", r.stderr)
        self.assertFalse(self.posts("r-slash"))

    def test_a_dry_run_says_what_yes_then_does(self):
        """A profile name means one thing in both runs, and the library gets
        its id; a root folder the service does not list is warned about in
        both runs of an add; get's dry run names the item's folder."""
        cases = [  # key, command, what the dry run says, (root, profile, path) of the add
            ("d-case", ["add", "series", "73587", "--profile", "hd-1080p"],
             "under /data/media with quality profile HD-1080p (4)", ("/data/media", 4, None)),
            ("dupprofiles-add", ["add", "series", "73587", "--profile", "hd-1080p"],
             "with quality profile hd-1080p (6)", ("/data/media", 6, None)),
            ("d-id", ["add", "movie", "603", "--profile", "4", "--root", "/data/media/"],
             "under /data/media with quality profile HD-1080p (4)", ("/data/media", 4, None)),
            ("d-films", ["add", "movie", "603", "--root", "/films/"],
             "under /films/ with quality profile Any (1)", ("/films", 1, None)),
            ("d-get", ["get", "series", "tt0052520", "--season", "1", "--episode", "5", "--profile", "HD-1080P"],
             "Would add it (unmonitored, no automatic search) with quality profile HD-1080p (4)\n"
             "in the folder /data/media/thetwilightzone-tt0052520,\nthen search releases for S01E05.\n",
             ("/data/media", 4, "/data/media/thetwilightzone-tt0052520")),
            ("tworoots", ["get", "movie", "tt0133093", "--root", "/films/", "--profile", "any"],
             "with quality profile Any (1)\nin the folder /films/thematrix-tt0133093,",
             ("/films", 1, "/films/thematrix-tt0133093")),
        ]
        for key, args, says, (root, profile, path) in cases:
            cfg = self.config({"Sonarr": self.svc(key), "Radarr": self.svc(key)})
            dry = self.run_kova(*args, config=cfg)
            self.assertEqual(dry.returncode, 0, (args, dry.stderr))
            self.assertIn(says, dry.stdout)
            self.assertIn("Nothing was changed", dry.stdout)
            self.assertFalse(self.posts(key))
            real = self.run_kova(*args, "--yes", config=cfg)
            self.assertEqual(real.returncode, 0, (args, real.stderr))
            self.assertEqual(dry.stderr, real.stderr, args)  # the same warnings
            self.assertEqual("not one of" in real.stderr, key == "d-films", real.stderr)
            body = json.loads(self.posts(key)[0]["body"])
            self.assertEqual((body["rootFolderPath"], body["qualityProfileId"]), (root, profile), args)
            if path:
                self.assertEqual(body["path"], path)
                self.assertIn("as library id", real.stdout)
        r = self.run_kova("get", "movie", "tt0133093", "--root", "/films", "--json",
                          config=self.config({"Radarr": self.svc("tworoots")}))
        doc = json.loads(r.stdout)
        self.assertEqual((doc["dry_run"], doc["would_add"], doc["root"], doc["profile"], doc["path"]),
                         (True, True, "/films", 1, "/films/thematrix-tt0133093"))
        doc = json.loads(self.run_kova("get", "movie", "tt0133093", "--yes", "--json",
                                       config=self.config({"Radarr": self.svc("d-json")})).stdout)
        self.assertEqual((doc["added"], doc["library_id"], doc["path"]), (True, 44, "/data/media/thematrix-tt0133093"))

    def test_get_adds_monitored_with_monitor(self):
        """--monitor: the add asks the service to monitor the season asked for
        (or the film) and to search for it; without it, nothing is."""
        cases = [  # kind, IMDb id, options, members of the body
            ("series", "tt0052520", ["--season", "1", "--monitor"],
             {"monitored": True, "seasons": [{"seasonNumber": 1, "monitored": True}],
              "addOptions": {"monitor": "unknown", "searchForMissingEpisodes": True,
                             "searchForCutoffUnmetEpisodes": False}}),
            ("series", "tt0052520", ["--season", "1"],
             {"monitored": False, "seasons": [{"seasonNumber": 1, "monitored": False}],
              "addOptions": {"monitor": "none", "searchForMissingEpisodes": False,
                             "searchForCutoffUnmetEpisodes": False}}),
            ("movie", "tt0133093", ["--monitor"],
             {"monitored": True, "addOptions": {"searchForMovie": True, "monitor": "movieOnly"}}),
        ]
        for i, (kind, imdb, options, members) in enumerate(cases):
            key = "mon-%d" % i
            cfg = self.config({"Sonarr": self.svc(key), "Radarr": self.svc(key)})
            dry = self.run_kova("get", kind, imdb, *options, config=cfg)
            self.assertEqual(dry.returncode, 0, dry.stderr)
            self.assertIn("monitored, and" if "--monitor" in options else "unmonitored, no automatic search",
                          dry.stdout)
            r = self.run_kova("get", kind, imdb, *options, "--yes", config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            body = json.loads(self.posts(key)[0]["body"])
            self.assertEqual({k: body[k] for k in members}, members, (kind, options))

    def test_a_missing_episode_falls_back_visibly_or_not_at_all(self):
        cfg = self.config({"Sonarr": self.svc("ep-s")})
        base = ["releases", "series", "12", "--season", "1"]
        cases = [  # options, exit status, on stdout, on stderr, the release search sent
            (["--episode", "9"], 0,
             "Sonarr has no episode S01E09 in season 1: these are the releases for the whole season\n"
             "Sonarr: 1 release for season 1\n", "", "seriesId=12&seasonNumber=1"),
            (["--episode", "9", "--exact"], 1, "  Get all episodes for series 12\n", "kova: Sonarr: episode S1E9 not found\n",
             None),
            (["--episode", "5", "--exact"], 0, "Sonarr: 1 release for S01E05\n", "", "episodeId=905"),
            ([], 0, "Sonarr: 1 release for season 1\n", "", "seriesId=12&seasonNumber=1"),
        ]
        for options, status, out, err, sent in cases:
            before = len(recorded("ep-s"))
            r = self.run_kova(*base, *options, config=cfg)
            self.assertEqual(r.returncode, status, (options, r.stderr))
            self.assertIn(out, r.stdout, options)
            self.assertIn(err, r.stderr, options)
            searches = [x["query"] for x in recorded("ep-s")[before:] if x["path"] == "/api/v3/release"]
            self.assertEqual(searches, [sent] if sent else [], options)
        for options, whole in ((["--episode", "9"], True), (["--episode", "5"], False)):
            doc = json.loads(self.run_kova(*base, *options, "--json", config=cfg).stdout)
            self.assertEqual(doc["whole_season"], whole)
        r = self.run_kova(*base, "--exact", config=cfg)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--exact goes with --episode", r.stderr)

    def test_a_failed_release_search_prints_no_table(self):
        for key, words in (("k500", "kova: Sonarr release search: HTTP 500"), ("norel", "kova: Sonarr: no releases")):
            r = self.run_kova("releases", "series", "12", "--season", "1",
                              config=self.config({"Sonarr": self.svc(key)}))
            self.assertEqual(r.returncode, 1)
            self.assertIn(words, r.stderr)
            self.assertNotRegex(r.stdout, r"Sonarr: \d+ release|#  Title")

    def test_imdb_ids_are_checked_before_anything_is_sent(self):
        cfg = self.config({"Jackett": self.svc("imdb-j"), "Sonarr": self.svc("imdb-s")})
        cases = [  # as typed, as sent (None: refused with status 2)
            ("tt0063350", "tt0063350"), ("63350", "tt0063350"), ("tt63350", "tt0063350"),
            ("0063350", "tt0063350"), ("tt12345678", "tt12345678"), ("TT0063350", "tt0063350"), (" tt1 ", "tt0000001"),
            ("xyz", None), ("tt", None), ("tt12a", None), ("12x", None), ("", None),
            ("TT0063350x", None), ("tt-1", None), ("tt 1", None),
        ]
        for typed, sent in cases:
            before = len(recorded("imdb-j"))
            r = self.run_kova("search", "--imdb", typed, config=cfg)
            queries = [x["query"] for x in recorded("imdb-j")[before:]]
            if sent is None:
                self.assertEqual(r.returncode, 2, typed)
                self.assertIn('is not an IMDb id (tt and digits, or digits alone: tt0063350, 63350)', r.stderr)
                self.assertEqual(queries, [], typed)
            else:
                self.assertEqual(queries[0], "apikey=imdb-j&Query=" + sent, typed)
        r = self.run_kova("lookup", "series", "--imdb", "abc", config=cfg)
        self.assertEqual(r.returncode, 2)
        self.assertFalse(recorded("imdb-s"))
        r = self.run_kova("lookup", "series", "52520", "--imdb", "52520", config=cfg)
        self.assertEqual(recorded("imdb-s")[0]["query"], "term=tt0052520")

    # ------------------------------------------------------------------
    # Output that is the same everywhere
    # ------------------------------------------------------------------
    def test_every_json_failure_carries_its_outcome(self):
        """With --json stdout holds one document whatever happened; a
        failure's carries rc, error, http_code and warnings."""
        cfg = self.config({"Jackett": self.svc("jf-j"), "Sonarr": self.svc("jf-s"),
                           "Radarr": {"Host": "127.0.0.1", "APIKey": "jf-r", "Port": 1}})
        k500 = self.config({"Sonarr": self.svc("k500")}, name="k500.json")
        cases = [  # command, configuration, exit status, rc, http_code, words of the error
            (["search", "nothing"], cfg, 1, -7, 200, "Jackett: no results"),
            (["search", "--imdb", "xyz"], cfg, 2, -10, 0, '"xyz" is not an IMDb id'),
            (["releases", "series", "12", "--season", "1"], k500, 1, -2, 500, "Sonarr release search: HTTP 500"),
            (["releases", "movie", "31"], cfg, 1, -1, 0, "Radarr release search: transport failure"),
            (["add", "series", "73587", "--profile", "Bogus"], cfg, 1, -10, 0, 'no quality profile "Bogus"'),
            (["add", "series", "73587", "--root", "/", "--yes"], cfg, 1, -10, 200, "empty root folder"),
            (["releases", "series", "12", "--season", "1", "--grab", "3"], cfg, 1, -6, 200, "there is no release 3"),
            (["lookup", "movie", "tt9999999"], self.config({"Radarr": self.svc("jf-r")}, name="r.json"), 1, -6, 404,
             "Radarr lookup: movie not found"),
            (["get", "movie", "tt9999999"], self.config({"Radarr": self.svc("jf-r")}, name="r.json"), 1, -6, 404,
             "Radarr lookup: movie not found"),
            (["test", "radarr"], self.config({"Sonarr": self.svc("jf-x")}, name="s.json"), 2, -5, 0,
             "Radarr is not configured"),
            (["parse", "releases", native(os.path.join(self.tmp.name, "missing.json"))], None, 2, -10, 0,
             "cannot read"),
        ]
        for args, config, status, rc, http, words in cases:
            r = self.run_kova(*args, "--json", config=config)
            self.assertEqual(r.returncode, status, (args, r.stderr))
            self.assertEqual(r.stdout.count("\n"), 1, (args, r.stdout))
            doc = json.loads(r.stdout)
            self.assertEqual((doc["rc"], doc["http_code"]), (rc, http), (args, doc))
            self.assertIn(words, doc["error"], args)
            self.assertIsInstance(doc["warnings"], list)
            if rc == -1:
                self.assertTrue(doc["transport_error"], args)
        # A refusal's explanation is among the warnings (see also
        # test_a_refusal_shows_the_services_explanation).
        doc = json.loads(self.run_kova("test", "sonarr", "--json", config=k500).stdout)["sonarr"]
        self.assertEqual((doc["rc"], doc["http_code"], doc["error"]), (-2, 500, "Sonarr rootfolder: HTTP 500"))

    def test_version_and_limit_in_json(self):
        doc = json.loads(self.run_kova("version", "--json").stdout)
        self.assertEqual(doc["kova"], doc["libkova"])
        self.assertEqual(doc["transport"], "WinHTTP" if WINDOWS else "libcurl")
        self.assertTrue(doc["transport_version"])
        self.assertEqual(json.loads(self.run_kova("--version", "--json").stdout), doc)

        answer = os.path.join(self.tmp.name, "three.json")
        with open(answer, "w") as f:
            json.dump({"Results": [{"Title": "Row %d" % i, "Tracker": "t1", "Size": 1} for i in range(3)],
                       "Indexers": [{"ID": "t1", "Name": "T1", "Status": 2}]}, f)
        cfg = self.config({"Jackett": self.svc("lim-j")})
        cases = [  # command, --limit, rows shown, total_results
            (["parse", "jackett", native(answer)], "2", 2, 3),
            (["parse", "jackett", native(answer)], "0", 3, None),
            (["parse", "jackett", native(answer)], "5", 3, None),
            (["search", "many"], "1", 1, 3),
        ]
        for args, limit, shown, total in cases:
            r = self.run_kova(*args, "--limit", limit, "--json", config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            doc = json.loads(r.stdout)
            self.assertEqual(len(doc["results"]), shown, (args, limit))
            self.assertEqual(doc.get("total_results"), total, (args, limit))
            self.assertEqual((doc["rc"], doc["error"]), (0, None))
            text = self.run_kova(*args, "--limit", limit, config=cfg).stdout
            self.assertEqual(len(re.findall(r"^  \d+  Row", text, re.M)), shown)

    def test_the_transport_reason_and_its_hint_come_from_the_library(self):
        """Nothing listens: the library's message, then what the transport
        said (kova_last_transport_error) and the hint drawn from it. The
        settings handler of config check reports neither: it points to the
        connection test."""
        closed = closed_port()
        cfg = self.config({"Radarr": {"Url": "http://127.0.0.1:%d" % closed, "APIKey": "tr-r"},
                           "Sonarr": self.svc("k401")})
        hint = ("nothing answers at 127.0.0.1 port %d: is Radarr running, and on that port? (Radarr listens on 7878 "
                "unless its settings say otherwise)" % closed)
        r = self.run_kova("releases", "movie", "31", config=cfg)
        self.assertEqual(r.returncode, 1)
        said = [x for x in r.stderr.splitlines() if x.startswith("kova: the transport said: ")]
        self.assertEqual(len(said), 1, r.stderr)
        self.assertTrue(said[0].startswith("kova: the transport said: GET http://127.0.0.1:%d/api/v3/release?apikey=***"
                                           % closed), said)
        if not WINDOWS:  # said once (libcurl's detail ends with its own summary)
            self.assertEqual(said[0].count("Couldn't connect to server"), 1, said)
        self.assertIn("kova: Radarr release search: transport failure\n", r.stderr)
        self.assertIn("kova: hint: " + hint + "\n", r.stderr)
        doc = json.loads(self.run_kova("releases", "movie", "31", "--json", config=cfg).stdout)
        self.assertEqual((doc["rc"], doc["http_code"]), (-1, 0))
        self.assertEqual(doc["transport_error"], said[0].split("the transport said: ", 1)[1])

        doc = json.loads(self.run_kova("config", "check", "--json", config=cfg).stdout)
        self.assertEqual((doc["radarr"]["code"], doc["radarr"]["error"]), (-4, "Radarr rootfolder: transport failure"))
        self.assertEqual(doc["radarr"]["hints"], ["'kova test radarr' makes the same requests and says what the "
                                                  "transport met (why no answer came, an answer's status, a redirect), "
                                                  "with a hint when one fits"])
        self.assertEqual((doc["sonarr"]["code"], doc["sonarr"]["error"]),
                         (-1, "Sonarr rootfolder: HTTP 401 (API key rejected)"))
        self.assertTrue(doc["sonarr"]["hints"][0].startswith("Sonarr refused the API key"))
        doc = json.loads(self.run_kova("test", "radarr", "--json", config=cfg).stdout)["radarr"]
        self.assertEqual(doc["hints"], [hint])
        self.assertIn("Couldn't connect" if not WINDOWS else "GET http://127.0.0.1", doc["transport_error"])

    # ------------------------------------------------------------------
    # Behind a reverse proxy
    # ------------------------------------------------------------------
    def proxied(self, key, https=True, **extra):
        """A service reached through the test server's proxy keys: over
        HTTPS with its CA (WinHTTP takes none: Insecure), or plain HTTP."""
        if https:
            trust = {"Insecure": True} if WINDOWS else {"CAFile": native(os.path.join(DIR, "ca.pem"))}
            obj = dict({"Url": "https://localhost:%d" % self.p["https"], "APIKey": key}, **trust)
        else:
            obj = {"Url": "http://127.0.0.1:%d" % self.p["http"], "APIKey": key}
        obj.update(extra)
        return obj

    def test_a_service_behind_a_reverse_proxy_gets_through(self):
        creds = {"Username": PROXY_USER, "Password": PROXY_PASSWORD}
        token = {"Headers": {"X-Proxy-Token": PROXY_TOKEN}}
        env_creds = {"KOVA_SONARR_USERNAME": PROXY_USER, "KOVA_SONARR_PASSWORD": PROXY_PASSWORD}
        cases = [  # service, settings, environment, what the proxy got: (Authorization, X-Proxy-Token)
            ("Sonarr", self.proxied("needauth-rp1", **creds), {}, (PROXY_BASIC, "")),
            ("Radarr", self.proxied("needheader-rp2", https=False, **token), {}, ("", PROXY_TOKEN)),
            ("Prowlarr", self.proxied("needauth-rp3", https=False, AllowBasicOverHttp=True, **creds, **token), {},
             (PROXY_BASIC, PROXY_TOKEN)),
            ("Sonarr", self.proxied("needauth-rp4"), env_creds, (PROXY_BASIC, "")),
            # The environment's password over the file's.
            ("Radarr", self.proxied("needauth-rp5", Username=PROXY_USER, Password="wrong"),
             {"KOVA_RADARR_PASSWORD": PROXY_PASSWORD}, (PROXY_BASIC, "")),
        ]
        for service, settings, env, sent in cases:
            cfg = self.config({service: settings})
            for args in (["test", service.lower()], ["config", "check", service.lower()]):
                r = self.run_kova(*args, config=cfg, env=env)
                self.assertEqual(r.returncode, 0, (settings["APIKey"], args, r.stdout + r.stderr))
            got = {(x["authorization"], dict(x["headers"]).get("X-Proxy-Token", "")) for x in recorded(settings["APIKey"])}
            self.assertEqual(got, {sent}, settings["APIKey"])
        # Services behind proxies of their own are tested at once, each over
        # a transport with its own settings.
        cfg = self.config({service: settings for service, settings, env, _ in cases[:3]})
        r = self.run_kova("test", config=cfg)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Testing 3 services at once, each in a session of its own, over 3 transports:", r.stdout)

    def test_a_proxys_refusal_is_told_from_the_services(self):
        """A 401 that asks for basic credentials and says nothing more is a
        proxy's (the transport says so); a 403 without a word of the
        service's most likely one too; a 401 asking nothing, or a refusal
        the service explains, also beside a Basic challenge, is the
        service's. config check asks the connection test again to tell."""
        asks = "%s's address asks for a user name and password (HTTP basic authentication)"
        set_them = ('as a reverse proxy in front of %s does: set "Username" and "Password" of %s in CONFIG (or '
                    'KOVA_%s_USERNAME and KOVA_%s_PASSWORD)')
        key = 'it refused the API key: copy it again into "APIKey" in CONFIG; %s'
        no_word = "%s answered 403 without a word of its own, as a reverse proxy in front of it does when a request "
        cases = [  # service, settings, the hint
            ("Sonarr", self.proxied("needauth-ph1"), asks % "Sonarr" + ", " + set_them % (("Sonarr",) * 2 + ("SONARR",) * 2)),
            ("Radarr", self.proxied("needauth-ph2", https=False),
             asks % "Radarr" + ", " + set_them % (("Radarr",) * 2 + ("RADARR",) * 2) +
             '; they go over https:// only, unless "AllowBasicOverHttp": true'),
            ("Sonarr", self.proxied("needauth-ph3", Username=PROXY_USER, Password="wrong"),
             asks % "Sonarr" + ' and refused those given: check "Username" and "Password" of Sonarr in CONFIG (or '
                               'KOVA_SONARR_USERNAME and KOVA_SONARR_PASSWORD)'),
            ("Jackett", self.svc("empty-403-length"),
             no_word % "Jackett" + 'lacks a header it wants (a token): give that header in "Headers" of Jackett in '
                                   'CONFIG, e.g. "Headers": {"X-Proxy-Token": "..."}; if nothing sits in front of '
                                   'Jackett, ' + key % "Jackett shows its API Key at the top of its dashboard"),
            ("Prowlarr", self.svc("empty-403-close", Headers={"X-Proxy-Token": "stale"}),
             no_word % "Prowlarr" + 'lacks what it wants: check the names and values of "Headers" of Prowlarr in '
                                    'CONFIG (sent with every request); if nothing sits in front of Prowlarr, ' +
             key % "Prowlarr shows it in Settings > General > Security > API Key"),
            # The service's own: a 401 that asks nothing, a 403 it explains.
            ("Sonarr", self.svc("k401"), "Sonarr " + key[3:] % "Sonarr shows it in Settings > General > Security > API Key"),
            ("Sonarr", self.svc("k401basic"), "Sonarr " + key[3:] % "Sonarr shows it in Settings > General > Security > API Key"),
            ("Radarr", self.svc("k403"), "Radarr " + key[3:] % "Radarr shows it in Settings > General > Security > API Key"),
        ]
        for service, settings, hint in cases:
            cfg = self.config({service: settings})
            hint = hint.replace("CONFIG", native(cfg))
            kind = service.lower()
            r = self.run_kova("test", kind, config=cfg)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("kova: hint: " + hint + "\n", r.stderr)
            said = "the server asks for basic authentication (realm \"kova\")"
            asked = settings["APIKey"].startswith(("needauth", "k401basic"))
            self.assertEqual(": %s\n" % said in r.stderr, asked, r.stderr)
            doc = json.loads(self.run_kova("config", "check", kind, "--json", config=cfg).stdout)[kind]
            self.assertEqual((doc["code"], doc["hints"]), (-1, [hint]))
            self.assertEqual(doc.get("transport_error", "").endswith(said), asked, doc)

    def test_config_show_hides_what_a_proxy_is_given(self):
        secrets = ("h3aderS3cret", "0therS3cret", "fileS3cret", "envS3cret")
        cfg = self.config({
            "Sonarr": self.proxied("show-p1", Headers={"X-Proxy-Token": secrets[0], "X-Other": secrets[1]},
                                   Username="kodi", Password=secrets[2]),
            "Radarr": self.svc("show-p2", KeyInHeader=False, AllowBasicOverHttp=True, Username="rad")})
        env = {"KOVA_RADARR_PASSWORD": secrets[3]}
        r = self.run_kova("config", "show", config=cfg, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        for text in ("Headers  X-Proxy-Token: <redacted>, X-Other: <redacted>\n", "Username kodi\n", "Password set\n",
                     "Username rad\n", "Password set (from KOVA_RADARR_PASSWORD)\n",
                     "KeyInHeader false: the API key travels in the URL's query\n",
                     "AllowBasicOverHttp true: the password may cross the network in clear text\n"):
            self.assertIn(text, r.stdout)
        doc = self.shown_config(cfg, env)
        pick = lambda s, *names: tuple(doc["services"][s][n] for n in names)  # noqa: E731
        names = ("headers", "username", "password", "password_from", "key_in_header", "allow_basic_over_http")
        self.assertEqual(pick("sonarr", *names),
                         ({"X-Proxy-Token": "<redacted>", "X-Other": "<redacted>"}, "kodi", "***", "file", True, False))
        self.assertEqual(pick("radarr", *names), ({}, "rad", "***", "env", False, True))
        path = self.run_kova("config", "path", config=cfg, env=env)
        self.assertIn("kova: KOVA_RADARR_PASSWORD set: over the file's Password for Radarr\n", path.stderr)
        runs = [r, path, self.run_kova("test", "-v", config=cfg, env=env),
                self.run_kova("config", "check", "--json", "-v", config=cfg, env=env)]
        for out in [x.stdout + x.stderr for x in runs] + [json.dumps(doc)]:
            for secret in secrets:
                self.assertNotIn(secret, out)

    def test_settings_a_proxy_cannot_use_are_refused_when_read(self):
        http, https = "http://127.0.0.1:%d" % self.p["http"], "https://localhost:%d" % self.p["https"]
        clear = ('Sonarr: its Username and Password would cross the network in clear text to %s (plain http): give '
                 'its https:// address, or, on a network you trust (a proxy on this machine), set '
                 '"AllowBasicOverHttp": true in its section of CONFIG' % http)
        cases = [  # Sonarr's settings, the environment, the message
            ({"Url": http, "Username": "u", "Password": "v4lue"}, {}, clear),
            ({"Url": http}, {"KOVA_SONARR_USERNAME": "u", "KOVA_SONARR_PASSWORD": "v4lue"}, clear),
            ({"Url": https, "Password": "v4lue"}, {},
             "CONFIG: Sonarr.Username, Sonarr.Password: %s failed: a password without a username" % TRANSPORT_NEW),
            ({"Url": https, "Username": "a:b", "Password": "v4lue"}, {},
             "CONFIG: Sonarr.Username, Sonarr.Password: %s failed: the username holds a colon" % TRANSPORT_NEW),
            ({"Url": https, "Headers": {"X Token": "v4lue"}}, {},
             'CONFIG: Sonarr.Headers "X Token": %s failed: headers[0]: the name holds a character other than '
             "letters, digits and !#$%%&'*+-.^_`|~" % TRANSPORT_NEW),
            ({"Url": https, "Headers": {"X-Token": "v4lue\r\nX-Forged: 1"}}, {},
             'CONFIG: Sonarr.Headers "X-Token": %s failed: headers[0] (X-Token: <redacted>): the value holds a line '
             "break (CR or LF)" % TRANSPORT_NEW),
            ({"Url": https, "Headers": {"X-Fine": "1", "host": "v4lue"}}, {},
             'CONFIG: Sonarr.Headers "host": %s failed: headers[0] (host: <redacted>): a header the transport writes '
             "itself" % TRANSPORT_NEW),
            ({"Url": https, "Headers": {"X-Api-Key": "v4lue"}}, {},
             'CONFIG: Sonarr.Headers "X-Api-Key": %s failed: headers: X-Api-Key: <redacted> is set by key_in_header'
             % TRANSPORT_NEW),
            ({"Url": https, "Username": "u", "Headers": {"Authorization": "Bearer v4lue"}}, {},
             "CONFIG: Sonarr.Headers with Username and Password: %s failed: headers: Authorization: <redacted> is set by "
             "the username and password options" % TRANSPORT_NEW),
            ({"Url": https, "Headers": ["X-Token: v4lue"]}, {},
             'CONFIG: Sonarr.Headers must be an object of header names and values, as texts: {"X-Proxy-Token": "..."}'),
        ]
        for settings, env, message in cases:
            cfg = self.config({"Sonarr": dict(settings, APIKey="refused-p")})
            for args in (["config", "show"], ["test", "sonarr"]):
                r = self.run_kova(*args, config=cfg, env=env)
                self.assertEqual(r.returncode, 2, (settings, r.stderr))
                self.assertIn("kova: " + message.replace("CONFIG", native(cfg)), r.stderr)
                self.assertNotIn("v4lue", r.stderr)
        self.assertFalse(recorded("refused-p"))
        # Taken: credentials over plain HTTP when allowed, and an X-Api-Key
        # header of one's own when the key stays in the URL.
        for settings in ({"Url": http, "Username": "u", "Password": "p", "AllowBasicOverHttp": True},
                         {"Url": https, "Headers": {"X-Api-Key": "k"}, "KeyInHeader": False}):
            r = self.run_kova("config", "show", config=self.config({"Sonarr": dict(settings, APIKey="x")}))
            self.assertEqual(r.returncode, 0, (settings, r.stderr))

    def test_the_key_travels_in_a_header_unless_key_in_header_is_false(self):
        """hdrkey: the server refuses a key in the query of Sonarr's,
        Radarr's and Prowlarr's API paths; Jackett's keeps it there."""
        cfg = self.config({"Sonarr": self.svc("hdrkey-s"), "Jackett": self.svc("hdrkey-j")})
        r = self.run_kova("test", config=cfg)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual({("apikey=" in x["query"], x["x_api_key"]) for x in recorded("hdrkey-s")}, {(False, "hdrkey-s")})
        self.assertEqual({("apikey=hdrkey-j" in x["query"], x["x_api_key"]) for x in recorded("hdrkey-j")}, {(True, "")})
        r = self.run_kova("test", "sonarr", config=self.config({"Sonarr": self.svc("hdrkey-off", KeyInHeader=False)}))
        self.assertEqual(r.returncode, 1)
        self.assertIn("kova:   Sonarr: the key came in the query\n", r.stderr)
        self.assertEqual(recorded("hdrkey-off")[0]["query"], "apikey=hdrkey-off")

    def test_release_tables_show_quality_and_rejections(self):
        cfg = self.config({"Sonarr": self.svc("rejects"), "Radarr": self.svc("rejects")})
        want = ["  #  Title                                      Indexer     Size  Quality       S/P  Age",
                "  1  The.Twilight.Zone.S01E05.720p.BluRay.x264  1337x    700 MiB  Bluray-720p  17/3",
                "  2  The.Twilight.Zone.S01E05.480p.DVDRip       EZTV     700 MiB  DVD          17/3",
                "     rejected: Quality is not wanted in profile"]
        saved = os.path.join(self.tmp.name, "releases.json")
        from server import RELEASE, REJECTED_RELEASE
        with open(saved, "w") as f:
            json.dump([RELEASE, REJECTED_RELEASE], f)
        for args in (["releases", "series", "12", "--season", "1", "--episode", "5"], ["releases", "movie", "31"],
                     ["get", "movie", "tt0063350", "--yes"], ["parse", "releases", native(saved)]):
            r = self.run_kova(*args, config=cfg)
            self.assertEqual(r.returncode, 0, (args, r.stderr))
            lines = r.stdout.splitlines()
            for w in want:
                self.assertTrue(any(line.startswith(w) for line in lines), (args, w, r.stdout))
            self.assertEqual(lines[[i for i, x in enumerate(lines) if x.startswith(want[2])][0] + 1], want[3])
        # Not every answer carries them: then no column and no line.
        r = self.run_kova("parse", "releases", "-", stdin=json.dumps([{"guid": "x", "title": "Bare", "size": 1}]))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("Quality", r.stdout)
        self.assertNotIn("rejected", r.stdout)

    def test_symbols_fall_back_to_ascii_outside_utf8(self):
        """The first of LC_ALL, LC_CTYPE and LANG that is set decides; none
        is the C locale. Service texts pass as they are, but the stand-ins
        for their controls are ASCII too."""
        if WINDOWS:
            self.skipTest("the console's code page decides on Windows (see TERMINAL_UNICODE)")
        cases = [  # locale variables, Unicode?
            ({"LANG": "C"}, False), ({"LC_ALL": "C"}, False), ({}, False), ({"LANG": "POSIX"}, False),
            ({"LANG": "en_US.ISO-8859-1"}, False), ({"LC_ALL": "C", "LANG": "en_US.UTF-8"}, False),
            ({"LC_CTYPE": "en_US.UTF-8", "LANG": "C"}, True), ({"LANG": "de_DE.utf8"}, True),
            ({"LC_ALL": "C.UTF-8"}, True), ({"LC_ALL": "", "LANG": "fr_FR.UTF-8@euro"}, True),
        ]
        answer = os.path.join(self.tmp.name, "hostile.xml")
        with open(answer, "wb") as f:
            f.write(b'<indexers><indexer id="i0" configured="true"><title>'
                    b'evil\x1b]0;PWNED\x07 \xc2\x9b \xff del\x7f Am\xc3\xa9lie</title></indexer></indexers>')
        long = os.path.join(self.tmp.name, "long.json")
        with open(long, "w") as f:
            json.dump({"Results": [{"Title": "A.Very.Long.Title." + "x" * 100, "Tracker": "t1", "Size": 1}]}, f)
        cfg = self.config({"Sonarr": self.svc("gl-s")})
        for locale, unicode in cases:
            r = self.run_kova("test", "sonarr", config=cfg, locale=locale)
            self.assertIn("\u2713 OK" if unicode else "    + OK", r.stdout, locale)
            r = self.run_kova("parse", "torznab", answer, locale=locale)
            self.assertIn("evil\u241b]0;PWNED\u2407 \ufffd \ufffd del\u2421 Am\u00e9lie" if unicode
                          else "evil^[]0;PWNED^G ? ? del^? Am\u00e9lie", r.stdout, locale)
            status, out = on_terminal(["parse", "jackett", long], program_env(locale=locale, TERM="xterm", NO_COLOR="1"),
                                      True, False, columns=60)
            row = [x for x in screen_text(out).decode("utf-8").splitlines() if "A.Very.Long" in x][0]
            self.assertIn("x\u2026x" if unicode else "x...x", row, locale)  # cut in the middle
            self.assertEqual(len(row.rstrip()), 60)
        r = self.run_kova("test", "sonarr", config=self.config({"Sonarr": self.svc("k401")}), locale={"LANG": "C"})
        self.assertIn("    x ERR_AUTH", r.stdout)

    def test_log_keys_only_with_verbose(self):
        cfg = self.config({"Sonarr": self.svc("lk-s")})
        for args, keys in ((["test", "sonarr"], False), (["test", "sonarr", "-v"], True),
                           (["releases", "series", "12", "--season", "1"], False),
                           (["releases", "series", "12", "--season", "1", "--verbose"], True)):
            r = self.run_kova(*args, config=cfg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual("SonarrV3_" in r.stdout, keys, args)
            self.assertIn("Get first Sonarr Rootfolder" if args[0] == "test" else
                          "Searching available releases for episodes for season 1", r.stdout)

    # ------------------------------------------------------------------
    # The download queue and the calendar
    # ------------------------------------------------------------------
    def assert_rows(self, text, head, want):
        """The lines under the table head that starts with `head`, up to an
        empty line, with their runs of two spaces or more as " | ", against
        `want`, where {m} stands for a number of minutes."""
        lines = text.splitlines()
        start = next(i for i, x in enumerate(lines) if x.lstrip().startswith(head + "  "))
        got = []
        for line in lines[start + 1:]:
            if not line.strip():
                break
            got.append(re.sub(r" {2,}", " | ", line.strip()))
        self.assertEqual(len(got), len(want), got)
        for g, w in zip(got, want):
            self.assertRegex(g, "^" + re.escape(w).replace(re.escape("{m}"), r"\d+m") + "$")

    def test_the_download_queues_of_both_services(self):
        cfg = self.config({"Sonarr": self.svc("q-s"), "Radarr": self.svc("q-r")})
        r = self.run_kova("queue", config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        sonarr, radarr = r.stdout.split("\n\nRadarr: ")
        self.assertTrue(sonarr.startswith("Sonarr: 5 downloads\n") and radarr.startswith("3 downloads\n"), r.stdout)
        full, half, empty, stalled = "\u2588", "\u258c", "\u2591", "The download is stalled with no connections"
        self.assert_rows(sonarr, "ID", [
            "14 | [HorribleSubs] Kimetsu no Yaiba - 20 (1080p) | S01E20 | %s | 75.5%% | 910 MiB | 222 MiB | - | warning | "
            "qBittorrent" % (full * 7 + half + empty * 2), stalled,
            "14 | [KaiDubs] Demon Slayer (Kimetsu no Yaiba) - 21 [1080p] [English Dub] [CC] [AS-DL] [CE08D4AA] | S01E21 | "
            "%s | 10.5%% | 750 MiB | 671 MiB | - | warning | qBittorrent" % (full + empty * 9), stalled,
            "14 | [KaiDubs] Demon Slayer (Kimetsu no Yaiba) - 09 [1080p] [English Dub] [CC] [AS-DL] [515E3422] | S01E09 | "
            "%s | 0.7%% | 737 MiB | 732 MiB | - | warning | qBittorrent" % (empty * 10), stalled,
            "12 | The.Twilight.Zone.S01E05.720p.BluRay.x264 | S01E05 | %s | 75.0%% | 700 MiB | 175 MiB | {m} | downloading | "
            "qBittorrent" % (full * 7 + half + empty * 2),
            # not matched to a series, a status kova has no word for, nothing known of what is left
            "- | Unmatched.Show.S02E03.1080p.WEB.h264-GRP | - | 910 MiB | - | - | downloadclientunavailable | qBittorrent",
            "Download client qBittorrent is unavailable"])
        self.assert_rows(radarr, "ID", [
            "311 | Goodfellas 1990 25th Anniversary REMASTERED BRRip x264 1080p-NPW | %s | 0.1%% | 5.8 GiB | 5.8 GiB | "
            "1h {m} | downloading | deluge" % (empty * 10),
            "31 | Night of the Living Dead 1968 1080p BluRay x264 | %s 100.0%% | 8.0 GiB | 0 B | - | importing | deluge" % (full * 10),
            "- | Unmatched.Film.2019.1080p.BluRay.x264-GRP | %s 100.0%% | 5.8 GiB | 0 B | - | warning | deluge" % (full * 10),
            "Unknown Movie; No files found are eligible for import"])
        # Every page, and nothing else: the server's pages hold two records.
        pages = lambda key, query, n: [("/api/v3/queue", "page=%d&pageSize=250&%s" % (p, query))
                                       for p in range(1, n + 1)]
        self.assertEqual([(x["path"], x["query"]) for x in recorded("q-s")],
                         pages("q-s", "includeUnknownSeriesItems=true&includeEpisode=true", 3))
        self.assertEqual([(x["path"], x["query"]) for x in recorded("q-r")], pages("q-r", "includeUnknownMovieItems=true", 2))
        # Within a width, the title gives way.
        r = self.run_kova("queue", env={"COLUMNS": "80"}, config=cfg)
        self.assertTrue(all(len(x) <= 80 for x in r.stdout.splitlines()), r.stdout)
        self.assertIn("1h 3", r.stdout)

        doc = json.loads(self.run_kova("queue", "--json", config=cfg).stdout)
        self.assertEqual({k: (v["rc"], v["error"]) for k, v in doc["services"].items()},
                         {"sonarr": (0, None), "radarr": (0, None)})
        entries = {e["id"]: e for e in doc["entries"]}
        self.assertEqual(len(entries), 8)
        self.assertEqual(entries[1939845963], {
            "service": "sonarr", "id": 1939845963, "title": "[HorribleSubs] Kimetsu no Yaiba - 20 (1080p)",
            "library_id": 14, "season": 1, "episode": 20, "status": "warning", "size": 954201157, "left": 233308160,
            "percent": 75.5, "eta": None, "time_left": None, "message": stalled, "client": "qBittorrent",
            "protocol": "torrent"})
        unmatched = entries[2002]
        self.assertEqual([unmatched[k] for k in ("library_id", "season", "episode", "left", "percent", "status")],
                         [None, None, None, None, None, "downloadclientunavailable"])
        goodfellas = entries[1340002663]
        self.assertRegex(goodfellas["eta"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertTrue(0 < goodfellas["time_left"] <= 5602, goodfellas)  # the recorded 01:33:22 from the server's now

        # One service's queue, one item's entries.
        cases = [(["series", "12"], "sonarr", ["The.Twilight.Zone.S01E05.720p.BluRay.x264"]),
                 (["movie", "311"], "radarr", ["Goodfellas 1990 25th Anniversary REMASTERED BRRip x264 1080p-NPW"]),
                 (["movie"], "radarr", [goodfellas["title"], "Night of the Living Dead 1968 1080p BluRay x264",
                                        "Unmatched.Film.2019.1080p.BluRay.x264-GRP"])]
        for args, svc, titles in cases:
            doc = json.loads(self.run_kova("queue", *args, "--json", config=cfg).stdout)
            self.assertEqual((list(doc["services"]), [e["title"] for e in doc["entries"]]), ([svc], titles), args)

        # A total that says more than there is: the same entries, one empty page more.
        lies = self.config({"Sonarr": self.svc("queuelies-cli")}, name="lies.json")
        doc = json.loads(self.run_kova("queue", "--json", config=lies).stdout)
        self.assertEqual(len(doc["entries"]), 5)
        self.assertEqual(len(recorded("queuelies-cli")), 4)

    def test_a_queue_that_fails_and_queues_that_cannot_be_asked(self):
        cfg = self.config({"Sonarr": self.svc("qf-s"), "Radarr": self.svc("k401")})
        r = self.run_kova("queue", config=cfg)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.startswith("Sonarr: 5 downloads\n"), r.stdout)  # the other queue still shows
        self.assertNotIn("Radarr", r.stdout)
        self.assertIn("kova: Radarr queue: HTTP 401 (API key rejected)\n", r.stderr)
        doc = json.loads(self.run_kova("queue", "--json", config=cfg).stdout)
        self.assertEqual(({k: v["rc"] for k, v in doc["services"].items()}, len(doc["entries"])), ({"sonarr": 0, "radarr": -3}, 5))

        instances = self.config({"Jackett": self.svc("qf-j"), "Radarr": self.svc("qf-r"),
                                 "Radarr4K": self.svc("qf-4k", Service="Radarr")}, name="instances.json")
        r = self.run_kova("queue", "--instance", "Radarr4K", config=instances)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((len(recorded("qf-4k")), len(recorded("qf-r"))), (2, 0))
        cases = [  # configuration, arguments, words on stderr (status 2, nothing sent)
            (self.config({"Jackett": self.svc("qf-j")}, name="jackett.json"), [], "kova: neither Sonarr nor Radarr is configured"),
            (instances, ["--instance", "Jackett"], "kova: --instance Jackett is an instance of Jackett, not of Sonarr or Radarr"),
            (cfg, ["tv"], "kova: queue: series or movie, not tv"),
            (cfg, ["series", "x"], "kova: queue: the library id is a number, 1 or more"),
            (cfg, ["--count", "2"], "kova: queue: --interval and --count go with --watch"),
            (cfg, ["--watch", "--interval", "0"], "kova: --interval wants seconds, 1 or more"),
        ]
        for config, args, words in cases:
            before = len(recorded("qf-s"))
            r = self.run_kova("queue", *args, config=config)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(words, r.stderr)
            self.assertEqual(len(recorded("qf-s")), before, args)

    def test_a_watch_refreshes_until_its_count_or_ctrl_c(self):
        cfg = self.config({"Radarr": self.svc("qw-r")})
        watch = ["queue", "movie", "--watch", "--interval", "1", "--count", "2"]
        r = self.run_kova(*watch, config=cfg)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(re.findall(r"^Queue at \d\d:\d\d:\d\d, every 1 s; Ctrl-C ends it\nRadarr: 3 downloads\n",
                                        r.stdout, re.M)), 2, r.stdout)
        self.assertEqual(len(recorded("qw-r")), 4)  # two readings of two pages
        lines = self.run_kova(*watch, "--json", config=cfg).stdout.splitlines()
        self.assertEqual([len(json.loads(x)["entries"]) for x in lines], [3, 3])  # a document a line

        # Ctrl-C is how a watch ends, status 0: in its pause (a long one), or
        # in a reading, whose request is cancelled.
        for key in ("qw-pause-%d" % os.getpid(), "slow-qw-%d" % os.getpid()):
            slow = key.startswith("slow")
            args = command("--config", native(self.config({"Radarr": self.svc(key)}, name=key + ".json")),
                           "queue", "movie", "--watch", "--interval", "600")
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                        env=program_env(HOME=self.tmp.name))
                self.addCleanup(lambda p=proc: p.poll() is None and p.kill())

                def ready():
                    if slow:  # the server holds the answer
                        return bool(recorded(key))
                    out.seek(0)
                    return b"Radarr: 3 downloads" in out.read()
                deadline = time.monotonic() + 60
                while not ready() and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                time.sleep(0.3)
                proc.send_signal(signal.SIGINT)
                status = proc.wait(timeout=60)
                out.seek(0)
                err.seek(0)
                text, errors = out.read().decode("utf-8"), err.read().decode("utf-8")
            self.assertEqual(status, 0, errors)
            self.assertNotIn("cancelled", errors)
            self.assertEqual(text.count("Radarr: 3 downloads"), 0 if slow else 1, text)

    def test_the_calendar_of_both_services_in_date_order(self):
        cfg = self.config({"Sonarr": self.svc("c-s"), "Radarr": self.svc("c-r")})
        hawkeye = "Hawkeye | S01E05 | Ronin | yes | yes"
        no_time, matrix = "No Time to Die | physical | yes | yes", "The Matrix Resurrections | cinema | no | yes"
        expanse = "The Expanse | S06E02 | Azure Dragon | no | yes"
        cases = [  # time zone, arguments, heading, rows, the span Sonarr is asked for ("" when it is not)
            ("UTC0", ["--from", "2021-12-14"], "Sonarr and Radarr, Tue 2021-12-14 to Mon 2021-12-20: 4 entries",
             ["Wed 2021-12-15 08:00 | " + hawkeye, "Thu 2021-12-16 | " + no_time, "Thu 2021-12-16 | " + matrix,
              "Fri 2021-12-17 02:00 | " + expanse], "start=2021-12-14T00:00:00Z&end=2021-12-20T23:59:59Z"),
            # Five hours behind UTC: an episode at its local time, a film on its day.
            ("EST5", ["--from", "2021-12-14", "--days", "3"], "Sonarr and Radarr, Tue 2021-12-14 to Thu 2021-12-16: 4 entries",
             ["Wed 2021-12-15 03:00 | " + hawkeye, "Thu 2021-12-16 | " + no_time, "Thu 2021-12-16 | " + matrix,
              "Thu 2021-12-16 21:00 | " + expanse], "start=2021-12-14T05:00:00Z&end=2021-12-17T04:59:59Z"),
            ("UTC0", ["--series", "--from", "2021-12-20"], "Sonarr, Mon 2021-12-20 to Sun 2021-12-26: 2 entries",
             ["Wed 2021-12-22 08:00 | Hawkeye | S01E06 | So This Is Christmas? | no | no",  # unmonitored too
              "Fri 2021-12-24 02:00 | The Expanse | S06E03 | Force Projection | no | yes"],
             "start=2021-12-20T00:00:00Z&end=2021-12-26T23:59:59Z"),
            # Its cinema release before the span, its digital one in it.
            ("UTC0", ["--movies", "--from", "2021-12-20"], "Radarr, Mon 2021-12-20 to Sun 2021-12-26: 1 entry",
             ["Wed 2021-12-22 | The Matrix Resurrections | digital | no | yes"], ""),
        ]
        for tz, args, heading, rows, span in cases:
            before = len(recorded("c-s"))
            r = self.run_kova("calendar", *args, config=cfg, env={"TZ": tz})
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith(heading + "\n"), r.stdout)
            self.assert_rows(r.stdout, "Date", rows)
            self.assertEqual([x["query"] for x in recorded("c-s")[before:]],
                             ["%s&unmonitored=true&includeSeries=true" % span] if span else [], args)
        # Within a width, the series' or film's title gets the space.
        r = self.run_kova("calendar", "--from", "2021-12-14", "--days", "14", config=cfg, env={"COLUMNS": "80"})
        self.assertTrue(all(len(x) <= 80 for x in r.stdout.splitlines()), r.stdout)
        self.assertIn("  The Matrix Resurrections  ", r.stdout)
        self.assertIn("So This Is \u2026", r.stdout)  # redirected: UTF-8 on both platforms

        doc = json.loads(self.run_kova("calendar", "--from", "2021-12-14", "--days", "3", "--json", config=cfg,
                                       env={"TZ": "UTC0"}).stdout)
        self.assertEqual((doc["start"], doc["end"], doc["days"], {k: v["rc"] for k, v in doc["services"].items()}),
                         ("2021-12-14T00:00:00Z", "2021-12-16T23:59:59Z", 3, {"sonarr": 0, "radarr": 0}))
        film = {"series": None, "season": None, "episode": None, "monitored": True, "service": "radarr"}
        self.assertEqual(doc["entries"], [
            {"service": "sonarr", "date": "2021-12-15T08:00:00Z", "kind": "episode", "title": "Ronin", "series": "Hawkeye",
             "season": 1, "episode": 5, "has_file": True, "monitored": True, "library_id": 21, "imdb": "tt10160804"},
            dict(film, date="2021-12-16T00:00:00Z", kind="physical", title="No Time to Die", has_file=True,
                 library_id=1352, imdb="tt2382320"),
            dict(film, date="2021-12-16T00:00:00Z", kind="cinema", title="The Matrix Resurrections", has_file=False,
                 library_id=1622, imdb="tt10838180")])

        # By default the seven days from the start of today.
        r = self.run_kova("calendar", config=cfg, env={"TZ": "UTC0"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"^Sonarr and Radarr, \w{3} \d{4}-\d\d-\d\d to \w{3} \d{4}-\d\d-\d\d: nothing\n$")
        first, last = re.match(r"start=(\S+)T00:00:00Z&end=(\S+)T23:59:59Z&", recorded("c-s")[-1]["query"]).groups()
        self.assertEqual((datetime.date.fromisoformat(last) - datetime.date.fromisoformat(first)).days, 6)

        cases = [  # arguments, words on stderr (status 2, nothing sent)
            (["--days", "400"], "kova: calendar: Sonarr calendar: the span is over a year\n"),  # the library's limit
            (["--from", "2021-02-30"], "kova: calendar: --from wants a day, YYYY-MM-DD, not 2021-02-30\n"),
            (["--series", "--movies"], "kova: calendar: --series or --movies, not both"),
            (["--days", "0"], "kova: --days wants a number, 1 or more"),
        ]
        for args, words in cases:
            before = len(recorded("c-s")) + len(recorded("c-r"))
            r = self.run_kova("calendar", *args, config=cfg)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(words, r.stderr)
            self.assertEqual(len(recorded("c-s")) + len(recorded("c-r")), before, args)
        doc = json.loads(self.run_kova("calendar", "--days", "400", "--json", config=cfg).stdout)
        self.assertEqual((doc["rc"], doc["error"], doc["exit_status"]),
                         (-10, "calendar: Sonarr calendar: the span is over a year", 2))

    # ------------------------------------------------------------------
    # Shell completion and the manual page, from the command table
    # ------------------------------------------------------------------
    def table(self):
        """Every command and every option, as the help shows them."""
        over = self.run_kova("--help").stdout
        commands = sorted(set(re.findall(r"^  ([a-z]+) ", over.split("commands:")[1].split("options")[0], re.M)))
        commands.append("help")
        # (`kova help --help` is the overview: help has no options of its own.)
        own = {c: sorted(set(re.findall(r"(--[a-z-]+)", self.run_kova(c, "--help").stdout))) if c != "help" else []
               for c in commands}
        common = sorted(set(re.findall(r"^  (--[a-z-]+)", over.split("options (any command):")[1]
                                       .split("without a command:")[0], re.M)))
        return commands, own, common

    def complete(self, script, line):
        """The words bash's completion offers after `line` (the last word
        completed)."""
        words = shlex.split(line) + ([""] if line.endswith(" ") else [])
        prog = ("source %s; COMP_WORDS=(%s); COMP_CWORD=%d; _kova; printf '%%s\\n' \"${COMPREPLY[@]}\""
                % (shlex.quote(script), " ".join(shlex.quote(w) for w in words), len(words) - 1))
        r = subprocess.run(["bash", "-c", prog], capture_output=True, text=True, cwd=self.tmp.name, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return [w for w in r.stdout.splitlines() if w]

    def test_completion_and_manual_cover_the_command_table(self):
        scripts, texts = {}, {}
        for shell in ("bash", "zsh"):
            r = self.run_kova("--completion", shell)
            self.assertEqual(r.returncode, 0, r.stderr)
            scripts[shell] = os.path.join(self.tmp.name, "kova." + shell)
            texts[shell] = r.stdout
            with open(scripts[shell], "w") as f:
                f.write(r.stdout)
        self.assertEqual(self.run_kova("--completion", "fish").returncode, 2)
        # What the build installs is what the program prints.
        built = os.environ.get("KOVA_GENERATED", "")
        if built:
            for name, args in (("kova.bash", ["--completion", "bash"]), ("_kova", ["--completion", "zsh"]),
                               ("kova.1", ["--man"])):
                with open(os.path.join(built, name)) as f:
                    self.assertEqual(f.read(), self.run_kova(*args).stdout, name)
        r = subprocess.run(["bash", "-n", scripts["bash"]], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

        commands, own, common = self.table()
        self.assertIn("releases", commands)
        self.assertIn("--exact", own["releases"])
        self.assertEqual(sorted(self.complete(scripts["bash"], "kova ")), sorted(commands))
        for c in commands:
            offered = self.complete(scripts["bash"], "kova %s --" % c)
            for option in own[c] + common:
                self.assertIn(option, offered, (c, option))
            self.assertNotIn("--completion", offered)
        open(os.path.join(self.tmp.name, "saved.json"), "w").close()
        cases = [  # the line, words offered
            ("kova config ", ["check", "init", "path", "show"]), ("kova config check ", ["all", "jackett", "prowlarr", "radarr", "sonarr"]),
            ("kova test s", ["sonarr"]), ("kova releases ", ["movie", "series"]), ("kova get m", ["movie"]),
            ("kova parse ", ["jackett", "prowlarr", "releases", "torznab"]), ("kova parse releases sa", ["saved.json"]),
            ("kova --json --config sa", ["saved.json"]), ("kova --config x.json test --timeout ", []),
            ("kova help rel", ["releases"]), ("kova -v search --imdb ", []),
        ]
        for line, want in cases:
            self.assertEqual(sorted(self.complete(scripts["bash"], line)), want, line)

        # zsh: each command's options in its own branch, with their help.
        zsh = texts["zsh"]
        self.assertTrue(zsh.startswith("#compdef kova"))
        for c in commands:
            branch = re.search(r"^      %s\) items=\((.*)\) ;;$" % c, zsh, re.M)
            self.assertTrue(branch, c)
            for option in own[c] + common:
                self.assertIn("'%s:" % option, branch.group(1), (c, option))
        self.assertIn("'config 1 check') compadd -- jackett sonarr radarr prowlarr all", zsh)
        self.assertIn("'parse 1 releases') _files", zsh)
        if shutil.which("zsh"):
            r = subprocess.run(["zsh", "-n", scripts["zsh"]], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)

        r = self.run_kova("--man")
        self.assertEqual(r.returncode, 0, r.stderr)
        page = os.path.join(self.tmp.name, "kova.1")
        with open(page, "w") as f:
            f.write(r.stdout)
        self.assertTrue(r.stdout.startswith('.\\" Generated'))
        if shutil.which("groff"):
            g = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
            self.assertEqual(g.stderr, "")
        if shutil.which("man"):
            shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="200", PAGER="cat"))
            self.assertEqual(shown.returncode, 0, shown.stderr)
            text = shown.stdout
        else:
            text = r.stdout.replace("\\-", "-")
        for c in commands:
            self.assertRegex(text, r"\n {0,4}%s\n" % c)
            for option in own[c] + common:
                self.assertIn(option, text, (c, option))
        self.assertIn("kova releases series SERIES_ID --season S [--episode E [--exact]]", text)


class DemoParity(unittest.TestCase):
    """The cross-built kova (under KOVA_RUNNER) prints the demo exactly as the
    native build does, but for where it says the configuration goes."""

    def test_the_same_demo_as_the_native_build(self):
        other = os.environ.get("KOVA_NATIVE_BIN", "")
        if not RUNNER:
            self.skipTest("compares a program run through KOVA_RUNNER with a native one")
        if not (other and os.access(other, os.X_OK)):
            self.skipTest("no native kova at %r: build the dev preset first" % other)
        env = program_env(NO_COLOR="1")
        hint = re.compile(r"^(Next: 'kova config init' writes a template to\n  )\S+(\nput)", re.M)
        for args in (["demo"], ["demo", "--json"]):
            texts = []
            for cmd in ([other] + args, command(*args)):
                r = run(cmd, env, timeout=120)
                self.assertEqual(r.returncode, 0, (cmd, r.stderr))
                texts.append(hint.sub(r"\1<config>\2", r.stdout).splitlines(keepends=True))
            self.assertEqual(texts[0], texts[1], args)


class ShardLoader(unittest.TestLoader):
    """KOVA_SHARD=K/N keeps every N-th test, from the K-th on (K from 1): the
    Windows build runs the slow suite as parallel shards, since each run of
    kova.exe starts a Windows process under Wine."""

    def loadTestsFromNames(self, names, module=None):
        tests = super().loadTestsFromNames(names, module)
        shard = os.environ.get("KOVA_SHARD", "")
        if not shard:
            return tests
        k, n = (int(x) for x in shard.split("/"))

        def flat(suite):
            for t in suite:
                yield from flat(t) if isinstance(t, unittest.TestSuite) else (t,)

        return self.suiteClass(t for i, t in enumerate(flat(tests)) if i % n == k - 1)


if __name__ == "__main__":
    unittest.main(verbosity=2, testLoader=ShardLoader())
