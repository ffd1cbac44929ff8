"""The Python module against real decks: requests in, reports and exceptions out."""

import _thread
import ast
import fcntl
import inspect
import os
import pathlib
import shutil
import subprocess
import sys
import threading

import pytest

import tavisk
from decks import CORRUPT, PATTERN, TABLES, TOC, TRUNCATED, slide_count


def test_version_is_the_library_s():
    assert tavisk.__version__.count(".") == 3 and tavisk.__version__[0].isdigit()


def test_ranges_pick_the_slides_and_the_report_says_so(tmp_path):
    output = tmp_path / "out.pptx"
    report = tavisk.merge([(str(TOC), "1-2,5"), str(PATTERN), (str(TABLES), "4")], str(output),
                          keep_formatting=False, sections="per-source", slide_size="4:3")

    assert report["status"] == "merged" and report["written"] and report["error"] is None
    assert report["output_path"] == str(output)
    assert report["output_bytes"] == output.stat().st_size
    assert slide_count(output) == 3 + 5 + 1
    rows = [(s["path"], s["slides_asked"], s["slide_count"], s["slides_taken"], s["slides_lost"],
             s["outcome"], s["cause"]) for s in report["sources"]]
    assert rows == [
        (str(TOC), "1-2,5", 5, [1, 2, 5], [], "merged", None),
        (str(PATTERN), None, 5, [1, 2, 3, 4, 5], [], "merged", None),
        (str(TABLES), "4", 4, [4], [], "merged", None),
    ]
    # The 16:9 decks were fitted to 4:3; the third already was 4:3.
    wide_to_standard = {"from": (720.0, 405.0), "to": (720.0, 540.0)}
    assert [s["fitted"] for s in report["sources"]] == [wide_to_standard, wide_to_standard, None]
    assert isinstance(report["seconds"], float) and report["json"].startswith("{")


@pytest.mark.parametrize("how", ["pathlike file", "pathlike folder", "folder with separator", "pathlike base",
                                 "not utf-8 names"])
def test_paths_of_every_kind_reach_the_engine(tmp_path, how):
    source = TOC
    if how == "not utf-8 names":
        # A name Latin-1 spelled; os.fsdecode gives it as a str with a surrogate.
        source = tmp_path / os.fsdecode(b"Pr\xe4sentation.pptx")
        shutil.copy(TOC, source)
    output, expected = {
        "pathlike file": (tmp_path / "out.pptx", tmp_path / "out.pptx"),
        "pathlike folder": (tmp_path, tmp_path / "Combined.pptx"),
        "folder with separator": (str(tmp_path / "new") + os.sep, tmp_path / "new" / "Combined.pptx"),
        "pathlike base": (tmp_path / "out.pptx", tmp_path / "out.pptx"),
        "not utf-8 names": (tmp_path / os.fsdecode(b"Erg\xe4bnis.pptx"), tmp_path / os.fsdecode(b"Erg\xe4bnis.pptx")),
    }[how]
    # The base deck's four slides come first.
    base, base_slides = (TABLES, 4) if how == "pathlike base" else (None, 0)

    report = tavisk.merge([pathlib.Path(source), (pathlib.Path(PATTERN), "2")], output, base=base)

    assert pathlib.Path(report["output_path"]) == expected and expected.is_file()
    assert [pathlib.Path(s["path"]) for s in report["sources"]] == [source, PATTERN]
    assert slide_count(expected) == base_slides + 5 + 1


@pytest.mark.parametrize("sources, error, failed", [
    # One source fails: the output is written without it.
    ([TOC, TRUNCATED], tavisk.SourcesFailedError, [TRUNCATED]),
    # Every source fails: nothing is written.
    ([TRUNCATED, CORRUPT], tavisk.NothingWrittenError, [TRUNCATED, CORRUPT]),
    ([CORRUPT], tavisk.NothingWrittenError, [CORRUPT]),
    # A range that is none refuses the request.
    ([(TOC, "3-x")], tavisk.InvalidRequestError, []),
])
def test_failures_raise_their_error_with_the_report(tmp_path, sources, error, failed):
    output = tmp_path / "out.pptx"
    with pytest.raises(error) as raised:
        tavisk.merge(sources, output)

    report = raised.value.report
    assert [pathlib.Path(s["path"]) for s in raised.value.failed_sources] == failed
    for source in raised.value.failed_sources:
        assert source["cause"] and source["outcome"] == "failed"
        # Named once, with the engine's cause (which names the file itself).
        assert str(raised.value).count(source["cause"]) == 1 and source["path"] in str(raised.value)
    assert report["written"] == output.exists() == (error is tavisk.SourcesFailedError)
    if error is tavisk.SourcesFailedError:
        assert report["status"] == "partly" and slide_count(output) == 5
    else:
        assert isinstance(raised.value, tavisk.NothingWrittenError)
    if error is tavisk.InvalidRequestError:
        assert isinstance(raised.value, ValueError) and report["error"] in str(raised.value)


def test_an_existing_output_is_replaced_only_when_asked(tmp_path):
    output = tmp_path / "out.pptx"
    output.write_bytes(b"earlier work")

    with pytest.raises(tavisk.OutputExistsError) as raised:
        tavisk.merge([TOC], output)
    assert output.read_bytes() == b"earlier work"
    assert not raised.value.report["written"]

    tavisk.merge([TOC, PATTERN], output, overwrite=True)
    assert slide_count(output) == 10


@pytest.mark.parametrize("stop_at", ["source", "merged"])
def test_the_progress_callback_stops_the_job(tmp_path, stop_at):
    output = tmp_path / "out.pptx"
    seen = []

    def progress(step):
        seen.append(step)
        return step.step != stop_at

    with pytest.raises(tavisk.MergeStoppedError) as raised:
        tavisk.merge([TOC, PATTERN], output, progress=progress)

    assert not output.exists() and not raised.value.report["written"]
    assert seen[0] == tavisk.Progress(0, 2, str(TOC), "source")
    # The job took no source after the one it was stopped at.
    assert {step.index for step in seen} == {0}


@pytest.mark.parametrize("raise_at, written", [
    # At the second source: the job stops and writes nothing.
    ("source 1", False),
    # At the save: too late to stop; the output stands and a note says so.
    ("saving 3", True),
])
def test_an_exception_in_the_callback_is_raised_again_from_merge(tmp_path, raise_at, written):
    class Refused(Exception):
        pass

    output = tmp_path / "out.pptx"
    calls = []

    def progress(step):
        calls.append(step)
        if f"{step.step} {step.index}" == raise_at:
            raise Refused(raise_at)

    with pytest.raises(Refused, match=raise_at) as raised:
        tavisk.merge([TOC, PATTERN, TABLES], output, progress=progress)

    assert output.exists() == written
    assert (str(output) in "".join(getattr(raised.value, "__notes__", []))) == written
    # The traceback reaches into the callback, and it was not called again.
    assert raised.traceback[-1].name == "progress"
    assert f"{calls[-1].step} {calls[-1].index}" == raise_at


@pytest.mark.parametrize("interrupt", [False, True])
def test_other_threads_run_while_the_engine_merges(tmp_path, interrupt):
    """The event log goes into a pipe with a one-page buffer that a Python
    thread drains. The log of this job outgrows several buffers, so the
    engine's writes wait, in C++, until the thread has read, and the thread
    needs the GIL after each read: held while the engine works, the merge
    never ends. The thread can also interrupt the main thread as Ctrl+C does,
    after its first read: long before the job's end, which then stops."""
    log = tmp_path / "log"
    os.mkfifo(log)
    drain = os.open(log, os.O_RDONLY | os.O_NONBLOCK)
    # A writer of our own keeps the reads waiting between the engine's lines.
    keep_open = os.open(log, os.O_WRONLY)
    os.set_blocking(drain, True)
    buffer = fcntl.fcntl(drain, fcntl.F_SETPIPE_SZ, 4096)
    received = []

    def read_log():
        while chunk := os.read(drain, 65536):
            if interrupt and not received:
                _thread.interrupt_main()
            received.append(chunk)

    output = tmp_path / "out.pptx"
    reader = threading.Thread(target=read_log)
    reader.start()
    try:
        if interrupt:
            with pytest.raises(KeyboardInterrupt):
                tavisk.merge([TOC, PATTERN] * 30, output, log_file=log)
        else:
            report = tavisk.merge([TOC, PATTERN] * 30, output, log_file=log)
    finally:
        os.close(keep_open)
        reader.join()
        os.close(drain)

    if interrupt:
        assert not output.exists()
    else:
        assert report["status"] == "merged"
        assert len(b"".join(received)) > 2 * buffer


@pytest.mark.parametrize("call, error", [
    (lambda out: tavisk.merge(str(TOC), out), TypeError),
    (lambda out: tavisk.merge([(TOC, 3)], out), TypeError),
    (lambda out: tavisk.merge([TOC], out, passwords="secret"), TypeError),
    (lambda out: tavisk.merge([TOC], out, sections="by-file"), ValueError),
    (lambda out: tavisk.merge([TOC], out, engine="word"), ValueError),
    (lambda out: tavisk.merge([TOC], out, slide_size=4), TypeError),
    (lambda out: tavisk.merge([TOC], out, output_password=b"secret"), TypeError),
    (lambda out: tavisk.merge([TOC], out, progress=1), TypeError),
])
def test_wrong_arguments_are_refused_before_the_engine_runs(tmp_path, call, error):
    with pytest.raises(error):
        call(tmp_path / "out.pptx")
    assert not any(tmp_path.iterdir())


def test_slide_ranges_are_checked_alone():
    assert tavisk.check_slide_range("1-3,7,10-") is None
    assert tavisk.check_slide_range("3-x")


def test_the_module_installed_into_a_prefix_imports_and_merges(tmp_path):
    """`cmake --install` into a prefix: the package lands in that Python's
    package folder below it and loads the library installed with it."""
    prefix = tmp_path / "prefix"
    for component in ("library", "python"):
        subprocess.run([os.environ["TAVISK_CMAKE"], "--install", os.environ["TAVISK_BUILD_DIR"], "--prefix", prefix,
                        "--component", component], check=True, stdout=subprocess.DEVNULL)
    site = prefix / os.environ["TAVISK_PYTHON_INSTALL_DIR"]
    assert {"__init__.py", "__init__.pyi", "py.typed"} <= {p.name for p in (site / "tavisk").iterdir()}

    script = (
        "import sys, tavisk\n"
        "report = tavisk.merge([sys.argv[1]], sys.argv[2])\n"
        "libraries = {line.split()[-1] for line in open('/proc/self/maps') if 'libtavisk' in line}\n"
        "print(tavisk.__file__, report['status'], *libraries, sep='\\n')\n")
    environment = {"PATH": os.environ["PATH"], "PYTHONPATH": str(site), "PYTHONDONTWRITEBYTECODE": "1"}
    run = subprocess.run([sys.executable, "-c", script, TOC, tmp_path / "out.pptx"], env=environment,
                         cwd=tmp_path, check=True, capture_output=True, text=True)

    module, status, *libraries = run.stdout.splitlines()
    assert pathlib.Path(module).is_relative_to(site) and status == "merged"
    assert libraries and all(pathlib.Path(library).is_relative_to(prefix) for library in libraries)
    assert slide_count(tmp_path / "out.pptx") == 5


def test_the_type_stub_declares_what_the_package_has():
    stub = ast.parse((pathlib.Path(tavisk.__file__).parent / "__init__.pyi").read_text())
    declared = {node.name: node for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    declared.update({target.id: node for node in stub.body if isinstance(node, (ast.Assign, ast.AnnAssign))
                     for target in (node.targets if isinstance(node, ast.Assign) else [node.target])})
    assert set(tavisk.__all__) <= set(declared)
    for name in ("merge", "check_slide_range"):
        stubbed = declared[name].args
        parameters = inspect.signature(getattr(tavisk, name)).parameters.values()
        assert [a.arg for a in stubbed.args + stubbed.kwonlyargs] == [p.name for p in parameters]
