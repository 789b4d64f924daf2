#include "row_batch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmask {

void RowBatch::Add(long number, const TextRow &text, std::vector<ValueProblem> *problems) {
    ViewRow(text, &views_);
    Add(number, views_, problems);
}

void RowBatch::Add(long number, const FieldRow &text, std::vector<ValueProblem> *problems,
                   const std::vector<uint8_t> *untouched, bool plain) {
    if (rows_.size() <= size_) rows_.emplace_back();
    BatchRow &row = rows_[size_++];
    row.number = number;
    row.failed = false;
    row.values.resize(columns_.size());
    std::string error;
    for (size_t c = 0; c < columns_.size(); ++c) {
        BatchValue &v = row.values[c];
        v = BatchValue{};
        const ColumnType &type = columns_[c].type;
        bool empty = !text[c] || (text[c]->empty() && !IsCharzText(type.code) && !IsWcharzText(type.code));
        if (empty) continue;  // an empty field of a non-text column is NULL
        const std::string_view field = *text[c];
        const bool keptAsRead = untouched && (*untouched)[c];
        bool ok;
        KELDate date;
        if (!keptAsRead && IsCharzText(type.code)) {
            // Narrow text in native layout is the text and a terminator:
            // checked as EncodeValue checks it (plain text of a text column
            // needs only its length checked), and copied straight into the store.
            ok = (plain && type.code == KEL_DT_CHARZ && static_cast<int64_t>(field.size()) <= type.length) ||
                 CheckNarrowText(type, field, &error, plain);
            if (ok) {
                v.length = static_cast<int32_t>(field.size());
                v.data = store_.Put(reinterpret_cast<const uint8_t *>(field.data()), field.size(), 1);
            }
        } else if (!keptAsRead && type.code == KEL_DT_DATE && dateCapacity_ <= static_cast<int32_t>(kDateRoom) &&
                   ParseIsoDate(field, &date)) {
            // The common form of a date, put as EncodeValue would: its
            // record, zeroed up to the type's working size (and on to the
            // store's 8-byte alignment, a copy of fixed size).
            uint8_t native[kDateRoom] = {};
            std::memcpy(native, &date, sizeof date);
            ok = true;
            v.length = dateCapacity_;
            v.data = store_.Put(native, sizeof native);
        } else {
            ok = keptAsRead ? EncodeUntouched(type, field, &encoded_, &error, plain)
                            : EncodeValue(type, field, &encoded_, &error);
            if (ok) {
                v.asRead = encoded_.asRead;
                v.length = encoded_.length;
                if (!v.asRead) v.data = store_.Put(encoded_.bytes.data(), encoded_.bytes.size());
            }
        }
        if (!ok) {
            row.failed = true;
            problems->push_back({number, static_cast<int>(c), error});
            continue;
        }
        v.null = false;
    }
}

uint8_t *ByteStore::Room(size_t need) {
    while (block_ < blocks_.size() && used_ + need > blocks_[block_].size) {
        ++block_;
        used_ = 0;
    }
    if (block_ == blocks_.size()) {
        constexpr size_t kBlock = 64 * 1024;
        const size_t size = std::max(need, kBlock);
        blocks_.push_back({std::make_unique<uint8_t[]>(size), size});
    }
    return blocks_[block_].bytes.get() + used_;
}

void RowBatch::View(size_t i, const FieldRow *source, FieldRow *out, std::vector<ValueProblem> *problems) {
    const BatchRow &row = rows_[i];
    out->resize(columns_.size());
    decoded_.resize(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        const BatchValue &v = row.values[c];
        std::optional<std::string_view> &text = (*out)[c];
        if (v.null) {
            text.reset();
        } else if (v.asRead) {
            text = (*source)[c];
        } else if (IsCharzText(columns_[c].type.code)) {
            // Encoded text holds no NUL, and a collected result ends at its first.
            text = std::string_view(reinterpret_cast<const char *>(v.data), static_cast<size_t>(v.length));
        } else {
            Decode(row.number, c, v, &text, problems);
        }
    }
}

void RowBatch::Decode(long number, size_t c, const BatchValue &v, std::optional<std::string_view> *text,
                      std::vector<ValueProblem> *problems) {
    if (columns_[c].type.code == KEL_DT_DATE) {
        if (NativeDateText(v.data, v.length, dates_[c].data())) {
            *text = std::string_view(dates_[c].data(), dates_[c].size());
            return;
        }
    }
    DecodeAny(number, c, v, text, problems);
}

void RowBatch::DecodeAny(long number, size_t c, const BatchValue &v, std::optional<std::string_view> *text,
                         std::vector<ValueProblem> *problems) {
    const ColumnType &type = columns_[c].type;
    std::string error;
    if (DecodeValue(type, v.data, v.length, &decoded_[c], &error)) {
        *text = std::string_view(decoded_[c]);
    } else {
        text->reset();
        problems->push_back({number, static_cast<int>(c), error});
    }
}

void RowBatch::Text(size_t i, TextRow *out, std::vector<ValueProblem> *problems, const FieldRow *source) {
    View(i, source, &views_, problems);
    out->resize(views_.size());
    for (size_t c = 0; c < views_.size(); ++c) {
        if (!views_[c]) (*out)[c].reset();
        else if ((*out)[c]) (*out)[c]->assign(*views_[c]);
        else (*out)[c].emplace(*views_[c]);
    }
}

namespace {

// What a value costs besides its bytes: its BatchValue, its input and
// output strings, its ColumnValue in every rule's RowSet.
constexpr size_t kPerValue = 96;

// The destination room the rules touching a column give a value of `length`
// bytes of text.
size_t RoomFootprint(const ColumnInfo &column, int touches, size_t length) {
    if (touches == 0) return 0;
    size_t source = IsWcharzText(column.type.code) ? 2 * length : length;
    int32_t room = ResultRoom(column.type, static_cast<int32_t>(std::min<size_t>(source, INT32_MAX)));
    return static_cast<size_t>(touches) * static_cast<size_t>(room);
}

}  // namespace

size_t RowFootprint(const std::vector<ColumnInfo> &columns, const std::vector<int> &touches, const TextRow &row) {
    size_t bytes = 64;
    for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
        size_t length = row[c] ? row[c]->size() : 0;
        bytes += kPerValue + 3 * length + RoomFootprint(columns[c], touches[c], length);
    }
    return bytes;
}

RecordFootprint::RecordFootprint(const std::vector<ColumnInfo> &columns, const std::vector<int> &touches)
    : fixed_(64) {
    for (size_t c = 0; c < columns.size(); ++c) {
        // Room grows with the source only up to the column's capacity: a
        // column whose room is the same for the shortest and the longest
        // record is reckoned once.
        fixed_ += kPerValue;
        if (RoomFootprint(columns[c], touches[c], 0) == RoomFootprint(columns[c], touches[c], INT32_MAX))
            fixed_ += RoomFootprint(columns[c], touches[c], 0);
        else  // unbounded text (only its room grows): what RoomFootprint works out for it, taken apart
            growing_.push_back({ValueCapacity(columns[c].type), IsWcharzText(columns[c].type.code) ? 2 : 1,
                                static_cast<size_t>(touches[c])});
    }
}

size_t RecordFootprint::Of(size_t bytes) const {
    size_t total = fixed_ + 3 * bytes;
    for (const Growing &g : growing_) {
        const size_t source = g.unit == 2 ? 2 * bytes : bytes;
        total += g.touches * static_cast<size_t>(UnboundedResultRoom(
                                 g.capacity, g.unit, static_cast<int32_t>(std::min<size_t>(source, INT32_MAX))));
    }
    return total;
}

RuleRowSet::RuleRowSet(const std::vector<ColumnInfo> &columns) : columns_(columns) {
    for (const ColumnInfo &c : columns) {
        const int16_t code = c.type.code;
        const int32_t least = ResultRoom(c.type, 0);
        Layout l;
        l.kind = IsCharzText(code)              ? Result::Narrow
                 : code == KEL_DT_DECIMAL        ? Result::Decimal
                 : IsWcharzText(code)            ? Result::Wide
                                                 : Result::Fixed;
        l.zeroed = !IsCharzText(code) && !IsWcharzText(code);
        l.fixedRoom = least == ResultRoom(c.type, INT32_MAX) ? least : -1;
        l.capacity = ValueCapacity(c.type);
        l.unit = IsWcharzText(code) ? 2 : 1;
        layout_.push_back(l);
    }
    base_.resize(columns.size());
}

namespace {

// Value v shows the batch's value `src`, without destination room (its
// chain stays as it is).
inline void ShowSource(ColumnValue &v, const BatchValue &src, uint8_t *emptyText) {
    v.srcNull = src.null ? 1 : 0;
    v.dstNull = 0;
    v.srcLength = src.null || src.asRead ? 0 : src.length;
    v.dstLength = 0;
    v.status = 0;
    // A value kept as read (no rule touches it): an empty stand-in.
    v.srcData = src.null ? nullptr : src.asRead ? emptyText : const_cast<uint8_t *>(src.data);
    v.dstData = nullptr;
}

}  // namespace

void RuleRowSet::Load(RowBatch &batch) {
    batch_ = &batch;
    // The first rule prepared shows every value: as if a rule before it had
    // touched every column.
    touched_.resize(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) touched_[c] = static_cast<int>(c);
    shown_ = -1;
    prepared_ = 0;
    const size_t n = batch.Size(), columns = columns_.size();
    if (capacity_ < n) {
        // The values of a row are chained once for as many rows as a batch
        // has held.
        rows_.resize(n);
        values_.resize(n * columns);
        room_.resize(n * columns);
        dst_.resize(n * columns);
        for (size_t k = 0; k < n * columns; ++k) values_[k].next = (k + 1) % columns ? &values_[k + 1] : nullptr;
        capacity_ = n;
    }
    for (size_t i = 0; i < n; ++i) {
        RowDefine &r = rows_[i];
        r.valueCount = static_cast<int16_t>(columns);
        r.values = &values_[i * columns];
        r.next = i + 1 < n ? &rows_[i + 1] : nullptr;
    }
    rowSet_.rowCount = static_cast<int32_t>(n);
    rowSet_.currentRow = 0;
    rowSet_.rows = n ? rows_.data() : nullptr;
}

namespace {

constexpr size_t RoundUp8(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

// The values of column c of n rows show their source, and room for their
// result (whatever a provider left in it goes): a room of `step` bytes
// after another from `next` (zeroed when `Zero`), or of the bytes in
// room[i] at the starts written to dst[i] when `Step` is 0.
template <bool Zero, size_t Step>
uint8_t *OfferRoom(ColumnValue *values, BatchValue *const *srcRows, size_t n, size_t columns, size_t c,
                   int32_t fixedRoom, size_t step, const int32_t *room, uint8_t **dst, uint8_t *next,
                   uint8_t *nullSource, uint8_t *emptyText) {
    ColumnValue *v = values + c;
    for (size_t i = 0; i < n; ++i, v += columns) {
        const BatchValue &src = srcRows[i][c];
        const int32_t bytes = Step || step ? fixedRoom : room[i];
        v->srcNull = src.null ? 1 : 0;
        v->dstNull = 0;
        v->srcLength = src.null || src.asRead ? 0 : src.length;
        v->dstLength = bytes;
        v->status = 0;
        v->srcData = src.null ? nullSource : src.asRead ? emptyText : const_cast<uint8_t *>(src.data);
        v->dstData = next;
        if constexpr (Zero) {
            for (size_t k = 0; k < (Step ? Step : step); k += 8) std::memset(next + k, 0, 8);
        }
        if (Step || step) {
            next += Step ? Step : step;
        } else {
            dst[i] = next;
            next += RoundUp8(static_cast<size_t>(bytes));
        }
    }
    return next;
}

}  // namespace

void RuleRowSet::Prepare(const std::vector<int> &touched) {
    Lay(touched);
    OfferRows(0, batch_ ? batch_->Size() : 0);
}

void RuleRowSet::Lay(const std::vector<int> &touched) {
    const size_t n = batch_ ? batch_->Size() : 0;
    // The first rule after a Load finds where each row's batch values are:
    // every loop below and CollectAll step through these pointers instead
    // of through the rows.
    if (prepared_ == 0) {
        srcRows_.resize(n);
        for (size_t i = 0; i < n; ++i) srcRows_[i] = batch_->Row(i).values.data();
    }
    BatchValue *const *const srcRows = srcRows_.data();
    // What the rule before left in columns this one does not touch goes:
    // they show the batch's values again (its results are in the batch now;
    // CollectAll already shows those of its target).
    leaving_.clear();
    for (int c : touched_)
        if (c != shown_ && std::find(touched.begin(), touched.end(), c) == touched.end()) leaving_.push_back(c);
    shown_ = -1;
    touched_ = touched;
    // Room for every touched value, each start aligned for the fixed layouts.
    size_t total = 0;
    int32_t largest = 0;
    for (int t : touched_) {
        const size_t c = static_cast<size_t>(t);
        const Layout &layout = layout_[c];
        if (layout.fixedRoom >= 0) {
            total += n * RoundUp8(static_cast<size_t>(layout.fixedRoom));
            largest = std::max(largest, layout.fixedRoom);
            continue;
        }
        int32_t *const rooms = room_.data() + c * capacity_;
        for (size_t i = 0; i < n; ++i) {
            const BatchValue &src = srcRows[i][c];
            const int32_t room = UnboundedResultRoom(layout.capacity, layout.unit, src.null ? 0 : src.length);
            rooms[i] = room;
            total += RoundUp8(static_cast<size_t>(room));
            largest = std::max(largest, room);
        }
    }
    if (arenas_.size() <= prepared_) arenas_.emplace_back();
    Arena &arena = arenas_[prepared_++];
    if (arena.size < total) {
        arena.size = total + total / 4;
        arena.bytes.reset(new uint8_t[arena.size]);  // uninitialised: every result says its length
    }
    if (nullSource_.size() < static_cast<size_t>(largest) + 8) nullSource_.assign(static_cast<size_t>(largest) + 8, 0);
    // Each touched column's room, one column after the other.
    offerAt_.clear();
    uint8_t *next = arena.bytes.get();
    for (int t : touched_) {
        const size_t c = static_cast<size_t>(t);
        const Layout &layout = layout_[c];
        base_[c] = next;
        offerAt_.push_back(next);
        if (layout.fixedRoom >= 0) {
            next += n * RoundUp8(static_cast<size_t>(layout.fixedRoom));
        } else {
            const int32_t *const rooms = room_.data() + c * capacity_;
            for (size_t i = 0; i < n; ++i) next += RoundUp8(static_cast<size_t>(rooms[i]));
        }
    }
    rowSet_.currentRow = 0;
}

void RuleRowSet::OfferRows(size_t begin, size_t end) {
    const size_t columns = columns_.size();
    BatchValue *const *const srcRows = srcRows_.data() + begin;
    ColumnValue *const values = values_.data() + begin * columns;
    const size_t n = end - begin;
    for (size_t i = begin; i < end; ++i) {
        rows_[i].processed = 0;
        rows_[i].failed = 0;
    }
    // Row by row (the first rule of a batch shows nearly every column): each
    // row's batch values and records are read and written in one go.
    if (!leaving_.empty()) {
        const int *const leaving = leaving_.data();
        const size_t count = leaving_.size();
        ColumnValue *row = values;
        for (size_t i = 0; i < n; ++i, row += columns) {
            const BatchValue *const src = srcRows[i];
            for (size_t k = 0; k < count; ++k) {
                const size_t c = static_cast<size_t>(leaving[k]);
                ShowSource(row[c], src[c], emptyText_);
            }
        }
    }
    // Column by column: each loop keeps what it needs in registers.
    uint8_t *const nullSource = nullSource_.data();
    for (size_t k = 0; k < touched_.size(); ++k) {
        const size_t c = static_cast<size_t>(touched_[k]);
        const Layout layout = layout_[c];
        const size_t step = layout.fixedRoom >= 0 ? RoundUp8(static_cast<size_t>(layout.fixedRoom)) : 0;
        int32_t *const rooms = room_.data() + c * capacity_ + begin;
        uint8_t **const starts = dst_.data() + c * capacity_ + begin;
        uint8_t *&next = offerAt_[k];
        // Fixed layouts are small and read whole: their room starts zeroed.
        // (The common sizes get loops of their own.)
        if (!layout.zeroed)
            next = OfferRoom<false, 0>(values, srcRows, n, columns, c, layout.fixedRoom, step, rooms, starts, next,
                                       nullSource, emptyText_);
        else if (step == 8)
            next = OfferRoom<true, 8>(values, srcRows, n, columns, c, layout.fixedRoom, step, rooms, starts, next,
                                      nullSource, emptyText_);
        else if (step == 16)
            next = OfferRoom<true, 16>(values, srcRows, n, columns, c, layout.fixedRoom, step, rooms, starts, next,
                                       nullSource, emptyText_);
        else
            next = OfferRoom<true, 0>(values, srcRows, n, columns, c, layout.fixedRoom, step, rooms, starts, next,
                                      nullSource, emptyText_);
    }
}

uint8_t *RuleRowSet::KeepCopy(const uint8_t *data, size_t size, size_t terminator) {
    return const_cast<uint8_t *>(batch_->Keep(data, size, terminator));
}

ValueOutcome RuleRowSet::Unfit(BatchValue &out, ValueOutcome o, std::string *problem, bool cut, int32_t length,
                               int32_t room) {
    // (cut: `length` is the source's; else the length the provider reported.)
    *problem = cut ? "the result does not fit in the " + std::to_string(room) + " bytes given to it (source value of " +
                         std::to_string(length) + " bytes); written as NULL"
                   : "the provider reported a result of " + std::to_string(length) + " bytes for a buffer of " +
                         std::to_string(room);
    out.null = true;
    out.length = 0;
    o.rowFailed = true;
    return o;
}

RuleRowSet::Cursor RuleRowSet::CursorFor(int target) {
    const size_t c = static_cast<size_t>(target), n = batch_ ? batch_->Size() : 0;
    const Layout &layout = layout_[c];
    return {rows_.data(),
            values_.data(),
            room_.data() + c * capacity_,
            dst_.data() + c * capacity_,
            n ? srcRows_.data() : nullptr,
            columns_.size(),
            c,
            layout,
            base_[c],
            layout.fixedRoom >= 0 ? RoundUp8(static_cast<size_t>(layout.fixedRoom)) : 0};
}

ValueOutcome RuleRowSet::Collect(size_t i, int target, std::string *problem) {
    return CollectRow(i, CursorFor(target), problem);
}

namespace {

// Bytes before the first NUL of `length` bytes at `data` (all of them when
// there is none): what memchr tells, reading none of the bytes after them
// (a longer text in overlapping blocks of 16 or 8 bytes, the last block
// ending at its end: the bytes it shares with the one before hold no NUL).
inline int32_t TextBeforeNul(const uint8_t *data, int32_t length) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto nulsAt = [&](int32_t k) -> uint64_t {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)))} << k;
    };
    if (length >= 16 && length <= 48) {
        // Most results: three blocks, the last ending at the end, their NULs
        // in one mask (no loop whose count varies from value to value).
        const uint64_t nuls = nulsAt(0) | nulsAt(std::min(16, length - 16)) | nulsAt(length - 16);
        return nuls ? __builtin_ctzll(nuls) : length;
    }
    if (length > 48) {
        for (int32_t k = 0;; k += 16) {
            if (k + 16 > length) k = length - 16;
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
            if (const int nul = _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) return k + __builtin_ctz(nul);
            if (k + 16 >= length) return length;
        }
    }
#endif
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    uint64_t w;
    int32_t k = 0;
    for (; k + 8 <= length; k += 8) {
        std::memcpy(&w, data + k, 8);
        // Its lowest flag marks the first zero byte of the word exactly.
        if (const uint64_t nul = (w - kOnes) & ~w & kHighs) return k + __builtin_ctzll(nul) / 8;
    }
    if (k == length) return length;
    if (k) {
        std::memcpy(&w, data + length - 8, 8);
        const uint64_t nul = (w - kOnes) & ~w & kHighs;
        return nul ? length - 8 + __builtin_ctzll(nul) / 8 : length;
    }
    for (; k < length; ++k)
        if (data[k] == 0) return k;
    return length;
}

}  // namespace

template <RuleRowSet::Result Kind, bool FixedRoom>
long RuleRowSet::CollectColumn(const Cursor &cursor, size_t begin, size_t end, std::vector<RowOutcome> *others) {
    static_assert(offsetof(RowDefine, failed) == offsetof(RowDefine, processed) + 1);
    const size_t columns = cursor.columns, c = cursor.column;
    const Layout layout = cursor.layout;
    long kept = 0;
    const RowDefine *r = cursor.rows + begin;
    ColumnValue *v = cursor.values + begin * columns + c;
    BatchValue *const *row = cursor.srcRows + begin;
    uint8_t *room = FixedRoom ? cursor.base + begin * cursor.step : nullptr;  // where row i's room starts, of a fixed room
    const int32_t *roomBytes = cursor.room + begin;  // row i's room, of a varying room
    uint8_t *const *roomAt = cursor.dst + begin;     // where it starts
    for (size_t i = begin; i < end; ++i, ++r, v += columns, ++row, room += FixedRoom ? cursor.step : 0,
                roomBytes += FixedRoom ? 0 : 1, roomAt += FixedRoom ? 0 : 1) {
        BatchValue &out = (*row)[c];
        // Most rows: processed (and not failed), status 0, a result in its
        // own room that leaves place for its terminator there. Each such row
        // is exactly what CollectRow makes of it; any other row is left to it.
        if constexpr (Kind == Result::Narrow || Kind == Result::Fixed) {
            uint16_t flags;  // processed, failed
            std::memcpy(&flags, &r->processed, sizeof flags);
            const int32_t bytes = FixedRoom ? layout.fixedRoom : *roomBytes;
            uint8_t *const data = static_cast<uint8_t *>(v->dstData);
            if (flags == 1 && !v->dstNull && v->status == 0 &&
                static_cast<uint32_t>(v->dstLength) <= static_cast<uint32_t>(bytes) &&
                data == (FixedRoom ? room : *roomAt)) {
                int32_t length = bytes;  // fixed layouts keep their whole working size
                bool fast = true;
                if constexpr (Kind == Result::Narrow) {
                    length = TextBeforeNul(data, v->dstLength);
                    // (A room of fixed size is the column's capacity: nothing is cut.)
                    fast = length < bytes && (FixedRoom || !ResultMayBeCut(layout.capacity, 1, bytes, length));
                }
                if (fast) {
                    if constexpr (Kind == Result::Narrow) data[length] = 0;
                    out.data = data;
                    out.length = length;
                    out.null = false;
                    out.asRead = false;
                    ++kept;
                    // The value shows the result (ShowSource of it).
                    v->srcNull = 0;
                    v->srcLength = length;
                    v->dstLength = 0;
                    v->srcData = data;
                    v->dstData = nullptr;
                    continue;
                }
            }
        }
        kept += CollectOther(i, cursor, others);
    }
    return kept;
}

bool RuleRowSet::CollectOther(size_t i, const Cursor &cursor, std::vector<RowOutcome> *others) {
    std::string problem;
    const ValueOutcome o = CollectRow(i, cursor, &problem);
    const size_t at = i * cursor.columns + cursor.column;
    ShowSource(cursor.values[at], cursor.srcRows[i][cursor.column], emptyText_);
    if (o.processed && !o.rowFailed && o.status == 0 && problem.empty()) return true;
    others->push_back({i, o, std::move(problem)});
    return false;
}

void RuleRowSet::CollectAll(int target, long *masked, std::vector<RowOutcome> *others, const std::vector<int> *next) {
    const size_t n = batch_ ? batch_->Size() : 0;
    const Cursor cursor = CursorFor(target);
    others->clear();
    // The next rule is laid out first (its rooms are another arena's), and
    // its rows offered a block at a time right after the block's results
    // are collected, while what both read is at hand. Not when the size of
    // its room depends on a result being collected: that of an unbounded
    // column it touches too.
    bool offer = next != nullptr;
    if (offer)
        for (int c : *next)
            if (c == target && layout_[static_cast<size_t>(c)].fixedRoom < 0) offer = false;
    if (offer) {
        shown_ = target;
        Lay(*next);
    }
    constexpr size_t kBlock = 64;
    long kept = 0;
    for (size_t begin = 0; begin < n; begin += kBlock) {
        const size_t end = std::min(n, begin + kBlock);
        kept += CollectRange(cursor, begin, end, others);
        if (offer) OfferRows(begin, end);
    }
    *masked = kept;
    if (offer) return;
    // The target's values show its results now; the next rule need not
    // bring them back.
    shown_ = target;
    if (next) Prepare(*next);
}

long RuleRowSet::CollectRange(const Cursor &cursor, size_t begin, size_t end, std::vector<RowOutcome> *others) {
    const bool fixed = cursor.layout.fixedRoom >= 0;
    switch (cursor.layout.kind) {
        case Result::Narrow:
            return fixed ? CollectColumn<Result::Narrow, true>(cursor, begin, end, others)
                         : CollectColumn<Result::Narrow, false>(cursor, begin, end, others);
        case Result::Fixed: return CollectColumn<Result::Fixed, true>(cursor, begin, end, others);
        case Result::Decimal: return CollectColumn<Result::Decimal, true>(cursor, begin, end, others);
        case Result::Wide:
            return fixed ? CollectColumn<Result::Wide, true>(cursor, begin, end, others)
                         : CollectColumn<Result::Wide, false>(cursor, begin, end, others);
    }
    return 0;
}

ValueOutcome RuleRowSet::CollectRow(size_t i, const Cursor &cursor, std::string *problem) {
    const size_t at = i * cursor.columns + cursor.column;
    const Layout &layout = cursor.layout;
    const RowDefine &r = cursor.rows[i];
    const ColumnValue &v = cursor.values[at];
    BatchValue &out = cursor.srcRows[i][cursor.column];
    ValueOutcome o{r.processed != 0, r.failed != 0, v.status, out.null};
    out.asRead = false;
    if (!o.processed || o.rowFailed || v.dstNull || (v.srcNull && v.status != 0)) {
        out.null = true;
        out.length = 0;
        return o;
    }
    const int32_t room = cursor.RoomAt(i);
    if (v.dstLength < 0 || v.dstLength > room) [[unlikely]]
        return Unfit(out, o, problem, false, v.dstLength, room);
    uint8_t *data = static_cast<uint8_t *>(v.dstData);
    int32_t length = v.dstLength;
    if (layout.kind == Result::Narrow || layout.kind == Result::Decimal) {
        const void *nul = std::memchr(data, 0, static_cast<size_t>(length));
        if (nul) length = static_cast<int32_t>(static_cast<const uint8_t *>(nul) - data);
    } else if (layout.kind == Result::Wide) {
        length &= ~1;
        for (int32_t k = 0; k + 1 < length; k += 2)
            if (data[k] == 0 && data[k + 1] == 0) {
                length = k;
                break;
            }
    }
    if (ResultMayBeCut(layout.capacity, layout.unit, room, length)) [[unlikely]]
        return Unfit(out, o, problem, true, v.srcLength, room);
    // A result stays where the provider wrote it, in this rule's room (its
    // terminator written after it), unless the provider pointed elsewhere or
    // left no place for the terminator: then the batch keeps a copy, with
    // `terminator` zero bytes after it.
    const bool inRoom = data == cursor.DstAt(i);
    size_t terminator = 0;
    switch (layout.kind) {
        case Result::Narrow:
            if (inRoom && length < room) data[length] = 0;
            else terminator = 1;
            break;
        case Result::Decimal:
            terminator = static_cast<size_t>(std::max(layout.capacity - length, 1));
            break;
        case Result::Wide:
            if (inRoom && length + 2 <= room) data[length] = data[length + 1] = 0;
            else terminator = 2;
            break;
        case Result::Fixed:
            // Fixed layouts keep their whole working size.
            if (!inRoom) data = KeepCopy(data, static_cast<size_t>(room), 0);
            length = std::max(length, room);
            break;
    }
    out.data = terminator ? KeepCopy(data, static_cast<size_t>(length), terminator) : data;
    out.length = length;
    out.null = false;
    return o;
}

}  // namespace kelmask
