// France country of the national identifier provider. Not available yet: its
// initialisation always fails, so Init reports NID_ERR_FR_INIT and leaves the country
// disabled; rows that name it are refused with 4364.
#include "country.h"
#include "nid_shared.h"

namespace nid {
namespace {

int32_t InitCountryFR(ControlBlock *, NidControlBlock *) { return NID_ERR_FR_INIT; }

uint32_t DerivedFR(const NidControlBlock &nid) { return nid.frDerived; }

int32_t MaskFR(RowWork &) { return NID_ERR_SOURCE_CONVERSION; }

int32_t RandomFR(RowWork &) { return NID_ERR_SOURCE_CONVERSION; }

bool InvalidSourceFR(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           (code >= NID_ERR_FR_SEX && code <= NID_ERR_FR_KEY);
}

}  // namespace

const Country kCountryFrance = {
    kBitFrance, "FR", "France", "RBPNIDMaskFR", NID_ERR_FR_INIT, 40, "Error in dest conversion",
    InitCountryFR, DerivedFR, MaskFR, RandomFR, InvalidSourceFR,
};

}  // namespace nid
