// The commune step of French masking: the masked commune is the nearest
// valid commune after the source's (even departments) or before it (odd
// departments), cyclically within the department's numbers, for every
// department and every source commune.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fr_communes.h"
#include "france.h"
#include "nid_test_util.h"

namespace {

// The search written plainly, one number at a time: the first step wraps a
// commune above the highest number into 1..highest, then each number of the
// department is visited once.
int ReferenceNeighbour(int department, int commune, bool upwards) {
    const int m = nid::kFrDepartments[department].highest;
    if (m <= 0) return -1;
    const int step = upwards ? 1 : m - 1;
    int k = commune;
    for (int round = 0; round < m; ++round) {
        k = (k + step) % m;
        if (k == 0) k = m;
        if (nid::FrCommuneValid(department, k)) return k;
    }
    return -1;
}

std::string DepartmentText(int d) {
    if (d == nid::kFrDept2A) return "2A";
    if (d == nid::kFrDept2B) return "2B";
    char text[3];
    std::snprintf(text, sizeof text, "%02d", d);
    return text;
}

}  // namespace

TEST(NidFrCommuneStep, LandsOnTheNearestValidCommuneCyclically) {
    for (int d = 0; d < nid::kFrDepartmentCount; ++d) {
        if (d == 96) continue;
        const bool upwards = d % 2 == 0;
        for (int c = 1; c <= 999; ++c) {
            char first13[14];
            std::snprintf(first13, sizeof first13, "28507%s%03d456", DepartmentText(d).c_str(), c);
            kel_utf16 source[16] = {};
            for (int i = 0; i < 13; ++i) source[i] = static_cast<kel_utf16>(first13[i]);
            source[13] = source[14] = '0';  // the key is not read by the masking
            kel_utf16 result[16] = {};
            ASSERT_EQ(nid::MaskINSEE(source, nid::kFrCommune, result), 0) << first13;
            const int masked = (result[7] - '0') * 100 + (result[8] - '0') * 10 + (result[9] - '0');
            ASSERT_EQ(masked, ReferenceNeighbour(d, c, upwards)) << first13;
        }
    }
}
