// Reading a job file (YAML) into a Job. Every check that needs no data
// happens here: unknown keys and names, wrong value kinds, bad types.
#include <yaml-cpp/yaml.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "job.h"
#include "text_util.h"

namespace kelmask {

// A line of 0 or less drops the ":LINE" part and an empty key drops the key part, so ("job.yaml",
// 0, "", "x") gives "job.yaml: x". An empty `what` leaves a prefix ending in ": ", which ParseRule
// builds for Operand to extend.
std::string JobMessage(const std::string &file, int line, const std::string &key, const std::string &what) {
    std::string m = file;
    if (line > 0) m += ":" + std::to_string(line);
    m += ": ";
    if (!key.empty()) m += "key '" + key + "': ";
    return m + what;
}

namespace {

// Walks a loaded YAML tree into a Job and throws JobError at the first problem. file_ only
// prefixes messages built through Fail and JobMessage; Operand takes its prefix ready-made, so
// ParseOperandSetting can pass an empty file name.
class Parser {
public:
    explicit Parser(std::string file) : file_(std::move(file)) {}

    // Repeated keys are refused over the whole tree before anything is read, so a repeated key is
    // reported as such rather than being read silently.
    Job Parse(const YAML::Node &root) {
        Job job;
        job.file = file_;
        if (!root.IsMap()) Fail(root, "", "the job file must be a mapping with the keys source, target and rules");
        RefuseDuplicateKeys(root);
        CheckKeys(root, {"source", "target", "batch_size", "on_error", "rules"}, "");
        job.source = ParseEndpoint(Required(root, "source", ""), "source", true);
        job.target = ParseEndpoint(Required(root, "target", ""), "target", false);
        if (root["batch_size"]) {
            YAML::Node n = root["batch_size"];
            int32_t v = 0;
            std::string error;
            // Read as a value expression like operand values and kept within 1 to 1000000, so 0,
            // -5 or a mapping all give the same message.
            if (!n.IsScalar() || !ParseValueExpression(n.Scalar(), &v, &error) || v < 1 || v > 1000000)
                Fail(n, "batch_size", "must be a number from 1 to 1000000");
            job.batchSize = v;
        }
        if (root["on_error"]) {
            YAML::Node n = root["on_error"];
            // A YAML null (`on_error:` or `~`) counts as "null". A non-scalar becomes "" and is
            // refused. Spelling is compared case-insensitively, so "ABORT" is accepted.
            std::string v = n.IsNull() ? "null" : n.IsScalar() ? n.Scalar() : "";
            if (EqualsNoCase(v, "null")) job.onError = OnError::Null;
            else if (EqualsNoCase(v, "abort")) job.onError = OnError::Abort;
            else Fail(n, "on_error", "must be null (failed values are written as NULL) or abort");
        }
        YAML::Node rules = Required(root, "rules", "");
        // An empty list copies the source as it is (loading or dumping a table).
        if (!rules.IsSequence()) Fail(rules, "rules", "must be a list of rules ([] copies the source unchanged)");
        // Each rule gets its index for key names such as "rules[2].provider"; the order of the
        // list is kept.
        for (size_t i = 0; i < rules.size(); ++i) job.rules.push_back(ParseRule(rules[i], i));
        // Names are compared upper-cased, so "Mask" and "MASK" collide, and an explicit "Rule 2"
        // collides with the default name of the second rule.
        std::set<std::string> names;
        for (const Rule &r : job.rules)
            if (!names.insert(ToUpperAscii(r.name)).second)
                throw JobError(JobMessage(file_, r.line, "name", "two rules are named '" + r.name + "'"));
        return job;
    }

    // Shared by job files and ParseOperandSetting. `where` is a ready message prefix, and every
    // error is thrown with it. An unknown name is refused with the closest known name when
    // ClosestOperandName offers one. The returned setting takes the operand's canonical name, id
    // and kind from the table rather than from the spelling given.
    OperandSetting Operand(const std::string &name, const YAML::Node &value, int keyLine,
                           const std::string &where) {
        OperandSetting s;
        const OperandName *known = FindOperand(name);
        if (!known) {
            std::string hint = ClosestOperandName(name);
            throw JobError(where + "unknown operand '" + name + "'" +
                           (hint.empty() ? std::string() : " (did you mean " + hint + "?)"));
        }
        s.name = known->name;
        s.id = known->id;
        s.kind = known->kind;
        s.line = keyLine;
        std::string kindHelp = std::string(" (") + s.name + " is a [" + KindName(s.kind) + "] operand)";
        // A missing node counts as null, like an explicit null. Besides scalars, only a list for a
        // Value operand is let through.
        bool isNull = !value.IsDefined() || value.IsNull();
        if (!isNull && !value.IsScalar() && !(value.IsSequence() && s.kind == OperandKind::Value))
            throw JobError(where + "expects a single value" + kindHelp);
        switch (s.kind) {
            case OperandKind::None:
                // A None operand accepts no value, an empty one or "true" in any case; "false" or
                // a number is refused.
                if (!isNull && !EqualsNoCase(value.Scalar(), "true") && !value.Scalar().empty())
                    throw JobError(where + "takes no value; write it with an empty value or true" + kindHelp);
                break;
            case OperandKind::Text:
                // Text is kept as written, without environment expansion, and must be valid UTF-8.
                if (isNull) throw JobError(where + "needs a text" + kindHelp);
                s.hasText = true;
                s.text = value.Scalar();
                if (!IsValidUtf8(s.text)) throw JobError(where + "text is not valid UTF-8");
                break;
            case OperandKind::Value: {
                if (isNull) throw JobError(where + "needs a number or constant names" + kindHelp);
                std::string expression;
                // List items are joined with '|', so [A, B] is read as the expression "A|B", the
                // same way Value reads rule fields.
                if (value.IsSequence()) {
                    for (const auto &item : value) {
                        if (!item.IsScalar()) throw JobError(where + "list items must be numbers or names");
                        expression += (expression.empty() ? "" : "|") + item.Scalar();
                    }
                } else {
                    expression = value.Scalar();
                }
                std::string error;
                if (!ParseValueExpression(expression, &s.value, &error))
                    throw JobError(where + error + kindHelp);
                break;
            }
            // An Any value keeps its text and is also tried as a value expression. A failed
            // reading is no error here. A null leaves hasText false.
            case OperandKind::Any:
                if (!isNull) {
                    s.hasText = true;
                    s.text = value.Scalar();
                    std::string ignored;
                    ParseValueExpression(s.text, &s.value, &ignored);
                }
                break;
        }
        return s;
    }

private:
    // The line comes from the node's mark, so errors point at the offending key or value rather
    // than at the rule.
    [[noreturn]] void Fail(const YAML::Node &node, const std::string &key, const std::string &what) {
        throw JobError(JobMessage(file_, Line(node), key, what));
    }

    // YAML leaves a repeated key to the reader (yaml-cpp keeps both and finds
    // the first); a job file is refused instead, at any depth.
    void RefuseDuplicateKeys(const YAML::Node &root) {
        // An explicit stack instead of recursion walks sequences and mappings to any depth. Keys
        // are compared exactly, so "Name" and "name" are not duplicates here. Only scalar keys are
        // checked, and only values are pushed.
        std::vector<YAML::Node> pending{root};
        while (!pending.empty()) {
            YAML::Node node = pending.back();
            pending.pop_back();
            if (node.IsSequence()) {
                for (const auto &item : node) pending.push_back(item);
            } else if (node.IsMap()) {
                std::set<std::string> keys;
                for (auto it = node.begin(); it != node.end(); ++it) {
                    if (it->first.IsScalar() && !keys.insert(it->first.Scalar()).second)
                        Fail(it->first, it->first.Scalar(), "the key is given twice in one mapping");
                    pending.push_back(it->second);
                }
            }
        }
    }

    // yaml-cpp counts lines from 0, hence the + 1. A negative mark line becomes 0, which
    // JobMessage leaves out.
    static int Line(const YAML::Node &node) {
        YAML::Mark m = node.Mark();
        return m.line >= 0 ? m.line + 1 : 0;
    }

    // A missing key is reported at the line of the enclosing mapping, with the full key path such
    // as "rules[0].provider".
    YAML::Node Required(const YAML::Node &map, const std::string &key, const std::string &prefix) {
        YAML::Node n = map[key];
        if (!n) Fail(map, prefix + key, "is missing");
        return n;
    }

    // Keys must match an allowed name exactly, case included. A non-scalar key shows as "?". The
    // message lists every key allowed at that level.
    void CheckKeys(const YAML::Node &map, std::initializer_list<const char *> allowed, const std::string &prefix) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            std::string key = it->first.IsScalar() ? it->first.Scalar() : "?";
            bool ok = false;
            for (const char *a : allowed) ok = ok || key == a;
            if (!ok) {
                std::string list;
                for (const char *a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
                Fail(it->first, prefix + key, "unknown key (allowed here: " + list + ")");
            }
        }
    }

    // Non-scalars and empty text are refused. With `expand` the text goes through
    // ExpandEnvironment, which this parser uses for paths, connections, schemas, tables and
    // queries but not for names, columns or delimiters.
    std::string Text(const YAML::Node &node, const std::string &key, bool expand) {
        if (!node.IsScalar() || node.Scalar().empty()) Fail(node, key, "must be a non-empty text");
        if (!expand) return node.Scalar();
        std::string out, error;
        if (!ExpandEnvironment(node.Scalar(), &out, &error)) Fail(node, key, error);
        return out;
    }

    // A SQLite database: a path, or a sqlite: URI (sqlite:PATH, or
    // sqlite:///ABSOLUTE/PATH with an empty authority).
    std::string SqlitePath(const YAML::Node &node, const std::string &key) {
        std::string path = Text(node, key, true);
        if (path.rfind("sqlite:", 0) == 0) {
            path.erase(0, 7);
            if (path.rfind("//", 0) == 0) {
                if (path.size() < 3 || path[2] != '/')
                    Fail(node, key, "write sqlite:PATH or sqlite:///ABSOLUTE/PATH (a sqlite: URI names no host)");
                path.erase(0, 2);
            }
            if (path.empty()) Fail(node, key, "the sqlite: URI names no file");
        }
        // Checked after expansion and prefix removal, so a NUL that came from the environment is
        // caught too.
        if (path.find('\0') != std::string::npos) Fail(node, key, "the path contains a NUL character");
        return path;
    }

    Endpoint ParseEndpoint(const YAML::Node &node, const std::string &name, bool isSource) {
        Endpoint e;
        e.line = Line(node);
        if (!node.IsMap()) Fail(node, name, "must be a mapping with csv:, sqlite:, postgresql: or odbc:");
        if (isSource)
            CheckKeys(node, {"csv", "sqlite", "postgresql", "odbc", "password", "delimiter", "schema", "table", "query",
                             "columns"}, name + ".");
        else
            CheckKeys(node, {"csv", "sqlite", "postgresql", "odbc", "password", "delimiter", "schema", "table",
                             "if_exists"}, name + ".");
        int kinds = 0;
        // Exactly one connector key is allowed; none or two give the same message listing all
        // four.
        for (const char *k : {"csv", "sqlite", "postgresql", "odbc"}) kinds += node[k] ? 1 : 0;
        if (kinds != 1)
            Fail(node, name, "give exactly one of csv: (a file, or - for standard " +
                                 std::string(isSource ? "input" : "output") +
                                 "), sqlite: (a database file), postgresql: (a postgresql:// URI or libpq "
                                 "keywords) and odbc: (a connection string or DSN)");
        // A password with any other connector is refused rather than ignored.
        if (node["password"] && !node["postgresql"]) Fail(node["password"], name + ".password", "applies to postgresql: only");
        if (node["csv"]) {
            e.kind = EndpointKind::Csv;
            e.path = Text(node["csv"], name + ".csv", true);
            // The database-only keys are refused for CSV, if_exists included, so a CSV target
            // always keeps the default ifExists.
            for (const char *k : {"schema", "table", "query", "if_exists"})
                if (node[k]) Fail(node[k], name + "." + k, "applies to database tables only");
            if (node["delimiter"]) {
                std::string d = Text(node["delimiter"], name + ".delimiter", false);
                // A literal "\t" or "tab" means a tab. A multi-character string gives c = 0 and is
                // refused with the rest.
                if (d == "\\t" || d == "tab") d = "\t";
                unsigned char c = d.size() == 1 ? static_cast<unsigned char>(d[0]) : 0;
                if (c == 0 || c > 0x7F || c == '"' || c == '\n' || c == '\r')
                    Fail(node["delimiter"], name + ".delimiter",
                         "must be one ASCII character (or tab) other than a quote or line break");
                e.delimiter = d[0];
            }
        } else {
            if (node["sqlite"]) {
                e.kind = EndpointKind::Sqlite;
                e.path = SqlitePath(node["sqlite"], name + ".sqlite");
                if (node["schema"]) Fail(node["schema"], name + ".schema", "a SQLite file has no schemas");
            } else if (node["postgresql"]) {
                e.kind = EndpointKind::Postgres;
                e.connection = Text(node["postgresql"], name + ".postgresql", true);
                if (node["password"]) e.password = Text(node["password"], name + ".password", true);
            } else {
                e.kind = EndpointKind::Odbc;
                e.connection = Text(node["odbc"], name + ".odbc", true);
            }
            if (node["delimiter"]) Fail(node["delimiter"], name + ".delimiter", "applies to csv: only");
            if (node["schema"]) e.schema = Text(node["schema"], name + ".schema", true);
            bool table = static_cast<bool>(node["table"]), query = static_cast<bool>(node["query"]);
            // A source needs exactly one of table: and query:. A target needs table:, and
            // CheckKeys has already refused query: there.
            if (isSource && table == query) Fail(node, name, "give exactly one of table: and query:");
            if (!isSource && !table) Fail(node, name + ".table", "is missing");
            if (table) {
                e.table = Text(node["table"], name + ".table", true);
                e.tableLine = Line(node["table"]);
            }
            if (query) {
                e.query = Text(node["query"], name + ".query", true);
                // schema: qualifies a table only, so it is refused beside query:.
                if (node["schema"]) Fail(node["schema"], name + ".schema", "applies to table: only");
            }
        }
        if (!isSource && node["if_exists"]) {
            // Unlike on_error, these words are matched case-sensitively, so "Replace" is refused.
            std::string v = Text(node["if_exists"], name + ".if_exists", false);
            if (v == "append") e.ifExists = IfExists::Append;
            else if (v == "replace") e.ifExists = IfExists::Replace;
            else if (v == "fail") e.ifExists = IfExists::Fail;
            else Fail(node["if_exists"], name + ".if_exists", "must be append, replace or fail");
        }
        if (isSource && node["columns"]) {
            YAML::Node cols = node["columns"];
            if (!cols.IsMap()) Fail(cols, name + ".columns", "must map column names to types, e.g. BIRTH: date");
            // Each type goes through ParseColumnType, whose own error text is used when it gives
            // one. Columns are compared case-insensitively here, which catches "birth" and "BIRTH"
            // that RefuseDuplicateKeys lets through.
            for (auto it = cols.begin(); it != cols.end(); ++it) {
                DeclaredType d;
                d.column = Text(it->first, name + ".columns", false);
                d.line = Line(it->first);
                std::string error;
                if (!it->second.IsScalar() || !ParseColumnType(it->second.Scalar(), &d.type, &error))
                    Fail(it->second, name + ".columns." + d.column, error.empty() ? "must be a type name" : error);
                for (const DeclaredType &other : e.types)
                    if (EqualsNoCase(other.column, d.column))
                        Fail(it->first, name + ".columns." + d.column, "column declared twice");
                e.types.push_back(d);
            }
        }
        return e;
    }

    // A scalar is read as one expression, and a list is joined with '|' as in Operand. Any other
    // node is refused.
    int32_t Value(const YAML::Node &node, const std::string &key) {
        std::string expression, error;
        if (node.IsSequence()) {
            for (const auto &item : node) {
                if (!item.IsScalar()) Fail(item, key, "list items must be numbers or constant names");
                expression += (expression.empty() ? "" : "|") + item.Scalar();
            }
        } else if (node.IsScalar()) {
            expression = node.Scalar();
        } else {
            Fail(node, key, "must be a number or constant names");
        }
        int32_t v = 0;
        if (!ParseValueExpression(expression, &v, &error)) Fail(node, key, error);
        return v;
    }

    Rule ParseRule(const YAML::Node &node, size_t index) {
        Rule r;
        r.line = Line(node);
        std::string prefix = "rules[" + std::to_string(index) + "].";
        if (!node.IsMap()) Fail(node, "rules[" + std::to_string(index) + "]", "a rule must be a mapping");
        CheckKeys(node, {"name", "provider", "column", "columns", "method", "flags", "error_limit", "trace_flags",
                         "operands"}, prefix);
        // Unnamed rules are labelled by their 1-based position, so rules[0] is "rule 1".
        r.name = node["name"] ? Text(node["name"], prefix + "name", false) : "rule " + std::to_string(index + 1);
        r.provider = Text(Required(node, "provider", prefix), prefix + "provider", false);
        r.providerLine = Line(node["provider"]);
        // Provider names longer than 200 characters are refused here, before any provider is
        // looked up.
        if (r.provider.size() > 200) Fail(node["provider"], prefix + "provider", "name is too long");
        bool one = static_cast<bool>(node["column"]), many = static_cast<bool>(node["columns"]);
        // Giving both column: and columns:, or neither, is one error reported under the key
        // "column".
        if (one == many) Fail(node, prefix + "column", "give the source column with column: NAME or columns: [A, B]");
        if (one) {
            r.columns.push_back(Text(node["column"], prefix + "column", false));
            r.columnsLine = Line(node["column"]);
        } else {
            YAML::Node cols = node["columns"];
            r.columnsLine = Line(cols);
            // An empty list is refused. Names in a list may not hold a comma or a double quote,
            // while a single column: name may.
            if (!cols.IsSequence() || cols.size() == 0) Fail(cols, prefix + "columns", "must be a list of column names");
            for (const auto &c : cols) r.columns.push_back(Text(c, prefix + "columns", false));
            for (const std::string &c : r.columns)
                if (c.find_first_of(",\"") != std::string::npos)
                    Fail(cols, prefix + "columns", "column '" + c + "' contains a comma or a quote; such columns can only be given alone with column:");
        }
        if (node["method"]) {
            YAML::Node m = node["method"];
            std::string v = m.IsScalar() ? m.Scalar() : "";
            // "mask" and "random" are accepted in any case; anything else is read as a value
            // expression. Either way the result must be one of the three VRAX_METHOD_ constants,
            // the default staying 0x1406.
            if (EqualsNoCase(v, "mask")) r.method = VRAX_METHOD_MASK;
            else if (EqualsNoCase(v, "random")) r.method = VRAX_METHOD_RANDOM;
            else r.method = Value(m, prefix + "method");
            if (r.method != VRAX_METHOD_MASK && r.method != VRAX_METHOD_RANDOM && r.method != VRAX_METHOD_DEFAULT)
                Fail(m, prefix + "method", "must be mask, random or one of the method numbers 0x1406, 0x1407, 0x1408");
        }
        if (node["flags"]) {
            r.flags = Value(node["flags"], prefix + "flags");
            // The has* fields record that a key was given, so an explicit 0 can be told from an
            // absent key.
            r.hasFlags = true;
        }
        if (node["error_limit"]) {
            r.errorLimit = Value(node["error_limit"], prefix + "error_limit");
            // The range is 0 to 32767, where the message names 0 as "no limit"; a negative value
            // is refused.
            if (r.errorLimit < 0 || r.errorLimit > 32767)
                Fail(node["error_limit"], prefix + "error_limit", "must be from 0 (no limit) to 32767");
            r.hasErrorLimit = true;
        }
        if (node["trace_flags"]) {
            r.traceFlags = Value(node["trace_flags"], prefix + "trace_flags");
            r.hasTraceFlags = true;
        }
        if (node["operands"]) {
            YAML::Node ops = node["operands"];
            if (!ops.IsMap()) Fail(ops, prefix + "operands", "must map operand names (VRAX_OPR_...) to values");
            for (auto it = ops.begin(); it != ops.end(); ++it) {
                std::string name = it->first.IsScalar() ? it->first.Scalar() : "?";
                // The prefix is built with an empty `what`, so it ends in ": " and Operand appends
                // its own text.
                std::string where = JobMessage(file_, Line(it->first), prefix + "operands." + name, "");
                r.operands.push_back(Operand(name, it->second, Line(it->first), where));
            }
        }
        return r;
    }

    std::string file_;
};

}  // namespace

// Errors while loading get "not valid YAML:" and the mark's line. yaml-cpp exceptions raised while
// walking the tree are turned into JobError as well. A JobError from Parser passes through
// unchanged.
Job ParseJob(const std::string &text, const std::string &file) {
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception &e) {
        throw JobError(JobMessage(file, e.mark.line >= 0 ? e.mark.line + 1 : 0, "", "not valid YAML: " + e.msg));
    }
    try {
        return Parser(file).Parse(root);
    } catch (const YAML::Exception &e) {
        throw JobError(JobMessage(file, e.mark.line >= 0 ? e.mark.line + 1 : 0, "", e.msg));
    }
}

// The whole file is read in binary mode and parsed under its given path. Paths are resolved only
// afterwards, against job.file.
Job LoadJob(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError(path + ": cannot open the job file");
    std::stringstream text;
    text << in.rdbuf();
    Job job = ParseJob(text.str(), path);
    ResolveJobPaths(&job);
    return job;
}

OperandSetting ParseOperandSetting(const std::string &name, const std::string &value, bool valueIsNull,
                                   const std::string &where) {
    // A null request becomes a YAML null node and anything else a scalar holding the text, so
    // Operand applies the same checks as for job files. The key line is 0, and Parser gets an
    // empty file name because Operand builds its messages from `where` alone.
    YAML::Node node = valueIsNull ? YAML::Node(YAML::NodeType::Null) : YAML::Node(value);
    return Parser("").Operand(name, node, 0, where);
}

}  // namespace kelmask
