/*
 * Opens a libpq connection and keeps every known spelling of its password out of the text it
 * reports. It also maps PostgreSQL column types to KEL types and converts rows to and from COPY's
 * text format. The constructor collects secrets from the password argument, PGPASSWORD, a raw scan
 * of the conninfo and libpq's own parse, then sorts them longest first; Scrub replaces each one,
 * and the description and every Error pass through Scrub. Exec runs SQL, with or without text
 * parameters, and throws unless the result has the expected status. DecodeCopyLine undoes every
 * escape that AppendCopyLine writes.
 */
#include "pg_conn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sql_text.h"
#include "text_util.h"

namespace kelmask {

namespace {

// PostgreSQL cuts longer names (NAMEDATALEN - 1).
constexpr size_t kMaxNameBytes = 63;

// Drops trailing newlines and spaces, then joins the remaining lines with "; ". For example,
// "a\nb\n" becomes "a; b".
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;) text.replace(i, 1, "; ");
    return text;
}

// Returns -1 for anything that is not a hex digit.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A % is decoded only when two hex digits follow; "%zz" and a trailing "%4" stay as they are.
std::string PercentDecoded(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Every spelling of a password a conninfo may hold, found without libpq so
// that a conninfo libpq cannot read is still hidden: the URI's user
// information and password= parameter, and the keyword form's value.
void RawSecrets(const std::string &conninfo, std::vector<std::string> *secrets) {
    size_t scheme = conninfo.find("://");
    bool uri = conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0;
    if (uri) {
        size_t start = scheme + 3;
        size_t end = conninfo.find_first_of("/?", start);
        std::string authority = conninfo.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string userinfo = authority.substr(0, at);
            size_t colon = userinfo.find(':');
            if (colon != std::string::npos) secrets->push_back(userinfo.substr(colon + 1));
        }
        for (size_t p = conninfo.find("password=", start); p != std::string::npos;
             p = conninfo.find("password=", p + 9)) {
            size_t e = conninfo.find('&', p + 9);
            secrets->push_back(conninfo.substr(p + 9, e == std::string::npos ? std::string::npos : e - p - 9));
        }
        // n is fixed before the loop, so only the raw values found above get a decoded copy added,
        // and those copies are not decoded again.
        for (size_t i = 0, n = secrets->size(); i < n; ++i) secrets->push_back(PercentDecoded((*secrets)[i]));
        return;
    }
    // Keyword form: each "password" followed, after optional spaces, by '=' starts a value. A
    // quoted value is stored both with and without its quotes, and a backslash skips the next
    // character, so \' does not end it. An unquoted value runs to the next space.
    for (size_t p = conninfo.find("password"); p != std::string::npos; p = conninfo.find("password", p + 8)) {
        size_t i = p + 8;
        while (i < conninfo.size() && conninfo[i] == ' ') ++i;
        if (i >= conninfo.size() || conninfo[i] != '=') continue;
        ++i;
        while (i < conninfo.size() && conninfo[i] == ' ') ++i;
        size_t end = i;
        if (end < conninfo.size() && conninfo[end] == '\'') {
            for (++end; end < conninfo.size() && conninfo[end] != '\''; ++end)
                if (conninfo[end] == '\\') ++end;
            // end equals the string's size when the closing quote is missing; min keeps both
            // substrings inside the string.
            secrets->push_back(conninfo.substr(i, std::min(end + 1, conninfo.size()) - i));
            secrets->push_back(conninfo.substr(i + 1, std::min(end, conninfo.size()) - i - 1));
        } else {
            while (end < conninfo.size() && conninfo[end] != ' ') ++end;
            secrets->push_back(conninfo.substr(i, end - i));
        }
    }
}

// The server's notices (a dropped table that did not exist...) are not
// kelmask's to show.
void IgnoreNotice(void *, const char *) {}

}  // namespace

// Secrets are gathered before parsing, so even a parse error message is scrubbed.
PgConnection::PgConnection(const std::string &conninfo, const std::string &password) {
    if (!password.empty()) secrets_.push_back(password);
    if (const char *env = std::getenv("PGPASSWORD")) secrets_.push_back(env);
    RawSecrets(conninfo, &secrets_);
    char *parseError = nullptr;
    PQconninfoOption *options = Pq().PQconninfoParse(conninfo.c_str(), &parseError);
    if (!options) {
        std::string why = parseError ? OneLine(parseError) : "out of memory";
        Pq().PQfreemem(parseError);
        throw IoError(Scrub("PostgreSQL: the connection string is not valid: " + why));
    }
    std::string user, host, port, dbname;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val) continue;
        std::string key = o->keyword;
        if (key == "password") secrets_.push_back(o->val);
        if (key == "user") user = o->val;
        if (key == "host" || (key == "hostaddr" && host.empty())) host = o->val;
        if (key == "port") port = o->val;
        if (key == "dbname") dbname = o->val;
    }
    Pq().PQconninfoFree(options);
    // An empty secret would be found at every position, and Scrub would insert "***" forever.
    secrets_.erase(std::remove(secrets_.begin(), secrets_.end(), std::string()), secrets_.end());
    // Longest first, so a secret containing a shorter one is hidden whole. With "abc" and "b",
    // replacing "b" first would leave a***c.
    std::sort(secrets_.begin(), secrets_.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    // A first description built from the parsed keywords, used in the connection failure message;
    // host takes precedence over hostaddr.
    described_ = Scrub("postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) +
                       "/" + dbname);

    // The conninfo is expanded in place of dbname; the keywords after it win.
    std::vector<const char *> keys = {"dbname", "fallback_application_name"};
    // With expand_dbname set (the final 1), the conninfo is expanded in dbname's place. The
    // password argument and client_encoding UTF8, listed after it, override its own settings. Both
    // arrays end with nullptr.
    std::vector<const char *> values = {conninfo.c_str(), "kelmask"};
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = Pq().PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_) throw IoError("PostgreSQL: out of memory");
    // The message is read before PQfinish, because it belongs to the connection.
    if (Pq().PQstatus(conn_) != CONNECTION_OK) {
        std::string error = Error("cannot connect to " + described_);
        Pq().PQfinish(conn_);
        conn_ = nullptr;
        throw IoError(error);
    }
    Pq().PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    // Rebuilt from the live connection, so it shows the user, host, port and database actually
    // used.
    described_ = Scrub("postgresql://" + std::string(Pq().PQuser(conn_)) + "@" + Pq().PQhost(conn_) + ":" + Pq().PQport(conn_) + "/" +
                       Pq().PQdb(conn_));
    // Values travel as text in these forms (what the value codec reads).
    Exec("SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; SET TimeZone = 'UTC'; "
         "SET extra_float_digits = 3",
         described_ + ": setting up the session");
}

PgConnection::~PgConnection() {
    if (conn_) Pq().PQfinish(conn_);
}

// After a replacement, the search resumes just past the inserted "***".
std::string PgConnection::Scrub(std::string text) const {
    for (const std::string &secret : secrets_)
        for (size_t i = 0; (i = text.find(secret, i)) != std::string::npos; i += 3) text.replace(i, secret.size(), "***");
    return text;
}

// Prefers the result's message and falls back to the connection's; an empty message is reported as
// "no message from the server".
std::string PgConnection::Error(const std::string &what, const PGresult *result) const {
    const char *message = result ? Pq().PQresultErrorMessage(result) : nullptr;
    if (!message || !*message) message = conn_ ? Pq().PQerrorMessage(conn_) : "";
    std::string text = OneLine(message);
    return Scrub(what + ": " + (text.empty() ? "no message from the server" : text));
}

// Parameters are sent as text, with types left to the server and text results. A null result
// throws as well as a wrong status.
PgResult PgConnection::Exec(const std::string &sql, const std::string &what, ExecStatusType expected,
                            const std::vector<std::string> &params) {
    PgResult result;
    if (params.empty()) {
        result.reset(Pq().PQexec(conn_, sql.c_str()));
    } else {
        std::vector<const char *> values;
        for (const std::string &p : params) values.push_back(p.c_str());
        result.reset(Pq().PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                  nullptr, 0));
    }
    if (!result || Pq().PQresultStatus(result.get()) != expected) throw IoError(Error(what, result.get()));
    return result;
}

// The schema prefix is added only when a schema is given, and each part is quoted with the 63-byte
// limit.
std::string PgTableName(const std::string &schema, const std::string &table) {
    std::string name = QuoteIdentifier(table, "table", kMaxNameBytes);
    return schema.empty() ? name : QuoteIdentifier(schema, "schema", kMaxNameBytes) + "." + name;
}

std::string PgColumnName(const std::string &column) { return QuoteIdentifier(column, "column", kMaxNameBytes); }

ColumnType PgColumnType(Oid type, int modifier, PgTextForm *form) {
    // Type oids are fixed in PostgreSQL's catalogue (pg_type.dat).
    enum : Oid {
        kBool = 16, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
        kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
        kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700,
    };
    ColumnType t;
    t.length = 0;
    *form = PgTextForm::Plain;
    // Unlisted oids fall to default, so any PostgreSQL type yields a column.
    switch (type) {
        // Booleans become UINT8 and are marked Boolean, so their text form is read as a truth
        // value.
        case kBool: t.code = KEL_DT_UINT8; *form = PgTextForm::Boolean; return t;
        case kInt2: t.code = KEL_DT_INT16; return t;
        case kInt4: t.code = KEL_DT_INT32; return t;
        case kInt8: t.code = KEL_DT_INT64; return t;
        case kOid: t.code = KEL_DT_UINT32; return t;
        case kFloat4: t.code = KEL_DT_FLOAT; return t;
        case kFloat8: t.code = KEL_DT_DOUBLE; return t;
        case kDate: t.code = KEL_DT_DATE; return t;
        case kTime: t.code = KEL_DT_TIME; return t;
        case kTimestamp: t.code = KEL_DT_TIMESTAMP; return t;
        // Read in UTC (the session's zone), without the "+00".
        case kTimestamptz: t.code = KEL_DT_TIMESTAMP; *form = PgTextForm::TimestampUtc; return t;
        case kNumeric: {
            t.code = KEL_DT_DECIMAL;
            t.precision = 38;
            t.scale = 0;
            // The code reads the precision from the bits above 16 and the scale from the low 16,
            // both after subtracting 4. For example, modifier 655366 gives precision 10 and scale
            // 2. No modifier (-1), or precision outside 1 to 38, keeps 38 and 0.
            if (modifier >= 4) {
                int precision = ((modifier - 4) >> 16) & 0xFFFF, scale = (modifier - 4) & 0xFFFF;
                if (precision >= 1 && precision <= 38 && scale <= precision) {
                    t.precision = precision;
                    t.scale = static_cast<int16_t>(scale);
                }
            }
            return t;
        }
        case kBpchar: case kVarchar:
            t.code = KEL_DT_CHARZ;
            // Modifier 24 (varchar(20)) gives length 20. Without a usable length, or with a length
            // not below kMaxTextLength, the column gets kMaxTextLength.
            t.length = modifier > 4 && modifier - 4 < kMaxTextLength ? modifier - 4 : kMaxTextLength;
            return t;
        case kChar: case kName: case kText: default:
            // Any other type (uuid, json, arrays, intervals...) travels as its text.
            t.code = KEL_DT_CHARZ;
            t.length = kMaxTextLength;
            return t;
    }
}

namespace {

// One field of COPY's text format, backslash escapes undone.
void DecodeField(const char *p, size_t n, std::string *out) {
    // When there is no backslash, the field is copied whole; otherwise the text before the first
    // backslash is copied and the rest is walked character by character.
    const char *slash = static_cast<const char *>(std::memchr(p, '\\', n));
    if (!slash) {
        out->assign(p, n);
        return;
    }
    out->assign(p, static_cast<size_t>(slash - p));
    for (size_t i = static_cast<size_t>(slash - p); i < n; ++i) {
        char c = p[i];
        // A backslash at the very end of the field is kept as it is.
        if (c != '\\' || i + 1 >= n) {
            out->push_back(c);
            continue;
        }
        char e = p[++i];
        switch (e) {
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'v': out->push_back('\v'); break;
            // \x takes one or two hex digits; with none, it yields a plain x.
            case 'x':
                if (i + 1 < n && Hex(p[i + 1]) >= 0) {
                    int v = Hex(p[++i]);
                    if (i + 1 < n && Hex(p[i + 1]) >= 0) v = v * 16 + Hex(p[++i]);
                    out->push_back(static_cast<char>(v));
                } else {
                    out->push_back('x');
                }
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '7'; ++k) v = v * 8 + (p[++i] - '0');
                    out->push_back(static_cast<char>(v));
                } else {
                    out->push_back(e);
                }
        }
    }
}

}  // namespace

// Fields are split on tabs, and i == length closes the last field. A field of exactly \N is NULL.
// Too many or too few fields return false. An existing string in the row is reused rather than
// replaced. For example, 1, a tab, \N, a tab and x, with 3 columns, gives "1", NULL and "x".
bool DecodeCopyLine(const char *line, size_t length, size_t columns, TextRow *row) {
    row->resize(columns);
    size_t field = 0, start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && line[i] != '\t') continue;
        if (field >= columns) return false;
        std::optional<std::string> &value = (*row)[field++];
        if (i - start == 2 && line[start] == '\\' && line[start + 1] == 'N') {
            value.reset();
        } else {
            if (!value) value.emplace();
            DecodeField(line + start, i - start, &*value);
        }
        start = i + 1;
    }
    return field == columns;
}

// Missing or NULL values are written as \N. Backslash, newline, carriage return and tab are
// escaped, and other bytes pass through. For example, {"a" tab "b", NULL} becomes a\tb, a tab,
// then \N and a newline.
void AppendCopyLine(const TextRow &row, size_t columns, std::string *out) {
    for (size_t c = 0; c < columns; ++c) {
        if (c) out->push_back('\t');
        if (c >= row.size() || !row[c]) {
            out->append("\\N");
            continue;
        }
        for (char ch : *row[c]) {
            switch (ch) {
                case '\\': out->append("\\\\"); break;
                case '\n': out->append("\\n"); break;
                case '\r': out->append("\\r"); break;
                case '\t': out->append("\\t"); break;
                default: out->push_back(ch);
            }
        }
    }
    out->push_back('\n');
}

}  // namespace kelmask
