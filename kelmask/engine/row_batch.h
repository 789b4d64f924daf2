// A batch of rows in native layout, and the RowSet a rule is served with:
// one RowDefine per row, one ColumnValue per column, separate destination
// buffers for the columns the rule touches. Both are built once and reused
// batch after batch; a value's destination room is what its result can take
// (see ResultRoom), never the whole declared width of an unbounded column.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel_provider.h"
#include "table_io.h"
#include "value_codec.h"

namespace kelmask {

// A value of a batch: its native bytes (with a terminator for text types)
// are in the batch's byte store or in a rule's destination room; `length`
// is what a provider is given as srcLength. A value kept as read (asRead:
// checked, written from its source text) has no bytes.
struct BatchValue {
    const uint8_t *data = nullptr;
    int32_t length = 0;
    bool null = true;
    bool asRead = false;
};

struct BatchRow {
    long number = 0;  // 1-based data row of the source
    size_t record = 0;  // index of the record it was read from in its batch
    bool failed = false;
    std::vector<BatchValue> values;
};

// Bytes of a batch's values, laid one after the other in a few large
// blocks (addresses stay put until Clear; the blocks are reused).
class ByteStore {
public:
    void Clear() {
        block_ = 0;
        used_ = 0;
    }
    // `size` bytes of `data` followed by `zeros` zero bytes, 8-byte aligned.
    const uint8_t *Put(const uint8_t *data, size_t size, size_t zeros = 0) {
        const size_t need = (size + zeros + 7) & ~size_t{7};
        uint8_t *at = block_ < blocks_.size() && used_ + need <= blocks_[block_].size
                          ? blocks_[block_].bytes.get() + used_
                          : Room(need);
        used_ += need;
        if (size) std::memcpy(at, data, size);  // (data may be null when size is 0)
        if (zeros) std::memset(at + size, 0, zeros);
        return at;
    }

private:
    // Where `need` bytes go when the current block is full (used_ is then 0).
    uint8_t *Room(size_t need);
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size;
    };
    std::vector<Block> blocks_;
    size_t block_ = 0, used_ = 0;  // where the next bytes go
};

// A value that could not be read for its column's type.
struct ValueProblem {
    long row;
    int column;
    std::string message;
};

class RowBatch {
public:
    explicit RowBatch(const std::vector<ColumnInfo> &columns) : columns_(columns), dates_(columns.size()) {}
    void Clear() {
        size_ = 0;
        store_.Clear();
    }
    size_t Size() const { return size_; }
    BatchRow &Row(size_t i) { return rows_[i]; }
    const std::vector<ColumnInfo> &Columns() const { return columns_; }

    // Appends a row given as text. A value that is not valid for its column
    // becomes NULL, the row is marked failed and the problem is added.
    void Add(long number, const TextRow &text, std::vector<ValueProblem> *problems);
    // The same for a row of views. Columns marked in `untouched` (no rule
    // touches them) are read with EncodeUntouched: a value kept as read is
    // written from the row's source text (see View). `plain`: every field is
    // known to be ASCII without NUL.
    void Add(long number, const FieldRow &text, std::vector<ValueProblem> *problems,
             const std::vector<uint8_t> *untouched = nullptr, bool plain = false);
    // Row i as text for the target, as views into *out: a value kept as read
    // is its view in `source` (the fields the row was added from), narrow
    // text a view of its native bytes, any other value is decoded into
    // room of the batch (valid until the next View). A value that does not
    // decode (a result a provider left invalid) becomes NULL with a problem
    // added.
    void View(size_t i, const FieldRow *source, FieldRow *out, std::vector<ValueProblem> *problems);
    // The same as strings (reused).
    void Text(size_t i, TextRow *out, std::vector<ValueProblem> *problems, const FieldRow *source = nullptr);
    // Keeps a copy of `size` bytes and `zeros` zero bytes after them until
    // the next Clear.
    const uint8_t *Keep(const uint8_t *data, size_t size, size_t zeros) { return store_.Put(data, size, zeros); }

private:
    // A value View cannot show as it is (neither kept as read nor narrow
    // text), decoded into room of the batch.
    [[gnu::noinline]] void Decode(long number, size_t c, const BatchValue &v, std::optional<std::string_view> *text,
                                  std::vector<ValueProblem> *problems);
    // Decode through DecodeValue (a valid date takes a shorter way), kept
    // apart so the shorter way sets up no more than it needs.
    [[gnu::noinline]] void DecodeAny(long number, size_t c, const BatchValue &v, std::optional<std::string_view> *text,
                                     std::vector<ValueProblem> *problems);

    const std::vector<ColumnInfo> &columns_;
    std::vector<BatchRow> rows_;  // reused between batches
    FieldRow views_;              // a TextRow being added, or a row being viewed
    std::vector<std::string> decoded_;  // per column: the text View decoded
    std::vector<std::array<char, 10>> dates_;  // per column: a date View wrote as text (one per column from the start)
    const int32_t dateCapacity_ = ValueCapacity(ColumnType{KEL_DT_DATE, 0, 0, 0});
    static constexpr size_t kDateRoom = 16;  // a date's working size, rounded up to 8 bytes
    NativeValue encoded_;         // a value being encoded, before it goes to the store
    ByteStore store_;
    size_t size_ = 0;
};

// What a rule did to one row's target value.
struct ValueOutcome {
    bool processed;
    bool rowFailed;
    int32_t status;
    bool targetWasNull;  // the target's value was NULL before the result replaced it
};

// A row CollectAll does not count as masked (a kept result of status 0):
// its outcome and, when its result was written as NULL for not fitting, why.
struct RowOutcome {
    size_t row;  // index in the batch
    ValueOutcome outcome;
    std::string problem;
};

// The RowSet a worker serves its rules with, one rule after the other. `Load`
// points every value at a batch's current values (once per batch); `Prepare`
// lays out destination room for one rule's touched columns, and brings back
// the columns the rule before touched (to the batch's values, without room);
// after Provider_Service, `Collect` moves the rule's results for the target
// column back into the batch. Only the columns a rule touches change between
// rules, so the set is not rebuilt for each.
class RuleRowSet {
public:
    explicit RuleRowSet(const std::vector<ColumnInfo> &columns);
    RuleRowSet(RuleRowSet &&) = default;
    void Load(RowBatch &batch);
    // Each rule prepared after a Load gets destination room of its own, so
    // the results collected into the batch stay where the rule wrote them
    // until the next Load.
    void Prepare(const std::vector<int> &touched);
    RowSet *Get() { return &rowSet_; }
    // Result of row i; a failed or unprocessed row gets NULL as its target
    // value (an unmasked source value is never written in its place), and so
    // does a result that does not fit its room (with *problem set).
    ValueOutcome Collect(size_t i, int target, std::string *problem);
    // Collect of every row of the batch. A row whose result is kept with
    // status 0 (most rows) is only counted in *masked; every other row goes
    // to *others (cleared first), in row order. The target's values show
    // the collected results afterwards, as the next rule is to see them.
    // With `next`, the set is then prepared for the next rule as
    // Prepare(*next) prepares it (mostly in the same pass over the rows).
    void CollectAll(int target, long *masked, std::vector<RowOutcome> *others,
                    const std::vector<int> *next = nullptr);

private:
    struct Arena {
        std::unique_ptr<uint8_t[]> bytes;  // uninitialised: only fixed layouts get zeroed room
        size_t size = 0;
    };
    // How a column's results are laid out and checked, worked out once.
    enum class Result : uint8_t { Narrow, Decimal, Wide, Fixed };
    struct Layout {
        Result kind;
        bool zeroed;        // its room starts zeroed (fixed layouts)
        int32_t fixedRoom;  // its room when the same for every source, else -1
        int32_t capacity;   // ValueCapacity of its type
        int32_t unit;       // bytes of a character of its text (1 unless wide)
    };
    // What collecting a column's results reads, taken out of the members
    // once (the bytes a result's terminator is written to could be any of
    // them, as far as the compiler knows). A column of fixed room has its
    // values' rooms one after the other from `base`, `step` bytes apart;
    // any other has row i's room and its start in room[i] and dst[i].
    struct Cursor {
        const RowDefine *rows;
        ColumnValue *values;
        const int32_t *room;
        uint8_t *const *dst;
        BatchValue *const *srcRows;  // per row: its values in the batch
        size_t columns, column;
        Layout layout;
        uint8_t *base;
        size_t step;
        int32_t RoomAt(size_t i) const { return layout.fixedRoom >= 0 ? layout.fixedRoom : room[i]; }
        const uint8_t *DstAt(size_t i) const { return layout.fixedRoom >= 0 ? base + i * step : dst[i]; }
    };
    Cursor CursorFor(int target);
    // Prepare in two steps: what depends on the rule only, worked out once
    // (what leaves, the rooms and where each column's start), then rows
    // [begin, end) offered, in row order.
    void Lay(const std::vector<int> &touched);
    void OfferRows(size_t begin, size_t end);
    [[gnu::always_inline]] inline ValueOutcome CollectRow(size_t i, const Cursor &at, std::string *problem);
    // CollectAll of rows [begin, end) for a target column of one layout:
    // how many of them are counted as masked.
    template <Result Kind, bool FixedRoom>
    long CollectColumn(const Cursor &at, size_t begin, size_t end, std::vector<RowOutcome> *others);
    long CollectRange(const Cursor &at, size_t begin, size_t end, std::vector<RowOutcome> *others);
    // CollectAll of a row the loops above leave to CollectRow: true when it
    // is counted as masked, else added to *others.
    [[gnu::noinline]] bool CollectOther(size_t i, const Cursor &at, std::vector<RowOutcome> *others);
    // A result that cannot be kept: NULL, the row failed, *problem set.
    [[gnu::cold, gnu::noinline]] ValueOutcome Unfit(BatchValue &out, ValueOutcome o, std::string *problem, bool cut,
                                                    int32_t length, int32_t room);
    // A copy of a result the batch keeps (not in the rule's room, or without
    // room for its terminator).
    [[gnu::noinline]] uint8_t *KeepCopy(const uint8_t *data, size_t size, size_t terminator);
    const std::vector<ColumnInfo> &columns_;
    std::vector<Layout> layout_;             // per column
    RowBatch *batch_ = nullptr;
    size_t capacity_ = 0;                    // rows the chains below are laid out for
    std::vector<RowDefine> rows_;
    std::vector<ColumnValue> values_;
    // Per value of a column of varying room, column after column (row i of
    // column c at c * capacity_ + i): bytes of destination room, and where
    // that room starts.
    std::vector<int32_t> room_;
    std::vector<uint8_t *> dst_;
    std::vector<BatchValue *> srcRows_;      // per row of the batch: its values (found by the first Prepare)
    std::vector<uint8_t *> base_;            // per column of fixed room: where the room of its first value starts
    std::vector<int> touched_;               // columns of the rule last prepared
    std::vector<int> leaving_;               // of those, the ones the next rule does not touch
    int shown_ = -1;                         // of those, the one CollectAll left showing the batch's values
    std::vector<uint8_t *> offerAt_;         // per column of touched_: where the room of the next row offered starts
    std::vector<Arena> arenas_;              // destination room, one per rule prepared since Load
    size_t prepared_ = 0;                    // rules prepared since Load
    std::vector<uint8_t> nullSource_;        // zeroed stand-in data of NULL sources
    uint8_t emptyText_[8] = {};              // the stand-in data of a value kept as read
    RowSet rowSet_{};
};

// Bytes a row of these text values is expected to hold in a batch (input,
// native and output values, and the destination room of the rules touching
// each column: touches[c] rules touch column c). Batches are bounded by it.
size_t RowFootprint(const std::vector<ColumnInfo> &columns, const std::vector<int> &touches, const TextRow &row);
// The same for a record of `bytes` bytes not yet cut into fields: each
// touched column is reckoned as long as the whole record. What does not
// depend on the record's length is reckoned once, not per record.
class RecordFootprint {
public:
    RecordFootprint(const std::vector<ColumnInfo> &columns, const std::vector<int> &touches);
    size_t Of(size_t bytes) const;

private:
    // A column whose room grows with the record (unbounded text): its
    // ValueCapacity, character unit, and the rules touching it.
    struct Growing {
        int32_t capacity, unit;
        size_t touches;
    };
    size_t fixed_;                  // every column's cost that is the same for any record
    std::vector<Growing> growing_;
};

}  // namespace kelmask
