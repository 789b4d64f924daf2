// The countries of the national identifier provider, in the order of their
// initialisation. A new country adds its source file and one line here.
#include "country.h"

#include <iterator>

namespace kel::nid {

#define KEL_NID_COUNTRIES(X) \
    X(kCountryFrance)        \
    X(kCountrySpain)         \
    X(kCountryItaly)         \
    X(kCountryUnitedKingdom) \
    X(kCountryCanada)        \
    X(kCountryUnitedStates)

#define KEL_NID_DECLARE(record) extern const Country record;
KEL_NID_COUNTRIES(KEL_NID_DECLARE)
#undef KEL_NID_DECLARE

namespace {
#define KEL_NID_ENTRY(record) &record,
const Country *const kCountries[] = {KEL_NID_COUNTRIES(KEL_NID_ENTRY)};
#undef KEL_NID_ENTRY
// The enabled set of the provider's block has one bit per country.
static_assert(std::size(kCountries) <= 32);
}  // namespace

std::span<const Country *const> Countries() { return kCountries; }

}  // namespace kel::nid
