"""Quarvel Tavisk: merge PowerPoint presentations into one.

    import tavisk
    report = tavisk.merge(["intro.pptx", ("review.pptx", "1-3,7")], "week12.pptx")
    print(report["output_path"], [s["slides_taken"] for s in report["sources"]])

merge() returns the job's report as a dict when every source was merged and
raises a MergeError subclass otherwise; the exception carries the report.
"""

import os
from typing import NamedTuple

from . import _native

__version__ = _native.version()

__all__ = [
    "merge",
    "check_slide_range",
    "Progress",
    "MergeError",
    "NothingWrittenError",
    "InvalidRequestError",
    "OutputExistsError",
    "EngineUnavailableError",
    "MergeStoppedError",
    "SourcesFailedError",
    "__version__",
]


class Progress(NamedTuple):
    """Where a job is, as the progress callback is told.

    step is "source" (source `index` is being merged), "merged" (it went
    through), "failed" (it could not be merged) or "saving" (the output at
    `path` is being saved; index == count).
    """

    index: int
    count: int
    path: str
    step: str


class MergeError(Exception):
    """A merge that did not take every source: `report` says what was done."""

    def __init__(self, report):
        self.report = report
        super().__init__(_describe(report))

    @property
    def failed_sources(self):
        """The report's entries of the sources that failed or lost slides."""
        return [s for s in self.report["sources"] if s["outcome"] in ("failed", "partly")]


class NothingWrittenError(MergeError):
    """Nothing was written: no source could be merged, or the save failed."""


class InvalidRequestError(NothingWrittenError, ValueError):
    """The request is at fault (a slide range, a size, a format, a missing file)."""


class OutputExistsError(NothingWrittenError):
    """The output file exists and overwrite was not given."""


class EngineUnavailableError(NothingWrittenError):
    """The engine asked for cannot merge on this machine."""


class MergeStoppedError(NothingWrittenError):
    """The progress callback returned False."""


class SourcesFailedError(MergeError):
    """The output is written, but a source, some slides or the PDF copy failed."""


_ERRORS = {
    "partly": SourcesFailedError,
    "stopped": MergeStoppedError,
    "invalid": InvalidRequestError,
    "output-exists": OutputExistsError,
    "engine-unavailable": EngineUnavailableError,
    "failed": NothingWrittenError,
}


def _describe(report):
    parts = []
    if report["status"] == "partly":
        parts.append(f"{report['output_path']} was written, but not everything went into it")
    else:
        parts.append("nothing was written")
    if report["error"]:
        parts.append(report["error"])
    for source in report["sources"]:
        if source["outcome"] not in ("failed", "partly"):
            continue
        cause = source["cause"] or "no cause given"
        # The engine's causes mostly name the file already.
        text = cause if source["path"] in cause else f"{source['path']}: {cause}"
        if source["outcome"] == "partly":
            text = f"slides lost: {text}"
        if text not in parts:
            parts.append(text)
    if report["pdf_error"]:
        parts.append(f"the PDF copy failed: {report['pdf_error']}")
    return "; ".join(parts)


def _path(value, what):
    if value is None:
        return b""
    try:
        return os.fsencode(value)
    except TypeError:
        raise TypeError(f"{what} must be a str or an os.PathLike, not {type(value).__name__}") from None


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    return value


def _source(item):
    if isinstance(item, tuple):
        if len(item) != 2:
            raise TypeError("a source with slides is a (path, slides) pair")
        path, slides = item
    else:
        path, slides = item, None
    if slides is None:
        slides = ""
    elif not isinstance(slides, str):
        raise TypeError(f"the slides of a source are a str such as '1-3,7', not {type(slides).__name__}")
    return _path(path, "a source"), slides


def _output(output, fmt):
    """(folder, path, format) of the request: a folder when `output` is an
    existing folder or ends with a separator, else the file to write."""
    spelled = os.fspath(output) if output is not None else None
    if spelled is None or len(spelled) == 0:
        raise ValueError("the output must name a file or a folder")
    separators = (os.sep, os.altsep) if os.altsep else (os.sep,)
    ends_with_separator = os.fsdecode(spelled).endswith(separators)
    if ends_with_separator or os.path.isdir(spelled):
        return _path(spelled, "the output"), b"", fmt or ""
    return b"", _path(spelled, "the output"), fmt or ""


def merge(
    sources,
    output,
    *,
    keep_formatting=True,
    base=None,
    slide_size="first",
    sections="keep",
    dividers=False,
    pdf=False,
    engine="auto",
    close_powerpoint=False,
    overwrite=False,
    format=None,
    passwords=(),
    output_password=None,
    log_file=None,
    progress=None,
):
    """Merge `sources` into one presentation and return the job's report.

    sources: paths (str or os.PathLike), or (path, slides) pairs where slides
    is a range such as "1-3,7,10-" numbered as PowerPoint numbers them.
    output: the file to write (its extension gives the format), or a folder
    (an existing one, or a path ending with a separator) in which a new
    Combined.<format> is made. An existing output file is replaced only with
    overwrite=True, and then only once the merge has succeeded.

    progress(Progress) is called as the job moves on; returning False stops
    the job (nothing is written, MergeStoppedError is raised), and an exception
    it raises stops the job too and is raised again from merge(). Once the
    "saving" step is told, a stop comes too late: the output is written (an
    exception raised then still comes out of merge(), with a note saying so).
    The GIL is released while the engine works, so other threads run meanwhile;
    a Ctrl+C stops the job at its next step.
    """
    if isinstance(sources, (str, bytes, os.PathLike)):
        raise TypeError("sources must be a list of paths, not one path")
    if isinstance(passwords, (str, bytes)):
        raise TypeError("passwords must be a list of str, not one str")
    folder, path, fmt = _output(output, format)
    options = {
        "keep_formatting": bool(keep_formatting),
        "base": _path(base, "base"),
        "slide_size": _text(slide_size, "slide_size"),
        "sections": _text(sections, "sections"),
        "dividers": bool(dividers),
        "pdf": bool(pdf),
        "engine": _text(engine, "engine"),
        "close_powerpoint": bool(close_powerpoint),
        "folder": folder,
        "path": path,
        "format": _text(fmt, "format"),
        "overwrite": bool(overwrite),
        "passwords": [_text(password, "a password") for password in passwords],
        "output_password": _text(output_password or "", "output_password"),
        "log_file": _path(log_file, "log_file"),
    }
    callback = None
    if progress is not None:
        if not callable(progress):
            raise TypeError("progress must be callable")

        def callback(index, count, step_path, step):
            return progress(Progress(index, count, step_path, step))

    report, raised = _native.merge([_source(item) for item in sources], options, callback)
    if raised is not None:
        if report["written"] and hasattr(raised, "add_note"):
            # Raised once the output was being saved: too late to stop the job.
            raised.add_note(f"tavisk: the merge went on to its end and wrote {report['output_path']}")
        raise raised
    error = _ERRORS.get(report["status"])
    if error is not None:
        raise error(report)
    return report


def check_slide_range(slides):
    """None when `slides` is a slide range merge() takes, else what is wrong with it."""
    return _native.check_slide_range(slides)
