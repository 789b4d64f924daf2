// `kelmask providers`: what Provider_Enumerate reports.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "framework_session.h"
#include "kel_provider.h"
#include "operand_names.h"
#include "provider_help.h"
#include "text_util.h"

namespace kelmask {

namespace {

// Operands every provider reads (shared ids).
const char *const kSharedOperands[] = {"VRAX_OPR_SWITCH_LITERAL", "VRAX_OPR_SOURCE_COLNAME", "VRAX_OPR_FLAGS",
                                       "VRAX_OPR_ERROR_LIMIT", "VRAX_OPR_SOURCE_FORMAT"};

// Returns the help text for one of the five shared operand names in kSharedOperands, compared
// exactly and case-sensitively. Any other name gets an empty string, which DescribeProvider prints
// as a blank meaning.
const char *SharedMeaning(const std::string &name) {
    if (name == "VRAX_OPR_SWITCH_LITERAL") return "switch: which variant applies (NID: the country)";
    if (name == "VRAX_OPR_SOURCE_COLNAME") return "source column (kelmask sets it from the rule's column)";
    if (name == "VRAX_OPR_FLAGS") return "VRAX_FLAG_VALIDATE_INPUT checks sources fully; VRAX_FLAG_IGNORE_INVALID passes invalid ones on";
    if (name == "VRAX_OPR_ERROR_LIMIT") return "the provider stops after this many failed rows";
    if (name == "VRAX_OPR_SOURCE_FORMAT") return "date/time format of textual dates (%YYYY-%MM-%DD ...)";
    return "";
}

}  // namespace

// Prints a provider's help from its static entry: title and methods, then the provider's own
// operands, then the shared ones, then matching named constants, then the example rule. It opens
// no framework session, so it works even when no provider library can be loaded. The name is
// matched case-insensitively; an unknown name returns kExitUsage.
int DescribeProvider(const std::string &name, const RunOptions &options) {
    const ProviderHelp *help = FindProviderHelp(name);
    if (!help) {
        std::fprintf(stderr, "kelmask: '%s' is no built-in provider (NID, CCN, EML, COL, LKP, HASH, AGE)\n", name.c_str());
        return kExitUsage;
    }
    std::printf("%s: %s\n\nmethods: %s\n\noperands (job key rules[].operands):\n", help->name, help->title,
                help->methods);
    size_t width = 0;
    // The width is that of the longest name in the whole operand table, not just this provider's,
    // so every description lines up the same way; the constants below reuse it.
    for (size_t i = 0; i < kOperandNameCount; ++i) width = std::max(width, std::strlen(kOperandNames[i].name));
    auto line = [&](const OperandName &o, const char *meaning) {
        std::printf("  %-*s [%s] %s\n", static_cast<int>(width), o.name, KindName(o.kind), meaning);
    };
    for (size_t i = 0; i < kOperandNameCount; ++i) {
        const OperandName &o = kOperandNames[i];
        // An operand belongs to this provider when its id lies within the entry's range, both ends
        // included.
        if (o.id >= help->firstOperand && o.id <= help->lastOperand) line(o, OperandMeaning(o.name));
    }
    for (const char *shared : kSharedOperands)
        if (const OperandName *o = FindOperand(shared)) line(*o, SharedMeaning(shared));
    // An entry with no flag prefixes, such as AGE, prints no flags section at all.
    if (!help->flagPrefixes.empty()) {
        std::printf("\nflags and values:\n");
        for (size_t i = 0; i < kNamedConstantCount; ++i)
            for (const char *prefix : help->flagPrefixes)
                if (std::strncmp(kNamedConstants[i].name, prefix, std::strlen(prefix)) == 0)
                    std::printf("  %-*s %lld\n", static_cast<int>(width), kNamedConstants[i].name, kNamedConstants[i].value);
    }
    std::printf("\nexample rule:\nrules:\n%s", help->example);
    return kExitOk;
}


// Calls Provider_Enumerate twice inside one framework session: first for the count, then to fill
// that many records. Any framework failure, or a session that throws, ends in kExitInitFailed.
int ListProviders(const RunOptions &options) {
    try {
        FrameworkSession session(options.traceFile, options.messageDir);
        int16_t count = 0;
        // A null buffer makes this first call only report the count.
        int32_t rc = Provider_Enumerate(nullptr, &count);
        if (rc != 0 || count <= 0) {
            std::fprintf(stderr, "kelmask: Provider_Enumerate returned %d\n", rc);
            return kExitInitFailed;
        }
        // Filled records carry the eye-catcher; the others stay zeroed.
        std::vector<DetailsRecord> records(static_cast<size_t>(count));
        // Zeroing first means a record the framework leaves unfilled fails the eye-catcher test
        // below.
        std::memset(records.data(), 0, records.size() * sizeof(DetailsRecord));
        rc = Provider_Enumerate(records.data(), &count);
        if (rc != 0) {
            std::fprintf(stderr, "kelmask: Provider_Enumerate returned %d\n", rc);
            return kExitInitFailed;
        }
        int found = 0;
        for (const DetailsRecord &r : records) {
            // Only records starting with these four bytes are listed; the rest are skipped.
            if (std::memcmp(r.eyeCatcher, "ZQRT", 4) != 0) continue;
            ++found;
            std::printf("%-24s %s\n", TerminatedUtf16ToUtf8(r.displayName, KEL_DETAILS_NAME_UNITS).c_str(),
                        TerminatedUtf16ToUtf8(r.description, KEL_DETAILS_DESC_UNITS).c_str());
        }
        if (found == 0) std::fprintf(stderr, "kelmask: no provider library was found beside %s\n",
                                     FrameworkFolder().c_str());
        // Enumeration can succeed yet fill no record; that still counts as an initialisation
        // failure.
        return found ? kExitOk : kExitInitFailed;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitInitFailed;
    }
}

}  // namespace kelmask
