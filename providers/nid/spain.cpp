// Spain country of the national identifier provider. Not available yet: its
// initialisation always fails, so Init reports NID_ERR_ES_INIT and leaves the country
// disabled; rows that name it are refused with 4364.
#include "country.h"
#include "nid_shared.h"

namespace nid {
namespace {

int32_t InitCountryES(ControlBlock *, NidControlBlock *) { return NID_ERR_ES_INIT; }

uint32_t DerivedES(const NidControlBlock &nid) { return nid.esDerived; }

int32_t MaskES(RowWork &) { return NID_ERR_SOURCE_CONVERSION; }

int32_t RandomES(RowWork &) { return NID_ERR_SOURCE_CONVERSION; }

bool InvalidSourceES(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           (code >= NID_ERR_ES_LETTER && code <= NID_ERR_ES_LETTER);
}

}  // namespace

const Country kCountrySpain = {
    kBitSpain, "ES", "Spain", "RBPNIDMaskES", NID_ERR_ES_INIT, 30, "Error in dest conversion",
    InitCountryES, DerivedES, MaskES, RandomES, InvalidSourceES,
};

}  // namespace nid
