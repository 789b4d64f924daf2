// The national identifier provider (libKELNIDPrvLib) as the kit sees it: its
// descriptor, the instance set-up (operands and country initialisations),
// the per-value dispatch to the country chosen by the switch literal, and
// the release of the instance.
#include <array>
#include <cstdlib>
#include <cstring>

#include "country.h"
#include "kel/kit.h"
#include "kel/operands.h"
#include "nid_block.h"
#include "nid_shared.h"

namespace kel::nid {
namespace {

// Stores the low 16 bits of every operand that a country names into that
// country's state; a later operand with the same id overwrites an earlier one.
void ReadParameters(NidControlBlock *b, const InitBlock *ib) {
    const auto countries = Countries();
    for (const Operand &op : Operands(ib)) {
        for (size_t c = 0; c < countries.size(); ++c) {
            for (const CountryOperand &o : countries[c]->operands) {
                if (o.spec.id != op.id) continue;
                const int16_t v = Low16(op);
                std::memcpy(b->states[c].bytes + o.offset, &v, sizeof v);
            }
        }
    }
}

inline kel_utf16 AsciiUpper(kel_utf16 c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Place in the country table of the country whose code matches the first
// two characters of the switch literal (case ignored), or -1. The codes
// differ from each other, so the order of comparison does not matter.
int CountryOfSwitch(const kel_utf16 *text) {
    if (text == nullptr || text[0] == 0) return -1;
    const kel_utf16 a = AsciiUpper(text[0]);
    const kel_utf16 b = AsciiUpper(text[1]);
    const auto countries = Countries();
    for (size_t c = 0; c < countries.size(); ++c) {
        const char *code = countries[c]->code;
        if (a == static_cast<kel_utf16>(code[0]) && b == static_cast<kel_utf16>(code[1])) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    // The block and the countries' state rooms in one zero-filled allocation.
    const auto countries = Countries();
    void *room = std::calloc(1, sizeof(NidControlBlock) + countries.size() * sizeof(CountryState));
    auto *block = static_cast<NidControlBlock *>(room);
    if (block == nullptr) {
        Report(cb, 0, NID_ERR_ALLOC_BLOCK, "Init", "Mem Alloc failed for NID control block");
        return NID_ERR_ALLOC_BLOCK;
    }
    block->states = reinterpret_cast<CountryState *>(block + 1);
    ReadParameters(block, ib);
    for (size_t c = 0; c < countries.size(); ++c) {
        if (countries[c]->init(cb, block->states[c].bytes) == 0) {
            block->enabled |= 1u << c;
        } else {
            Report(cb, 0, countries[c]->initFailure, "Init", nullptr);
        }
    }
    if (block->enabled == 0) {
        Report(cb, 0, NID_ERR_NO_COUNTRY, "Init", nullptr);
        std::free(block);
        return NID_ERR_NO_COUNTRY;
    }
    block->narrow = NoteNarrowColumn(cb->sourceColumn);
    cb->provider = block;
    return 0;
}

// Only a source index beyond the first row's values refuses the row set; an
// unset index (-1, random method without source column) leaves every row
// without its value, refused one by one.
int32_t CheckRows(ControlBlock *cb, void *, RowSet *rowSet) {
    const int16_t index = cb->sourceIndex;
    const int16_t values = rowSet->rows->valueCount;
    if (index < values) return 0;
    Report(cb, 0, NID_ERR_SOURCE_INDEX, "Service", nullptr,
           {TokInt16(&index, VRAX_TOKID_COLINDEX), TokInt16(&values, VRAX_TOKID_ROWDEFINE_COUNT)});
    return NID_ERR_SOURCE_INDEX;
}

constexpr kit::RowRules kRows = {
    .function = "Service",
    .missingCode = NID_ERR_NO_SOURCE_VALUE,
    .missingText = nullptr,
    .missingNamesColumn = false,
    .nullDestCode = NID_ERR_NO_DEST_BUFFER,
    .nullDestText = nullptr,
    .nullSourceCode = NID_ERR_SOURCE_NULL,
    .nullSourceText = nullptr,
    // Each country lets its own invalid sources through (nid_row.cpp).
    .ignorable = {0, 0, 0, 0},
    .failureClearsDest = false,
    // The error limit counts the refusals of the row loop only.
    .limitCountsFinished = false,
    .limitReturnsCode = false,
};

int32_t Serve(ControlBlock *cb, void *state, uint16_t method, RowSet *rowSet) {
    auto *block = static_cast<NidControlBlock *>(state);
    const auto countries = Countries();
    int country = -1;  // chosen once per call, at the first row that needs it
    RowPlan plan{};    // made at the first row the chosen country (enabled) works
    kit::RowLoop loop(cb, kRows);
    loop.checkSource = method != VRAX_METHOD_RANDOM;  // random fills NULL sources too
    return loop.Run(rowSet, [&](kit::RowContext &r) -> int32_t {
        if (country < 0) {
            if (cb->switchKind != VRAX_OPR_SWITCH_LITERAL) {
                // Only a switch literal names a country; any other switch
                // leaves every row without one, so each row is refused with
                // a report instead of a silent failure.
                Report(cb, r.number, NID_ERR_UNKNOWN_COUNTRY, "Service", nullptr);
                return NID_ERR_UNKNOWN_COUNTRY;
            }
            country = CountryOfSwitch(cb->switchText);
            if (country < 0) {
                Report(cb, r.number, NID_ERR_UNKNOWN_COUNTRY, "Service", nullptr);
                r.value = nullptr;  // the row set ends; this value stays as it was
                r.stopWith = NID_ERR_UNKNOWN_COUNTRY;
                return NID_ERR_UNKNOWN_COUNTRY;
            }
        }
        if (plan.country == nullptr) {
            const Country &chosen = *countries[country];
            if (!block->Enabled(country)) {
                // A country whose initialisation failed masks nothing: the
                // value is refused and its row failed, so that no host takes
                // the untouched destination for a masked result.
                Report(cb, r.number, NID_ERR_COUNTRY_DISABLED, "Service", nullptr,
                       {TokCountry(chosen)});
                return NID_ERR_COUNTRY_DISABLED;
            }
            plan = PlanRows(chosen, method, cb, block->states[country].bytes, block->narrow);
        }
        // MaskRow finishes every row itself; a value it ended with 0 needs
        // nothing more of the loop, not even the look at a finished value.
        const int32_t status = plan.maskRow(plan, cb, r.row, r.value, r.number);
        return status == 0 ? 0 : kit::kValueDone;
    });
}

int32_t Release(ControlBlock *cb, void *state) {
    std::free(state);
    cb->provider = nullptr;
    return 0;
}

// The descriptor's operand table: every country's operands, in table
// order. Gathered once when the library loads, into fixed room (no
// allocation, so nothing can throw there).
struct OperandTable {
    std::array<kit::OperandSpec, 64> specs;
    size_t count;
};

const OperandTable &AllOperands() {
    static const OperandTable table = [] {
        OperandTable t{};
        for (const Country *c : Countries()) {
            for (const CountryOperand &o : c->operands) {
                if (t.count < t.specs.size()) t.specs[t.count++] = o.spec;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace
}  // namespace kel::nid

namespace kel::kit {

const Descriptor kProvider = {
    .shortName = "NID",
    .component = "NID_SRVPRV",
    .displayName = "National Identifier",
    .description = "Masking library for national identifiers",
    .operands = nid::AllOperands().specs.data(),
    .operandCount = nid::AllOperands().count,
    // The provider's only resources are its block and the process-wide
    // working tables: any exception is a failed allocation of them.
    .allocCode = NID_ERR_ALLOC_BLOCK,
    .internalCode = NID_ERR_ALLOC_BLOCK,
    .initNullCode = NID_ERR_ALLOC_BLOCK,
    .initNeedsInitBlock = false,
    .nullBlockCode = NID_ERR_NO_BLOCK,
    .serviceNoState = {NID_ERR_NO_BLOCK, "Service", nullptr},
    .terminateNoState = {0, nullptr, nullptr},
    .infoNoState = {NID_ERR_NO_BLOCK, nullptr, nullptr},
    .service = {.function = "Service",
                .emptyCode = NID_ERR_EMPTY_ROWSET,
                .emptyText = nullptr,
                .fewValuesCode = 0,
                .fewValuesText = nullptr,
                .methodCode = NID_ERR_METHOD,
                .methodText = "Invalid Service method",
                .defaultIsMask = false,
                .randomAllowed = true,
                .methodFirst = false,
                .methodTokenType = KEL_DT_UINT16},
    .info = {.function = "GetInfo",
             .unsupportedText = "info not supported",
             .requestTokenType = KEL_DT_UINT16,
             .reportSmallBuffer = false,
             .needsState = true},
    .init = nid::InitInstance,
    .checkRows = nid::CheckRows,
    .serve = nid::Serve,
    .release = nid::Release,
    .answer = nullptr,
};

}  // namespace kel::kit
