// Operand names and values, column type names, value conversions, text helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "column_type.h"
#include "operand_names.h"
#include "text_util.h"
#include "value_codec.h"

using namespace kelmask;

TEST(OperandNames, GeneratedFromHeadersWithKinds) {
    const OperandName *ccn = FindOperand("VRAX_OPR_CCN_FLAGS");
    ASSERT_NE(ccn, nullptr);
    EXPECT_EQ(ccn->id, VRAX_OPR_CCN_FLAGS);
    EXPECT_EQ(ccn->kind, OperandKind::Value);
    ASSERT_NE(FindOperand("vrax_opr_switch_literal"), nullptr);
    EXPECT_EQ(FindOperand("VRAX_OPR_SWITCH_LITERAL")->kind, OperandKind::Text);
    EXPECT_EQ(FindOperand("VRAX_OPR_SWITCH_EMPTY")->kind, OperandKind::None);
    EXPECT_EQ(FindOperand("VRAX_OPR_NOPE"), nullptr);
    EXPECT_EQ(ClosestOperandName("VRAX_OPR_CCN_FLAG"), "VRAX_OPR_CCN_FLAGS");
    long long v = 0;
    EXPECT_TRUE(FindConstant("LKP_FLAG_CACHE", &v));
    EXPECT_EQ(v, LKP_FLAG_CACHE);
    EXPECT_FALSE(FindConstant("VRAX_OPR_CCN_FLAGS", &v));  // operands are not values
}

TEST(OperandNames, ValueExpressions) {
    struct Case {
        const char *text;
        bool ok;
        int32_t value;
        const char *error;
    } cases[] = {
        {"VRAX_FLAG_CCN_ISSUER6", true, VRAX_FLAG_CCN_ISSUER6, ""},
        {"VRAX_FLAG_VALIDATE_INPUT | VRAX_FLAG_IGNORE_INVALID", true, 3, ""},
        {"0x10|1", true, 17, ""},
        {"-1", true, -1, ""},
        {"0xFFFFFFFF", true, -1, ""},
        {"4294967296", false, 0, "not a number"},
        {"VRAX_FLAG_CCN_ISUER6", false, 0, "did you mean VRAX_FLAG_CCN_ISSUER6"},
        {"1 |", false, 0, "empty term"},
        {"12abc", false, 0, "not a number"},
    };
    for (const Case &c : cases) {
        int32_t v = 0;
        std::string error;
        EXPECT_EQ(ParseValueExpression(c.text, &v, &error), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
        else EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

TEST(ColumnTypes, NamesAndSizes) {
    struct Case {
        const char *name;
        int16_t code;
        int32_t length;
        int32_t capacity;
    } cases[] = {
        {"text", KEL_DT_CHARZ, kDefaultTextLength, kDefaultTextLength + 1},
        {"TEXT(19)", KEL_DT_CHARZ, 19, 20},
        {"varchar(40)", KEL_DT_CHARZ, 40, 41},
        {"wtext(10)", KEL_DT_WCHARZ, 10, 22},
        {"integer", KEL_DT_INT32, 0, 4},
        {"bigint", KEL_DT_INT64, 0, 8},
        {"smallint", KEL_DT_INT16, 0, 2},
        {"double", KEL_DT_DOUBLE, 0, 8},
        {"decimal(10,2)", KEL_DT_DECIMAL, 0, 50},
        {"date", KEL_DT_DATE, 0, 12},
        {"time", KEL_DT_TIME, 0, 12},
        {"timestamp", KEL_DT_TIMESTAMP, 0, 20},
        {"datetext", KEL_DT_DATE_CHARZ, 50, 51},
    };
    for (const Case &c : cases) {
        ColumnType t;
        std::string error;
        ASSERT_TRUE(ParseColumnType(c.name, &t, &error)) << c.name << ": " << error;
        EXPECT_EQ(t.code, c.code) << c.name;
        EXPECT_EQ(t.length, c.length) << c.name;
        EXPECT_EQ(ValueCapacity(t), c.capacity) << c.name;
        ColumnType again;
        EXPECT_TRUE(ParseColumnType(ColumnTypeName(t), &again, &error)) << ColumnTypeName(t);
        EXPECT_EQ(again.code, t.code);
    }
    for (const char *bad : {"blob", "varchar", "text(0)", "text(x)", "integer(4)", "decimal(40)", "text(5"}) {
        ColumnType t;
        std::string error;
        EXPECT_FALSE(ParseColumnType(bad, &t, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ValueCodec, RoundTripsInIsoForm) {
    struct Case {
        const char *type;
        const char *in;
        const char *out;
    } cases[] = {
        {"text(10)", "héllo", "héllo"},
        {"wtext(6)", "Zoë 😀", "Zoë 😀"}  /* the emoji takes two UTF-16 units */,
        {"integer", " -42 ", "-42"},
        {"tinyint", "127", "127"},
        {"uint64", "18446744073709551615", "18446744073709551615"},
        {"double", "1.5e3", "1500"},
        {"real", "0.1", "0.1"},
        {"decimal(10,2)", "-12.50", "-12.50"},
        {"date", "2024-02-29", "2024-02-29"},
        {"time", "23:59:59", "23:59:59"},
        {"timestamp", "2024-01-02T03:04:05.25", "2024-01-02 03:04:05.250000"},
        {"timestamp", "2024-01-02", "2024-01-02 00:00:00"},
        {"timestamp", "0001-01-01 00:00:00.000001", "0001-01-01 00:00:00.000001"},
        {"timestamp", "9999-12-31 23:59:59.123456789", "9999-12-31 23:59:59.123456789"},
        {"time", "00:00:00", "00:00:00"},
    };
    for (const Case &c : cases) {
        ColumnType t;
        std::string error, text;
        ASSERT_TRUE(ParseColumnType(c.type, &t, &error));
        NativeValue v;
        ASSERT_TRUE(EncodeValue(t, c.in, &v, &error)) << c.type << " " << c.in << ": " << error;
        EXPECT_FALSE(v.null);
        ASSERT_TRUE(DecodeValue(t, v.bytes.data(), v.length, &text, &error)) << error;
        EXPECT_EQ(text, c.out) << c.type;
    }
}

// A value no rule touches is kept as read only when writing it back from its
// native form would give the same text; otherwise it goes the native way.
// Either way it is refused exactly as EncodeValue refuses it.
TEST(ValueCodec, UntouchedValuesAreKeptAsReadOnlyWhenTheirTextIsCanonical) {
    struct Case {
        const char *type;
        const char *in;
        bool asRead;
    } cases[] = {
        {"integer", "0", true},          {"integer", "-2147483648", true}, {"integer", "42", true},
        {"integer", "-0", false},        {"integer", "007", false},        {"integer", "+5", false},
        {"integer", " 5", false},        {"integer", "5 ", false},         {"integer", "-", false},
        {"integer", "2147483648", false}, {"uint8", "-1", false},          {"uint8", "255", true},
        {"uint64", "18446744073709551615", true}, {"bigint", "1.5", false},
        {"date", "2024-02-29", true},    {"date", "0001-01-01", true},     {"date", " 2024-02-29", false},
        {"date", "2023-02-29", false},   {"date", "2024-2-29", false},
        {"text(3)", "abc", true},        {"text(3)", "abcd", false},       {"text(3)", "\xff", false},
        {"double", "1.5", false},        {"time", "23:59:59", false},      {"wtext(4)", "abc", false},
    };
    for (const Case &c : cases) {
        ColumnType t;
        std::string error;
        ASSERT_TRUE(ParseColumnType(c.type, &t, &error));
        NativeValue encoded, untouched;
        std::string encodeError, untouchedError;
        const bool ok = EncodeValue(t, c.in, &encoded, &encodeError);
        EXPECT_EQ(EncodeUntouched(t, c.in, &untouched, &untouchedError), ok) << c.type << " " << c.in;
        EXPECT_EQ(untouchedError, encodeError) << c.type << " " << c.in;
        if (!ok) continue;
        EXPECT_FALSE(untouched.null) << c.type << " " << c.in;
        EXPECT_EQ(untouched.asRead, c.asRead) << c.type << " " << c.in;
        std::string back;
        ASSERT_TRUE(DecodeValue(t, encoded.data, encoded.length, &back, &error)) << error;
        if (untouched.asRead) EXPECT_EQ(back, c.in) << c.type;
        else EXPECT_EQ(untouched.data, untouched.bytes.data()) << c.type << " " << c.in;
    }
}

// Dates and times a database holds that the native layouts cannot: kept as
// read in a column no rule touches, refused (for the row and column) in a
// column a rule reads; really invalid values are refused in both.
TEST(ValueCodec, UntouchedDatesAndTimesBeyondTheNativeLayoutsAreKeptAsRead) {
    const char *fraction = "is a time with a fraction of a second, which cannot be masked as a time (HH:MM:SS)";
    const char *time = "is not a time (HH:MM:SS)", *date = "is not a date", *stamp = "is not a timestamp";
    struct Case {
        const char *type;
        const char *in;
        bool kept;
        const char *refused;  // why a rule cannot read it
    } cases[] = {
        {"time", "12:34:56.789", true, fraction},       {"time", "23:59:59.999999999", true, fraction},
        {"time", "24:00:00", true, time},               {"time", "24:00:00.000000", true, time},
        {"time", "25:00:00", false, time},              {"time", "24:00:00.5", false, time},
        {"time", "12:34:56.", false, time},             {"time", "12:34:60.1", false, time},
        {"date", "infinity", true, date},               {"date", "-infinity", true, date},
        {"date", "0044-03-15 BC", true, date},          {"date", "0001-02-29 BC", true, date},  // 1 BC is a leap year
        {"date", "4714-11-24 BC", true, date},          {"date", "10000-01-01", true, date},
        {"date", "5874897-12-31", true, date},          {"date", "0002-02-29 BC", false, date},
        {"date", "4714-11-23 BC", false, date},         {"date", "5874898-01-01", false, date},
        {"date", "0000-01-01 BC", false, date},         {"date", "01000-01-01", false, date},
        {"date", "Infinity", false, date},              {"date", "not a date", false, date},
        {"date", "0044-03-15 10:00:00 BC", false, date},
        {"timestamp", "infinity", true, stamp},         {"timestamp", "0044-03-15 10:00:00 BC", true, stamp},
        {"timestamp", "0044-03-15 BC", true, stamp},    {"timestamp", "294276-12-31 23:59:59.999999", true, stamp},
        {"timestamp", "9999-01-01 00:00:00 BC", false, stamp}, {"timestamp", "294277-01-01 00:00:00", false, stamp},
        {"timestamp", "2020-13-01 00:00:00", false, stamp},    {"timestamp", "-infinity BC", false, stamp},
    };
    for (const Case &c : cases) {
        ColumnType t;
        std::string error;
        ASSERT_TRUE(ParseColumnType(c.type, &t, &error));
        NativeValue encoded, untouched;
        std::string encodeError, untouchedError;
        EXPECT_FALSE(EncodeValue(t, c.in, &encoded, &encodeError)) << c.type << " " << c.in;
        EXPECT_NE(encodeError.find(c.refused), std::string::npos) << c.in << ": " << encodeError;
        EXPECT_EQ(EncodeUntouched(t, c.in, &untouched, &untouchedError), c.kept) << c.type << " " << c.in;
        EXPECT_EQ(untouchedError, c.kept ? "" : encodeError) << c.type << " " << c.in;
        if (c.kept) {
            EXPECT_TRUE(untouched.asRead && !untouched.null) << c.type << " " << c.in;
        }
    }
}

TEST(ValueCodec, RefusesInvalidValues) {
    struct Case {
        const char *type;
        const char *in;
        const char *error;
    } cases[] = {
        {"integer", "abc", "not an integer"},
        {"tinyint", "128", "out of the column type's range"},
        {"integer", "1.5", "not an integer"},
        {"date", "2023-02-29", "not a date"},
        {"date", "2023-13-01", "not a date"},
        {"time", "24:00:00", "not a time"},
        {"timestamp", "2024-01-02 03:04", "not a timestamp"},
        {"double", "nan", "not a finite number"},
        {"decimal(5,2)", "1e5", "not a decimal"},
        {"text(3)", "abcd", "longer than the column"},
        {"text(10)", "\xff\xfe", "not valid UTF-8"},
    };
    for (const Case &c : cases) {
        ColumnType t;
        std::string error;
        ASSERT_TRUE(ParseColumnType(c.type, &t, &error));
        NativeValue v;
        EXPECT_FALSE(EncodeValue(t, c.in, &v, &error)) << c.type << " " << c.in;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.type << " " << c.in << ": " << error;
    }
}

// Text is read eight bytes at a time where it is plain ASCII: a NUL byte or
// a bad UTF-8 byte is found wherever it is in the text (inside a word of
// eight, at its edges, in the tail), and valid UTF-8 passes.
TEST(ValueCodec, TextIsCheckedWhereverItsOddByteIs) {
    ColumnType t;
    std::string error;
    ASSERT_TRUE(ParseColumnType("text(40)", &t, &error));
    struct Odd {
        std::string bytes;
        const char *error;  // null: valid
    } odds[] = {{std::string(1, '\0'), "NUL byte"}, {"\xff", "not valid UTF-8"}, {"\xc3", "not valid UTF-8"},
                {"\xc3\xa9", nullptr}, {"\xe2\x82\xac", nullptr}};
    for (const Odd &odd : odds)
        for (size_t at : {0, 3, 7, 8, 9, 15, 16, 20}) {
            std::string text(21, 'a');
            text.replace(at, 1, odd.bytes);
            NativeValue v;
            std::string encodeError, checkError, back;
            const bool encoded = EncodeValue(t, text, &v, &encodeError);
            EXPECT_EQ(CheckNarrowText(t, text, &checkError), encoded) << at;
            if (odd.error) {
                EXPECT_FALSE(encoded) << at;
                EXPECT_NE(encodeError.find(odd.error), std::string::npos) << at << ": " << encodeError;
                EXPECT_EQ(checkError, encodeError) << at;
                continue;
            }
            ASSERT_TRUE(encoded) << at << ": " << encodeError;
            ASSERT_TRUE(DecodeValue(t, v.bytes.data(), v.length, &back, &error)) << error;
            EXPECT_EQ(back, text) << at;
        }
}

TEST(ValueCodec, DecodeChecksProviderResults) {
    ColumnType date;
    std::string error, text;
    ASSERT_TRUE(ParseColumnType("date", &date, &error));
    uint8_t bad[12] = {0};  // year 0, month 0: no date
    EXPECT_FALSE(DecodeValue(date, bad, 12, &text, &error));
    EXPECT_FALSE(DecodeValue(date, bad, 2, &text, &error));  // too short
    ColumnType narrow;
    ASSERT_TRUE(ParseColumnType("text(8)", &narrow, &error));
    const uint8_t withNul[] = {'1', '2', 0, 'x'};
    ASSERT_TRUE(DecodeValue(narrow, withNul, 4, &text, &error));
    EXPECT_EQ(text, "12");
}

TEST(TextUtil, HidesPasswordsOfConnectionStrings) {
    EXPECT_EQ(HideSecrets("Driver=PostgreSQL Unicode;Server=h;Uid=kel;PWD=secret;"),
              "Driver=PostgreSQL Unicode;Server=h;Uid=kel;PWD=***;");
    EXPECT_EQ(HideSecrets("DSN=x;Password={a;b=c};Port=1"), "DSN=x;Password=***;Port=1");
    EXPECT_EQ(HideSecrets("pwd=s"), "pwd=***");
    EXPECT_EQ(HideSecrets("mydsn"), "mydsn");
}

TEST(TextUtil, ExpandsEnvironmentVariables) {
    setenv("KELMASK_TEST_DIR", "/data", 1);
    unsetenv("KELMASK_TEST_UNSET");
    std::string out, error;
    ASSERT_TRUE(ExpandEnvironment("${KELMASK_TEST_DIR}/a.db", &out, &error));
    EXPECT_EQ(out, "/data/a.db");
    ASSERT_TRUE(ExpandEnvironment("${KELMASK_TEST_UNSET:-/tmp}/b", &out, &error));
    EXPECT_EQ(out, "/tmp/b");
    EXPECT_FALSE(ExpandEnvironment("${KELMASK_TEST_UNSET}/b", &out, &error));
    EXPECT_NE(error.find("KELMASK_TEST_UNSET is not set"), std::string::npos);
    EXPECT_FALSE(ExpandEnvironment("${OPEN", &out, &error));
}
