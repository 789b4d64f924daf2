// Bad input that must be refused or handled soundly: odd delimiters, NUL
// bytes, oversized headers, repeated keys, unknown methods, special and
// linked targets, signals; and what messages show of the values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "csv_io.h"
#include "job.h"
#include "km_test_util.h"
#include "report.h"

using namespace kelmask;
using kmtest::RunKelmask;

namespace {

std::vector<TextRow> ReadCsv(const std::string &text, char delimiter, std::string *error) {
    kmtest::TempDir dir;
    kmtest::WriteFile(dir / "in.csv", text);
    std::FILE *f = std::fopen((dir / "in.csv").c_str(), "rb");
    CsvReader reader(f, delimiter);
    std::vector<TextRow> rows;
    TextRow row;
    while (reader.Next(&row, error) && error->empty()) rows.push_back(row);
    std::fclose(f);
    return rows;
}

std::string JobWith(const std::string &sourceExtra, const std::string &ruleExtra = "") {
    return "source:\n  csv: in.csv\n" + sourceExtra + "target:\n  csv: out.csv\nrules:\n  - provider: CCN\n"
           "    column: card\n" + ruleExtra;
}

}  // namespace

TEST(CsvBadInput, DelimiterBytesAreComparedUnsignedAndEndOfInputEndsTheRecord) {
    // Every byte value a reader may be given, the last record without a line break.
    const int kDelimiters[] = {',', '\t', ';', '|', 0x7F, 0x80, 0xFE, 0xFF};
    for (int d : kDelimiters) {
        char delimiter = static_cast<char>(d);
        std::string text = std::string("a") + delimiter + "b\n1" + delimiter + "2";
        std::string error;
        auto rows = ReadCsv(text, delimiter, &error);
        ASSERT_TRUE(error.empty()) << d << ": " << error;
        ASSERT_EQ(rows.size(), 2u) << d;
        ASSERT_EQ(rows[1].size(), 2u) << d;
        EXPECT_EQ(*rows[1][0], "1") << d;
        EXPECT_EQ(*rows[1][1], "2") << d;
    }
}

TEST(JobBadInput, DelimiterMustBeOneAsciiCharacter) {
    struct Case {
        std::string delimiter;
        bool accepted;
    } cases[] = {
        {"';'", true}, {"tab", true}, {"'\\t'", true}, {"\"|\"", true},
        {"\"\\xFF\"", false}, {"\xFF", false}, {"\"\\xE9\"", false}, {"\xC3\xA9", false}, {"'\"'", false},
        {"\"\\n\"", false}, {"';;'", false},
    };
    for (const Case &c : cases) {
        std::string text = JobWith("  delimiter: " + c.delimiter + "\n");
        if (c.accepted) {
            EXPECT_NO_THROW(ParseJob(text, "job.yaml")) << c.delimiter;
            continue;
        }
        try {
            ParseJob(text, "job.yaml");
            ADD_FAILURE() << "accepted delimiter " << c.delimiter;
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find("source.delimiter"), std::string::npos) << e.what();
        }
    }
}

TEST(JobBadInput, RepeatedKeysAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        std::string where;
    } cases[] = {
        {"source: {csv: a.csv}\ntarget: {csv: b.csv}\ntarget: {csv: c.csv}\nrules: []\n", "job.yaml:3: key 'target'"},
        {"source: {csv: a.csv, csv: b.csv}\ntarget: {csv: c.csv}\nrules: []\n", "job.yaml:1: key 'csv'"},
        {"source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: card\n    column: other\n",
         "job.yaml:6: key 'column'"},
        {"source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: card\n    operands:\n"
         "      VRAX_OPR_CCN_FLAGS: 1\n      VRAX_OPR_CCN_FLAGS: 2\n",
         "job.yaml:8: key 'VRAX_OPR_CCN_FLAGS'"},
    };
    for (const Case &c : cases) {
        try {
            ParseJob(c.text, "job.yaml");
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("given twice"), std::string::npos) << e.what();
        }
    }
}

TEST(JobBadInput, MethodMustBeOneTheProvidersKnow) {
    struct Case {
        std::string method;
        int32_t expected;  // 0: refused
    } cases[] = {
        {"mask", VRAX_METHOD_MASK}, {"RANDOM", VRAX_METHOD_RANDOM}, {"0x1408", VRAX_METHOD_DEFAULT},
        {"5126", VRAX_METHOD_MASK}, {"65535", 0}, {"0", 0}, {"-1", 0}, {"0x1409", 0},
    };
    for (const Case &c : cases) {
        std::string text = JobWith("", "    method: " + c.method + "\n");
        if (c.expected != 0) {
            EXPECT_EQ(ParseJob(text, "job.yaml").rules[0].method, c.expected) << c.method;
            continue;
        }
        try {
            ParseJob(text, "job.yaml");
            ADD_FAILURE() << "accepted method " << c.method;
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find("job.yaml:8: key 'rules[0].method'"), std::string::npos) << e.what();
        }
    }
}

namespace {

class BadInputRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kmtest::ProviderBuilt("CCN")) GTEST_SKIP() << "credit card provider not built";
    }
    // A job from `source` to `target` masking column card.
    void Job(const std::string &source, const std::string &target, const std::string &extra = "") {
        kmtest::WriteFile(dir_ / "job.yaml", "source:\n  csv: " + source + "\ntarget:\n  csv: " + target +
                                                 "\nrules:\n  - provider: CCN\n    column: card\n" + extra);
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir_.Path()))
            if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    kmtest::TempDir dir_;
};

std::string Header(size_t columns, size_t nameLength) {
    std::string h;
    for (size_t i = 0; i < columns; ++i) {
        std::string name = "c" + std::to_string(i);
        if (name.size() < nameLength) name += std::string(nameLength - name.size(), 'x');
        h += (i ? "," : "") + name;
    }
    return h;
}

}  // namespace

TEST_F(BadInputRun, OversizedHeadersAreRefusedNamingTheFileAndColumn) {
    struct Case {
        std::string header;
        std::string message;
    } cases[] = {
        {"card," + Header(1, 300), "in.csv: column 2 ('c0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...') has a name of 300 characters"},
        {"card," + std::string(256, 'n'), "in.csv: column 2"},
        {"card," + Header(40000, 1), "in.csv: 40001 columns; at most 32767"},
        // Refused at once, by count, not after comparing every pair of names.
        {"card," + Header(100000, 1), "in.csv: 100001 columns; at most 32767"},
        {"card,a,b,A", "in.csv: columns 2 and 4 are both named 'A'"},
    };
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "in.csv", c.header + "\n");
        Job("in.csv", "out.csv");
        for (const char *command : {"check", "run"}) {
            auto r = RunKelmask(dir_, std::string(command) + " job.yaml");
            EXPECT_EQ(r.exitCode, 5) << command << " " << c.message << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << command << "\n" << r.err.substr(0, 500);
        }
        EXPECT_FALSE(kmtest::Exists(dir_ / "out.csv"));
    }
    // 255 characters is the longest name that fits.
    kmtest::WriteFile(dir_ / "in.csv", "card," + std::string(255, 'n') + "\n4111111111111111,x\n");
    EXPECT_EQ(RunKelmask(dir_, "run job.yaml").exitCode, 0);
}

TEST_F(BadInputRun, NulByteInAFieldIsAnErrorOfItsRowAndColumn) {
    static const char kText[] = "id,card\n1,4111111111111111\n2,4111111111111111\0" "999\n3,5500000000000004\n";
    kmtest::WriteFile(dir_ / "in.csv", std::string(kText, sizeof kText - 1));
    Job("in.csv", "out.csv");
    auto r = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("row 2, column card: value holds a NUL byte; written as NULL"), std::string::npos) << r.err;
    std::string out = kmtest::ReadFile(dir_ / "out.csv");
    EXPECT_NE(out.find("\n2,\n"), std::string::npos) << out;  // NULL, never a cut value
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST_F(BadInputRun, SourceFileIsNeverItsOwnTarget) {
    const std::string original = "card\n4111111111111111\n";
    struct Case {
        std::string source, target;
    } cases[] = {
        {"in.csv", "in.csv"}, {"in.csv", "./in.csv"}, {"in.csv", "sub/../in.csv"},
        {"in.csv", "hard.csv"}, {"in.csv", "soft.csv"}, {"'-'", ".stdin"},  // standard input is .stdin
    };
    std::filesystem::create_directory(dir_ / "sub");
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "in.csv", original);
        std::filesystem::remove(dir_ / "hard.csv");
        std::filesystem::remove(dir_ / "soft.csv");
        std::filesystem::create_hard_link(dir_ / "in.csv", dir_ / "hard.csv");
        std::filesystem::create_symlink("in.csv", dir_ / "soft.csv");
        Job(c.source, c.target);
        for (const char *command : {"check", "run"}) {
            auto r = RunKelmask(dir_, std::string(command) + " job.yaml", original);
            EXPECT_EQ(r.exitCode, 3) << command << " " << c.target << "\n" << r.err;
            EXPECT_NE(r.err.find("job.yaml:4: key 'target.csv': the target is the source file"), std::string::npos)
                << r.err;
            EXPECT_EQ(kmtest::ReadFile(dir_ / ".stdin"), original);
        }
        EXPECT_EQ(kmtest::ReadFile(dir_ / "in.csv"), original) << c.target;
    }
}
