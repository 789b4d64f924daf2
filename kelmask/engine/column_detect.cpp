/*
 * Proposes masking rules for one column from its name, type and sampled non-empty values.
 * ProposalsFor runs a fixed sequence of tests: card numbers, national identifiers, e-mail
 * addresses, dates, person names, name-hinted identifier numbers and free text. Each passing test
 * appends a Proposal through SetRule, so the order of the list follows the order of the tests.
 * Card, identifier and e-mail proposals carry a stricter probe built by Validating, so the
 * provider decides their share. Name, identifier-number and free-text proposals instead record
 * their own content share. The name lists are built once, upper-cased, and shared by every later
 * call.
 */
#include "column_detect.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>

#include "person_names.h"
#include "text_util.h"

namespace kelmask {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The words of a column name: "CardNumber", "card_number" and "card-no" all
// give "card", "number"/"no".
std::vector<std::string> NameWords(const std::string &column) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < column.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(column[i]);
        bool upperAfterLower = std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(column[i - 1]));
        if (!std::isalnum(c) || upperAfterLower) {
            if (!word.empty()) words.push_back(Lower(word));
            word.clear();
            if (!std::isalnum(c)) continue;
        }
        word += static_cast<char>(c);
    }
    if (!word.empty()) words.push_back(Lower(word));
    return words;
}

// True when any whole word of the name equals a hint, so "accountNo" matches "account" but
// "accounts" does not.
bool NameHas(const std::string &column, std::initializer_list<const char *> hints) {
    std::vector<std::string> words = NameWords(column);
    for (const std::string &w : words)
        for (const char *h : hints)
            if (w == h) return true;
    return false;
}

// Replaces whatever rule the proposal held with a one-column rule, parsing each operand into the
// rule while keeping the written form for the draft job.
void SetRule(Proposal &p, const std::string &name, const std::string &provider, const std::string &column,
             std::vector<Written> operands) {
    p.rule = Rule{};
    p.rule.name = name;
    p.rule.provider = provider;
    p.rule.columns = {column};
    for (const Written &o : operands) p.rule.operands.push_back(ParseOperandSetting(o.name, o.value, false, "scan: "));
    p.operands = std::move(operands);
}

// The probe checks input strictly; the job masks as the provider's defaults say.
Rule Validating(Rule rule) {
    rule.flags |= VRAX_FLAG_VALIDATE_INPUT;
    rule.hasFlags = true;
    return rule;
}

// Fraction of values passing the test, 0 for no values: 8 of 10 gives 0.8, which meets
// kMinValidShare because callers compare with >=.
template <typename Pred>
double ShareOf(const std::vector<std::string> &values, Pred pred) {
    if (values.empty()) return 0;
    long n = 0;
    for (const std::string &v : values) n += pred(v) ? 1 : 0;
    return static_cast<double>(n) / static_cast<double>(values.size());
}

long Digits(std::string_view v) {
    return std::count_if(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An identifier-like value: one token of letters, digits and separators.
bool ShortToken(const std::string &v) {
    if (v.size() > 24) return false;
    return std::all_of(v.begin(), v.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '.' || c == '/';
    });
}

bool AllDigits(std::string_view v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNativeDate(int16_t code) { return code == KEL_DT_DATE || code == KEL_DT_TIMESTAMP; }
bool IsNumber(int16_t code) {
    return code == KEL_DT_INT32 || code == KEL_DT_UINT32 || code == KEL_DT_INT64 || code == KEL_DT_UINT64 ||
           code == KEL_DT_INT16 || code == KEL_DT_UINT16 || code == KEL_DT_DECIMAL;
}

// Textual date formats tried on text columns, in the date/time format syntax
// of VRAX_OPR_SOURCE_FORMAT.
struct TextDateFormat {
    const char *format;
    const char *pattern;
};
// Each pattern is matched against the whole value; the first two share a pattern, so a column
// matching it gets both a day-first and a month-first proposal.
const TextDateFormat kTextDateFormats[] = {
    {"%DD/%MM/%YYYY", R"(\d{2}/\d{2}/\d{4})"},
    {"%MM/%DD/%YYYY", R"(\d{2}/\d{2}/\d{4})"},
    {"%DD.%MM.%YYYY", R"(\d{2}\.\d{2}\.\d{4})"},
    {"%YYYY/%MM/%DD", R"(\d{4}/\d{2}/\d{2})"},
    {"%DD-%MON-%YYYY", R"(\d{2}-[A-Za-z]{3}-\d{4})"},
    {"%YYYYMMDD", R"(\d{8})"},
};

// The parse error is ignored; only names from the type table are passed here.
ColumnType TypeOf(const char *name) {
    ColumnType t;
    std::string error;
    ParseColumnType(name, &t, &error);
    return t;
}

std::set<std::string> UpperSet(const std::vector<std::string> &names) {
    std::set<std::string> out;
    for (const std::string &n : names) out.insert(ToUpperAscii(n));
    return out;
}

// Built on first use and kept for the process; the names are stored upper-cased, so every lookup
// upper-cases the value first.
const std::set<std::string> &FirstNames() {
    static const std::set<std::string> names = UpperSet(PersonFirstNames());
    return names;
}
const std::set<std::string> &Surnames() {
    static const std::set<std::string> names = UpperSet(PersonSurnames());
    return names;
}

std::vector<std::string> Words(const std::string &v) {
    std::vector<std::string> words;
    std::istringstream in(v);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Every date proposal uses the AGE provider with the same shift operands, and its probe is the
// rule itself, with no extra validation.
void AddDateProposals(const ColumnInfo &column, const std::vector<std::string> &values,
                      std::vector<Proposal> *out) {
    std::vector<Written> shift = {Written{"VRAX_OPR_AGE_MONTHS", "-7"}, Written{"VRAX_OPR_AGE_DAYS", "12"}};
    const char *why = "dates move 7 months back and 12 days on; month ends stay valid";
    auto add = [&](DetectedKind kind, const std::string &what, std::optional<ColumnType> type,
                   std::vector<Written> extra) {
        Proposal p{kind, what, {}, {}, type, why};
        std::vector<Written> operands = extra;
        operands.insert(operands.end(), shift.begin(), shift.end());
        SetRule(p, column.name + " dates", "AGE", column.name, operands);
        p.probe = p.rule;
        out->push_back(p);
    };
    // Native date and timestamp columns need no declared type and no sample test.
    if (IsNativeDate(column.type.code)) {
        add(column.type.code == KEL_DT_DATE ? DetectedKind::Date : DetectedKind::Timestamp,
            column.type.code == KEL_DT_DATE ? "date" : "timestamp", std::nullopt, {});
        return;
    }
    if (!IsCharzText(column.type.code) && !IsWcharzText(column.type.code)) return;
    static const std::regex isoDate(R"(\d{4}-\d{2}-\d{2})");
    static const std::regex isoStamp(R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(\.\d{1,6})?)");
    auto matches = [&](const std::regex &re) {
        return ShareOf(values, [&](const std::string &v) { return std::regex_match(v, re); });
    };
    if (matches(isoDate) >= kMinValidShare) add(DetectedKind::Date, "date (ISO text)", TypeOf("date"), {});
    if (matches(isoStamp) >= kMinValidShare)
        add(DetectedKind::Timestamp, "timestamp (ISO text)", TypeOf("timestamp"), {});
    // Text dates are declared as datetext at least 10 characters long, and the matched format goes
    // to the provider as its source format.
    for (const TextDateFormat &f : kTextDateFormats) {
        if (matches(std::regex(f.pattern)) < kMinValidShare) continue;
        ColumnType t = TypeOf("datetext");
        t.length = std::max<int32_t>(column.type.length, 10);
        add(DetectedKind::DateText, std::string("date text ") + f.format, t,
            {Written{"VRAX_OPR_SOURCE_FORMAT", f.format}});
    }
}

void AddNameProposals(const ColumnInfo &column, const std::vector<std::string> &values,
                      const DetectionContext &context, std::vector<Proposal> *out) {
    struct Kind {
        DetectedKind kind;
        const char *what;
        double share;
        const char *lookupColumn;
    };
    // All three kinds are measured on every text column, so one column may get a first-name,
    // surname and full-name proposal at once.
    const Kind kinds[] = {
        {DetectedKind::FirstName, "first name", FirstNameShare(values), "first_name"},
        {DetectedKind::LastName, "surname", SurnameShare(values), "last_name"},
        {DetectedKind::FullName, "person name", FullNameShare(values), nullptr},
    };
    for (const Kind &k : kinds) {
        // A kind no value matched is skipped; any other share, however small, is proposed, and the
        // caller compares it with minShare (kMinNameShare here).
        if (k.share <= 0) continue;
        Proposal p{k.kind, k.what, {}, {}, std::nullopt, ""};
        p.providerDecides = false;
        p.contentShare = k.share;
        p.minShare = kMinNameShare;
        // The lookup provider replaces the row's column of the lookup
        // column's name, so only a column of that name is served this way.
        if (!context.lookupDatabase.empty() && k.lookupColumn && EqualsNoCase(column.name, k.lookupColumn)) {
            SetRule(p, column.name + " names", "LKP", column.name,
                              {Written{"VRAX_OPR_LKP_FLAGS", "LKP_FLAG_HASH"},
                               Written{"VRAX_OPR_LKP_LDS_LIBRARY", "libVRAXLDSTRXLib"},
                               Written{"VRAX_OPR_LKP_DATABASE", context.lookupDatabase},
                               Written{"VRAX_OPR_LKP_TABLE", "replacement_names"},
                               Written{"VRAX_OPR_LKP_SEQ_COLNAME", "seq"},
                               Written{"VRAX_OPR_LKP_REPLACE_COLS", k.lookupColumn}});
            p.why = std::string(k.what) + "s found in the common-name lists; replaced by the " + k.lookupColumn +
                    " of a row of replacement_names chosen by a hash of the name";
        }
        // The proposal starts with an empty rule, so an empty provider means the lookup case did
        // not apply.
        if (p.rule.provider.empty()) {
            SetRule(p, column.name + " names", "COL", column.name,
                              {Written{"VRAX_OPR_COL_MASK", "VRAX_COL_MASK_KEEPLEN"}, Written{"VRAX_OPR_COL_SEED", context.seed}});
            p.why = std::string(k.what) + "s found in the common-name lists; letters scrambled, length kept "
                    "(the seed is the key: the same seed masks alike in every run)";
        }
        p.probe = p.rule;
        out->push_back(p);
    }
}

}  // namespace

// Example: "abcdef" with keep 4 counts 6 characters, sets the cut at byte 4 and returns "abcd"
// followed by the marker and " (6 characters)".
std::string ShortenValue(const std::string &value, size_t keep) {
    // Count characters, not bytes, and never cut inside one.
    size_t chars = 0, cut = value.size();
    for (size_t i = 0; i < value.size(); ++i) {
        // UTF-8 continuation bytes are skipped, so the cut falls at the first byte of the
        // character after the kept ones.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        if (chars == keep) cut = i;
        ++chars;
    }
    // A value no longer than keep characters is returned whole, with no marker.
    if (chars <= keep) return value;
    return value.substr(0, cut) + "\xE2\x80\xA6 (" + std::to_string(chars) + " characters)";
}

bool LooksLikeKeyName(const std::string &column) {
    std::vector<std::string> words = NameWords(column);
    // Only the last word counts: "customer_id" is a key, "id_card" is not.
    if (words.empty()) return false;
    const std::string &last = words.back();
    return last == "id" || last == "seq" || last == "pk" || last == "key" || last == "rowid";
}

double FirstNameShare(const std::vector<std::string> &values) {
    // Values are trimmed and upper-cased to match the upper-cased list.
    return ShareOf(values, [](const std::string &v) { return FirstNames().count(ToUpperAscii(Trim(v))) > 0; });
}

double SurnameShare(const std::vector<std::string> &values) {
    return ShareOf(values, [](const std::string &v) { return Surnames().count(ToUpperAscii(Trim(v))) > 0; });
}

double FullNameShare(const std::vector<std::string> &values) {
    return ShareOf(values, [](const std::string &v) {
        std::vector<std::string> w = Words(v);
        // Two to four words; a leading word ending in a comma is read as "Surname, First", so
        // "Smith, John" checks "John" as the first name and "Smith" as the surname.
        if (w.size() < 2 || w.size() > 4) return false;
        std::string first = w.front(), last = w.back();
        if (first.back() == ',') {  // "Smith, John"
            last = first.substr(0, first.size() - 1);
            first = w[1];
        }
        return FirstNames().count(ToUpperAscii(first)) > 0 && Surnames().count(ToUpperAscii(last)) > 0;
    });
}

double FreeTextShare(const std::vector<std::string> &values) {
    return ShareOf(values, [](const std::string &v) {
        std::vector<std::string> w = Words(v);
        // Letters are counted in bytes: "see you soon" has 3 words and 10 letters in 12 bytes, so
        // it counts as free text.
        long letters = std::count_if(v.begin(), v.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        return w.size() >= 3 && letters * 2 >= static_cast<long>(v.size());
    });
}

std::vector<Proposal> ProposalsFor(const ColumnInfo &column, const std::vector<std::string> &values,
                                   const DetectionContext &context) {
    std::vector<Proposal> out;
    // Key columns and columns with no sampled values get no proposals at all.
    if (values.empty() || LooksLikeKeyName(column.name)) return out;
    const std::string &c = column.name;
    bool text = IsCharzText(column.type.code) || IsWcharzText(column.type.code);

    if (text || IsNumber(column.type.code)) {
        // Six or more digits in a short token; which of these are real card numbers is left to the
        // CCN probe.
        double tokens = ShareOf(values, [](const std::string &v) { return ShortToken(v) && Digits(v) >= 6; });
        if (tokens >= kMinValidShare) {
            Proposal card{DetectedKind::CardNumber, "card number", {}, {}, std::nullopt,
                          "card numbers (length, issuer prefix and Luhn digit checked by CCN); the masked number keeps "
                          "the six-digit issuer prefix and gets a valid Luhn digit"};
            SetRule(card, c + " card numbers", "CCN", c, {Written{"VRAX_OPR_CCN_FLAGS", "VRAX_FLAG_CCN_ISSUER6"}});
            card.probe = Validating(card.rule);
            out.push_back(card);
        }
        // Italian codici fiscali and UK insurance numbers hold letters.
        double ids = ShareOf(values, [](const std::string &v) { return ShortToken(v) && Digits(v) >= 6; });
        if (ids >= kMinValidShare) {
            // One proposal per country, each probed separately, so the caller can keep the
            // countries whose checks accept the sample.
            for (const char *country : {"US", "CA", "UK", "FR", "ES", "IT"}) {
                Proposal nid{DetectedKind::NationalId, std::string("national identifier (") + country + ")", {}, {},
                             std::nullopt,
                             std::string("national identifiers of ") + country +
                                 " (the country's own checks, by NID); masked into valid identifiers of the same form"};
                SetRule(nid, c + " identifiers", "NID", c, {Written{"VRAX_OPR_SWITCH_LITERAL", country}});
                nid.probe = Validating(nid.rule);
                out.push_back(nid);
            }
        }
    }
    // Any '@' in a value counts; the EML probe then decides which values are addresses.
    if (text && ShareOf(values, [](const std::string &v) { return v.find('@') != std::string::npos; }) >= kMinValidShare) {
        Proposal eml{DetectedKind::Email, "e-mail address", {}, {}, std::nullopt,
                     "e-mail addresses (checked by EML); the local part is rewritten deterministically"};
        SetRule(eml, c + " e-mail addresses", "EML", c, {Written{"VRAX_OPR_EML_FLAGS", "VRAX_EML_FLAG_MASK"}});
        eml.probe = Validating(eml.rule);
        out.push_back(eml);
    }
    AddDateProposals(column, values, &out);
    if (text) AddNameProposals(column, values, context, &out);

    // Numbers that name a customer, account or member: the name says what,
    // the values must be numbers for it.
    bool numeric = IsNumber(column.type.code) ||
                   (text && ShareOf(values, [](const std::string &v) { return AllDigits(v); }) >= kMinValidShare);
    if (numeric && NameHas(c, {"loyalty", "account", "acct", "member", "membership", "customer", "client", "policy",
                                "passport", "licence", "license", "phone", "mobile", "iban", "badge", "employee"})) {
        size_t digits = 1;
        // The longest digit run in the sample sets the hash range, starting from 1: values "12345"
        // and "9876543" give 7, so the maximum is "9999999".
        for (const std::string &v : values) digits = std::max(digits, static_cast<size_t>(Digits(v)));
        digits = std::min<size_t>(digits, 9);  // the hash range is a 32-bit value
        Proposal id{DetectedKind::IdentifierNumber, "identifier number", {}, {}, std::nullopt, ""};
        id.providerDecides = false;
        // Uses the all-digit share, so a native number column scores by how many of its text
        // values are plain digits.
        id.contentShare = ShareOf(values, [](const std::string &v) { return AllDigits(v); });
        SetRule(id, c + " numbers", "HASH", c,
                           {Written{"VRAX_OPR_HASH_DEST_COLNAME", c}, Written{"VRAX_OPR_HASH_MAXVALUE", std::string(digits, '9')},
                            Written{"VRAX_OPR_HASH_SEED", std::to_string(context.hashSeed)}});
        id.why = "numbers that identify a person (the column's name says so, the values are numbers); replaced by a "
                 "seeded hash of at most " + std::to_string(digits) + " digits";
        id.probe = id.rule;
        out.push_back(id);
    }
    if (text) {
        Proposal freeText{DetectedKind::FreeText, "free text", {}, {}, std::nullopt,
                          "free text; letters and digits scrambled group by group (the seed is the key)"};
        freeText.providerDecides = false;
        freeText.contentShare = FreeTextShare(values);
        SetRule(freeText, c + " text", "COL", c,
                                 {Written{"VRAX_OPR_COL_MASK", "VRAX_COL_MASK_FREELEN"}, Written{"VRAX_OPR_COL_SEED", context.seed}});
        freeText.probe = freeText.rule;
        // Added only when some value looks like free text; the caller compares the share with
        // minShare.
        if (freeText.contentShare > 0) out.push_back(freeText);
    }
    return out;
}

}  // namespace kelmask
