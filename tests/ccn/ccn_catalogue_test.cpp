// Every code the credit card provider reports has a message in the catalogue.
#include <gtest/gtest.h>

#include "ccn_test_util.h"

namespace {

class CcnCatalogue : public FrameworkTest {};

TEST_F(CcnCatalogue, EveryCodeHasAMessage) {
    // The codes are named explicitly, so a code added to the provider is checked only once it is
    // listed here.
    const int32_t codes[] = {
        KEL_ERR_NO_CONVERT_BLOCK, KEL_ERR_INFO_UNSUPPORTED, KEL_STATUS_PASSED_TEXT,
        KEL_STATUS_PASSED_NUMERIC, CCN_ERR_COLUMN_TYPE, CCN_ERR_ALLOC_BLOCK,
        CCN_ERR_ROWSET_EMPTY, CCN_ERR_NO_VALUE, CCN_ERR_NO_BLOCK, CCN_ERR_METHOD,
        CCN_ERR_ALLOC_TABLE, CCN_ERR_COLINDEX, CCN_ERR_PRECISION, CCN_ERR_NO_SOURCE_COLUMN,
        CCN_ERR_NOT_DIGITS, CCN_ERR_LENGTH, CCN_ERR_CHECK_DIGIT, CCN_ERR_ISSUER_LENGTH,
        CCN_ERR_NULL_DEST, CCN_ERR_SOURCE_CONVERT, CCN_ERR_RESULT_CONVERT,
        CCN_STATUS_ALL_SPACES, CCN_ERR_NULL_SOURCE, CCN_ERR_FLAGS, CCN_ERR_MASK_FAILED,
        CCN_ERR_ALL_ZEROS};
    for (int32_t code : codes) {
        const kelcheck::Formatted f = kelcheck::FormatCode(code);
        // Each code must format with rc 0 and a non-empty message; the code is streamed on failure
        // so the missing catalogue entry is named.
        EXPECT_EQ(f.rc, 0) << code;
        EXPECT_FALSE(f.message.empty()) << code;
    }
}

}  // namespace
