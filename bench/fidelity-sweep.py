#!/usr/bin/env python3
"""Fidelity sweep of tavisk-merge over a folder of real decks.

Merges corpus decks alone, in pairs and in mixed groups, in keep mode and in
destination mode, and judges every merged file three ways:

  * the package validator of the core library (PackageValidator::validate,
    through bench/validate-output.cpp compiled against the build folder);
  * the slides listed in the merged presentation part against the sources;
  * the project's render-compare (tools/, LibreOffice): pictures per
    slide in keep mode, page text in destination mode (it also checks that
    LibreOffice opens the merged file with the expected page count).

Prints one line per group and mode with the failing slides under it, then a
summary table. Groups:

  alone  every good corpus file merged on its own
  pairs  every file merged after a fixed first deck of its own slide size, and
         after a fixed deck of another size (the first deck sets the size)
  mixed  a few fixed groups of mixed producers and sizes
  sizes  every slide size's decks merged in one job after a deck of each other
         size (sizes within 0.1% of each other count as one), so every slide is
         fitted into every other size the corpus has

Files in the bad/ folder are never used. slides-48-hidden-pdf-media.pptx takes about
a minute to render; it is merged alone but left out of pairs and mixed groups
unless --slow is given. Standard library only.
"""

import argparse
import collections
import datetime
import filecmp
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zipfile

ALL_MODES = ["keep", "dest"]
ALL_GROUPS = ["alone", "pairs", "mixed", "sizes"]
SLOW_FILES = {"slides-48-hidden-pdf-media.pptx"}
DECK_EXTENSIONS = (".pptx", ".pptm", ".ppsx", ".ppsm", ".potx", ".potm", ".ppt", ".pps")

# Mixed groups: producers (PowerPoint Windows/Mac, LibreOffice, Google Slides,
# pandoc, PptxGenJS, legacy binaries) and slide sizes side by side. Names that
# are not in the corpus are left out of their group.
MIXED_GROUPS = [
    ["google-slides-merged-tables.pptx", "pandoc-toc-slide-links.pptx",
     "libreoffice-53-table.pptx", "legacy-sample-notes.ppt", "svg-images.pptx"],
    ["pptxgenjs-generated-16x9.pptx", "backgrounds-gradient-texture-picture.pptx",
     "libreoffice-70-two-masters-custom-size.pptx", "mac-2-masters-picture-bg.pptx",
     "legacy-hyperlinks.ppt"],
    ["master-backgrounds-picture-solid.pptx", "themes-7-masters-gradient-texture-bg.pptx",
     "a4-size-notes-hyperlinks.pptx", "custom-size-tiny-smartart.pptx",
     "chartex-waterfall.pptx", "show-basic.ppsx"],
    ["widescreen-16x9-sections-hidden-smartart.pptx", "charts-8-ole-masters-6.pptx",
     "legacy-real-talk-twin.ppt", "custom-size-large-tiff.pptx", "template-picture-bg.potx",
     "slides-48-hidden-pdf-media.pptx"],
]

# Fixed first decks of pairs, plain PowerPoint and pandoc decks of the three
# common sizes (4:3, 13.33" 16:9, 10" 16:9); other sizes take their smallest deck.
PREFERRED_FIRSTS = ["hyperlinks-slide-jump-table.pptx", "svg-images.pptx",
                    "pandoc-toc-slide-links.pptx"]

SLIDE_LIST = re.compile(r"<(?:\w+:)?sldIdLst\b.*?</(?:\w+:)?sldIdLst>", re.S)
SLIDE_ID = re.compile(r"<(?:\w+:)?sldId\b")
SLIDE_SIZE = re.compile(r"<(?:\w+:)?sldSz\b[^>]*>")


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# ------------------------------------------------------------------ decks

def main_part(z):
    rels = z.read("_rels/.rels").decode("utf-8", "replace")
    for rel in re.findall(r"<(?:\w+:)?Relationship\b[^>]*>", rels):
        if re.search(r'Type="[^"]*/officeDocument"', rel):
            target = re.search(r'Target="([^"]+)"', rel)
            if target:
                return target.group(1).lstrip("/")
    return "ppt/presentation.xml"


def ooxml_facts(path):
    """(listed slide count, (cx, cy)) of an OOXML deck; None where unreadable."""
    try:
        with zipfile.ZipFile(path) as z:
            text = z.read(main_part(z)).decode("utf-8", "replace")
    except (OSError, KeyError, zipfile.BadZipFile):
        return None, None
    listed = SLIDE_LIST.search(text)
    count = len(SLIDE_ID.findall(listed.group(0))) if listed else 0
    size = None
    tag = SLIDE_SIZE.search(text)
    if tag:
        cx = re.search(r'\bcx="(\d+)"', tag.group(0))
        cy = re.search(r'\bcy="(\d+)"', tag.group(0))
        if cx and cy:
            size = (int(cx.group(1)), int(cy.group(1)))
    return count, size


def legacy_size(path):
    """Slide size of a PowerPoint 97-2003 file, from its DocumentAtom (record
    type 0x03E9, length 40; slide size in master units of 1/576 inch). Found by
    its record header, which sits near the start of the document stream."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    at = data.find(b"\x01\x00\xe9\x03\x28\x00\x00\x00")
    if at < 0:
        return None
    x, y = struct.unpack_from("<ii", data, at + 8)
    if x <= 0 or y <= 0:
        return None
    return (round(x * 914400 / 576), round(y * 914400 / 576))


class Deck:
    def __init__(self, path):
        self.path = path
        self.name = os.path.basename(path)
        self.legacy = self.name.lower().endswith((".ppt", ".pps"))
        if self.legacy:
            self.slides, self.size = None, legacy_size(path)
        else:
            self.slides, self.size = ooxml_facts(path)
        self.bytes = os.path.getsize(path)

    def size_text(self):
        if not self.size:
            return "?"
        return "%.2fx%.2fcm" % (self.size[0] / 360000.0, self.size[1] / 360000.0)


def corpus_decks(corpus):
    decks = []
    for name in sorted(os.listdir(corpus)):
        path = os.path.join(corpus, name)
        if os.path.isfile(path) and name.lower().endswith(DECK_EXTENSIONS):
            decks.append(Deck(path))
    return decks


# ------------------------------------------------------------------ groups

class Group:
    def __init__(self, kind, label, decks):
        self.kind = kind
        self.label = label
        self.decks = decks  # list of (display name, path)

    def key(self):
        return re.sub(r"[^A-Za-z0-9._+-]+", "_", "%s-%s" % (self.kind, self.label))[:150]


def twin(deck, scratch):
    """A copy of the deck under another name: the merger takes every path once,
    so a deck merged after itself needs a second path."""
    folder = os.path.join(scratch, "twins")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "twin-" + deck.name)
    if not os.path.exists(path) or os.path.getsize(path) != deck.bytes:
        shutil.copyfile(deck.path, path)
    return path


def make_groups(decks, kinds, slow, scratch, only):
    by_name = {d.name: d for d in decks}
    chosen = [d for d in decks if not only or any(re.search(p, d.name) for p in only)]
    groups = []
    if "alone" in kinds:
        for d in chosen:
            groups.append(Group("alone", d.name, [(d.name, d.path)]))
    if "pairs" in kinds:
        # The fixed first deck of a size: a preferred one, else the smallest
        # OOXML deck of that size (legacy files go through LibreOffice first).
        sizes = collections.Counter(d.size for d in decks if d.size)
        firsts = {}
        order = lambda d: (d.name not in PREFERRED_FIRSTS, d.legacy, d.bytes, d.name)
        for d in sorted(decks, key=order):
            if d.size and d.name not in SLOW_FILES:
                firsts.setdefault(d.size, d)
        common = [s for s, _ in sizes.most_common() if s in firsts]
        for d in chosen:
            if d.name in SLOW_FILES and not slow:
                continue
            if not d.size:
                log("pairs: %s left out, its slide size is unknown" % d.name)
                continue
            first = firsts.get(d.size, d)
            first_path = twin(first, scratch) if first is d else first.path
            first_label = ("twin-" + first.name) if first is d else first.name
            groups.append(Group("pairs", "%s+%s" % (first_label, d.name),
                                [(first_label, first_path), (d.name, d.path)]))
            others = [s for s in common if s != d.size]
            if others:
                other = firsts[others[0]]
                groups.append(Group("pairs", "%s+%s" % (other.name, d.name),
                                    [(other.name, other.path), (d.name, d.path)]))
    if "sizes" in kinds:
        # One group per size; nearly equal sizes (LibreOffice's and Mac's
        # variants of 16:9) join the first size they are within 0.1% of.
        classes = []  # (size, [decks])
        for d in sorted(decks, key=lambda d: (d.legacy, d.name)):
            if not d.size or (d.name in SLOW_FILES and not slow):
                continue
            for size, members in classes:
                if all(abs(a / b - 1) <= 0.001 for a, b in zip(d.size, size)):
                    members.append(d)
                    break
            else:
                classes.append((d.size, [d]))
        order = lambda d: (d.name not in PREFERRED_FIRSTS, d.legacy, d.bytes, d.name)
        firsts = {size: sorted(members, key=order)[0] for size, members in classes}
        for size, members in classes:
            chosen_here = [m for m in members if m in chosen]
            if not chosen_here:
                continue
            for other, _ in classes:
                if other == size:
                    continue
                first = firsts[other]
                label = "%s+%s(%d)" % (first.name, first.size_text(), len(chosen_here))
                groups.append(Group("sizes", label, [(first.name, first.path)]
                                    + [(m.name, m.path) for m in chosen_here]))
    if "mixed" in kinds:
        for i, names in enumerate(MIXED_GROUPS, 1):
            members = [by_name[n] for n in names if n in by_name and (slow or n not in SLOW_FILES)]
            if only and not any(any(re.search(p, m.name) for p in only) for m in members):
                continue
            if len(members) >= 2:
                groups.append(Group("mixed", "mix%d" % i, [(m.name, m.path) for m in members]))
    return groups, by_name


# ------------------------------------------------------------------ tools

def build_validator(repo, build, scratch):
    """Compiles bench/validate-output.cpp against the build's core library.
    Returns (binary or None, note)."""
    source = os.path.join(repo, "bench", "validate-output.cpp")
    library = os.path.join(build, "src", "libtavisk_core.a")
    binary = os.path.join(scratch, "tavisk-validate")
    if not os.path.exists(library):
        return None, "outputs not validated: %s missing" % library
    if os.path.exists(binary) and os.path.getmtime(binary) > max(
            os.path.getmtime(source), os.path.getmtime(library)):
        return binary, ""
    flags = []
    for package in ("libzip", "libdeflate"):  # libdeflate where the core uses it
        flags += subprocess.run(["pkg-config", "--cflags", "--libs", package],
                                capture_output=True, text=True).stdout.split()
    cmd = [os.environ.get("CXX", "c++"), "-std=c++20", "-O2", "-I", os.path.join(repo, "src"),
           source, library, "-o", binary] + flags + ["-lpugixml", "-lz"]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        return None, "outputs not validated: validator did not compile: " + \
            (r.stderr.strip().splitlines() or ["?"])[0]
    return binary, ""


def validate(validator, path):
    """(ok or None when not run, text)."""
    if not validator:
        return None, "not validated"
    r = subprocess.run([validator, path], capture_output=True, text=True)
    lines = r.stdout.splitlines()
    head = lines[0].split(": ", 1)[-1] if lines else "validator said nothing (exit %d)" % r.returncode
    if r.returncode == 0:
        return True, head
    errors = [l.strip() for l in lines[1:] if l.lstrip().lower().startswith("error")]
    return False, "; ".join([head] + errors[:3])


def tail(text, n=2):
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    return " | ".join(lines[-n:])


def merge(engine, env, outdir, mode, paths, timeout):
    """(output path or None, exit code, error text, seconds)."""
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    cmd = [engine, "-o", outdir, "--format", "pptx"]
    if mode == "dest":
        cmd.append("--destination-formatting")
    started = time.monotonic()
    try:
        r = subprocess.run(cmd + paths, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None, "merge timed out after %d s" % timeout, time.monotonic() - started
    seconds = time.monotonic() - started
    with open(os.path.join(outdir, "stderr.txt"), "w") as f:
        f.write(r.stderr)
    lines = [l.strip() for l in r.stdout.splitlines() if l.strip()]
    out = lines[-1] if lines and os.path.isfile(lines[-1]) else None
    error = "" if r.returncode == 0 else "exit %d: %s" % (r.returncode, tail(r.stderr))
    return out, r.returncode, error, seconds


def render_compare(tool, mode, merged, sources, work, timeout):
    """Runs render-compare; returns a dict with exit code, slides, counts."""
    cmd = [tool, "--mode", mode, "--jobs", "1"]
    if work:
        cmd += ["--keep-work", work]
    cmd += [merged] + sources
    started = time.monotonic()
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"rc": None, "error": "render-compare timed out after %d s" % timeout,
                "slides": [], "seconds": time.monotonic() - started}
    res = {"rc": r.returncode, "slides": [], "error": "", "count": "",
           "seconds": round(time.monotonic() - started, 1)}
    for line in r.stdout.splitlines():
        if line.startswith("# page count:"):
            res["count"] = line[len("# page count:"):].strip()
            continue
        if line.startswith("#") or not line.strip():
            continue
        summary = re.match(r"^(\d+) passed, (\d+) failed$", line.strip())
        if summary:
            res["passed"], res["failed"] = int(summary.group(1)), int(summary.group(2))
            continue
        cols = line.split("\t")
        if len(cols) >= 5 and cols[0].isdigit():
            res["slides"].append({"index": int(cols[0]), "source": cols[1], "page": cols[2],
                                  "score": cols[3], "ok": cols[4] == "ok",
                                  "note": cols[5] if len(cols) > 5 else ""})
    if r.returncode == 2 or "passed" not in res:
        res["error"] = tail(r.stderr, 3) or "render-compare exit %s" % r.returncode
    return res


# ------------------------------------------------------------------ run

def run_group(group, mode, ctx):
    key = group.key()
    outdir = os.path.join(ctx.scratch, "out", mode, key)
    paths = [p for _, p in group.decks]
    names = {p: n for n, p in group.decks}
    rec = {"mode": mode, "kind": group.kind, "group": group.label,
           "files": [n for n, _ in group.decks], "problems": []}
    out, rc, error, seconds = merge(ctx.engine, ctx.env, outdir, mode, paths, ctx.merge_timeout)
    rec["merge"] = {"rc": rc, "seconds": round(seconds, 1), "output": out, "error": error}
    if error:
        rec["problems"].append("merge " + error)
    if not out:
        rec["problems"].append("no merged file")
        return rec
    # A single source of the output's type is copied byte for byte, not merged.
    rec["copied"] = len(paths) == 1 and filecmp.cmp(out, paths[0], shallow=False)
    ok, text = validate(ctx.validator, out)
    rec["validator"] = {"ok": ok, "text": text}
    if ok is False:
        rec["problems"].append(("validator (on the copied source): " if rec["copied"] else "validator: ")
                               + text)
    listed, _ = ooxml_facts(out)
    expected = [ctx.decks[n].slides if n in ctx.decks else ooxml_facts(p)[0]
                for n, p in group.decks]
    rec["listed_slides"] = listed
    if all(e is not None for e in expected):
        rec["expected_slides"] = sum(expected)
        if listed != sum(expected):
            rec["problems"].append("presentation lists %s slides, sources have %d"
                                   % (listed, sum(expected)))
    if rec["copied"] and not ctx.render_copies:
        # the source itself: nothing of the merger's to render
        rec["render"] = {"rc": None, "slides": [], "error": "", "skipped": "copied as is"}
        return rec
    work = os.path.join(ctx.scratch, "work", mode, key) if ctx.keep_work else None
    res = render_compare(ctx.render_compare, mode, out, paths, work, ctx.render_timeout)
    if work:
        shutil.rmtree(os.path.join(work, "profile"), ignore_errors=True)  # LibreOffice's
    for s in res["slides"]:
        s["source"] = names.get(s["source"], os.path.basename(s["source"]))
    rec["render"] = res
    if res.get("error"):
        rec["problems"].append("render-compare: " + res["error"])
    if res.get("count") and not res["count"].endswith(": ok"):
        rec["problems"].append("page count " + res["count"])
    if work:
        rec["work"] = work
    return rec


def group_line(rec):
    r = rec.get("render", {})
    passed, failed = r.get("passed"), r.get("failed")
    score = "%d/%d" % (passed, passed + failed) if passed is not None else (
        "-" if r.get("skipped") else "-/-")
    head = "%-4s %-5s %-70s %9s" % (rec["mode"], rec["kind"], " + ".join(rec["files"]), score)
    if rec.get("copied"):
        head += "  (copied as is%s)" % (", not rendered" if r.get("skipped") else "")
    lines = [head + ("" if not rec["problems"] else "  ! " + "; ".join(rec["problems"]))]
    for s in r.get("slides", []):
        if not s["ok"]:
            lines.append("       slide %3d  %s p%s  score %s  %s"
                         % (s["index"], s["source"], s["page"], s["score"], s["note"]))
    return "\n".join(lines)


def summary_table(records):
    rows = collections.OrderedDict()
    for rec in records:
        row = rows.setdefault((rec["mode"], rec["kind"]), collections.Counter())
        row["groups"] += 1
        row["copied"] += bool(rec.get("copied"))
        r = rec.get("render", {})
        if r.get("passed") is not None:
            row["slides"] += r["passed"] + r["failed"]
            row["passed"] += r["passed"]
        clean = not rec["problems"] and (r.get("failed") == 0 or bool(r.get("skipped")))
        row["clean"] += clean
        row["merge errors"] += bool(rec["merge"]["error"] or not rec["merge"]["output"])
        row["invalid"] += rec.get("validator", {}).get("ok") is False
        row["render errors"] += bool(r.get("error"))
        row["count mismatch"] += any(p.startswith(("page count", "presentation lists"))
                                     for p in rec["problems"])
    cols = ["groups", "copied", "clean", "slides", "passed", "merge errors", "invalid",
            "render errors", "count mismatch"]
    out = ["%-5s %-6s " % ("mode", "kind") + " ".join(c.replace(" ", "-") for c in cols)]
    for (mode, kind), row in rows.items():
        out.append("%-5s %-6s " % (mode, kind) + " ".join("%*d" % (len(c), row[c]) for c in cols))
    # the corpus files whose own slides failed, per mode and kind
    bad = collections.OrderedDict()
    for rec in records:
        for s in rec.get("render", {}).get("slides", []):
            if not s["ok"]:
                name = s["source"][len("twin-"):] if s["source"].startswith("twin-") else s["source"]
                bad.setdefault(name, collections.Counter())["%s/%s" % (rec["mode"], rec["kind"])] += 1
    if bad:
        out.append("")
        out.append("failing slides by source file (mode/groups: failed slide count over all groups):")
        for name, counter in sorted(bad.items()):
            out.append("  %-50s %s" % (name, ", ".join("%s %d" % kv for kv in sorted(counter.items()))))
    return "\n".join(out)


class Context:
    pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", required=True, help="build folder holding bin/tavisk-merge")
    parser.add_argument("--corpus", help="folder of decks to merge (default: the test decks, tests/data/decks)")
    parser.add_argument("--scratch", default=os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                          "tavisk-fidelity"))
    parser.add_argument("--modes", default="keep,dest", help="keep,dest")
    parser.add_argument("--groups", default="alone,pairs,mixed", help="alone,pairs,mixed,sizes")
    parser.add_argument("--only", action="append", default=[],
                        help="regular expression: only corpus files whose name matches (repeatable)")
    parser.add_argument("--slow", action="store_true",
                        help="also put the slow deck(s) into pairs and mixed groups")
    parser.add_argument("--keep-work", action="store_true",
                        help="keep render-compare's PDFs and pages under SCRATCH/work/MODE/GROUP")
    parser.add_argument("--render-copies", action="store_true",
                        help="also render a single deck the merger copied byte for byte")
    parser.add_argument("--merge-timeout", type=int, default=600)
    parser.add_argument("--render-timeout", type=int, default=900)
    parser.add_argument("--list", action="store_true", help="print the groups and stop")
    parser.add_argument("--json", help="write every result to this file (rewritten after each group)")
    args = parser.parse_args()

    modes = [m for m in args.modes.split(",") if m]
    kinds = [g for g in args.groups.split(",") if g]
    for m in modes:
        if m not in ALL_MODES:
            parser.error("unknown mode %r (keep, dest)" % m)
    for g in kinds:
        if g not in ALL_GROUPS:
            parser.error("unknown group kind %r (alone, pairs, mixed, sizes)" % g)

    ctx = Context()
    ctx.repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args.build_dir)
    ctx.engine = os.path.join(build, "bin", "tavisk-merge")
    corpus = os.path.abspath(args.corpus) if args.corpus else os.path.join(ctx.repo, "tests", "data", "decks")
    ctx.render_compare = os.path.join(ctx.repo, "tools", "render-compare")
    for path in [corpus] + ([] if args.list else [ctx.engine, ctx.render_compare]):
        if not os.path.exists(path):
            parser.error("missing: %s" % path)
    ctx.scratch = os.path.abspath(args.scratch)
    os.makedirs(ctx.scratch, exist_ok=True)
    ctx.env = dict(os.environ)
    ctx.env["XDG_CACHE_HOME"] = os.path.join(ctx.scratch, "cache")
    ctx.keep_work = args.keep_work
    ctx.render_copies = args.render_copies
    ctx.merge_timeout = args.merge_timeout
    ctx.render_timeout = args.render_timeout

    decks = corpus_decks(corpus)  # corpus/bad is a folder: never listed
    groups, ctx.decks = make_groups(decks, kinds, args.slow, ctx.scratch, args.only)
    if args.list:
        for g in groups:
            print("%-5s %s" % (g.kind, " + ".join(n for n, _ in g.decks)))
        return 0

    ctx.validator, note = build_validator(ctx.repo, build, ctx.scratch)
    notes = [note] if note else []
    commit = subprocess.run(["git", "-C", ctx.repo, "log", "-1", "--format=%h %cI %s"],
                            capture_output=True, text=True).stdout.strip()
    started = datetime.datetime.now(datetime.timezone.utc)
    print("# fidelity sweep %s; commit %s; %d groups x %d modes"
          % (started.strftime("%Y-%m-%d %H:%M UTC"), commit or "?", len(groups), len(modes)), flush=True)
    for n in notes:
        print("# " + n)
    records = []

    def dump():
        if not args.json:
            return
        tmp = args.json + ".part"
        with open(tmp, "w") as f:
            json.dump({"started": started.isoformat(), "commit": commit, "notes": notes,
                       "modes": modes, "groups": kinds, "results": records}, f, indent=1)
        os.replace(tmp, args.json)

    for g in groups:
        for mode in modes:
            rec = run_group(g, mode, ctx)
            records.append(rec)
            print(group_line(rec), flush=True)
            dump()
    print()
    print(summary_table(records))
    elapsed = datetime.datetime.now(datetime.timezone.utc) - started
    print("# %d runs in %d s" % (len(records), elapsed.total_seconds()))
    dump()
    failed = any(r["problems"] or r.get("render", {}).get("failed") for r in records)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
