// United States country of the national identifier provider: Social
// Security numbers AAA-GG-SSSS checked and masked against the issuance
// table, or replaced by the next unused number of the table.
#include "united_states.h"

#include <cstddef>
#include <atomic>
#include <cstring>
#include <mutex>

#include "country.h"
#include "kel/common.h"
#include "kel/digit_scramble.h"
#include "kel/digit_words.h"
#include "nid_row.h"
#include "nid_shared.h"
#include "nine_digit_form.h"

namespace kel::nid {

extern const Country kCountryUnitedStates;  // defined at the end of this file

namespace {

// Per-instance state of the United States: its operands, filled before the
// initialisation, and what the initialisation derives from them.
struct UnitedStatesState {
    int16_t options;        // VRAX_OPR_NID_US_FLAGS: United States options
    int16_t options2;       // VRAX_OPR_NID_US_FLAGS2: stored, no effect
    int16_t separator;      // VRAX_OPR_NID_US_SEP: separator code
    uint8_t numericSource;  // numeric source column (set by the column binding)
    uint32_t derived;
    // The default mask's working table of the instance's edition, found at
    // Init so that no row looks it up (null until then).
    const struct WorkTable *maskTable;
};

constexpr CountryOperand kOperands[] = {
    {{VRAX_OPR_NID_US_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_NID_US_FLAGS"},
     offsetof(UnitedStatesState, options)},
    {{VRAX_OPR_NID_US_FLAGS2, kit::OperandKind::Flag, "VRAX_OPR_NID_US_FLAGS2"},
     offsetof(UnitedStatesState, options2)},
    {{VRAX_OPR_NID_US_SEP, kit::OperandKind::Value, "VRAX_OPR_NID_US_SEP"},
     offsetof(UnitedStatesState, separator)},
};

constexpr const char *kRowFunction = "RBPNIDMaskUS";
constexpr int32_t kMillion = 1000000;
constexpr int kLastSerial = 9999;
constexpr int kHighestRank = 99;
// Numbers that circulated publicly and are never handed out.
constexpr int32_t kRefusedNumbers[] = {78051120, 457555462};

// States whose areas lie in several runs: the reissue mask picks any member
// of the source area's group. Members in position order.
struct SplitGroup {
    int count;
    int areas[6];
};
constexpr SplitGroup kSplitStates[] = {
    {4, {525, 585, 648, 649}},
    {6, {526, 527, 600, 601, 764, 765}},
    {2, {530, 680}},
    {4, {575, 576, 750, 751}},
};

// One area of a working table. The counters are atomics: the default mask
// reads the current group without the table's lock while the reissue mask
// advances it under the lock.
struct WorkRow {
    uint8_t block;
    uint8_t position;
    uint8_t highestRank;
    std::atomic<uint8_t> currentGroup;
    std::atomic<uint16_t> nextSerial;
};

// A working copy of one edition: loaded once (std::call_once) at its first
// use and kept for the life of the process. Reissues and random numbers
// advance it under its lock, so instances served by several threads at once
// never hand out the same number twice.
struct WorkTable {
    std::once_flag loaded;
    // Set (release) once the table is loaded: later uses skip std::call_once,
    // which costs a thread-local access and a pthread_once call every time.
    std::atomic<bool> ready;
    std::mutex lock;
    int areaCount;
    WorkRow rows[kUsAreaCount];
};

enum TablePurpose { kMaskTable = 0, kRandomTable = 1 };

// One table per purpose and edition: an instance always works on the
// edition its own options name.
WorkTable g_tables[2][kUsEditionCount];

void Load(WorkTable &table, UsEdition edition) {
    table.areaCount = 0;
    for (int i = 0; i < kUsAreaCount; ++i) {
        const UsIssuanceRow &source = kUsIssuance[edition][i];
        WorkRow &row = table.rows[i];
        row.block = source.block;
        row.position = source.position;
        row.highestRank = static_cast<uint8_t>(UsGroupRank(source.highGroup));
        row.currentGroup.store(source.highGroup, std::memory_order_relaxed);
        row.nextSerial.store(source.highGroup != 0 ? 1 : 0, std::memory_order_relaxed);
        if (source.highGroup != 0) table.areaCount = i + 1;
    }
}

WorkTable &Table(TablePurpose purpose, UsEdition edition) {
    WorkTable &table = g_tables[purpose][edition];
    if (!table.ready.load(std::memory_order_acquire)) {
        std::call_once(table.loaded, [&] {
            Load(table, edition);
            table.ready.store(true, std::memory_order_release);
        });
    }
    return table;
}

inline bool Open(const WorkTable &table, int area) {
    return table.rows[area - 1].currentGroup.load(std::memory_order_relaxed) != 0;
}

// Moves an area's counters one number on: serials count up to 9999, then
// the group moves one rank down; below rank 1 the area is used up.
void Advance(WorkRow &row) {
    int serial = row.nextSerial.load(std::memory_order_relaxed) + 1;
    if (serial > kLastSerial) {
        serial = 1;
        const int rank = UsGroupRank(row.currentGroup.load(std::memory_order_relaxed)) - 1;
        row.currentGroup.store(static_cast<uint8_t>(rank > 0 ? UsGroupOfRank(rank) : 0),
                               std::memory_order_relaxed);
    }
    row.nextSerial.store(static_cast<uint16_t>(serial), std::memory_order_relaxed);
}

// Candidate areas a number may be drawn from.
struct Candidates {
    int count;
    int first;            // area of candidate 0 for a run (areas == null)
    const int *areas;     // members of a split state, or null
    int areaOf(int k) const { return areas != nullptr ? areas[k] : first + k; }
};

// Random draws a few times; when the open areas have become rare, scans all
// candidates once from a random start, so the choice always ends. Returns
// the area, or 0 when every candidate is used up.
int DrawOpenArea(const WorkTable &table, const Candidates &c) {
    Draws &draws = Draws::OfThisThread();
    constexpr int kRandomAttempts = 32;
    if (c.count <= 0) return 0;
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        const int area = c.areaOf(static_cast<int>(draws.Below(c.count)));
        if (Open(table, area)) return area;
    }
    const int start = static_cast<int>(draws.Below(c.count));
    for (int i = 0; i < c.count; ++i) {
        const int area = c.areaOf((start + i) % c.count);
        if (Open(table, area)) return area;
    }
    return 0;
}

// Areas a number of area A may be reissued in: the members of its split
// state, the areas of its run, or A alone.
Candidates ReissueCandidates(const WorkTable &table, int area) {
    const WorkRow &row = table.rows[area - 1];
    if (row.block == 0) {
        for (const SplitGroup &g : kSplitStates) {
            for (int k = 0; k < g.count; ++k) {
                if (g.areas[k] == area) return {g.count, 0, g.areas};
            }
        }
        return {1, area, nullptr};
    }
    return {row.block, area - row.position, nullptr};
}

int32_t Reissue(WorkTable &table, int area, int group, int serial, int32_t *result) {
    std::lock_guard<std::mutex> guard(table.lock);
    const Candidates candidates = ReissueCandidates(table, area);
    // At most two choices: skipping the source number can use up area A,
    // and then the choice falls on another area.
    for (int choice = 0; choice < 2; ++choice) {
        const int target = DrawOpenArea(table, candidates);
        if (target == 0) return NID_ERR_US_EXHAUSTED;
        WorkRow &row = table.rows[target - 1];
        if (target == area && row.currentGroup.load(std::memory_order_relaxed) == group &&
            row.nextSerial.load(std::memory_order_relaxed) == serial) {
            // Never hand the source number out again. Advancing (rather than
            // adding 1) turns serial 9999 into serial 0001 of the next group.
            Advance(row);
            if (!Open(table, target)) continue;
        }
        *result = target * kMillion + row.currentGroup.load(std::memory_order_relaxed) * 10000 +
                  row.nextSerial.load(std::memory_order_relaxed);
        Advance(row);
        return 0;
    }
    return NID_ERR_US_EXHAUSTED;
}

// What every number must pass before either mask. 0, 4554, 4555, 4556 or
// 4557.
int32_t CheckSSN(const WorkTable &table, int32_t number, int area, int group, int serial,
                 int16_t flags) {
    if (area < 1 || area > table.areaCount) return NID_ERR_US_AREA;
    if (!Open(table, area)) return NID_ERR_US_AREA_NOT_ISSUED;
    if (flags & VRAX_FLAG_VALIDATE_INPUT) {
        const int rank = UsGroupRank(group);
        if (rank < 1 || rank > table.rows[area - 1].highestRank) return NID_ERR_US_GROUP;
    }
    if (serial == 0) return NID_ERR_US_SERIAL;
    for (int32_t refused : kRefusedNumbers) {
        if (number == refused) return NID_ERR_US_SERIAL;
    }
    return 0;
}

// The default mask of a checked number: the area stays, the group moves one
// rank (down in even areas, up in odd ones) and the serial's four digits are
// scrambled into scrambled. Returns the new group.
int DefaultMaskDigits(const WorkTable &table, int area, int group, const char *serial,
                      int16_t flags, char *scrambled) {
    const bool validate = (flags & VRAX_FLAG_VALIDATE_INPUT) != 0;
    const int highest = table.rows[area - 1].highestRank;
    int rank = UsGroupRank(group);
    int offset;
    if (area % 2 == 0) {
        rank -= 1;
        if (rank <= 0) rank = validate ? highest : kHighestRank;
        offset = 3;
    } else {
        rank += 1;
        if (rank > kHighestRank || (validate && rank > highest)) rank = 1;
        offset = 5;
    }
    kel::ScrambleDigits(serial, scrambled, 4, area, offset);
    return UsGroupOfRank(rank);
}

int32_t DefaultMask(const WorkTable &table, int area, int group, int serial, int16_t flags,
                    int32_t *result) {
    char digits[4];
    char scrambled[4];
    kel::PutDigits(static_cast<uint32_t>(serial), 4, digits);
    const int newGroup = DefaultMaskDigits(table, area, group, digits, flags, scrambled);
    int newSerial = 0;
    for (char d : scrambled) newSerial = newSerial * 10 + (d - '0');
    *result = area * kMillion + newGroup * 10000 + newSerial;
    return 0;
}

// The default mask of a plain source's nine digits straight into nine
// digits: the area's copied, the serial's scrambled, the group's written;
// MaskSSN's result, without turning it into a number and back.
int32_t MaskPlainDigits(int32_t number, const char *digits, uint32_t options, int16_t flags,
                        char *masked) {
    const WorkTable &table = Table(kMaskTable, UsEditionOf(options));
    const int area = number / kMillion;
    const int group = (number % kMillion) / 10000;
    if (int32_t rc = CheckSSN(table, number, area, group, number % 10000, flags)) return rc;
    std::memcpy(masked, digits, 3);
    const int newGroup = DefaultMaskDigits(table, area, group, digits + 5, flags, masked + 5);
    kel::PutDigits(static_cast<uint32_t>(newGroup), 2, masked + 3);
    return 0;
}

// Four characters as the word words::Load reads from them.
constexpr uint32_t CharsWord(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// x / 10 by a multiplication for the two-digit groups (all checked): a
// division would take tens of cycles.
constexpr uint32_t Div10(uint32_t x) { return (x * 205) >> 11; }
constexpr bool Div10ByMultiplication() {
    for (uint32_t x = 0; x < 100; ++x) {
        if (Div10(x) != x / 10) return false;
    }
    return true;
}
static_assert(Div10ByMultiplication());

// MaskPlainDigits of the usual source, AAA-GG-SSSS or nine digits, without
// taking the digits apart: the area and group characters in one word and
// the serial's in another are checked for digits together, the serial is
// scrambled in its word, and the result is put together in words. The
// area's parity chooses the step of the group and the scramble's offset
// without a branch (it is as often odd as even). Anything else (another
// form, a number the checks refuse) returns false with nothing written or
// changed, and takes the steps of MaskUSNarrow, which report it.
inline bool MaskPlainWords(const WorkTable &table, const char *text, int32_t length,
                           bool asSource, bool validate, uint32_t *options, char *out,
                           int32_t *outLength) {
    // Words are read only once the length is known to cover them.
    uint64_t head;    // area and group characters in bytes 0 to 4
    uint32_t serial;  // the serial's four characters
    uint32_t separator = kNineSepNone;
    if (length == 11) {
        const char s = text[3];
        if (!IsSeparatorChar(static_cast<unsigned char>(s)) || text[6] != s) return false;
        separator = s == '-' ? kNineSepDash : s == ' ' ? kNineSepSpace : kNineSepDot;
        const uint64_t first = words::Load<uint64_t>(text);
        head = (first & 0xFFFFFFull) | ((first >> 8) & 0xFFFF000000ull);
        serial = words::Load<uint32_t>(text + 7);
    } else if (length == 9) {
        head = words::Load<uint64_t>(text) & 0xFFFFFFFFFFull;
        serial = words::Load<uint32_t>(text + 5);
    } else {
        return false;
    }
    uint64_t headValues;
    uint32_t serialValues;
    if (!words::ToDigitValues<uint64_t>(head | 0x303030ull << 40, &headValues) ||
        !words::ToDigitValues(serial, &serialValues)) {
        return false;
    }
    const int area = static_cast<int>(headValues & 0xFF) * 100 +
                     static_cast<int>(headValues >> 8 & 0xFF) * 10 +
                     static_cast<int>(headValues >> 16 & 0xFF);
    const int group = static_cast<int>(headValues >> 24 & 0xFF) * 10 +
                      static_cast<int>(headValues >> 32 & 0xFF);
    // CheckSSN's checks, in its order of outcome.
    if (area < 1 || area > table.areaCount || !Open(table, area)) return false;
    const int highest = table.rows[area - 1].highestRank;
    const int rank = UsGroupRank(group);
    if (validate && (rank < 1 || rank > highest)) return false;
    if (serialValues == 0) return false;
    const int key = area * 100 + group;
    static_assert(kRefusedNumbers[0] == 78051120 && kRefusedNumbers[1] == 457555462);
    if ((key == 7805 && serial == CharsWord("1120")) ||
        (key == 45755 && serial == CharsWord("5462"))) {
        return false;
    }
    // DefaultMaskDigits: one rank on (odd area) or back (even area), within
    // the highest rank under validation, 99 otherwise.
    const int odd = area & 1;
    const int cap = validate ? highest : kHighestRank;
    const int up = rank + 1 > cap ? 1 : rank + 1;
    const int down = rank - 1 <= 0 ? cap : rank - 1;
    // Picked by a mask: a branch on the parity would be mispredicted half the time.
    const uint32_t newGroup = static_cast<uint32_t>(UsGroupOfRank(down ^ ((up ^ down) & -odd)));
    const uint32_t offset = 3 + 2 * static_cast<uint32_t>(odd);
    const uint32_t shifted =
        scramble::ShiftDigits<uint32_t>(serialValues, offset * words::kOnes<uint32_t> + 0x03020100u);
    const uint32_t scrambled =
        scramble::PickBlocks(shifted, scramble::kBlockOrders[scramble::RowOf(static_cast<uint32_t>(area))]) +
        '0' * words::kOnes<uint32_t>;

    if (asSource) *options |= separator;
    const uint64_t areaChars = head & 0xFFFFFFull;
    const uint32_t tens = Div10(newGroup);
    const uint64_t groupChars = ('0' + tens) | ('0' + newGroup - 10 * tens) << 8;
    const uint64_t sep = static_cast<unsigned char>(SeparatorOf(*options));
    // Two words, the first eight characters and the last eight (they
    // overlap), the words in which the writer reads the result back: each
    // of its loads then finds its bytes in one store.
    const uint64_t serialChars = static_cast<uint64_t>(scrambled);
    if (sep == 0) {
        const uint64_t last8 = (areaChars >> 8) | groupChars << 16 | serialChars << 32;
        words::Store<uint64_t>(areaChars | groupChars << 24 | serialChars << 40, out);
        words::Store<uint64_t>(last8, out + 1);
        out[9] = 0;
        *outLength = 9;
    } else {
        const uint64_t last8 = sep | groupChars << 8 | sep << 24 | serialChars << 32;
        words::Store<uint64_t>(areaChars | last8 << 24, out);
        words::Store<uint64_t>(last8, out + 3);
        out[11] = 0;
        *outLength = 11;
    }
    return true;
}

// ---- the country -------------------------------------------------------------

const Country &Us() { return kCountryUnitedStates; }

int32_t InitCountryUS(ControlBlock *cb, void *room) {
    UnitedStatesState &state = StateAs<UnitedStatesState>(room);
    int32_t rc = BindColumn(cb, Us(), "CheckColumnUS", "Conversion block is NULL",
                            &state.numericSource);
    if (rc != 0) return rc;
    uint32_t derived = 0;
    if (state.options & VRAX_FLAG_US_REISSUE) derived |= kUsReissue;
    if ((state.options & VRAX_FLAG_US_TABLE_2006) && (state.options & VRAX_FLAG_US_TABLE_2008)) {
        Report(cb, 0, NID_ERR_US_EDITIONS, "InitCountryUS", nullptr,
               {TokInt16(&state.options, VRAX_TOKID_FLAG)});
        return NID_ERR_US_EDITIONS;
    }
    if (state.options & VRAX_FLAG_US_TABLE_2006) derived |= kUsUse2006;
    if (state.options & VRAX_FLAG_US_TABLE_2008) derived |= kUsUse2008;
    if (state.separator == NID_SEP_NOT_GIVEN) state.separator = NID_SEP_AS_SOURCE;
    uint32_t separatorBits = 0;
    if (!NineDigitSeparatorBits(state.separator, &separatorBits)) {
        Report(cb, 0, NID_ERR_SEPARATOR_CODE, "InitCountryUS", "Invalid separator",
               {TokInt16(&state.separator, VRAX_TOKID_SEP), TokCountry(Us())});
        return NID_ERR_SEPARATOR_CODE;
    }
    derived |= separatorBits;
    state.derived = derived;
    state.maskTable = &Table(kMaskTable, UsEditionOf(derived));
    return 0;
}

uint32_t DerivedUS(const void *state) { return StateAs<UnitedStatesState>(state).derived; }

NineDigitForm FormOf(const RowWork &work) {
    const UnitedStatesState &state = work.StateOf<UnitedStatesState>();
    return {6, state.numericSource != 0, state.separator};
}

int32_t MaskUS(RowWork &work) {
    ControlBlock *cb = work.cb;
    int32_t rc = ReadNineDigitSource(work, Us(), FormOf(work));
    if (rc != 0) return rc;
    kel_utf16 *w = work.text;
    int32_t number = 0;
    if (kel::WDigitsToNumber(w, 9, 9, &number) != 0) {
        Report(cb, work.rowNumber, NID_ERR_SOURCE_CHARACTERS, kRowFunction, "Invalid source value",
               {TokSource(w), TokCountry(Us())});
        return NID_ERR_SOURCE_CHARACTERS;
    }
    int32_t masked = 0;
    rc = MaskSSN(number, &masked, work.options, cb->flags);
    if (rc != 0) {
        Report(cb, work.rowNumber, rc, kRowFunction, "Failed to mask MaskSSN",
               {TokInt32(&number, VRAX_TOKID_SRCDATA)});
        return rc;
    }
    return WriteNineDigits(masked, work, Us(), FormOf(work), "Error in dest conversion");
}

// The plain forms of a narrow text column: the steps of MaskUS without the
// UTF-16 text; every other value goes to MaskUS (kWidePath). A reissue
// takes MaskSSN, and so does a default mask MaskPlainWords leaves.
// Its steps in this file inlined into one body: the calls cost more than
// some of the steps.
[[gnu::flatten, gnu::noinline]] int32_t MaskUSNarrowSteps(RowWork &work, const char *text,
                                                          int32_t length, char *out,
                                                          int32_t *outLength) {
    const NineDigitForm form = FormOf(work);
    uint32_t options = work.options;
    int32_t number = 0;
    char digits[9];
    if (!ReadPlainNineDigits(text, length, form, &options, &number, digits)) return kWidePath;
    work.options = options;
    const int16_t flags = work.cb->flags;
    int32_t masked = 0;
    char maskedDigits[9];
    const int32_t rc = (options & kUsReissue)
                           ? MaskSSN(number, &masked, options, flags)
                           : MaskPlainDigits(number, digits, options, flags, maskedDigits);
    if (rc != 0) {
        Report(work.cb, work.rowNumber, rc, kRowFunction, "Failed to mask MaskSSN",
               {TokInt32(&number, VRAX_TOKID_SRCDATA)});
        return rc;
    }
    if (options & kUsReissue) {
        return WriteNineDigitsN(masked, work, Us(), form, "Error in dest conversion", out,
                                outLength);
    }
    PlaceNineDigitsN(maskedDigits, options, form, out, outLength);
    return 0;
}

// The usual value takes MaskPlainWords alone, in a body that saves few
// registers; the rest MaskUSNarrowSteps.
int32_t MaskUSNarrow(RowWork &work, const char *text, int32_t length, char *out,
                     int32_t *outLength) {
    const UnitedStatesState &state = work.StateOf<UnitedStatesState>();
    uint32_t options = work.options;
    if (!(options & kUsReissue) && state.numericSource == 0 && state.maskTable != nullptr &&
        MaskPlainWords(*state.maskTable, text, length,
                       state.separator == NID_SEP_AS_SOURCE,
                       (work.cb->flags & VRAX_FLAG_VALIDATE_INPUT) != 0, &options, out,
                       outLength)) {
        work.options = options;
        return 0;
    }
    return MaskUSNarrowSteps(work, text, length, out, outLength);
}

// The row of a value MaskPlainWords masks, without the skeleton's steps,
// in one body.
[[gnu::flatten]] int32_t MaskRowUS(const RowPlan &plan, ControlBlock *cb, RowDefine *row,
                                   ColumnValue *value, int32_t rowNumber) {
    const UnitedStatesState &state = StateAs<UnitedStatesState>(plan.state);
    if (plan.method == VRAX_METHOD_MASK && !(plan.options & kUsReissue) &&
        state.numericSource == 0 && state.maskTable != nullptr) {
        uint32_t options = plan.options;
        const int32_t status = MaskPlainRow(
            plan, cb, row, value, rowNumber,
            [&](const char *text, int32_t length, char *out, int32_t *outLength) {
                return MaskPlainWords(*state.maskTable, text, length,
                                      state.separator == NID_SEP_AS_SOURCE,
                                      (cb->flags & VRAX_FLAG_VALIDATE_INPUT) != 0, &options, out,
                                      outLength);
            });
        if (status != kNotPlain) return status;
    }
    return MaskRow(plan, cb, row, value, rowNumber);
}

int32_t RandomUS(RowWork &work) {
    int32_t number = 0;
    int32_t rc = RandomSSN(&number, work.options);
    if (rc != 0) {
        Report(work.cb, work.rowNumber, rc, kRowFunction, "Failed to mask RandomSSN");
        return rc;
    }
    return WriteNineDigits(number, work, Us(), FormOf(work), "Error in dest conversion");
}

bool InvalidSourceUS(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           code == NID_ERR_US_AREA || code == NID_ERR_US_GROUP || code == NID_ERR_US_SERIAL;
}

}  // namespace

namespace {

// A group's rank in the order groups are issued, and the group of a rank.
constexpr int GroupRankRule(int group) {
    if (group <= 0) return 0;
    if (group % 2 == 1) return group < 11 ? (group + 1) / 2 : (group - 9) / 2 + 54;
    return group < 10 ? group / 2 + 50 : (group - 8) / 2 + 5;
}

constexpr int GroupOfRankRule(int rank) {
    if (rank <= 0) return 0;
    if (rank <= 5) return 2 * rank - 1;
    if (rank <= 50) return 2 * rank - 2;
    if (rank <= 54) return 2 * rank - 100;
    return 2 * rank - 99;
}

// Both rules for the two-digit groups and ranks, looked up instead of
// branched through for every row.
struct GroupRanks {
    uint8_t rankOf[100];
    uint8_t groupOf[100];
};
constexpr GroupRanks kGroupRanks = [] {
    GroupRanks t{};
    for (int i = 0; i < 100; ++i) {
        t.rankOf[i] = static_cast<uint8_t>(GroupRankRule(i));
        t.groupOf[i] = static_cast<uint8_t>(GroupOfRankRule(i));
    }
    return t;
}();

}  // namespace

int UsGroupRank(int group) {
    return group >= 0 && group < 100 ? kGroupRanks.rankOf[group] : GroupRankRule(group);
}

int UsGroupOfRank(int rank) {
    return rank >= 0 && rank < 100 ? kGroupRanks.groupOf[rank] : GroupOfRankRule(rank);
}

UsEdition UsEditionOf(uint32_t options) {
    if (options & kUsUse2006) return kUsEdition2006;
    if (options & kUsUse2008) return kUsEdition2008;
    return kUsEdition2010;
}

int UsAreaCountOf(UsEdition edition) { return Table(kMaskTable, edition).areaCount; }

int32_t MaskSSN(int32_t number, int32_t *result, uint32_t options, int16_t flags) {
    WorkTable &table = Table(kMaskTable, UsEditionOf(options));
    const int area = number / kMillion;
    const int group = (number % kMillion) / 10000;
    const int serial = number % 10000;
    if (int32_t rc = CheckSSN(table, number, area, group, serial, flags)) return rc;
    if (options & kUsReissue) return Reissue(table, area, group, serial, result);
    return DefaultMask(table, area, group, serial, flags, result);
}

int32_t RandomSSN(int32_t *result, uint32_t options) {
    WorkTable &table = Table(kRandomTable, UsEditionOf(options));
    std::lock_guard<std::mutex> guard(table.lock);
    const int area = DrawOpenArea(table, Candidates{table.areaCount, 1, nullptr});
    if (area == 0) return NID_ERR_US_EXHAUSTED;
    WorkRow &row = table.rows[area - 1];
    *result = area * kMillion + row.currentGroup.load(std::memory_order_relaxed) * 10000 +
              row.nextSerial.load(std::memory_order_relaxed);
    Advance(row);
    return 0;
}

const Country kCountryUnitedStates = {
    .code = "US",
    .name = "US",
    .rowFunction = kRowFunction,
    .initFailure = NID_ERR_US_INIT,
    .workCapacity = 50,
    .dstConversionText = "Error in dest conversion",
    .operands = kOperands,
    .init = InitCountryUS,
    .derivedOptions = DerivedUS,
    .mask = MaskUS,
    .random = RandomUS,
    .invalidSource = InvalidSourceUS,
    .maskNarrow = MaskUSNarrow,
    .maskRow = MaskRowUS,
};

}  // namespace kel::nid
