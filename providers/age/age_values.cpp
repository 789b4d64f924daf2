// Reading a source value into a date-time and writing an aged date-time into
// the destination type.
#include <cstring>

#include "age_values.h"
#include "kel/common.h"

namespace kel::age {
namespace {

// Room for any rendered textual date: the conversion service renders at most
// 640 characters, 4 bytes each at most in UTF-8. Fixed-length destinations
// are padded to their column length within this room.
constexpr int32_t kScratchBytes = 4096;
// Room for a narrow source text read without its UTF-16 form; a longer one
// (such as a padded fixed column) is read through UTF-16.
constexpr int32_t kNarrowRoom = 256;

int32_t ReadNative(int16_t type, const ColumnValue &value, Moment *out) {
    const int32_t size = type == KEL_DT_DATE ? sizeof(KELDate) : sizeof(KELTimestamp);
    if (value.srcLength == 0) return KEL_ERR_SOURCE_EMPTY;
    // Never read beyond the bytes the host says it gave.
    if (value.srcLength < size) return VRAXCNV_FAIL;
    *out = Moment{};
    if (type == KEL_DT_DATE) {
        KELDate d;
        std::memcpy(&d, value.srcData, sizeof d);
        out->record.year = d.year;
        out->record.month = static_cast<int16_t>(d.month);
        out->record.day = static_cast<int16_t>(d.day);
        return 0;
    }
    KELTimestamp t;
    std::memcpy(&t, value.srcData, sizeof t);
    out->record.year = t.year;
    out->record.month = static_cast<int16_t>(t.month);
    out->record.day = static_cast<int16_t>(t.day);
    out->record.hour = static_cast<int16_t>(t.hour);
    out->record.minute = static_cast<int16_t>(t.minute);
    out->record.second = static_cast<int16_t>(t.second);
    // The record counts microseconds; the nanoseconds below them are kept
    // aside and restored when a timestamp is written.
    out->record.fraction = t.fraction / 1000;
    out->subMicro = t.fraction % 1000;
    return 0;
}

// Reads the fields of a narrow text without its UTF-16 form: true when the
// text holds a valid date by the format (and so only ASCII, read as its
// UTF-16 form would be). Anything else is left to the UTF-16 reading, which
// gives the code and the text for the error.
bool ReadNarrowText(const AgeState &st, const ColumnDesc *column, const ColumnValue &value,
                    Moment *out) {
    char units[kNarrowRoom];
    int32_t length = value.srcLength;
    int32_t n = 0;
    if (st.readNarrow(value.srcData, &length, units, kNarrowRoom, &n, column) != 0) return false;
    while (n > 0 && units[n - 1] == ' ') --n;  // fixed columns come padded
    if (n == 0) return false;
    // Fields the format lacks: first day of the month, midnight.
    *out = Moment{};
    out->record.month = 1;
    out->record.day = 1;
    return VRAXVarcharToTS(units, n, st.source.entries, st.source.count, &out->record,
                           st.pivotGiven ? st.pivot : -1) == 0;
}

int32_t ReadTextual(const AgeState &st, const ColumnDesc *column, const ColumnValue &value,
                    Moment *out, SourceText *text) {
    if (value.srcLength < 0) return VRAXCNV_FAIL;  // no length: nothing bounds the read
    if (st.readNarrow && ReadNarrowText(st, column, value, out)) return 0;
    int32_t length = value.srcLength;
    int32_t n = 0;
    int32_t rc = st.readText(value.srcData, &length, text->units,
                             SourceText::kRoom * static_cast<int32_t>(sizeof(kel_utf16)), &n,
                             column);
    if (rc != 0) return rc;
    text->units[n] = 0;
    text->length = n;
    while (n > 0 && text->units[n - 1] == ' ') --n;  // fixed columns come padded
    if (n == 0) return KEL_ERR_SOURCE_EMPTY;
    // Fields the format lacks: first day of the month, midnight.
    *out = Moment{};
    out->record.month = 1;
    out->record.day = 1;
    return VRAXWVarcharToTS(text->units, n, st.source.entries, st.source.count, &out->record,
                            st.pivotGiven ? st.pivot : -1);
}

}  // namespace

int32_t ReadSource(const AgeState &st, const ColumnDesc *column, const ColumnValue &value,
                   Moment *out, SourceText *text) {
    text->length = -1;
    text->units[0] = 0;
    if (column->dataType == KEL_DT_DATE || column->dataType == KEL_DT_TIMESTAMP)
        return ReadNative(column->dataType, value, out);
    return ReadTextual(st, column, value, out, text);
}

KELTimestamp ToTimestamp(const Moment &m) {
    KELTimestamp t{};
    t.year = m.record.year;
    t.month = static_cast<uint16_t>(m.record.month);
    t.day = static_cast<uint16_t>(m.record.day);
    t.hour = static_cast<uint16_t>(m.record.hour);
    t.minute = static_cast<uint16_t>(m.record.minute);
    t.second = static_cast<uint16_t>(m.record.second);
    t.fraction = m.record.fraction * 1000u + m.subMicro;
    return t;
}

int32_t WriteTarget(const AgeState &st, const Moment &aged, void *target, int32_t *targetLength) {
    // A part of a date is no date: a target too small fails the row.
    if (st.destType == KEL_DT_DATE) {
        if (*targetLength < static_cast<int32_t>(sizeof(KELDate))) return VRAXCNV_FAIL;
        const KELDate d{aged.record.year, static_cast<uint16_t>(aged.record.month),
                        static_cast<uint16_t>(aged.record.day)};
        std::memcpy(target, &d, sizeof d);
        *targetLength = sizeof d;
        return 0;
    }
    if (st.destType == KEL_DT_TIMESTAMP) {
        if (*targetLength < static_cast<int32_t>(sizeof(KELTimestamp))) return VRAXCNV_FAIL;
        const KELTimestamp t = ToTimestamp(aged);
        std::memcpy(target, &t, sizeof t);
        *targetLength = sizeof t;
        return 0;
    }
    const int32_t room = *targetLength < kScratchBytes ? *targetLength : kScratchBytes;
    int32_t recordLength = 0;
    int32_t produced = 0;
    if (st.directRoom > 0 && room >= st.directRoom) {
        // It surely fits: the conversion writes it, terminator included,
        // as the copy below would.
        const int32_t rc =
            st.writeText(&aged.record, &recordLength, target, room, &produced, &st.destView);
        if (rc == 0) *targetLength = produced;
        return rc;
    }
    // Rendered into a scratch buffer first: a value that does not fit fails
    // without leaving a part of it in the target (in place: over the source).
    uint8_t scratch[kScratchBytes];  // not cleared: only the bytes written are copied
    const int32_t rc =
        st.writeText(&aged.record, &recordLength, scratch, room, &produced, &st.destView);
    if (rc != 0) return rc;
    // Zero-terminated types carry their terminator when the room allows it.
    const int32_t terminator = st.destType == KEL_DT_DATE_CHARZ    ? 1
                               : st.destType == KEL_DT_DATE_WCHARZ ? 2
                                                                   : 0;
    const int32_t copy = produced + terminator <= room ? produced + terminator : produced;
    if (copy > produced) std::memset(scratch + produced, 0, static_cast<size_t>(terminator));
    std::memcpy(target, scratch, static_cast<size_t>(copy));
    *targetLength = produced;
    return 0;
}

}  // namespace kel::age
