// The US Social Security issuance table in its three editions, generated at
// build time from data/us_ssn_issuance.csv (see data/us_ssn_issuance.md).
#pragma once

#include <cstdint>

namespace kel::nid {

enum UsEdition : int {
    kUsEdition2006 = 0,  // high groups of 11/01/06
    kUsEdition2008 = 1,  // high groups of 01/02/08
    kUsEdition2010 = 2,  // 10/10/10
};

constexpr int kUsEditionCount = 3;
constexpr int kUsAreaCount = 999;  // areas 001 to 999, index = area - 1

struct UsIssuanceRow {
    uint8_t block;      // areas in the state's run holding this area; 0 for split
                        // states and areas never allocated
    uint8_t position;   // 0-based place within the run
    uint8_t highGroup;  // highest group issued; 0 when none
};

extern const UsIssuanceRow kUsIssuance[kUsEditionCount][kUsAreaCount];

}  // namespace kel::nid
