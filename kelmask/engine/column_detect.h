// What a column holds, judged from a sample of its values and its name, and
// the masking rule that fits it. The content decides: a column's name only
// adds candidates (an identifier number) and explains a choice, it never
// makes one the values disagree with. Shares of values that a provider
// accepts are measured by the caller (rule_probe.h) on the rules proposed
// here; the shares computed here are those no provider answers: person names
// found in the name lists, free text, numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job.h"
#include "table_io.h"

namespace kelmask {

enum class DetectedKind { CardNumber, NationalId, Email, Date, Timestamp, DateText, FirstName, LastName, FullName,
                          IdentifierNumber, FreeText };

// A column is proposed for masking when at least this share of its sampled
// non-empty values is valid for the kind (the provider accepts and masks
// them, or they match the kind's own test).
constexpr double kMinValidShare = 0.8;
// Person names: the lists hold only the commonest names, so a column of
// names matches them only in part.
constexpr double kMinNameShare = 0.5;

// An operand as the job file writes it.
struct Written {
    std::string name;
    std::string value;
};

struct Proposal {
    DetectedKind kind;
    std::string what;     // "card number", "national identifier (US)", "date text %DD/%MM/%YYYY"
    Rule rule;            // the rule of the draft job (name, provider, column, operands)
    Rule probe;           // the same rule as used to check the sample (may validate more strictly)
    std::optional<ColumnType> declaredType;  // type the job declares for the column, if any
    std::string why;      // comment of the rule in the draft job
    bool providerDecides = true;   // share = values the provider masks
    double contentShare = 0;       // share when the content test decides (providerDecides false)
    double minShare = kMinValidShare;
    std::vector<Written> operands{};  // the rule's operands as the job writes them
};

// Settings the proposals depend on besides the column.
struct DetectionContext {
    std::string lookupDatabase;     // SQLite file with the demo's replacement_names table, or empty
    std::string seed;               // key of the column transform rules of the draft job
    int32_t hashSeed = 0;           // seed of its hash rules
};

// Candidate rules for a column, from its name, type and non-empty sampled
// values (the caller drops NULLs and blanks), best first for equal shares.
std::vector<Proposal> ProposalsFor(const ColumnInfo &column, const std::vector<std::string> &values,
                                   const DetectionContext &context);

// Shares of the content tests (exposed for tests).
double FirstNameShare(const std::vector<std::string> &values);
double SurnameShare(const std::vector<std::string> &values);
double FullNameShare(const std::vector<std::string> &values);
double FreeTextShare(const std::vector<std::string> &values);
// A key column ("id", "customer_id", "seq"): never proposed.
bool LooksLikeKeyName(const std::string &column);

// A value for messages: at most `keep` characters of it, then "…" and its length.
std::string ShortenValue(const std::string &value, size_t keep = 4);

}  // namespace kelmask
