// The extension module kel._kel: the engine's job model and batch runs over
// the columns of pandas frames. The Python package `kel` wraps it; this file
// only converts between Python objects and the engine's columns and rows.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <yaml-cpp/yaml.h>

#include <exception>

#include "column_type.h"
#include "columns.h"
#include "csv_ranges.h"
#include "exit_codes.h"
#include "frame_io.h"
#include "huge_page_arenas.h"
#include "job.h"
#include "job_runs.h"
#include "object_block.h"
#include "partition_stability.h"
#include "sql_partitions.h"
#include "text_util.h"

namespace py = pybind11;
using namespace kelpy;
using kelmask::ColumnInfo;
using kelmask::ColumnType;

namespace {

// Raises kel.JobError / kel.ProviderError (defined in kel/_errors.py).
[[noreturn]] void Raise(const char *cls, py::object instance) {
    PyErr_SetObject(py::module_::import("kel._errors").attr(cls).ptr(), instance.ptr());
    throw py::error_already_set();
}

[[noreturn]] void RaiseJobError(const std::string &what) {
    Raise("JobError", py::module_::import("kel._errors").attr("JobError")(what));
}

[[noreturn]] void RaiseStartError(const ProviderStartError &e) {
    Raise("ProviderError", py::module_::import("kel._errors").attr("ProviderError")(
                               e.what(), py::arg("message") = e.message, py::arg("code") = e.code,
                               py::arg("column") = e.column.empty() ? py::object(py::none()) : py::str(e.column)));
}

ColumnType TypeNamed(const std::string &name) {
    ColumnType type;
    std::string error;
    if (!kelmask::ParseColumnType(name, &type, &error)) RaiseJobError("type '" + name + "': " + error);
    return type;
}

ColumnKind KindNamed(const std::string &kind) {
    if (kind == "text") return ColumnKind::Text;
    if (kind == "int") return ColumnKind::Int;
    if (kind == "float") return ColumnKind::Float;
    if (kind == "datetime") return ColumnKind::Timestamp;
    if (kind == "date") return ColumnKind::Date;
    throw py::value_error("unknown column kind '" + kind + "'");
}

const char *DefaultTypeName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Int: return "bigint";
        case ColumnKind::Float: return "double";
        case ColumnKind::Timestamp: return "timestamp";
        case ColumnKind::Date: return "date";
        default: return "text";
    }
}

// A frame column's values handed in by kel._frame: the values array and,
// for every kind but float, a NULL mask (or None).
struct PyColumn {
    py::object values;
    py::object nulls;
};

// The input columns of a run and what they read from.
struct Inputs {
    std::vector<InputColumn> columns;
    // The objects of the text columns, one row of `texts` per column: a
    // copy of the frame's object arrays holding a reference to every
    // object, so that the workers may read them while the frame changes.
    // The results replace them row by row (see FrameTarget).
    py::array texts;
    std::vector<py::object> arrays;  // the arrays numbers and NULL masks are read from
    std::vector<py::object> keep;    // the str of objects that are not str
};

// Reads the Python side of the columns (GIL held): copies the object
// arrays of text columns and finds the UTF-8 of those that are not
// compact ASCII str (whose bytes are read in place during the run).
// `frame`: NaN, NaT and pd.NA are NULL too, as pandas has them (else only
// None is).
void ReadColumns(const std::vector<std::string> &names, const std::vector<std::string> &kinds,
                 const std::vector<PyColumn> &columns, size_t rows, Inputs *inputs, bool frame = true) {
    size_t texts = 0, copied = 0;
    for (const std::string &kind : kinds) texts += KindNamed(kind) == ColumnKind::Text;
    inputs->texts = ObjectBlock(texts, rows);
    auto **copy = reinterpret_cast<PyObject **>(inputs->texts.mutable_data());
    for (size_t c = 0; c < names.size(); ++c) {
        inputs->columns.emplace_back();
        InputColumn &in = inputs->columns.back();
        in.name = names[c];
        in.kind = KindNamed(kinds[c]);
        const PyColumn &col = columns[c];
        if (!col.nulls.is_none()) {
            auto mask = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(col.nulls);
            if (!mask || static_cast<size_t>(mask.size()) != rows) throw py::value_error("bad NULL mask of " + in.name);
            in.nulls = mask.data();
            inputs->arrays.push_back(mask);
        }
        switch (in.kind) {
            case ColumnKind::Text: {
                py::array values = py::array::ensure(col.values);
                if (!values || values.dtype().kind() != 'O' || values.ndim() != 1 ||
                    !(values.flags() & py::array::c_style) || static_cast<size_t>(values.size()) != rows)
                    throw py::value_error("bad values of " + in.name);
                auto *const *objects = reinterpret_cast<PyObject *const *>(values.data());
                PyObject **held = copy + rows * copied++;
                in.objects = reinterpret_cast<void *const *>(held);
                py::object isNull;  // kel._frame._is_null, for objects that are not str
                for (size_t i = 0; i < rows; ++i) {
                    PyObject *o = held[i] = Py_XNewRef(objects[i]);
                    if ((in.nulls && in.nulls[i]) || !o || o == Py_None) continue;
                    if (PyUnicode_CheckExact(o) && PyUnicode_IS_COMPACT_ASCII(o)) continue;
                    if (!PyUnicode_Check(o)) {
                        if (frame && !isNull) isNull = py::module_::import("kel._frame").attr("_is_null");
                        if (frame && isNull(py::handle(o)).cast<bool>()) {
                            if (in.ownNulls.empty()) {
                                in.ownNulls.assign(rows, 0);
                                if (in.nulls) std::copy(in.nulls, in.nulls + rows, in.ownNulls.begin());
                                in.nulls = in.ownNulls.data();
                            }
                            in.ownNulls[i] = 1;
                            continue;
                        }
                        inputs->keep.push_back(py::str(py::handle(o)));
                        o = inputs->keep.back().ptr();
                    }
                    Py_ssize_t size = 0;
                    const char *data = PyUnicode_AsUTF8AndSize(o, &size);
                    if (!data) throw py::error_already_set();
                    in.otherRows.push_back(i);
                    in.otherText.emplace_back(data, static_cast<size_t>(size));
                }
                break;
            }
            case ColumnKind::Float: {
                auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(col.values);
                if (!values || static_cast<size_t>(values.size()) != rows) throw py::value_error("bad values of " + in.name);
                inputs->arrays.push_back(values);
                in.floats = values.data();
                break;
            }
            default: {
                auto values = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(col.values);
                if (!values || static_cast<size_t>(values.size()) != rows) throw py::value_error("bad values of " + in.name);
                inputs->arrays.push_back(values);
                in.ints = values.data();
                break;
            }
        }
    }
}

py::dict ReportDict(const JobRun &run, const std::vector<OutputProblem> &problems) {
    py::dict report;
    const kelmask::RunResult &r = run.result;
    report["rows_read"] = r.read;
    report["rows_written"] = r.written;
    report["rows_failed"] = r.failed;
    report["exit_code"] = r.exitCode;
    report["message"] = r.message;
    py::list rules;
    for (const kelmask::RuleStats &s : r.rules) {
        py::dict rule;
        rule["label"] = s.label;
        rule["masked"] = s.masked;
        rule["unchanged"] = s.unchanged;
        rule["null_kept"] = s.nullKept;
        rule["failed"] = s.failed;
        py::dict statuses;
        for (const auto &[status, count] : s.byStatus) statuses[py::int_(status)] = count;
        rule["statuses"] = statuses;
        rules.append(rule);
    }
    report["rules"] = rules;
    py::list errors;
    for (const RowErrorRecord &e : run.errors) errors.append(py::make_tuple(e.group, e.row, e.column, e.message));
    for (const OutputProblem &p : problems) errors.append(py::make_tuple("output", p.row, p.column, p.message));
    report["errors"] = errors;
    report["error_count"] = run.errorCount + static_cast<long>(problems.size());
    report["messages"] = run.messages;
    return report;
}

// Raises a failure of the engine as kel.JobError, kel.IoError or
// kel.ProviderError; anything else (the framework did not start) goes on as
// RuntimeError.
void RaiseFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const kelmask::JobError &e) {
        RaiseJobError(e.what());
    } catch (const kelmask::IoError &e) {
        Raise("IoError", py::module_::import("kel._errors").attr("IoError")(e.what()));
    } catch (const ProviderStartError &e) {
        RaiseStartError(e);
    }
}

// Runs f() with the GIL released; its exceptions are raised as Python's.
template <typename F>
auto WithoutGil(F f) {
    decltype(f()) result{};
    std::exception_ptr failure;
    {
        py::gil_scoped_release release;
        try {
            result = f();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) RaiseFailure(failure);
    return result;
}

// A job used on frames needs no source or target: standard input and
// output stand in for missing ones (added at the end, so that the lines of
// messages stay those of the text).
std::string WithEnds(const std::string &text) {
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception &) {
        return text;  // the parser reports it
    }
    if (!root.IsMap()) return text;
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!root["source"]) out += "source: {csv: \"-\"}\n";
    if (!root["target"]) out += "target: {csv: \"-\"}\n";
    return out;
}

class PyJob {
public:
    PyJob(const std::string &text, const std::string &file) : text_(text), file_(file) {
        try {
            job_ = kelmask::ParseJob(WithEnds(text), file);
        } catch (const kelmask::JobError &e) {
            RaiseJobError(e.what());
        }
        key_ = NewJobKey();
    }
    ~PyJob() { ForgetJob(key_); }

    // The declared type of a column, if the job's source declares one.
    py::object DeclaredType(const std::string &column) const {
        for (const kelmask::DeclaredType &d : job_.source.types)
            if (kelmask::EqualsNoCase(d.column, column)) return py::str(kelmask::ColumnTypeName(d.type));
        return py::none();
    }

    py::list UnstableRules() const {
        py::list out;
        for (const kelmask::UnstableRule &u : kelmask::PartitionUnstableRules(job_))
            out.append(py::make_tuple(u.rule, u.reason));
        return out;
    }

    py::dict Summary() const {
        py::dict d;
        d["file"] = job_.file;
        d["batch_size"] = job_.batchSize;
        d["on_error"] = job_.onError == kelmask::OnError::Abort ? "abort" : "null";
        auto endpoint = [](const kelmask::Endpoint &e) {
            py::dict x;
            x["kind"] = e.kind == kelmask::EndpointKind::Csv ? "csv" : "odbc";
            x["path"] = e.path;
            x["delimiter"] = std::string(1, e.delimiter);
            x["connection"] = e.connection;
            x["schema"] = e.schema;
            x["table"] = e.table;
            x["query"] = e.query;
            x["if_exists"] = e.ifExists == kelmask::IfExists::Replace ? "replace"
                             : e.ifExists == kelmask::IfExists::Fail  ? "fail"
                                                                      : "append";
            return x;
        };
        d["source"] = endpoint(job_.source);
        d["target"] = endpoint(job_.target);
        py::list rules;
        for (const kelmask::Rule &r : job_.rules) {
            py::dict x;
            x["name"] = r.name;
            x["provider"] = r.provider;
            x["columns"] = r.columns;
            rules.append(x);
        }
        d["rules"] = rules;
        return d;
    }

    // Masks columns of one frame; returns ([(values, nulls)], report).
    py::tuple MaskColumns(const std::vector<std::string> &names, const std::vector<std::string> &kinds,
                          const std::vector<PyColumn> &columns, size_t rows, int threads) {
        UseHugePageArenas();
        Inputs inputs;
        ReadColumns(names, kinds, columns, rows, &inputs);
        std::vector<OutputColumn> outputs(inputs.columns.size());
        for (size_t c = 0; c < outputs.size(); ++c) outputs[c].kind = inputs.columns[c].kind;
        return Run(Infos(inputs.columns), inputs, rows, &outputs, key_, job_, threads);
    }

    // Column types: as the job's source declares them, else from the kinds.
    std::vector<ColumnInfo> Infos(const std::vector<InputColumn> &inputs) const {
        std::vector<ColumnInfo> infos;
        for (const InputColumn &in : inputs) {
            py::object declared = DeclaredType(in.name);
            infos.push_back({in.name, TypeNamed(declared.is_none() ? DefaultTypeName(in.kind)
                                                                   : declared.cast<std::string>())});
        }
        return infos;
    }

    // Runs `job` over the columns with the GIL released.
    static py::tuple Run(const std::vector<ColumnInfo> &infos, const Inputs &inputs, size_t rows,
                         std::vector<OutputColumn> *outputs, uint64_t key, const kelmask::Job &job, int threads) {
        std::vector<py::array> values(outputs->size());
        // The results of text columns replace the inputs in their block: a
        // frame of text columns only takes it as its block uncopied.
        const py::array &block = inputs.texts;
        std::vector<py::array> nulls(outputs->size());
        auto length = std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)};
        for (size_t c = 0, k = 0; c < outputs->size(); ++c) {
            OutputColumn &o = (*outputs)[c];
            nulls[c] = py::array(py::dtype("bool"), length);
            o.nulls = static_cast<uint8_t *>(nulls[c].mutable_data());
            switch (o.kind) {
                case ColumnKind::Text:
                    values[c] = block[py::int_(k++)];
                    o.objects = static_cast<void **>(values[c].mutable_data());
                    break;
                case ColumnKind::Float:
                    values[c] = py::array_t<double>(length);
                    o.floats = static_cast<double *>(values[c].mutable_data());
                    break;
                default:
                    values[c] = py::array_t<int64_t>(length);
                    o.ints = static_cast<int64_t *>(values[c].mutable_data());
                    break;
            }
        }
        JobRun run;
        std::vector<OutputProblem> problems;
        size_t written = 0;
        {
            FrameSource source(infos, inputs.columns, rows);
            FrameTarget frame(outputs, inputs.columns, rows);
            run = WithoutGil([&] { return RunJob(job, key, source, frame, threads); });
            problems = frame.Problems();
            written = frame.Written();
        }
        py::list out;
        for (size_t c = 0; c < outputs->size(); ++c) {
            if ((*outputs)[c].kind == ColumnKind::Text) {
                // The rows of a run that stopped that were not written are None.
                auto **slots = reinterpret_cast<PyObject **>((*outputs)[c].objects);
                for (size_t i = written; i < rows; ++i) Py_XSETREF(slots[i], Py_NewRef(Py_None));
            }
            out.append(py::make_tuple(values[c], nulls[c]));
        }
        return py::make_tuple(out, ReportDict(run, problems));
    }

    py::tuple SourceKeys(const std::string &key) const {
        KeyRange range = WithoutGil([&] { return SourceKeyRange(job_, key); });
        if (range.empty) return py::make_tuple(py::none(), py::none());
        return py::make_tuple(range.low, range.high);
    }

    // `names`: the columns of a CSV source (text unless the job declares
    // their types); empty for a source table.
    void Prepare(const std::vector<std::string> &names) const {
        std::vector<ColumnInfo> columns;
        for (const std::string &name : names) {
            py::object declared = DeclaredType(name);
            columns.push_back({name, TypeNamed(declared.is_none() ? "text" : declared.cast<std::string>())});
        }
        WithoutGil([&] {
            PrepareTarget(job_, columns);
            return 0;
        });
    }

    py::dict RunKeys(const std::string &key, int64_t low, int64_t high, const std::string &csvPath) {
        JobRun run = WithoutGil([&] { return RunKeyRange(job_, key_, key, low, high, csvPath); });
        return ReportDict(run, {});
    }

    // (columns, partitions): the records of the CSV files split into
    // `count` partitions, each a list of (path, begin, end, line) ranges.
    py::tuple PlanCsv(const std::vector<std::string> &files, size_t count) const {
        CsvPlan plan = WithoutGil([&] { return PlanCsvPartitions(job_, files, count); });
        py::list partitions;
        for (const std::vector<CsvRange> &ranges : plan.partitions) {
            py::list part;
            for (const CsvRange &r : ranges) part.append(py::make_tuple(r.path, r.begin, r.end, r.line));
            partitions.append(part);
        }
        return py::make_tuple(plan.columns, partitions);
    }

    // Masks the rows of CSV ranges (from PlanCsv) into the job's target.
    py::dict RunCsv(const std::vector<std::tuple<std::string, uint64_t, uint64_t, long>> &pieces,
                    const std::string &csvPath) {
        std::vector<CsvRange> ranges;
        for (const auto &[path, begin, end, line] : pieces) ranges.push_back({path, begin, end, line});
        JobRun run = WithoutGil([&] {
            std::unique_ptr<kelmask::RowSource> source = OpenCsvRanges(job_, std::move(ranges));
            std::unique_ptr<kelmask::RowTarget> target = OpenPartitionTarget(job_, csvPath);
            return RunJob(job_, key_, *source, *target);
        });
        return ReportDict(run, {});
    }

    const std::string &Text() const { return text_; }
    const std::string &File() const { return file_; }

private:
    std::string text_, file_;
    kelmask::Job job_;
    uint64_t key_ = 0;
};

// kel.mask: a one-column job over the given values, started for this call.
py::tuple MaskValues(const std::string &provider, const py::list &values, const std::string &method,
                     const std::string &typeName, const std::vector<std::pair<std::string, py::object>> &operands) {
    kelmask::Job job;
    job.file = "kel.mask";
    kelmask::Rule rule;
    rule.name = "mask";
    rule.provider = provider;
    rule.columns = {"VALUE"};
    if (kelmask::EqualsNoCase(method, "mask")) rule.method = VRAX_METHOD_MASK;
    else if (kelmask::EqualsNoCase(method, "random")) rule.method = VRAX_METHOD_RANDOM;
    else RaiseJobError("method must be mask or random, not '" + method + "'");
    ColumnType type = TypeNamed(typeName);
    try {
        for (const auto &[name, value] : operands)
            rule.operands.push_back(kelmask::ParseOperandSetting(
                name, value.is_none() ? "" : py::str(value).cast<std::string>(), value.is_none(), name + ": "));
    } catch (const kelmask::JobError &e) {
        RaiseJobError(e.what());
    }
    job.rules.push_back(rule);

    size_t rows = values.size();
    py::array objects = ObjectBlock(1, rows)[py::int_(0)];
    auto **slots = reinterpret_cast<PyObject **>(objects.mutable_data());
    for (size_t i = 0; i < rows; ++i) slots[i] = Py_NewRef(values[i].ptr());
    Inputs inputs;
    ReadColumns({"VALUE"}, {"text"}, {PyColumn{objects, py::none()}}, rows, &inputs, false);
    std::vector<OutputColumn> outputs(1);
    py::tuple result = PyJob::Run({{"VALUE", type}}, inputs, rows, &outputs, 0, job, 1);
    return result;
}

}  // namespace

PYBIND11_MODULE(_kel, m) {
    m.doc() = "KEL masking engine (use the package kel)";
    py::class_<PyColumn>(m, "_Column").def(py::init<py::object, py::object>());
    py::class_<PyJob>(m, "_Job")
        .def(py::init<const std::string &, const std::string &>(), py::arg("text"), py::arg("file"))
        .def("declared_type", &PyJob::DeclaredType)
        .def("unstable_rules", &PyJob::UnstableRules)
        .def("summary", &PyJob::Summary)
        .def("mask_columns", &PyJob::MaskColumns, py::arg("names"), py::arg("kinds"), py::arg("columns"), py::arg("rows"),
             py::arg("threads") = 1)
        .def("key_range", &PyJob::SourceKeys)
        .def("prepare_target", &PyJob::Prepare)
        .def("run_keys", &PyJob::RunKeys)
        .def("plan_csv", &PyJob::PlanCsv)
        .def("run_csv", &PyJob::RunCsv)
        .def_property_readonly("text", &PyJob::Text)
        .def_property_readonly("file", &PyJob::File);
    m.def("mask_values", &MaskValues);
    m.def("shutdown", &StopFramework);
    m.attr("EXIT_ROWS_FAILED") = static_cast<int>(kelmask::kExitRowsFailed);
    m.attr("EXIT_ABORTED") = static_cast<int>(kelmask::kExitAborted);
    m.attr("EXIT_IO_ERROR") = static_cast<int>(kelmask::kExitIoError);
}
