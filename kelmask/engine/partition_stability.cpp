/*
 * Lists the rules of a job whose results would differ if the rows were split across partitions or
 * threads: random-method rules, and CCN, NID and EML rules whose flag operands select counter- or
 * random-based behaviour. Each rule gets one reason at most, from the first branch that matches.
 */
#include "partition_stability.h"

#include "kel_provider.h"
#include "text_util.h"

namespace kelmask {

namespace {

// The value of the last setting of operand `id` (a later one wins), or `fallback`.
int32_t OperandValue(const Rule &rule, uint16_t id, int32_t fallback) {
    int32_t value = fallback;
    for (const OperandSetting &o : rule.operands)
        if (o.id == id) value = o.value;
    return value;
}

bool Is(const Rule &rule, const char *provider) { return EqualsNoCase(rule.provider, provider); }

}  // namespace

std::vector<UnstableRule> PartitionUnstableRules(const Job &job) {
    std::vector<UnstableRule> unstable;
    for (const Rule &rule : job.rules) {
        const char *reason = nullptr;
        // A missing flags operand reads as 0, so such a CCN or NID rule counts as stable while an
        // EML rule counts as unstable.
        if (rule.method == VRAX_METHOD_RANDOM)
            reason = "random method";
        else if (Is(rule, "CCN") && (OperandValue(rule, VRAX_OPR_CCN_FLAGS, 0) & VRAX_FLAG_CCN_RANDOM))
            reason = "VRAX_FLAG_CCN_RANDOM: random digits and the issuer's counter";
        else if (Is(rule, "NID") && (OperandValue(rule, VRAX_OPR_NID_US_FLAGS, 0) & VRAX_FLAG_US_REISSUE))
            reason = "VRAX_FLAG_US_REISSUE: the next unused number of the issuance table";
        else if (Is(rule, "EML") && !(OperandValue(rule, VRAX_OPR_EML_FLAGS, 0) & VRAX_EML_FLAG_MASK))
            reason = "addresses built with the instance's running counter (without VRAX_EML_FLAG_MASK)";
        if (reason) unstable.push_back({rule.name, reason});
    }
    return unstable;
}

}  // namespace kelmask
