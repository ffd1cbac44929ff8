// tavisk._native: the merge interface for Python. The package's __init__.py
// turns keyword arguments into the request this module takes and its status
// into exceptions; this file only crosses the language border.

#include "tavisk/merge.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace tavisk::api;

namespace {

// Text from the engine: UTF-8, with what is not UTF-8 replaced rather than refused.
py::str Text(const std::string& text)
{
    PyObject* object = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(object);
}

py::object TextOrNone(const std::string& text)
{
    return text.empty() ? py::object(py::none()) : py::object(Text(text));
}

// A path as the file system spells it: bytes that are no UTF-8 come back as
// os.fsdecode gives them, so that they name the same file again.
py::object PathOrNone(const std::string& path)
{
    if (path.empty())
        return py::none();
    PyObject* object = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(object);
}

const char* StatusName(Status status)
{
    switch (status) {
    case Status::Merged: return "merged";
    case Status::Partly: return "partly";
    case Status::Stopped: return "stopped";
    case Status::Invalid: return "invalid";
    case Status::OutputExists: return "output-exists";
    case Status::EngineUnavailable: return "engine-unavailable";
    case Status::Failed: return "failed";
    }
    return "failed";
}

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::NotReached: return "not-reached";
    case Outcome::Merged: return "merged";
    case Outcome::Partly: return "partly";
    case Outcome::Failed: return "failed";
    }
    return "not-reached";
}

const char* StepName(Step step)
{
    switch (step) {
    case Step::Source: return "source";
    case Step::Merged: return "merged";
    case Step::Failed: return "failed";
    case Step::Saving: return "saving";
    }
    return "source";
}

py::list Texts(const std::vector<std::string>& texts)
{
    py::list list;
    for (const std::string& text : texts)
        list.append(Text(text));
    return list;
}

py::tuple Size(const SlideSize& size)
{
    return py::make_tuple(size.width, size.height);
}

py::dict SourceDict(const SourceReport& source)
{
    py::dict dict;
    dict["path"] = PathOrNone(source.path);
    dict["slides_asked"] = TextOrNone(source.slidesAsked);
    dict["slide_count"] = source.slideCount;
    dict["slides_taken"] = py::cast(source.slidesTaken);
    dict["slides_lost"] = py::cast(source.slidesLost);
    dict["outcome"] = OutcomeName(source.outcome);
    dict["cause"] = TextOrNone(source.cause);
    dict["remarks"] = Texts(source.remarks);
    dict["converted"] = source.converted;
    if (source.fitted) {
        py::dict fitted;
        fitted["from"] = Size(source.fittedFrom);
        fitted["to"] = Size(source.fittedTo);
        dict["fitted"] = fitted;
    } else {
        dict["fitted"] = py::none();
    }
    return dict;
}

py::dict ReportDict(const Report& report)
{
    py::dict dict;
    dict["status"] = StatusName(report.status);
    dict["error"] = TextOrNone(report.error);
    dict["written"] = report.written;
    dict["output_path"] = PathOrNone(report.outputPath);
    dict["output_bytes"] = report.outputBytes;
    dict["output_protected"] = report.outputProtected;
    dict["pdf_path"] = PathOrNone(report.pdfPath);
    dict["pdf_error"] = TextOrNone(report.pdfError);
    dict["warnings"] = Texts(report.warnings);
    dict["seconds"] = report.seconds;
    py::list sources;
    for (const SourceReport& source : report.sources)
        sources.append(SourceDict(source));
    dict["sources"] = sources;
    dict["json"] = Text(report.json);
    return dict;
}

template <typename Enum>
Enum Choice(const std::string& name, std::initializer_list<std::pair<const char*, Enum>> choices, const char* what)
{
    for (const auto& [text, value] : choices)
        if (name == text)
            return value;
    std::string known;
    for (const auto& choice : choices)
        known += std::string(known.empty() ? "" : ", ") + "'" + choice.first + "'";
    throw py::value_error(std::string(what) + " must be one of " + known + ", not '" + name + "'");
}

// The progress callback's side of the job: the Python callable, and the
// exception it raised (given back by merge() once the engine has ended).
struct Callback {
    py::object function; // None: no callback, only the check for Ctrl+C
    py::object raised;   // None until the callback raises

    // Called by the engine on the merging thread, without the GIL.
    bool operator()(const Progress& progress)
    {
        py::gil_scoped_acquire gil;
        if (!raised.is_none())
            return false;
        try {
            // A Ctrl+C while the engine ran stops the job here, as an exception
            // from the callback does.
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
            if (function.is_none())
                return true;
            py::object answer = function(progress.index, progress.count, PathOrNone(progress.path),
                                         StepName(progress.step));
            return answer.ptr() != Py_False;
        } catch (py::error_already_set& error) {
            // Kept as the exception object with its traceback, to be raised again.
            error.restore();
            PyObject* type = nullptr;
            PyObject* value = nullptr;
            PyObject* trace = nullptr;
            PyErr_Fetch(&type, &value, &trace);
            PyErr_NormalizeException(&type, &value, &trace);
            if (trace)
                PyException_SetTraceback(value, trace);
            raised = py::reinterpret_steal<py::object>(value);
            Py_XDECREF(type);
            Py_XDECREF(trace);
            return false;
        }
    }
};

// merge(sources, options, progress) -> (report, exception the callback raised or None)
//   sources: [(path bytes, slides str)], options: dict of the request's fields
//   with the names __init__.py gives them, progress: callable or None.
py::tuple MergeJob(const std::vector<std::pair<py::bytes, std::string>>& sources, const py::dict& options,
                   const py::object& progress)
{
    auto text = [&](const char* key) { return options[key].cast<std::string>(); };
    auto flag = [&](const char* key) { return options[key].cast<bool>(); };

    Request request;
    for (const auto& [path, slides] : sources)
        request.sources.push_back(Source{std::string(path), slides});
    request.options.formatting = flag("keep_formatting") ? Formatting::Keep : Formatting::Destination;
    request.options.base = options["base"].cast<py::bytes>();
    request.options.slideSize = text("slide_size");
    request.options.sections = Choice<Sections>(
        text("sections"), {{"keep", Sections::Keep}, {"per-source", Sections::PerSource}, {"none", Sections::None}},
        "sections");
    request.options.dividers = flag("dividers");
    request.options.pdf = flag("pdf");
    request.options.engine = Choice<Engine>(
        text("engine"), {{"auto", Engine::Automatic}, {"native", Engine::Native}, {"powerpoint", Engine::PowerPoint}},
        "engine");
    request.options.closePowerPoint = flag("close_powerpoint");
    request.output.folder = options["folder"].cast<py::bytes>();
    request.output.path = options["path"].cast<py::bytes>();
    request.output.format = text("format");
    request.output.overwrite = flag("overwrite");
    request.passwords = options["passwords"].cast<std::vector<std::string>>();
    request.outputPassword = text("output_password");
    request.logFile = options["log_file"].cast<py::bytes>();

    Callback callback{progress, py::none()};
    // The engine calls a copy of this; the Python objects stay in `callback`,
    // whose references are only touched with the GIL held.
    request.progress = [&callback](const Progress& step) { return callback(step); };

    Report report;
    {
        py::gil_scoped_release released;
        report = Merge(request);
    }
    return py::make_tuple(ReportDict(report), callback.raised);
}

} // namespace

PYBIND11_MODULE(_native, module)
{
    module.doc() = "The merge engine of Quarvel Tavisk (use the package tavisk).";
    module.def("merge", &MergeJob, py::arg("sources"), py::arg("options"), py::arg("progress"));
    module.def(
        "check_slide_range",
        [](const std::string& slides) -> py::object {
            std::string error;
            if (CheckSlideRange(slides, &error))
                return py::none();
            return Text(error);
        },
        py::arg("slides"));
    module.def("version", [] { return std::string(Version()); });
}
