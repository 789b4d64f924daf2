// Masking of a card number (issuer kept, account digits scrambled) and
// generation of random card numbers; both end with a fresh Luhn digit.
#include <cstring>

#include "ccn_state.h"
#include "kel/luhn.h"

namespace kel::ccn {
namespace {

// Holds the instance lock for a scope when asked to.
class CounterLock {
public:
    CounterLock(CcnState *block, bool take) : block_(block) {
        if (take) {
            rc_ = VRAXOS_Lock(&block_->lock, 0);
            held_ = rc_ == 0;
        }
    }
    ~CounterLock() {
        if (held_) VRAXOS_Unlock(&block_->lock);
    }
    CounterLock(const CounterLock &) = delete;
    CounterLock &operator=(const CounterLock &) = delete;
    int32_t rc() const { return rc_; }

private:
    CcnState *block_;
    int32_t rc_ = 0;
    bool held_ = false;
};

inline int Digit(char c) { return c - '0'; }

// A zero in the check digit's place adds nothing to the Luhn sum, so the
// sum of the whole number (whole words for 16 digits) gives the digit.
void FinishWithLuhn(char *result, int length) {
    result[length - 1] = '0';
    const int sum = kel::LuhnSum(result, length);
    result[length - 1] = static_cast<char>('0' + (10 - sum % 10) % 10);
    result[length] = '\0';
}

}  // namespace

int32_t MaskCCN(ControlBlock *cb, CcnState *block, int32_t row, const char *text,
                int length, char *result) {
    const bool counterDigits = block->flags == VRAX_FLAG_CCN_RANDOM;
    CounterLock lock(block, counterDigits);
    if (lock.rc() != 0) {
        Report(cb, row, lock.rc(), "MaskCCN", "Lock failed");
        return lock.rc();
    }

    // The text is digits (checked by the caller).
    const int first4 = Digit(text[0]) * 1000 + Digit(text[1]) * 100 + Digit(text[2]) * 10 +
                       Digit(text[3]);
    const int issuerRow = IssuerRowFor(first4, length);
    IssuerPrefix *issuer = issuerRow >= 0 ? &block->issuers[issuerRow] : nullptr;
    if (issuer != nullptr && issuer->cardLength != length) {
        const int32_t srcLen = length;
        const int16_t expected = issuer->cardLength;
        Report(cb, row, CCN_ERR_ISSUER_LENGTH, "MaskCCN",
               "Credit Card length error",
               {{text, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA},
                {&srcLen, KEL_DT_INT32, VRAX_TOKID_SRCLEN},
                {&expected, KEL_DT_INT16, VRAX_TOKID_EXPSRCLEN}});
        return CCN_ERR_ISSUER_LENGTH;
    }
    // The usual number, its check digit right, masked in two words; any
    // other takes the steps below, which give the same digits.
    if (!counterDigits &&
        kel::MaskCardDigits(text, length, block->flags == VRAX_FLAG_CCN_ISSUER6, result)) {
        return 0;
    }
    // The text is digits: its check digit is right exactly when the whole
    // number passes the Luhn check.
    if (!kel::LuhnValid(text, length)) {
        Report(cb, row, CCN_ERR_CHECK_DIGIT, "MaskCCN",
               "Invalid check digit for input credit card",
               {{text, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA}});
        return CCN_ERR_CHECK_DIGIT;
    }
    std::memcpy(result, text, length);

    if (counterDigits) {
        // Digits 5 and 6 random, digits 7 .. L-1 the issuer's counter.
        const uint32_t counter = issuer != nullptr ? issuer->counter : 1;
        kel::NumberToDigits(static_cast<uint32_t>(Draw() % 99), 2, result + 4);
        if (kel::NumberToDigits(counter, length - 7, result + 6) != 0) return -1;
        if (issuer != nullptr) ++issuer->counter;
    } else {
        int digits56 = Digit(text[4]) * 10 + Digit(text[5]);
        const int offset = kel::StepCardDigits56(first4, &digits56);
        if (block->flags != VRAX_FLAG_CCN_ISSUER6) {
            kel::PutDigits(static_cast<uint32_t>(digits56), 2, result + 4);
        }
        const int scrambled = length > 15 ? 8 : 4;
        if (kel::ScrambleDigits(text + 6, result + 6, scrambled, first4, offset) != 0) return -1;
    }
    FinishWithLuhn(result, length);
    return 0;
}

int32_t RandomCCN(CcnState *block, char *result, int *length) {
    IssuerPrefix *issuer = &block->issuers[kRandomIssuerChoice[Draw() % kRandomChoices]];
    uint32_t counter;
    {
        CounterLock lock(block, true);
        if (lock.rc() != 0) return lock.rc();
        counter = issuer->counter++;
    }
    const int cardLength = issuer->cardLength;
    std::memcpy(result, issuer->prefix, issuer->prefixLength);
    kel::NumberToDigits(static_cast<uint32_t>(Draw() % 9999), 4, result + issuer->prefixLength);
    kel::NumberToDigits(static_cast<uint32_t>(Draw() % 99), 2, result + 4);
    if (kel::NumberToDigits(counter, cardLength - 7, result + 6) != 0) return -1;
    FinishWithLuhn(result, cardLength);
    *length = cardLength;
    return 0;
}

}  // namespace kel::ccn
