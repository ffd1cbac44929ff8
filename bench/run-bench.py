#!/usr/bin/env python3
"""Benchmark of tavisk-merge against the raw zip-copy floor and a peer merger.

For each job the three programs run side by side, interleaved, N times each, so
that load from other work on the machine hits all of them alike. Every run is a
child process of this script: wall time comes from a monotonic clock around
fork and wait, peak resident memory from the child's rusage (ru_maxrss).

Jobs:
  synthetic  20 decks x 30 slides, one distinct 80 KB picture per slide
  small      decks A, B and C (18 slides)
  corpus     a fixed list of real presentations from the shared corpus
  many       1,000 small decks; the engine runs with a low open-file limit
  big        about 1 GB: decks carrying large random-noise pictures
  legacy     the seven legacy .ppt decks of the corpus, against one batched
             LibreOffice conversion of the same files
  mixed      the 20 synthetic decks with three corpus .ppt decks at positions
             5, 12 and 19, against the 20 decks alone plus the batched
             conversion of the three

Inputs are generated into the scratch folder (never into the repository) and
reused by later runs. Standard library only.
"""

import argparse
import datetime
import json
import math
import os
import shlex
import random
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import zipfile

ALL_JOBS = ["synthetic", "small", "corpus", "many", "big", "legacy", "mixed"]

# Real presentations that both the engine and the peer read: masters, charts,
# OLE objects, SmartArt, notes, sections, hidden slides, mixed slide sizes.
CORPUS_FILES = [
    "masters-9-charts-bgpicture.pptx",
    "charts-8-ole-masters-6.pptx",
    "themes-7-masters-gradient-texture-bg.pptx",
    "slides-48-hidden-pdf-media.pptx",
    "backgrounds-gradient-texture-picture.pptx",
    "real-talk-ole-links.pptx",
    "a4-size-notes-hyperlinks.pptx",
    "widescreen-16x9-sections-hidden-smartart.pptx",
    "smartart-24-notes-44-slidejump.pptx",
    "charts-31-types-xlsx.pptx",
    "comments-legacy-ole-gradient-master.pptx",
    "pptx-with-vba-part-slidejump.pptx",
]

# The legacy PowerPoint 97-2003 decks of the corpus.
LEGACY_FILES = [
    "legacy-comments.ppt",
    "legacy-hyperlinks.ppt",
    "legacy-macros.ppt",
    "legacy-ole-embedding.ppt",
    "legacy-real-talk-twin.ppt",
    "legacy-sample-notes.ppt",
    "legacy-sound.ppt",
]
# The mixed job: these at 1-based positions 5, 12 and 19 among the synthetic decks.
MIXED_LEGACY = [(5, "legacy-sample-notes.ppt"), (12, "legacy-real-talk-twin.ppt"), (19, "legacy-ole-embedding.ppt")]

PEER_PACKAGES = ["pptxgenjs", "pptx-automizer@0.9.4"]
SLIDE_LIST = re.compile(r"<(?:\w+:)?sldIdLst\b.*?</(?:\w+:)?sldIdLst>", re.S)
SLIDE_ID = re.compile(r"<(?:\w+:)?sldId\b")
MB = 1024 * 1024


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- inputs

class Setup:
    def __init__(self, args):
        self.repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.build = os.path.abspath(args.build_dir)
        self.scratch = os.path.abspath(args.scratch)
        self.shared = os.path.abspath(args.shared) if args.shared else None
        self.corpus = os.path.abspath(args.corpus) if args.corpus else (
            os.path.join(self.shared, "corpus") if self.shared else None)
        self.engine = os.path.join(self.build, "bin", "tavisk-merge")
        self.engine_args = args.engine_args
        self.node_modules = os.path.join(self.scratch, "node_modules")
        self.notes = []

    def shared_file(self, *parts):
        if not self.shared:
            return None
        path = os.path.join(self.shared, "bench", *parts)
        return path if os.path.exists(path) else None

    def node_env(self):
        env = dict(os.environ)
        env["NODE_PATH"] = self.node_modules
        return env


def npm_install(setup):
    """Installs the peer and the deck generator into the scratch folder."""
    have = all(os.path.isdir(os.path.join(setup.node_modules, p))
               for p in ("pptxgenjs", "pptx-automizer"))
    if have:
        return True
    if not shutil.which("npm") or not shutil.which("node"):
        setup.notes.append("node/npm not found: no peer and no generated decks")
        return False
    log("installing %s into %s" % (" ".join(PEER_PACKAGES), setup.scratch))
    if not os.path.exists(os.path.join(setup.scratch, "package.json")):
        subprocess.run(["npm", "init", "-y"], cwd=setup.scratch, stdout=subprocess.DEVNULL)
    r = subprocess.run(["npm", "install", "--no-audit", "--no-fund"] + PEER_PACKAGES,
                       cwd=setup.scratch, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        setup.notes.append("npm install failed: " + (r.stderr.strip().splitlines() or ["?"])[-1])
        return False
    return True


def base_inputs(setup):
    """decks/ (A, B, C ...) and big/ (20 x 30) from the shared generator."""
    root = os.path.join(setup.scratch, "in")
    stamp = os.path.join(root, ".complete")
    if os.path.exists(stamp):
        return root
    gen = setup.shared_file("gen", "make-inputs.sh")
    if not gen:
        raise RuntimeError("the deck generator gen/make-inputs.sh is missing (give --shared)")
    if not os.path.isdir(os.path.join(setup.node_modules, "pptxgenjs")):
        raise RuntimeError("pptxgenjs is not installed in the scratch folder")
    log("generating decks with %s" % gen)
    subprocess.run([gen, root, "20", "30"], env=setup.node_env(), check=True, stdout=subprocess.DEVNULL)
    open(stamp, "w").close()
    return root


def tag_jpeg(data, tag):
    """The same picture with a comment segment after SOI, so no two copies are equal."""
    if data[:2] != b"\xff\xd8":
        return data + tag
    return data[:2] + b"\xff\xfe" + (len(tag) + 2).to_bytes(2, "big") + tag + data[2:]


def rewrite_zip(src, dst, change):
    """Copies a zip entry by entry; change(name, bytes) returns the new bytes or None to keep."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst + ".tmp", "w") as zout:
        for info in zin.infolist():
            data = zin.read(info)
            new = change(info.filename, data)
            out = zipfile.ZipInfo(info.filename, info.date_time)
            out.compress_type = info.compress_type
            out.external_attr = info.external_attr
            zout.writestr(out, data if new is None else new)
    os.replace(dst + ".tmp", dst)


def many_inputs(setup, count):
    """count variants of deck A: a numbered title and distinct pictures in each."""
    folder = os.path.join(setup.scratch, "many-%d" % count)
    stamp = os.path.join(folder, ".complete")
    files = [os.path.join(folder, "deck%04d.pptx" % (i + 1)) for i in range(count)]
    if os.path.exists(stamp):
        return files
    source = os.path.join(base_inputs(setup), "decks", "A.pptx")
    os.makedirs(folder, exist_ok=True)
    log("generating %d decks in %s" % (count, folder))
    for i, path in enumerate(files):
        label = "%04d" % (i + 1)

        def change(name, data, label=label):
            if name == "ppt/slides/slide1.xml":
                return data.replace(b"<a:t>", b"<a:t>[" + label.encode() + b"] ", 1)
            if name.startswith("ppt/media/") and name.lower().endswith((".jpg", ".jpeg")):
                return tag_jpeg(data, b"many " + label.encode())
            return None
        rewrite_zip(source, path, change)
    open(stamp, "w").close()
    return files


def big_inputs(setup, target_mb, decks=8):
    """Decks of the synthetic job whose first pictures are replaced by 4000x3000
    random-noise JPEGs (about 23 MB each, stored), at least target_mb in all."""
    folder = os.path.join(setup.scratch, "big-%d" % target_mb)
    stamp = os.path.join(folder, ".complete")
    files = [os.path.join(folder, "huge%02d.pptx" % (d + 1)) for d in range(decks)]
    if os.path.exists(stamp):
        return files
    root = base_inputs(setup)
    os.makedirs(folder, exist_ok=True)
    noise = os.path.join(folder, "noise.jpg")
    log("generating a ~%d MB job in %s" % (target_mb, folder))
    raw = os.path.join(folder, "noise.rgb")
    with open(raw, "wb") as f:
        f.write(random.Random(20240601).randbytes(4000 * 3000 * 3))
    subprocess.run(["convert", "-size", "4000x3000", "-depth", "8", "rgb:" + raw,
                    "-sampling-factor", "1x1", "-quality", "95", noise], check=True)
    os.remove(raw)
    with open(noise, "rb") as f:
        picture = f.read()
    base_size = os.path.getsize(os.path.join(root, "big", "big01.pptx"))
    per_deck = (target_mb * MB / decks - base_size) / len(picture)
    pictures = max(1, min(30, math.ceil(per_deck)))
    media = re.compile(r"^ppt/media/image-(\d+)-1\.jpe?g$")
    for d, path in enumerate(files):
        source = os.path.join(root, "big", "big%02d.pptx" % (d + 1))

        def change(name, data, d=d):
            m = media.match(name)
            if m and int(m.group(1)) <= pictures:
                return tag_jpeg(picture, b"huge d%d p%s" % (d, m.group(1).encode()))
            return None
        rewrite_zip(source, path, change)
    os.remove(noise)
    open(stamp, "w").close()
    return files


# ---------------------------------------------------------------- measuring

class Run:
    def __init__(self, tool, seconds, rss_kb, rc, output_size, fds=None, error=""):
        self.tool, self.seconds, self.rss_kb, self.rc = tool, seconds, rss_kb, rc
        self.output_size, self.fds, self.error = output_size, fds, error


def count_fds(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


def measure(cmd, env=None, nofile=None, timeout=None, sample_fds=False, stdout=None, stderr=None):
    """Runs cmd once; returns (seconds, ru_maxrss KB, exit code, peak open fds or None, timed out)."""
    def limit():
        if nofile:
            resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))

    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, preexec_fn=limit, start_new_session=True,
                            stdout=stdout or subprocess.DEVNULL, stderr=stderr or subprocess.DEVNULL)
    timed_out = threading.Event()
    done = threading.Event()
    peak = [None]

    def watchdog():
        if not done.wait(timeout):
            timed_out.set()
            os.killpg(proc.pid, signal.SIGKILL)

    def sampler():
        while not done.is_set():
            n = count_fds(proc.pid)
            if n is not None and (peak[0] is None or n > peak[0]):
                peak[0] = n
            time.sleep(0.002)

    threads = []
    if timeout:
        threads.append(threading.Thread(target=watchdog, daemon=True))
    if sample_fds:
        threads.append(threading.Thread(target=sampler, daemon=True))
    for t in threads:
        t.start()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    done.set()
    proc.returncode = os.waitstatus_to_exitcode(status)
    for t in threads:
        t.join()
    return seconds, usage.ru_maxrss, proc.returncode, peak[0], timed_out.is_set()


def last_line(path):
    try:
        with open(path, errors="replace") as f:
            lines = [l.strip() for l in f if l.strip()]
        return lines[-1][:160] if lines else ""
    except OSError:
        return ""


class Tool:
    """One program of the comparison: how to run it and where its output lands."""

    def __init__(self, name, outdir):
        self.name = name
        self.outdir = outdir
        self.nofile = None
        self.timeout = None
        self.env = None

    def prepare(self):
        shutil.rmtree(self.outdir, ignore_errors=True)
        os.makedirs(self.outdir)

    def inputs_of(self, job):
        return job.inputs

    def run(self, inputs, sample_fds=False):
        self.prepare()
        out_txt = os.path.join(self.outdir, "stdout.txt")
        err_txt = os.path.join(self.outdir, "stderr.txt")
        with open(out_txt, "w") as o, open(err_txt, "w") as e:
            seconds, rss, rc, fds, timed_out = measure(
                self.command(inputs), env=self.env, nofile=self.nofile, timeout=self.timeout,
                sample_fds=sample_fds, stdout=o, stderr=e)
        output = self.output_path(out_txt)
        size = os.path.getsize(output) if output and os.path.exists(output) else None
        error = ""
        if timed_out:
            error = "timed out after %d s" % self.timeout
        elif rc != 0:
            error = "exit %d: %s" % (rc, last_line(err_txt))
        return Run(self.name, seconds, rss, rc, size, fds, error)

    def output_path(self, stdout_file):
        return os.path.join(self.outdir, "merged.pptx")


class Engine(Tool):
    def __init__(self, setup, outdir):
        super().__init__("engine", outdir)
        self.binary = setup.engine
        # The engine empties its work folder under the cache folder when it
        # starts; a folder of our own keeps other tavisk-merge runs out of it.
        self.env = dict(os.environ)
        self.env["XDG_CACHE_HOME"] = os.path.join(setup.scratch, "cache")
        self.extra = shlex.split(setup.engine_args or "")

    def command(self, inputs):
        return [self.binary, "-o", self.outdir, "--format", "pptx"] + self.extra + inputs

    def output_path(self, stdout_file):
        with open(stdout_file) as f:
            lines = [l.strip() for l in f if l.strip()]
        return lines[-1] if lines else None


class Native(Engine):
    """The engine on the job's OOXML decks alone (the mixed job without its legacy decks)."""

    def __init__(self, setup, outdir):
        super().__init__(setup, outdir)
        self.name = "native"

    def inputs_of(self, job):
        return job.native_inputs


class Batch(Tool):
    """One LibreOffice start converting the job's legacy decks to .pptx, with a
    fresh profile each run: the reference for the engine's legacy jobs."""

    def __init__(self, outdir, timeout):
        super().__init__("batch", outdir)
        self.timeout = timeout

    def inputs_of(self, job):
        return job.legacy

    def command(self, inputs):
        profile = "file://" + os.path.join(self.outdir, "profile")
        return ["soffice", "-env:UserInstallation=" + profile, "--headless", "--invisible", "--norestore",
                "--nolockcheck", "--nodefault", "--convert-to", "pptx", "--outdir",
                os.path.join(self.outdir, "converted")] + inputs

    def output_path(self, stdout_file):
        return None


class Floor(Tool):
    def __init__(self, script, outdir):
        super().__init__("floor", outdir)
        self.script = script

    def command(self, inputs):
        return [sys.executable, self.script, os.path.join(self.outdir, "merged.pptx")] + inputs


class Peer(Tool):
    def __init__(self, setup, script, outdir, timeout):
        super().__init__("peer", outdir)
        self.script = script
        self.env = setup.node_env()
        self.timeout = timeout

    def command(self, inputs):
        return ["node", self.script, os.path.join(self.outdir, "merged.pptx")] + inputs


def slide_count(path):
    """Slides listed in the presentation part (not slide parts, which may be orphans)."""
    try:
        with zipfile.ZipFile(path) as z:
            main = "ppt/presentation.xml"
            rels = z.read("_rels/.rels").decode("utf-8", "replace")
            found = re.search(r'Target="/?([^"]+)"[^>]*Type="[^"]*/officeDocument"', rels) or \
                re.search(r'Type="[^"]*/officeDocument"[^>]*Target="/?([^"]+)"', rels)
            if found:
                main = found.group(1)
            text = z.read(main).decode("utf-8", "replace")
            listed = SLIDE_LIST.search(text)
            return len(SLIDE_ID.findall(listed.group(0))) if listed else 0
    except (OSError, KeyError, zipfile.BadZipFile):
        return None


def build_validator(setup):
    """Compiles bench/validate-output.cpp against the build's core library."""
    source = os.path.join(setup.repo, "bench", "validate-output.cpp")
    library = os.path.join(setup.build, "src", "libtavisk_core.a")
    binary = os.path.join(setup.scratch, "tavisk-validate")
    if not os.path.exists(library):
        setup.notes.append("outputs not validated: %s missing" % library)
        return None
    if os.path.exists(binary) and os.path.getmtime(binary) > max(
            os.path.getmtime(source), os.path.getmtime(library)):
        return binary
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libzip"],
                           capture_output=True, text=True).stdout.split()
    cmd = [os.environ.get("CXX", "c++"), "-std=c++20", "-O2", "-I", os.path.join(setup.repo, "src"),
           source, library, "-o", binary] + flags + ["-lpugixml", "-ldeflate", "-lz"]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        setup.notes.append("outputs not validated: validator did not compile: "
                           + (r.stderr.strip().splitlines() or ["?"])[0])
        return None
    return binary


def validate(validator, path):
    if not validator or not path:
        return "not validated"
    r = subprocess.run([validator, path], capture_output=True, text=True)
    lines = r.stdout.splitlines()
    head = lines[0].split(": ", 1)[-1] if lines else "validator said nothing (exit %d)" % r.returncode
    if r.returncode == 0:
        return "valid (%s)" % head
    errors = [l for l in lines[1:] if l.startswith("error")]
    return "; ".join([head] + errors[:3])


# ---------------------------------------------------------------- jobs

class Job:
    def __init__(self, name, inputs, note="", engine_nofile=None, runs=None, peer=True, legacy=None,
                 native_inputs=None):
        self.name, self.inputs, self.note = name, inputs, note
        self.engine_nofile, self.runs, self.peer = engine_nofile, runs, peer
        # legacy: the decks the batch reference converts (legacy jobs only); the
        # zip-copy floor and the peer read no .ppt, so those jobs run neither.
        self.legacy = legacy or []
        self.native_inputs = native_inputs or []

    def input_bytes(self):
        return sum(os.path.getsize(p) for p in self.inputs)


def make_job(name, setup, args):
    if name == "synthetic":
        root = base_inputs(setup)
        files = sorted(os.path.join(root, "big", f) for f in os.listdir(os.path.join(root, "big"))
                       if f.endswith(".pptx"))
        return Job(name, files, "20 decks x 30 slides, 80 KB picture per slide")
    if name == "small":
        root = base_inputs(setup)
        return Job(name, [os.path.join(root, "decks", d + ".pptx") for d in "ABC"],
                   "decks A (16:9) B (4:3) C (16:9 wide)")
    if name == "corpus":
        if not setup.corpus:
            raise RuntimeError("no corpus folder (give --shared or --corpus)")
        files = [os.path.join(setup.corpus, f) for f in CORPUS_FILES]
        missing = [f for f in files if not os.path.exists(f)]
        if missing:
            raise RuntimeError("corpus files missing: " + ", ".join(map(os.path.basename, missing)))
        return Job(name, files, "%d real presentations" % len(files))
    if name == "many":
        return Job(name, many_inputs(setup, args.many), "%d variants of deck A, open-file limit %d"
                   % (args.many, args.fd_limit), engine_nofile=args.fd_limit, runs=args.heavy_runs)
    if name in ("legacy", "mixed"):
        if not setup.corpus:
            raise RuntimeError("no corpus folder (give --shared or --corpus)")
        if not shutil.which("soffice"):
            raise RuntimeError("soffice (LibreOffice) not found")
        if name == "legacy":
            files = [os.path.join(setup.corpus, f) for f in LEGACY_FILES]
            return Job(name, files, "the %d legacy .ppt decks of the corpus" % len(files), peer=False, legacy=files)
        decks = make_job("synthetic", setup, args).inputs
        files = list(decks)
        legacy = []
        for position, deck in MIXED_LEGACY:
            path = os.path.join(setup.corpus, deck)
            files.insert(position - 1, path)
            legacy.append(path)
        return Job(name, files, "%d synthetic decks, .ppt decks at positions %s" % (
            len(decks), ", ".join(str(p) for p, _ in MIXED_LEGACY)), peer=False, legacy=legacy,
            native_inputs=decks)
    if name == "big":
        files = big_inputs(setup, args.big_mb)
        return Job(name, files, "%d decks with 4000x3000 noise pictures" % len(files),
                   runs=args.heavy_runs)
    raise ValueError(name)


def run_job(job, setup, args, validator):
    base = os.path.join(setup.scratch, "out", job.name)
    engine = Engine(setup, os.path.join(base, "engine"))
    engine.nofile = job.engine_nofile
    tools = [engine]
    if job.legacy:
        tools.append(Batch(os.path.join(base, "batch"), args.peer_timeout))
    if job.native_inputs:
        tools.append(Native(setup, os.path.join(base, "native")))
    floor_script = setup.shared_file("floor-zipcopy.py")
    if floor_script and not job.legacy:
        tools.append(Floor(floor_script, os.path.join(base, "floor")))
    peer_script = setup.shared_file("peer-automizer.js")
    peer_state = "not run"
    if not args.no_peer and job.peer and peer_script and setup.peer_ready:
        tools.append(Peer(setup, peer_script, os.path.join(base, "peer"), args.peer_timeout))
    elif args.no_peer:
        peer_state = "skipped (--no-peer)"
    else:
        peer_state = "unavailable"

    runs = job.runs or args.runs
    if job.runs:
        runs = min(args.runs, job.runs)
    result = {"job": job.name, "note": job.note, "inputs": len(job.inputs),
              "input_bytes": job.input_bytes(), "expected_slides": None,
              "load_before": os.getloadavg(), "samples": {}, "checks": {}, "errors": {}}
    result["expected_slides"] = sum(slide_count(p) or 0 for p in job.inputs)
    log("[%s] %d inputs, %.1f MB, %d runs" % (job.name, len(job.inputs), job.input_bytes() / MB, runs))

    # First pass, not timed: warms the page cache, checks every tool works,
    # counts the engine's open files and validates its output.
    active = []
    for tool in tools:
        run = tool.run(tool.inputs_of(job), sample_fds=tool is engine)
        result["samples"][tool.name] = []
        if run.error:
            result["errors"][tool.name] = run.error
            log("[%s] %s failed: %s" % (job.name, tool.name, run.error))
            continue
        if tool is engine:
            out = engine.output_path(os.path.join(engine.outdir, "stdout.txt"))
            result["checks"]["engine_fds_peak"] = run.fds
            result["checks"]["engine_nofile"] = engine.nofile
            result["checks"]["engine_slides"] = slide_count(out)
            result["checks"]["validation"] = validate(validator, out)
        if tool.name == "peer":
            result["checks"]["peer_slides"] = slide_count(os.path.join(tool.outdir, "merged.pptx"))
        if run.seconds > args.slow:
            # too slow to repeat: the first run is its one sample
            result["samples"][tool.name].append(run.__dict__)
            result["checks"].setdefault("single_run", []).append(tool.name)
            continue
        active.append(tool)
    if "peer" not in result["samples"] and not job.legacy:
        result["errors"].setdefault("peer", peer_state)

    for r in range(runs):
        order = active[r % len(active):] + active[:r % len(active)] if active else []
        for tool in order:
            run = tool.run(tool.inputs_of(job))
            if run.error:
                result["errors"][tool.name] = run.error
                log("[%s] %s failed: %s" % (job.name, tool.name, run.error))
                continue
            result["samples"][tool.name].append(run.__dict__)
        log("[%s] run %d/%d done" % (job.name, r + 1, runs))
    result["load_after"] = os.getloadavg()
    if not args.keep_outputs:
        shutil.rmtree(base, ignore_errors=True)
    return result


# ---------------------------------------------------------------- report

def summary(samples):
    if not samples:
        return None
    secs = [s["seconds"] for s in samples]
    return {"runs": len(samples), "median": statistics.median(secs), "min": min(secs),
            "rss_mb": max(s["rss_kb"] for s in samples) / 1024.0,
            "out_mb": samples[-1]["output_size"] / MB if samples[-1]["output_size"] else None}


def fmt(value, pattern):
    return "-" if value is None else format(value, pattern)


def report(results, setup, args, started):
    lines = []
    lines.append("tavisk-merge benchmark, %s, %d cores, load %s at start, %s at end" % (
        started, os.cpu_count(), " ".join("%.2f" % l for l in results[0]["load_before"]) if results else "-",
        " ".join("%.2f" % l for l in results[-1]["load_after"]) if results else "-"))
    lines.append("")
    lines.append("| job | inputs | tool | runs | median s | min s | peak RSS MB | output MB | slides |"
                 " engine/floor | peer/engine |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|---|")
    targets = []
    for res in results:
        stats = {t: summary(s) for t, s in res["samples"].items()}
        eng, flo, peer = stats.get("engine"), stats.get("floor"), stats.get("peer")
        e_f = eng["median"] / flo["median"] if eng and flo else None
        p_e = peer["median"] / eng["median"] if eng and peer else None
        inputs = "%d files, %.1f MB" % (res["inputs"], res["input_bytes"] / MB)
        shown = {"legacy": ("engine", "batch"), "mixed": ("engine", "batch", "native")}.get(
            res["job"], ("engine", "floor", "peer"))
        for tool in shown:
            st = stats.get(tool)
            slides = {"engine": res["checks"].get("engine_slides"),
                      "peer": res["checks"].get("peer_slides")}.get(tool)
            slides_txt = "%s/%s" % (slides, res["expected_slides"]) if slides is not None else "-"
            if st:
                runs_txt = "%d%s" % (st["runs"], "*" if tool in res["checks"].get("single_run", []) else "")
                lines.append("| %s | %s | %s | %s | %.3f | %.3f | %.1f | %s | %s | %s | %s |" % (
                    res["job"], inputs, tool, runs_txt, st["median"], st["min"], st["rss_mb"],
                    fmt(st["out_mb"], ".1f"), slides_txt,
                    fmt(e_f, ".2f") if tool == "engine" else "",
                    fmt(p_e, ".1f") if tool == "engine" else ""))
            else:
                lines.append("| %s | %s | %s | 0 | %s | | | | | | |" % (
                    res["job"], inputs, tool, res["errors"].get(tool, "not run")))
        chk = res["checks"]
        if res["job"] == "synthetic" and eng:
            targets.append("synthetic: engine/floor %s (target <= 2.0) %s" % (
                fmt(e_f, ".2f"), verdict(e_f is not None and e_f <= 2.0)))
            targets.append("synthetic: peer/engine %s (target >= 20) %s" % (
                fmt(p_e, ".1f"), verdict(p_e is not None and p_e >= 20) if p_e else "NOT MEASURED"))
            targets.append("synthetic: engine peak RSS %.1f MB (target <= 64) %s" % (
                eng["rss_mb"], verdict(eng["rss_mb"] <= 64)))
        batch, native = stats.get("batch"), stats.get("native")
        if res["job"] == "legacy":
            if eng and batch:
                ratio = eng["median"] / batch["median"]
                targets.append("legacy: engine %.2f s / batch %.2f s = %.2f (target <= 1.5) %s" % (
                    eng["median"], batch["median"], ratio, verdict(ratio <= 1.5)))
            else:
                targets.append("legacy: NOT MEASURED (%s)" % (res["errors"].get("engine") or res["errors"].get("batch")))
        if res["job"] == "mixed":
            if eng and batch and native:
                bound = native["median"] + 1.2 * batch["median"]
                targets.append("mixed: engine %.2f s (target <= native %.2f s + 1.2 x batch %.2f s = %.2f s) %s" % (
                    eng["median"], native["median"], batch["median"], bound, verdict(eng["median"] <= bound)))
            else:
                targets.append("mixed: NOT MEASURED (%s)" % "; ".join("%s: %s" % e for e in res["errors"].items()))
        if res["job"] == "many":
            ok = eng is not None and chk.get("engine_slides") == res["expected_slides"]
            targets.append("many: %d decks merged with open-file limit %s, peak open fds %s %s" % (
                res["inputs"], chk.get("engine_nofile"), chk.get("engine_fds_peak"),
                verdict(ok) if eng else "FAIL (%s)" % res["errors"].get("engine")))
        if res["job"] == "big" and eng:
            targets.append("big: engine peak RSS %.1f MB for %.0f MB of input (target <= 128) %s" % (
                eng["rss_mb"], res["input_bytes"] / MB, verdict(eng["rss_mb"] <= 128)))
        if "validation" in chk:
            targets.append("%s: engine output %s" % (res["job"], chk["validation"]))
    lines.append("")
    lines.append("runs* = the first (warm-up) run took longer than %d s, so it is the only sample" % args.slow)
    lines.append("peak RSS = largest ru_maxrss of the runs; slides = slides listed in the output / in the inputs")
    lines += [""] + targets
    for res in results:
        load = "load %s -> %s" % (" ".join("%.2f" % l for l in res["load_before"]),
                                  " ".join("%.2f" % l for l in res["load_after"]))
        lines.append("%s: %s; %s" % (res["job"], res["note"], load))
    if setup.notes:
        lines += [""] + ["note: " + n for n in setup.notes]
    return "\n".join(lines)


def verdict(ok):
    return "MET" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", required=True, help="build folder holding bin/tavisk-merge")
    parser.add_argument("--scratch", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "tavisk-bench"),
                        help="folder for generated inputs, npm packages and outputs (outside the repository)")
    parser.add_argument("--shared", default=os.environ.get("TAVISK_SHARED_DIR"),
                        help="shared folder holding bench/ (floor, peer, generator) and corpus/;"
                             " default $TAVISK_SHARED_DIR")
    parser.add_argument("--corpus", help="corpus folder (default SHARED/corpus)")
    parser.add_argument("--jobs", default=",".join(ALL_JOBS), help="comma-separated, from: " + ",".join(ALL_JOBS))
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each program per job")
    parser.add_argument("--heavy-runs", type=int, default=3, help="at most this many runs for many and big")
    parser.add_argument("--many", type=int, default=1000, help="decks in the many job")
    parser.add_argument("--fd-limit", type=int, default=256, help="open-file limit of the engine in the many job")
    parser.add_argument("--big-mb", type=int, default=1024, help="size of the big job in MB")
    parser.add_argument("--no-peer", action="store_true", help="do not run the peer")
    parser.add_argument("--peer-timeout", type=int, default=900, help="seconds before a peer run is killed")
    parser.add_argument("--slow", type=int, default=60,
                        help="a program whose warm-up run takes longer than this many seconds is not repeated")
    parser.add_argument("--no-validate", action="store_true", help="do not run the package validator")
    parser.add_argument("--keep-outputs", action="store_true", help="keep SCRATCH/out/<job>/ after the run")
    parser.add_argument("--json", help="also write the raw samples to this file")
    parser.add_argument("--engine-args", default="",
                        help="further arguments for tavisk-merge, e.g. \"--divider --sections per-source --report r.json\"")
    args = parser.parse_args()

    setup = Setup(args)
    jobs = [j.strip() for j in args.jobs.split(",") if j.strip()]
    unknown = [j for j in jobs if j not in ALL_JOBS]
    if unknown:
        parser.error("unknown job(s): " + ", ".join(unknown))
    if not os.access(setup.engine, os.X_OK):
        parser.error("no engine at %s (build the tavisk-merge target)" % setup.engine)
    if setup.scratch == setup.repo or setup.scratch.startswith(setup.repo + os.sep):
        parser.error("the scratch folder must be outside the repository")
    if not setup.shared:
        log("no --shared folder: no floor, no peer, no generated decks")
    os.makedirs(setup.scratch, exist_ok=True)

    setup.peer_ready = False
    if not args.no_peer and setup.shared_file("peer-automizer.js"):
        setup.peer_ready = npm_install(setup)
        if not setup.peer_ready:
            setup.notes.append("the peer could not be installed; it was not measured")
    elif not args.no_peer:
        setup.notes.append("peer-automizer.js not found; the peer was not measured")
    if not setup.shared_file("floor-zipcopy.py"):
        setup.notes.append("floor-zipcopy.py not found; no floor")
    if args.no_peer and any(j in jobs for j in ("synthetic", "small", "many", "big", "mixed")):
        npm_install(setup)  # the deck generator still needs pptxgenjs
    validator = None if args.no_validate else build_validator(setup)
    if args.no_validate:
        setup.notes.append("outputs not validated (--no-validate)")

    started = datetime.datetime.now().isoformat(timespec="seconds")
    results = []
    for name in jobs:
        try:
            job = make_job(name, setup, args)
        except (RuntimeError, subprocess.CalledProcessError, OSError) as e:
            setup.notes.append("job %s not run: %s" % (name, e))
            log("[%s] not run: %s" % (name, e))
            continue
        results.append(run_job(job, setup, args, validator))

    text = report(results, setup, args, started)
    print(text)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"started": started, "results": results, "notes": setup.notes}, f, indent=1)
    failed = any("engine" in r["errors"] for r in results)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
