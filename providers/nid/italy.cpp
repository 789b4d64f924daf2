// Italy country of the national identifier provider. Not available yet: its
// initialisation always fails, so Init reports NID_ERR_IT_INIT and leaves the country
// disabled; rows that name it are refused with 4364.
#include "country.h"
#include "nid_shared.h"

namespace nid {
namespace {

int32_t InitCountryIT(ControlBlock *, NidControlBlock *) { return NID_ERR_IT_INIT; }

uint32_t DerivedIT(const NidControlBlock &nid) { return nid.itDerived; }

int32_t MaskIT(RowWork &) { return NID_ERR_SOURCE_CONVERSION; }

int32_t RandomIT(RowWork &) { return NID_ERR_SOURCE_CONVERSION; }

bool InvalidSourceIT(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           (code >= NID_ERR_IT_NAME_LETTERS && code <= NID_ERR_IT_CHECK);
}

}  // namespace

const Country kCountryItaly = {
    kBitItaly, "IT", "Italy", "RBPNIDMaskIT", NID_ERR_IT_INIT, 46, "Error in dest conversion",
    InitCountryIT, DerivedIT, MaskIT, RandomIT, InvalidSourceIT,
};

}  // namespace nid
