// CSV records whose bytes arrive in several reads (a record across the end of
// the read buffer, a record longer than the buffer), and runs over awkward
// CSV that must give the same bytes and messages with any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "csv_io.h"
#include "km_test_util.h"

using namespace kelmask;

namespace {

struct Read {
    std::vector<TextRow> rows;
    std::vector<long> lines;
    std::string error;
};

Read ReadCsv(const std::string &text, char delimiter) {
    kmtest::TempDir dir;
    kmtest::WriteFile(dir / "in.csv", text);
    std::FILE *f = std::fopen((dir / "in.csv").c_str(), "rb");
    CsvReader reader(f, delimiter);
    Read r;
    TextRow row;
    while (reader.Next(&row, &r.error) && r.error.empty()) {
        r.rows.push_back(row);
        r.lines.push_back(reader.RecordLine());
    }
    std::fclose(f);
    return r;
}

// Records of every awkward shape: line breaks (LF, CRLF) inside quotes,
// escaped quotes, a CR alone ending a record, a quoted empty text next to a
// NULL, text after a closing quote, a blank line.
const std::string kAwkward =
    "\"q;1\";\"two\r\nlines\"\r\n"
    "\"say \"\"hi\"\"\";x\r"
    "\"\";\n"
    "\"ab\"cd;\"e\n\nf\"\n"
    "\n"
    "plain;\"x\"\"\"\n";

constexpr size_t kReadBuffer = size_t{1} << 20;  // what the reader reads at once

}  // namespace

TEST(CsvSplit, RecordsReadTheSameWhereverAReadEnds) {
    const Read alone = ReadCsv("a;b\n" + kAwkward + "end;1\n", ';');
    ASSERT_TRUE(alone.error.empty()) << alone.error;
    ASSERT_EQ(alone.rows.size(), 8u);
    EXPECT_EQ(*alone.rows[1][1], "two\r\nlines");
    EXPECT_EQ(*alone.rows[2][0], "say \"hi\"");
    EXPECT_EQ(*alone.rows[3][0], "");
    EXPECT_FALSE(alone.rows[3][1].has_value());
    EXPECT_EQ(*alone.rows[4][0], "abcd");
    EXPECT_EQ(*alone.rows[4][1], "e\n\nf");
    EXPECT_EQ(alone.rows[5].size(), 1u);  // the blank line
    EXPECT_EQ(*alone.rows[6][1], "x\"");
    EXPECT_EQ(alone.lines, (std::vector<long>{1, 2, 4, 5, 6, 9, 10, 11}));
    // The end of the first read falls on every byte of the awkward records in turn.
    for (size_t k = 1; k <= kAwkward.size(); ++k) {
        const std::string head = "a;b\n";
        std::string pad = "p;" + std::string(kReadBuffer - k - head.size() - 3, 'x') + "\n";
        const Read split = ReadCsv(head + pad + kAwkward + "end;1\n", ';');
        ASSERT_TRUE(split.error.empty()) << k << ": " << split.error;
        ASSERT_EQ(split.rows.size(), alone.rows.size() + 1) << k;
        for (size_t i = 1; i < alone.rows.size(); ++i) {
            EXPECT_EQ(split.rows[i + 1], alone.rows[i]) << "record " << i << ", read ending " << k << " bytes in";
            EXPECT_EQ(split.lines[i + 1], alone.lines[i] + 1) << "record " << i << ", read ending " << k;
        }
    }
}

TEST(CsvSplit, ARecordLongerThanTheReadBufferIsReadWhole) {
    std::string big;
    for (int i = 0; big.size() < 3 * kReadBuffer; ++i) big += "line " + std::to_string(i) + " \"\"quoted\"\";\n";
    std::string expected = std::regex_replace(big, std::regex("\"\""), "\"");
    const Read r = ReadCsv("a;b\n1;\"" + big + "\"\n2;after\n", ';');
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_TRUE(*r.rows[1][1] == expected);
    EXPECT_EQ(*r.rows[2][1], "after");
    EXPECT_EQ(r.lines[2], 3 + static_cast<long>(std::count(big.begin(), big.end(), '\n')));
}

TEST(CsvSplit, AQuoteLeftOpenAcrossReadsIsAnError) {
    const Read r = ReadCsv("a;b\n1;\"" + std::string(2 * kReadBuffer, 'x') + "\n", ';');
    EXPECT_NE(r.error.find("quoted field opened on line 2 is not closed"), std::string::npos) << r.error;
}

TEST(CsvSplit, AwkwardCsvGivesTheSameBytesAndMessagesForAnyThreadCount) {
    if (!kmtest::ProviderBuilt("CCN")) GTEST_SKIP() << "CCN provider not built";
    kmtest::TempDir dir;
    // Records spread over several lines, wrong field counts, NULLs and empty
    // texts, fields the writer must quote, in batches of three records.
    std::string csv = "\xEF\xBB\xBF" "id,card,note\r\n";
    for (int i = 1; i <= 300; ++i) {
        std::string id = std::to_string(i);
        switch (i % 6) {
            case 0: csv += id + ",4111111111111111,\"multi\r\nline \"\"note\"\"\"\r\n"; break;
            case 1: csv += id + ",,\"\"\n"; break;
            case 2: csv += id + ",5500000000000004\n"; break;  // a field missing
            case 3: csv += "\n" + id + ",\"4012888888881881\", padded \n"; break;
            case 4: csv += id + ",12,\"a,b\"\n"; break;  // an invalid card
            default: csv += id + ",378282246310005,\"x\ny\nz\"\n"; break;
        }
    }
    kmtest::WriteFile(dir / "in.csv", csv);
    kmtest::WriteFile(dir / "job.yaml",
                      "source:\n  csv: in.csv\n  columns: {id: integer}\ntarget:\n  csv: out.csv\nbatch_size: 3\n"
                      "rules:\n  - {name: cards, provider: CCN, column: card}\n");
    auto one = kmtest::RunKelmask(dir, "run --max-errors 0 --threads 1 job.yaml");
    ASSERT_EQ(one.exitCode, 1) << one.err;
    const std::string expected = kmtest::ReadFile(dir / "out.csv");
    // Line numbers count the line breaks inside quotes and the blank lines,
    // row numbers neither.
    EXPECT_NE(one.err.find("row 2: line 3 has 2 fields, the header has 3"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("row 8: line 13 has 2 fields, the header has 3"), std::string::npos) << one.err;
    EXPECT_NE(expected.find("\n1,,\"\"\n"), std::string::npos);
    EXPECT_NE(expected.find("\"multi\r\nline \"\"note\"\"\"\n"), std::string::npos);
    EXPECT_NE(expected.find(",\" padded \"\n"), std::string::npos);
    auto strip = [](const std::string &err) {
        return std::regex_replace(err, std::regex(" in [0-9:]+ \\([0-9]+ rows/s\\)"), "");
    };
    for (int threads : {2, 3}) {
        auto many = kmtest::RunKelmask(dir, "run --max-errors 0 --threads " + std::to_string(threads) + " job.yaml");
        EXPECT_EQ(many.exitCode, 1) << many.err;
        EXPECT_TRUE(kmtest::ReadFile(dir / "out.csv") == expected) << threads << " threads";
        EXPECT_EQ(strip(many.err), strip(one.err)) << threads << " threads";
    }
}

// Fields as the writer puts them: quoted only when they must be (empty text,
// a quote, the delimiter, a line break, an edge space), a quote inside
// doubled, NULL as nothing; and read back as they were written.
TEST(CsvFormat, FieldsAreQuotedOnlyWhereNeededAndReadBackUnchanged) {
    struct Case {
        const char *name;
        FieldRow fields;
        const char *line;
    };
    const Case cases[] = {
        {"plain", {"a", "bc"}, "a;bc\n"},
        {"NULL and empty text", {std::nullopt, "", "x"}, ";\"\";x\n"},
        {"quotes inside and at the ends", {"say \"hi\"", "\"", "\"\""}, "\"say \"\"hi\"\"\";\"\"\"\";\"\"\"\"\"\"\n"},
        {"delimiter and line breaks", {"a;b", "l1\nl2", "cr\r"}, "\"a;b\";\"l1\nl2\";\"cr\r\"\n"},
        {"edge spaces", {" lead", "trail ", "in side"}, "\" lead\";\"trail \";in side\n"},
        {"a comma is plain text here", {"a,b"}, "a,b\n"},
    };
    CsvFormat format(';');
    for (const Case &c : cases) {
        std::string out = "before\n";
        format.Append(c.fields, &out);
        EXPECT_EQ(out, std::string("before\n") + c.line) << c.name;
        std::string record = out.substr(7, out.size() - 8);  // the record without its line break
        FieldRow back;
        ParseCsvRecord(record.data(), record.size(), ';', &back);
        EXPECT_EQ(back, c.fields) << c.name;
    }
}

// A byte that needs quotes is found wherever it is in a field of any length,
// whatever the delimiter (letters too), and no other byte quotes a field.
TEST(CsvFormat, ASpecialByteAnywhereQuotesTheField) {
    for (char delimiter : {',', ';', '\t', 'a', 'b', ' '}) {
        CsvFormat format(delimiter);
        const char filler = delimiter == 'x' ? 'y' : 'x';
        for (size_t length = 1; length <= 40; ++length) {
            std::string out;
            format.Append({std::string(length, filler)}, &out);
            EXPECT_EQ(out, std::string(length, filler) + "\n") << delimiter << " " << length;
            for (char special : {'"', '\n', '\r', delimiter})
                for (size_t at = 0; at < length; ++at) {
                    std::string field(length, filler);
                    field[at] = special;
                    out.clear();
                    format.Append({field}, &out);
                    EXPECT_EQ(out.front(), '"') << "delimiter " << int(delimiter) << ", byte " << int(special)
                                                << " at " << at << " of " << length;
                }
        }
    }
}

// Unquoted fields end at the delimiter wherever it falls in a word of eight
// bytes, and an empty unquoted field is NULL.
TEST(CsvParse, FieldsEndAtTheDelimiterWhereverItIs) {
    for (char delimiter : {',', '\t', 'a', '|'}) {
        const char filler = delimiter == 'x' ? 'y' : 'x';
        for (size_t first = 0; first <= 20; ++first)
            for (size_t second : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{17}}) {
                const std::string a(first, filler), b(second, filler);
                std::string record = a + delimiter + b + delimiter + delimiter + b;
                FieldRow fields;
                ParseCsvRecord(record.data(), record.size(), delimiter, &fields);
                const FieldRow expected{first ? std::optional<std::string_view>(a) : std::nullopt, b, std::nullopt, b};
                EXPECT_EQ(fields, expected) << int(delimiter) << " " << first << " " << second;
            }
    }
}
