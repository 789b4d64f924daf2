// The hash itself and the writing of its result into the destination.
#include <cstring>

#include "hash_state.h"
#include "kel/common.h"

namespace kel::hash {

// Builds the hash input in compose (room bytes): each source's work text as bytes, each followed
// by the separator's low byte when one is set. Returns a row code for an empty or all-space input,
// else 0 with a value from 1 to maximum in result.
int32_t GetHashValue(const HashState *st, uint8_t *compose, int32_t room, uint64_t *result) {
    int32_t produced = 0;
    for (const HashSourceColumn *s = st->sources; s; s = s->next) {
        // Characters beyond the work width are never read.
        int32_t chars = s->length < s->width ? s->length : s->width;
        int32_t out = 0;
        if (chars > 0) {
            int32_t rc = VRAXCnv_WToBytes(compose + produced, room - produced, s->work, chars, &out);
            if (rc != 0) return rc == -1 ? KEL_HASH_ERR_BYTES_CONVERT : rc;
            produced += out;
        }
        // The separator is dropped once compose is full.
        if (st->separator != 0 && produced < room)
            compose[produced++] = static_cast<uint8_t>(st->separator & 0xFF);
    }
    // The separator behind the last source text is not part of the input.
    if (produced > 0 && st->separator != 0 &&
        compose[produced - 1] == static_cast<uint8_t>(st->separator & 0xFF))
        --produced;
    if (produced == 0) return KEL_HASH_ERR_INPUT_EMPTY;
    // An input starting with a zero byte skips the blank test, and the hash below then stops at
    // once, giving seed % maximum + 1.
    if (compose[0] != 0) {
        int32_t i = 0;
        while (i < produced && compose[i] == ' ') ++i;
        if (i == produced) return KEL_HASH_ERR_INPUT_BLANK;
    }
    // h = 5h + byte up to the first zero byte; four bytes at a time the
    // same sum (mod 2^32) has a shorter chain of dependent steps.
    uint32_t h = st->seed;
    int32_t i = 0;
    for (; i + 4 <= produced; i += 4) {
        const uint32_t b0 = compose[i], b1 = compose[i + 1], b2 = compose[i + 2],
                       b3 = compose[i + 3];
        // From the first zero byte on, the tail loop takes over and stops at that byte.
        if (b0 == 0 || b1 == 0 || b2 == 0 || b3 == 0) break;
        // Four steps of h = 5h + b folded: seed 0 and "ABCD" (65, 66, 67, 68) give 65, 391, 2022,
        // 10178 stepwise, and 8125 + 1650 + 335 + 68 = 10178 here.
        h = 625u * h + 125u * b0 + 25u * b1 + 5u * b2 + b3;
    }
    for (; i < produced && compose[i] != 0; ++i) h = 5u * h + compose[i];
    const uint32_t m = static_cast<uint32_t>(st->maximum);
    *result = static_cast<uint64_t>(h % m) + 1u;
    return 0;
}

namespace {

// Fixed-width integers go out in native byte order; the room the caller
// gave for the value bounds the write.
int32_t WriteInteger(void *data, int32_t *length, const void *bytes, int32_t width) {
    // Fails when the room given is smaller than the type; on success the length becomes the width.
    if (*length < width) return KEL_HASH_ERR_WRITE_DEST;
    memcpy(data, bytes, width);
    *length = width;
    return 0;
}

// Formats the hash as unsigned 64-bit decimal text, or the fixed value as signed 32-bit text, and
// passes it through the destination's conversion from work; *length is the room on entry and the
// length written on return.
int32_t WriteText(const ColumnDesc *dest, void *data, int32_t *length, bool hashed,
                  int32_t fixed, uint64_t hash) {
    kel_utf16 text[24] = {};
    int32_t rc = hashed ? VRAXCnv_UInt64ToWText(hash, text, 21, 0)
                        : VRAXCnv_Int64ToWText(fixed, text, 12, 0);
    if (rc != 0) return rc == -1 ? KEL_HASH_ERR_NUMBER_TEXT : rc;
    int32_t chars = static_cast<int32_t>(WLen(text));
    int32_t out = 0;
    rc = dest->convert->fromWork(text, &chars, data, *length, &out, dest);
    if (rc != 0) return rc == -1 ? KEL_HASH_ERR_WRITE_DEST : rc;
    *length = out;
    return 0;
}

}  // namespace

int32_t WriteOutput(const HashState *st, ColumnValue *value, uint8_t separateDest, bool hashed,
                    int32_t fixed, uint64_t hash) {
    // When separateDest is not 1, the result overwrites the source value in place.
    void *data = separateDest == 1 ? value->dstData : value->srcData;
    int32_t *length = separateDest == 1 ? &value->dstLength : &value->srcLength;
    const ColumnDesc *dest = st->dest->column;
    switch (dest->dataType) {
    case KEL_DT_INT64: {
        // A fixed value is sign-extended, so -1 is written with all bits set.
        const uint64_t v = hashed ? hash : static_cast<uint64_t>(static_cast<int64_t>(fixed));
        return WriteInteger(data, length, &v, 8);
    }
    case KEL_DT_INT32: {
        const uint32_t v = hashed ? static_cast<uint32_t>(hash) : static_cast<uint32_t>(fixed);
        return WriteInteger(data, length, &v, 4);
    }
    case KEL_DT_INT16: {
        const uint16_t v = hashed ? static_cast<uint16_t>(hash) : static_cast<uint16_t>(fixed);
        return WriteInteger(data, length, &v, 2);
    }
    case KEL_DT_INT8: {
        const uint8_t v = hashed ? static_cast<uint8_t>(hash) : static_cast<uint8_t>(fixed);
        return WriteInteger(data, length, &v, 1);
    }
    // Every other destination type takes the value as decimal text.
    default:
        return WriteText(dest, data, length, hashed, fixed, hash);
    }
}

}  // namespace kel::hash
