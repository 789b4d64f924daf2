// Entry points of the national identifier provider (libKELNIDPrvLib): the
// parameters, the country initialisations, the row loop with its dispatch to
// the country chosen by the switch literal, and the information requests.
#include <cstdlib>
#include <cstring>

#include "country.h"
#include "kel/common.h"
#include "kel_provider.h"
#include "nid_block.h"
#include "nid_shared.h"

namespace nid = kel::nid;
using nid::Country;
using nid::NidControlBlock;
using nid::Report;

namespace {

// Stores the low 16 bits of every operand that a country names into that
// country's state; a later operand with the same id overwrites an earlier one.
void ReadParameters(NidControlBlock *b, const InitBlock *ib) {
    if (ib == nullptr || ib->operands == nullptr) return;
    const auto countries = nid::Countries();
    Operand *op = ib->operands;
    for (int16_t i = 0; i < ib->operandCount; ++i) {
        if (i > 0) op = kel::NextInChain(op);
        for (size_t c = 0; c < countries.size(); ++c) {
            for (const nid::CountryOperand &o : countries[c]->operands) {
                if (o.id != op->id) continue;
                const int16_t v = static_cast<int16_t>(op->value & 0xFFFF);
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
    const auto countries = nid::Countries();
    for (size_t c = 0; c < countries.size(); ++c) {
        const char *code = countries[c]->code;
        if (a == static_cast<kel_utf16>(code[0]) && b == static_cast<kel_utf16>(code[1])) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

bool ErrorLimitReached(const ControlBlock *cb) {
    return cb->errorLimit > 0 && cb->errors != nullptr && cb->errors->count >= cb->errorLimit;
}

}  // namespace

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    if (cb == nullptr) return NID_ERR_ALLOC_BLOCK;
    // The block and the countries' state rooms in one zero-filled allocation.
    const auto countries = nid::Countries();
    void *room = std::calloc(1, sizeof(NidControlBlock) + countries.size() * sizeof(nid::CountryState));
    auto *block = static_cast<NidControlBlock *>(room);
    if (block == nullptr) {
        Report(cb, 0, NID_ERR_ALLOC_BLOCK, "Init", "Mem Alloc failed for NID control block");
        return NID_ERR_ALLOC_BLOCK;
    }
    block->states = reinterpret_cast<nid::CountryState *>(block + 1);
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
    cb->provider = block;
    return 0;
}

KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rows) {
    if (cb == nullptr) return NID_ERR_NO_BLOCK;
    if (rows == nullptr || rows->rowCount <= 0 || rows->rows == nullptr) {
        int32_t count = rows != nullptr ? rows->rowCount : 0;
        static const kel_utf16 kNull[] = {'N', 'U', 'L', 'L', 0};
        static const kel_utf16 kNotNull[] = {'N', 'O', 'T', ' ', 'N', 'U', 'L', 'L', 0};
        const kel_utf16 *list = rows != nullptr && rows->rows != nullptr ? kNotNull : kNull;
        Report(cb, 0, NID_ERR_EMPTY_ROWSET, "Service", nullptr,
               {nid::TokInt32(&count, VRAX_TOKID_ROW_COUNT),
                {list, KEL_DT_WCHARZ, VRAX_TOKID_ROWS_LIST}});
        return NID_ERR_EMPTY_ROWSET;
    }
    int16_t sourceIndex = cb->sourceIndex;
    int16_t valueCount = rows->rows->valueCount;
    if (sourceIndex >= valueCount) {
        Report(cb, 0, NID_ERR_SOURCE_INDEX, "Service", nullptr,
               {nid::TokInt16(&sourceIndex, VRAX_TOKID_COLINDEX),
                nid::TokInt16(&valueCount, VRAX_TOKID_ROWDEFINE_COUNT)});
        return NID_ERR_SOURCE_INDEX;
    }
    uint16_t resolved = method == VRAX_METHOD_DEFAULT ? static_cast<uint16_t>(cb->method) : method;
    if (resolved != VRAX_METHOD_MASK && resolved != VRAX_METHOD_RANDOM) {
        Report(cb, 0, NID_ERR_METHOD, "Service", "Invalid Service method",
               {nid::TokUInt16(&method, VRAX_TOKID_METHOD)});
        return NID_ERR_METHOD;
    }
    auto *block = static_cast<NidControlBlock *>(cb->provider);
    if (block == nullptr) {
        Report(cb, 0, NID_ERR_NO_BLOCK, "Service", nullptr);
        return NID_ERR_NO_BLOCK;
    }

    int country = -1;
    RowDefine *row = rows->rows;
    for (int32_t index = 0; index < rows->rowCount; ++index) {
        if (index > 0) row = kel::NextInChain(row);
        const int32_t rowNumber = index + 1;
        rows->currentRow = index;
        if (row->processed == 1) continue;
        row->processed = 1;

        int32_t result = 0;
        ColumnValue *value = kel::ValueAt(row, sourceIndex);
        if (value == nullptr) {
            result = NID_ERR_NO_SOURCE_VALUE;
            Report(cb, rowNumber, result, "Service", nullptr,
                   {nid::TokInt16(&sourceIndex, VRAX_TOKID_COLINDEX)});
        } else if (cb->separateDest == 1 && value->dstData == nullptr) {
            result = NID_ERR_NO_DEST_BUFFER;
            Report(cb, rowNumber, result, "Service", nullptr);
        } else if ((value->srcData == nullptr || value->srcNull == 1) &&
                   resolved != VRAX_METHOD_RANDOM) {
            if (cb->separateDest == 1) value->dstNull = 1;
            result = NID_ERR_SOURCE_NULL;
            Report(cb, rowNumber, result, "Service", nullptr);
        } else {
            if (country < 0) {
                if (cb->switchKind == VRAX_OPR_SWITCH_LITERAL) {
                    country = CountryOfSwitch(cb->switchText);
                    if (country < 0) {
                        Report(cb, rowNumber, NID_ERR_UNKNOWN_COUNTRY, "Service", nullptr);
                        return NID_ERR_UNKNOWN_COUNTRY;
                    }
                } else {
                    // Only a switch literal names a country; any other switch
                    // leaves every row without one, so each row is refused
                    // with a report instead of a silent failure.
                    result = NID_ERR_UNKNOWN_COUNTRY;
                    Report(cb, rowNumber, result, "Service", nullptr);
                }
            }
            if (country >= 0) {
                const Country &chosen = *nid::Countries()[country];
                if (block->Enabled(country)) {
                    nid::MaskRow(chosen, resolved, cb, row, block->states[country].bytes, value,
                                 rowNumber);
                    continue;
                }
                // A country whose initialisation failed masks nothing: the
                // value is refused and its row failed, so that no host takes
                // the untouched destination for a masked result.
                result = NID_ERR_COUNTRY_DISABLED;
                Report(cb, rowNumber, result, "Service", nullptr, {nid::TokCountry(chosen)});
            }
        }
        if (value != nullptr) value->status = result;
        row->failed = 1;
        if (ErrorLimitReached(cb)) return 0;
    }
    return 0;
}

KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    if (cb != nullptr) {
        std::free(cb->provider);
        cb->provider = nullptr;
    }
    return 0;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *record) {
    kel::FillDetails(record, "National Identifier", "Masking library for national identifiers");
    return 0;
}

KEL_EXPORT int32_t GetErrorMsg(void) { return 0; }

KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    if (cb == nullptr || cb->provider == nullptr) return NID_ERR_NO_BLOCK;
    if (request == VRAX_INFO_SOURCE_COLS || request == VRAX_INFO_TARGET_COL) {
        // NID_ERR_INFO_BUFFER_SMALL equals the common code AnswerInfo gives.
        const int16_t answer = cb->sourceIndex;
        return kel::AnswerInfo(&answer, sizeof answer, buffer, size);
    }
    Report(cb, 0, NID_ERR_INFO_UNSUPPORTED, "GetInfo", "info not supported",
           {nid::TokUInt16(&request, VRAX_TOKID_INFO_REQUEST)});
    return NID_ERR_INFO_UNSUPPORTED;
}

}  // extern "C"
