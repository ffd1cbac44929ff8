import os
from typing import Callable, Iterable, List, Literal, NamedTuple, Optional, Tuple, TypedDict, Union

__version__: str

StrPath = Union[str, "os.PathLike[str]"]
Source = Union[StrPath, Tuple[StrPath, Optional[str]]]
Step = Literal["source", "merged", "failed", "saving"]
Status = Literal["merged", "partly", "stopped", "invalid", "output-exists", "engine-unavailable", "failed"]
Outcome = Literal["not-reached", "merged", "partly", "failed"]

class Progress(NamedTuple):
    index: int
    count: int
    path: Optional[str]
    step: Step

# The source's slide size and the output's, width and height in points
# ("from" is a keyword, hence the functional form).
FittedSizes = TypedDict("FittedSizes", {"from": Tuple[float, float], "to": Tuple[float, float]})

class SourceReport(TypedDict):
    path: str
    slides_asked: Optional[str]
    slide_count: int
    slides_taken: List[int]
    slides_lost: List[int]
    outcome: Outcome
    cause: Optional[str]
    remarks: List[str]
    converted: bool
    fitted: Optional[FittedSizes]

class Report(TypedDict):
    status: Status
    error: Optional[str]
    written: bool
    output_path: Optional[str]
    output_bytes: int
    output_protected: bool
    pdf_path: Optional[str]
    pdf_error: Optional[str]
    warnings: List[str]
    seconds: float
    sources: List[SourceReport]
    json: str

class MergeError(Exception):
    report: Report
    def __init__(self, report: Report) -> None: ...
    @property
    def failed_sources(self) -> List[SourceReport]: ...

class NothingWrittenError(MergeError): ...
class InvalidRequestError(NothingWrittenError, ValueError): ...
class OutputExistsError(NothingWrittenError): ...
class EngineUnavailableError(NothingWrittenError): ...
class MergeStoppedError(NothingWrittenError): ...
class SourcesFailedError(MergeError): ...

def merge(
    sources: Iterable[Source],
    output: StrPath,
    *,
    keep_formatting: bool = ...,
    base: Optional[StrPath] = ...,
    slide_size: str = ...,
    sections: Literal["keep", "per-source", "none"] = ...,
    dividers: bool = ...,
    pdf: bool = ...,
    engine: Literal["auto", "native", "powerpoint"] = ...,
    close_powerpoint: bool = ...,
    overwrite: bool = ...,
    format: Optional[Literal["pptx", "pptm", "ppsx", "ppsm", "ppt", "pps"]] = ...,
    passwords: Iterable[str] = ...,
    output_password: Optional[str] = ...,
    log_file: Optional[StrPath] = ...,
    progress: Optional[Callable[[Progress], Optional[bool]]] = ...,
) -> Report: ...
def check_slide_range(slides: str) -> Optional[str]: ...
