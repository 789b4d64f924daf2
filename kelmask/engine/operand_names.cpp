/*
 * Looks up job-file names of operands and constants in the generated tables, ignoring case, and
 * turns value expressions into 32-bit numbers. ParseValueExpression splits text on '|', reads each
 * term as a number through ParseNumber or as a constant through FindConstant, and ORs the terms
 * together. An unknown constant gets a hint from Closest, which ranks table names by
 * case-insensitive edit distance.
 */
#include "operand_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "text_util.h"

namespace kelmask {

const char *KindName(OperandKind kind) {
    switch (kind) {
        case OperandKind::Text: return "text";
        case OperandKind::Value: return "value";
        case OperandKind::None: return "none";
        case OperandKind::Any: return "any";
    }
    return "?";
}

const OperandName *FindOperand(std::string_view name) {
    for (size_t i = 0; i < kOperandNameCount; ++i)
        if (EqualsNoCase(kOperandNames[i].name, name)) return &kOperandNames[i];
    return nullptr;
}

bool FindConstant(std::string_view name, long long *value) {
    for (size_t i = 0; i < kNamedConstantCount; ++i) {
        if (EqualsNoCase(kNamedConstants[i].name, name)) {
            *value = kNamedConstants[i].value;
            return true;
        }
    }
    return false;
}

namespace {

// Levenshtein distance kept in one row: row[j] is the distance from a's first i characters to b's
// first j. diag holds the previous row's row[j-1] before it is overwritten, and letters compare by
// toupper.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

template <typename Names>
std::string Closest(std::string_view name, const Names *table, size_t count) {
    std::string best;
    // A name must be closer than a third of its length plus one: a 9-character name needs distance
    // 3 or less (9/3+1 = 4). On a tie, the earlier table entry stays, because the comparison is
    // strict.
    size_t bestDistance = name.size() / 3 + 1;  // hints only for near misses
    for (size_t i = 0; i < count; ++i) {
        size_t d = EditDistance(name, table[i].name);
        if (d < bestDistance) {
            bestDistance = d;
            best = table[i].name;
        }
    }
    return best;
}

bool ParseNumber(std::string_view text, long long *value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // A bare sign is rejected here. "0x" alone stays base 10 and fails in from_chars at the 'x'.
    if (text.empty()) return false;
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    // The magnitude is capped at 0xFFFFFFFF, so "-0x10" gives -16 and anything wider fails here.
    if (ec != std::errc() || end != text.data() + text.size() || n > 0xFFFFFFFFull) return false;
    *value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
    return true;
}

}  // namespace

std::string ClosestOperandName(std::string_view name) {
    return Closest(name, kOperandNames, kOperandNameCount);
}

std::string ClosestConstantName(std::string_view name) {
    return Closest(name, kNamedConstants, kNamedConstantCount);
}

bool ParseValueExpression(std::string_view text, int32_t *value, std::string *error) {
    long long result = 0;
    size_t terms = 0;
    for (std::string_view term : Split(text, '|')) {
        term = Trim(term);
        long long n = 0;
        if (term.empty()) {
            *error = "empty term in '" + std::string(text) + "'";
            return false;
        }
        if (std::isdigit(static_cast<unsigned char>(term[0])) || term[0] == '-' || term[0] == '+') {
            if (!ParseNumber(term, &n)) {
                *error = "'" + std::string(term) + "' is not a number (decimal or 0x hex, 32 bits)";
                return false;
            }
        } else if (!FindConstant(term, &n)) {
            *error = "unknown constant name '" + std::string(term) + "'";
            std::string hint = ClosestConstantName(term);
            if (!hint.empty()) *error += " (did you mean " + hint + "?)";
            return false;
        }
        // Negative terms absorb others: -1 | 2 stays -1, since every bit is already set.
        result = terms == 0 ? n : (result | n);
        ++terms;
    }
    // Both signed and unsigned 32-bit readings pass, so -1 and 0xFFFFFFFF store the same bits.
    if (result < INT32_MIN || result > static_cast<long long>(UINT32_MAX)) {
        *error = "value " + std::to_string(result) + " does not fit 32 bits";
        return false;
    }
    *value = static_cast<int32_t>(static_cast<uint32_t>(result));
    return true;
}

}  // namespace kelmask
