/*
 * Tests the VRAXTrace CSV writer. Open takes a UTF-16 path and an option, Begin creates a record
 * handle, AddToken attaches typed tokens, Write emits the record as one line, and Close ends the
 * file. The file starts with a title line and a column header, followed by one line per record.
 * Each test gets a fresh folder from the fixture and reads the file back through ReadLines and
 * Fields. Later tests go through kel::TraceRecord, which writes a record only when the control
 * block's traceFlags admit its message type.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VRAXTrace.h"
#include "kel/common.h"

namespace {

// Each byte is widened by value, so this is correct only for ASCII paths; the 0 terminator is
// appended for the API.
std::vector<uint16_t> Wide(const std::string &text) {
    std::vector<uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// An unreadable or missing file yields no lines.
std::vector<std::string> ReadLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits one CSV line: quoted fields with doubled quotes inside.
std::vector<std::string> Fields(const std::string &line) {
    // Starts with one empty field, so an empty line gives one field and a trailing comma gives a
    // final empty one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes, a doubled quote stands for one literal quote, and its second character is
        // skipped.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            // A lone quote only toggles quoting and is not kept in the field.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Indexes into the result of Fields, in the order of kColumns.
enum Column { kTime, kThread, kComp, kToken, kFunc, kRow, kType, kCode, kTokens, kUser };

const char *const kTitle = "          Cendrel Diagnostic Trace";
const char *const kColumns = "Timestamp,ThID,CompID,SvcTkn,Func,Row,MsgType,MsgCode,Tokens,UserText";

class TraceTest : public ::testing::Test {
protected:
    // mkdtemp gives each test its own folder, so tests never share a trace file.
    void SetUp() override {
        char folder[] = "/tmp/kel_trace_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/trace.csv";
    }
    // The trace is closed before the file is removed; TearDown runs even after a failed assertion.
    void TearDown() override {
        VRAXTrace_Close();
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    // Option 0 starts the file afresh and option 1 appends, as
    // ReopeningStartsAfreshUnlessAppending shows.
    int32_t Open(int32_t option = 0) { return VRAXTrace_Open(Wide(path_).data(), option); }

    std::string folder_, path_;
};

// A null or empty path returns 0 but opens nothing. Begin then yields a null handle, and AddToken
// and Write ignore it.
TEST_F(TraceTest, NoFileNoRecords) {
    EXPECT_EQ(VRAXTrace_Open(nullptr, 0), 0);
    EXPECT_EQ(VRAXTrace_IsOpen(), 0);
    // Preset to a non-null value so the test sees Begin clear it.
    VRAXTraceHandle handle = reinterpret_cast<VRAXTraceHandle>(1);
    VRAXTrace_Begin(0, 8, 0, 0, 0, "VRAXMGR", "Provider_FrmwInit", nullptr, &handle);
    EXPECT_EQ(handle, nullptr);
    VRAXTrace_AddToken(handle, "x", KEL_DT_CHARZ, VRAX_TOKID_PATH, 0);  // a null handle is ignored
    VRAXTrace_Write(handle);
    const uint16_t empty[] = {0};
    EXPECT_EQ(VRAXTrace_Open(empty, 0), 0);
    EXPECT_EQ(VRAXTrace_IsOpen(), 0);
}

TEST_F(TraceTest, RecordLayout) {
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(VRAXTrace_IsOpen(), 1);
    VRAXTraceHandle handle = nullptr;
    // The checks below show message type 1, code 4107, service token 0x10000001 and row 3 landing
    // in their own columns.
    VRAXTrace_Begin(3, 1, 4107, 0x10000001u, 3, "CCN_SRVPRV", "MaskCCN",
                    "Bad card, see \"x\"\nnext", &handle);
    ASSERT_NE(handle, nullptr);
    const int32_t index = 5;
    const uint16_t column[] = {'C', 'A', 'R', 'D', 0};
    VRAXTrace_AddToken(handle, &index, KEL_DT_INT32, VRAX_TOKID_COLINDEX, 0);
    // SRCDATA values never reach the file; they appear neither in Tokens nor anywhere on the line.
    VRAXTrace_AddToken(handle, "4111111111111111", KEL_DT_CHARZ, VRAX_TOKID_SRCDATA, 0);
    VRAXTrace_AddToken(handle, column, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME, 0);
    // Within Tokens, ';' and '\' are escaped with a backslash, so "a;b\c" is written as "a\;b\\c".
    VRAXTrace_AddToken(handle, "a;b\\c", KEL_DT_CHARZ, VRAX_TOKID_SEP, 0);
    // A KEL_DT_CHAR token is read for the given length only: 3 characters, so MASK=ABC.
    VRAXTrace_AddToken(handle, "ABCDEF", KEL_DT_CHAR, VRAX_TOKID_MASK, 3);
    VRAXTrace_Write(handle);
    VRAXTrace_Close();
    EXPECT_EQ(VRAXTrace_IsOpen(), 0);

    const auto lines = ReadLines(path_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kTitle);
    EXPECT_EQ(lines[1], kColumns);
    const auto f = Fields(lines[2]);
    ASSERT_EQ(f.size(), 10u) << lines[2];
    EXPECT_TRUE(std::regex_match(f[kTime], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})")))
        << f[kTime];
    // ThID is the kernel thread id from gettid, not a library thread handle.
    EXPECT_EQ(f[kThread], std::to_string(gettid()));
    EXPECT_EQ(f[kComp], "CCN_SRVPRV");
    EXPECT_EQ(f[kToken], "0x10000001");
    EXPECT_EQ(f[kFunc], "MaskCCN");
    EXPECT_EQ(f[kRow], "3");
    EXPECT_EQ(f[kType], "1");
    EXPECT_EQ(f[kCode], "4107");
    EXPECT_EQ(f[kTokens], "COLINDEX=5;COLNAME=CARD;SEP=a\\;b\\\\c;MASK=ABC");
    // The newline is written as the two characters \n, so a record stays on one line. Quotes are
    // doubled by the CSV quoting, which Fields undoes.
    EXPECT_EQ(f[kUser], "Bad card, see \"x\"\\nnext");
    EXPECT_EQ(lines[2].find("4111111111111111"), std::string::npos);
}

// Reopening with option 0 truncates, so two opens with one record each leave 2 header lines plus 1
// record. Option 1 appends without repeating the header, giving 4 lines.
TEST_F(TraceTest, ReopeningStartsAfreshUnlessAppending) {
    auto writeOne = [] {
        VRAXTraceHandle handle = nullptr;
        VRAXTrace_Begin(0, 8, 0, 0, 0, "VRAXMGR", "Provider_FrmwInit", "started", &handle);
        VRAXTrace_Write(handle);
    };
    ASSERT_EQ(Open(), 0);
    writeOne();
    ASSERT_EQ(Open(), 0);
    writeOne();
    EXPECT_EQ(ReadLines(path_).size(), 3u);
    ASSERT_EQ(Open(1), 0);
    writeOne();
    VRAXTrace_Close();
    const auto lines = ReadLines(path_);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kTitle);
    EXPECT_EQ(lines[1], kColumns);
    EXPECT_EQ(Fields(lines[3])[kUser], "started");
}

// A path inside a folder that does not exist is refused with VRAXTRACE_ERR_OPEN, and the trace
// stays closed.
TEST_F(TraceTest, UnwritableFileIsRefused) {
    const auto path = Wide(folder_ + "/no/such/folder/trace.csv");
    EXPECT_EQ(VRAXTrace_Open(path.data(), 0), VRAXTRACE_ERR_OPEN);
    EXPECT_EQ(VRAXTrace_IsOpen(), 0);
}

TEST_F(TraceTest, TraceFlagsSelectTheMessageTypes) {
    ASSERT_EQ(Open(), 0);
    ControlBlock cb{};
    cb.svcToken = 0x10000002u;
    const int32_t seed = 77;
    const kel::TraceTok tokens[] = {{"secret", KEL_DT_CHARZ, VRAX_TOKID_SRCDATA},
                                    {&seed, KEL_DT_INT32, VRAX_TOKID_SEED}};
    // Each case gives traceFlags, message type, and whether a line appears. Type 8 is written even
    // with flags 0, while types 1, 2 and 4 need flags that include 1, 2 and 4 respectively; for
    // example, type 4 fails with 3 but passes with 7.
    const struct {
        int16_t flags;
        int32_t type;
        bool written;
    } cases[] = {{0, 1, false}, {0, 8, true},  {1, 1, true},  {1, 2, false},
                 {3, 4, false}, {7, 4, true},  {2, 2, true},  {0, 4, false}};
    // Starts at 2 for the title and column lines; each written case adds one.
    int expected = 2;
    for (const auto &c : cases) {
        cb.traceFlags = c.flags;
        kel::TraceRecord(&cb, 9, c.type, 6400, "HASH_SRVPRV", "GetHashValue", "case", tokens, 2);
        expected += c.written;
        EXPECT_EQ(ReadLines(path_).size(), static_cast<size_t>(expected))
            << "flags " << c.flags << " type " << c.type;
    }
    // With a null control block, the type-8 record is still written, with token 0x00000000.
    kel::TraceRecord(nullptr, 0, 8, 1, "VRAXMGR", "Provider_Init", nullptr);
    const auto lines = ReadLines(path_);
    ASSERT_EQ(lines.size(), static_cast<size_t>(expected + 1));
    // lines[2] is the first written case. It takes the service token from cb and keeps only the
    // SEED token.
    const auto f = Fields(lines[2]);
    EXPECT_EQ(f[kToken], "0x10000002");
    EXPECT_EQ(f[kTokens], "SEED=77");
    EXPECT_EQ(Fields(lines.back())[kToken], "0x00000000");
    for (const auto &line : lines) EXPECT_EQ(line.find("secret"), std::string::npos);
}

// Eight threads write 250 records each. Every line must parse into 10 fields, and all 2000 texts
// must be distinct, so a torn, merged or lost line fails the test.
TEST_F(TraceTest, ConcurrentWritersKeepEveryLineWhole) {
    ASSERT_EQ(Open(), 0);
    constexpr int kThreads = 8, kRecords = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                const kel::TraceTok token{&i, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT};
                // i is passed both as the row and as the ROW_COUNT token, and the text carries it
                // after the colon. A line built from two records would therefore disagree with
                // itself.
                kel::TraceRecordFlags(7, 0x10000001u, i, 4, 0, "COL_SRVPRV", "Service",
                                      text.c_str(), &token, 1);
            }
        });
    }
    for (auto &thread : threads) thread.join();
    VRAXTrace_Close();

    const auto lines = ReadLines(path_);
    ASSERT_EQ(lines.size(), 2u + kThreads * kRecords);
    std::set<std::string> seen;
    for (size_t n = 2; n < lines.size(); ++n) {
        const auto f = Fields(lines[n]);
        ASSERT_EQ(f.size(), 10u) << lines[n];
        const std::string &user = f[kUser];
        const auto colon = user.find(':');
        ASSERT_NE(colon, std::string::npos) << lines[n];
        EXPECT_EQ(f[kRow], user.substr(colon + 1));
        EXPECT_EQ(f[kTokens], "ROW_COUNT=" + user.substr(colon + 1));
        seen.insert(user);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
}

}  // namespace
