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

using nid::Country;
using nid::NidControlBlock;
using nid::Report;

namespace {

// Countries in the order of their initialisation.
const Country *const kInitOrder[] = {
    &nid::kCountryFrance,        &nid::kCountrySpain,  &nid::kCountryItaly,
    &nid::kCountryUnitedKingdom, &nid::kCountryCanada, &nid::kCountryUnitedStates,
};

// Countries in the order the switch literal is compared with their codes.
const Country *const kSwitchOrder[] = {
    &nid::kCountryFrance, &nid::kCountryUnitedKingdom, &nid::kCountrySpain,
    &nid::kCountryItaly,  &nid::kCountryUnitedStates,  &nid::kCountryCanada,
};

// Field of the NidControlBlock that a parameter fills (null: not ours).
int16_t *ParameterField(NidControlBlock *b, uint16_t id) {
    switch (id) {
        case VRAX_OPR_NID_FR_FLAGS: return &b->frOptions;
        case VRAX_OPR_NID_ES_FLAGS: return &b->esOptions;
        case VRAX_OPR_NID_IT_FLAGS: return &b->itOptions;
        case VRAX_OPR_NID_UK_FLAGS: return &b->ukOptions;
        case VRAX_OPR_NID_US_FLAGS2: return &b->usOptions2;
        case VRAX_OPR_NID_CA_FLAGS: return &b->caOptions;
        case VRAX_OPR_NID_FR_SEP: return &b->frSeparator;
        case VRAX_OPR_NID_ES_SEP: return &b->esSeparator;
        case VRAX_OPR_NID_IT_SEP: return &b->itSeparator;
        case VRAX_OPR_NID_UK_SEP: return &b->ukSeparator;
        case VRAX_OPR_NID_US_SEP: return &b->usSeparator;
        case VRAX_OPR_NID_CA_SEP: return &b->caSeparator;
        case VRAX_OPR_NID_UK_FORM: return &b->ukForm;
        case VRAX_OPR_NID_US_FLAGS: return &b->usOptions;
        default: return nullptr;
    }
}

void ReadParameters(NidControlBlock *b, const InitBlock *ib) {
    if (ib == nullptr || ib->operands == nullptr) return;
    Operand *op = ib->operands;
    for (int16_t i = 0; i < ib->operandCount; ++i) {
        if (i > 0) op = kel::NextInChain(op);
        if (int16_t *field = ParameterField(b, op->id)) {
            *field = static_cast<int16_t>(op->value & 0xFFFF);
        }
    }
}

inline kel_utf16 AsciiUpper(kel_utf16 c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The country whose code matches the first two characters of the switch
// literal (case ignored), or null.
const Country *CountryOfSwitch(const kel_utf16 *text) {
    if (text == nullptr || text[0] == 0) return nullptr;
    const kel_utf16 a = AsciiUpper(text[0]);
    const kel_utf16 b = AsciiUpper(text[1]);
    for (const Country *c : kSwitchOrder) {
        if (a == static_cast<kel_utf16>(c->code[0]) && b == static_cast<kel_utf16>(c->code[1])) {
            return c;
        }
    }
    return nullptr;
}

bool ErrorLimitReached(const ControlBlock *cb) {
    return cb->errorLimit > 0 && cb->errors != nullptr && cb->errors->count >= cb->errorLimit;
}

}  // namespace

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    if (cb == nullptr) return NID_ERR_ALLOC_BLOCK;
    auto *block = static_cast<NidControlBlock *>(std::calloc(1, sizeof(NidControlBlock)));
    if (block == nullptr) {
        Report(cb, 0, NID_ERR_ALLOC_BLOCK, "Init", "Mem Alloc failed for NID control block");
        return NID_ERR_ALLOC_BLOCK;
    }
    ReadParameters(block, ib);
    for (const Country *country : kInitOrder) {
        if (country->init(cb, block) == 0) {
            block->enabled |= country->bit;
        } else {
            Report(cb, 0, country->initFailure, "Init", nullptr);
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

    const Country *country = nullptr;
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
            if (country == nullptr) {
                if (cb->switchKind == VRAX_OPR_SWITCH_LITERAL) {
                    country = CountryOfSwitch(cb->switchText);
                    if (country == nullptr) {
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
            if (country != nullptr) {
                if (block->enabled & country->bit) {
                    nid::MaskRow(*country, resolved, cb, row, block, value, rowNumber);
                    continue;
                }
                // A country whose initialisation failed masks nothing: the
                // value is refused and its row failed, so that no host takes
                // the untouched destination for a masked result.
                result = NID_ERR_COUNTRY_DISABLED;
                Report(cb, rowNumber, result, "Service", nullptr, {nid::TokCountry(*country)});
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
