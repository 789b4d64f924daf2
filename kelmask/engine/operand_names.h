// Names a job file may use for operands and operand values. The tables are
// generated at build time from the public headers (gen_operand_names.py), so
// every operand of every provider header is known the day it is declared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmask {

// What an operand carries: its number, its text, or nothing (presence only).
// Any: the header gives no kind; both forms are accepted.
enum class OperandKind { Text, Value, None, Any };

struct OperandName {
    const char *name;
    uint16_t id;
    OperandKind kind;
};

struct NamedConstant {
    const char *name;
    long long value;
};

extern const OperandName kOperandNames[];
extern const size_t kOperandNameCount;
extern const NamedConstant kNamedConstants[];
extern const size_t kNamedConstantCount;

const char *KindName(OperandKind kind);

// Case-insensitive look-ups; null / false when the name is unknown.
const OperandName *FindOperand(std::string_view name);
bool FindConstant(std::string_view name, long long *value);

// The closest known operand or constant name (for "did you mean" hints), or "".
std::string ClosestOperandName(std::string_view name);
std::string ClosestConstantName(std::string_view name);

// Parses a value written as numbers and constant names joined by '|'
// ("VRAX_FLAG_CCN_ISSUER6", "0x10 | 2", "-1"). Numbers: decimal or 0x hex.
// The result must fit 32 bits (signed, or unsigned up to 0xFFFFFFFF).
bool ParseValueExpression(std::string_view text, int32_t *value, std::string *error);

}  // namespace kelmask
