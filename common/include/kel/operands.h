// Walking the operands of an initialisation request: range-for over the
// caller's chain (next record, or the following array element when `next`
// is null), exactly operandCount times.
#pragma once

#include <cstdint>

#include "kel/common.h"

namespace kel {

class OperandChain {
public:
    class Iterator {
    public:
        Iterator(Operand *op, int16_t left) : op_(op), left_(left) {}
        Operand &operator*() const { return *op_; }
        Operand *operator->() const { return op_; }
        Iterator &operator++() {
            if (--left_ > 0) op_ = NextInChain(op_);
            return *this;
        }
        bool operator!=(const Iterator &other) const { return left_ != other.left_; }

    private:
        Operand *op_;
        int16_t left_;
    };

    OperandChain(Operand *first, int16_t count)
        : first_(first), count_(first != nullptr && count > 0 ? count : 0) {}
    Iterator begin() const { return {first_, count_}; }
    Iterator end() const { return {nullptr, 0}; }

private:
    Operand *first_;
    int16_t count_;
};

// The operands of ib (none when ib is null).
inline OperandChain Operands(const InitBlock *ib) {
    return ib != nullptr ? OperandChain(ib->operands, ib->operandCount) : OperandChain(nullptr, 0);
}

// Flags, methods, indexes and limits are the low 16 bits of the value.
inline int16_t Low16(const Operand &op) { return static_cast<int16_t>(op.value & 0xFFFF); }

}  // namespace kel
