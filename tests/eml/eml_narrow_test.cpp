// E-mail addresses in narrow text columns are masked narrow when they are
// ASCII; every value, plain or awkward, must come out as it does from the
// wide column of the same layout, which masks in UTF-16.
#include <gtest/gtest.h>

#include <cstring>

#include "narrow_wide.h"

namespace {

class EmlNarrow : public FrameworkTest {};

TEST_F(EmlNarrow, NarrowColumnsMaskAsWideColumns) {
    std::vector<std::optional<std::string>> texts = {
        "david.martinez87@example.com",
        "  David.Martinez87@Example.COM   ",
        "UPPER@EXAMPLE.ORG",
        "no-at-sign.example.com",
        "a@b",                      // no full stop in the domain
        "@example.com",
        "x@.",
        "a@b@c.example.com",
        "jos\xc3\xa9@example.com",
        "anne@exampl\xc3\xa9.com",
        "a\tb@example.com",
        "tab@example.com\t",
        "",
        "    ",
        std::nullopt,
        "x@" + std::string(700, 'd') + ".com",         // too long once masked
        std::string(760, 'l') + "@example.com",        // 772 characters
        std::string(752, 'l') + "@example.com",        // 764 characters
        " " + std::string(755, 'l') + "@example.com ",  // 769 with its spaces
    };
    // Local parts and domain names of every length around the eight
    // characters the narrow hashes take at a time, with the highest ASCII
    // codes and characters of each nibble.
    const std::string letters = "Az09~\x7f!/?_ZqO{}^aB8`|#$%&*+=-Kk";
    for (size_t n = 1; n <= 27; ++n) {
        const std::string local = letters.substr(n % 5, n);
        texts.push_back(local + "@example.com");
        texts.push_back("x@" + local + ".com");
    }
    // Values of 8 to 38 bytes (read in one pass up to 32), with the at sign
    // at the edges of the words and chunks that pass and the hashes take
    // (local parts up to 32 characters are hashed in two 16-byte steps), a
    // second at sign, a space or a byte not ASCII at the end only.
    for (size_t n = 8; n <= 38; ++n) {
        for (size_t at : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33}) {
            if (at + 3 > n) continue;
            const std::string local = (letters + letters).substr(at % 3, at);
            const std::string domain = std::string(n - at - 3, 'd') + ".c";
            texts.push_back(local + "@" + domain);
            texts.push_back(local + "@" + domain.substr(1) + "@");
            texts.push_back(local + "@" + domain.substr(1) + " ");
            // (A token longer than its local part would not fit the rooms
            // compared for text not ASCII.)
            if (at >= 15) texts.push_back(local + "@" + domain.substr(2) + "\xc3\xa9");
        }
        texts.push_back(std::string(n, 'n'));  // no at sign
    }
    struct Variant {
        const char *name;
        uint16_t domainMethod;  // 0: the domain is kept
        int32_t flags;
        const char *seed = nullptr;
    } variants[] = {
        {"domain kept", 0, 0},
        {"domain replaced", VRAX_EML_DOMAIN_REPLACE, 0},
        {"domain hashed", VRAX_EML_DOMAIN_HASH, VRAX_FLAG_IGNORE_INVALID},
        {"seeded, domain kept", 0, 0, "S33d"},
        {"seeded, domain hashed", VRAX_EML_DOMAIN_HASH, 0, "S33d"},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const kelcheck::MakeRequest request = [&v](int16_t type, int32_t length,
                                                   uint8_t separate) {
            auto init = std::make_unique<kelhost::Init>();
            init->separateDest = separate;
            init->cols.add(KEL_DT_INT32, 4, "ID").add(type, length, "E");
            init->ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
                .add(VRAX_OPR_SOURCE_COLNAME, "E")
                .add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK);
            if (v.domainMethod != 0) init->ops.add(VRAX_OPR_EML_DOMAIN_METHOD, v.domainMethod);
            if (v.flags != 0) init->ops.add(VRAX_OPR_FLAGS, v.flags);
            if (v.seed != nullptr) init->ops.add(VRAX_OPR_EML_HASHSEED, v.seed);
            return init;
        };
        kelcheck::ExpectNarrowMatchesWide("EML", request, texts, 80, {800, 80, 28, 27, 20});
        kelcheck::ExpectNarrowMatchesWide("EML", request, texts, 800, {800});
    }
}


// An address written straight into a separate destination leaves every byte
// after it (and after its terminator, when room is left for one) as it was,
// and is what the same column gives in place. Short local parts and domains
// give the shortest tokens and addresses; a room of exactly the address
// leaves no terminator.
TEST_F(EmlNarrow, DirectWritesStayWithinTheAddress) {
    std::vector<std::string> texts;
    const std::string chars = "aZ9._-+";
    for (char a : chars) {
        texts.push_back(std::string(1, a) + "@.");
        for (char b : chars) {
            texts.push_back(std::string{a, b} + "@b.c");
            texts.push_back(std::string{a, b, 'x'} + "@x.");
        }
    }
    texts.push_back("david.martinez87@Example.COM");
    texts.push_back("nodot@example");
    auto serve = [&](uint8_t separate, int32_t room, std::vector<kelcheck::TextOutcome> *out,
                     std::vector<std::vector<uint8_t>> *buffers) {
        kelhost::Init init;
        init.separateDest = separate;
        init.cols.add(KEL_DT_CHARZ, 80, "E");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
            .add(VRAX_OPR_SOURCE_COLINDEX, 0)
            .add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK);
        kelhost::Instance instance("EML", init);
        ASSERT_EQ(instance.rc(), 0);
        kelhost::RowSetBuilder rows({{separate ? 0 : 40, separate ? room : 0}});
        for (const std::string &t : texts) rows.row({kelhost::Value::charz(t)});
        RowSet *set = rows.get();
        for (size_t i = 0; separate && i < texts.size(); ++i)
            std::memset(rows.value(i, 0).dstData, 0xA5, static_cast<size_t>(room));
        ASSERT_EQ(instance.service(set), 0);
        for (size_t i = 0; i < texts.size(); ++i) {
            const ColumnValue &v = rows.value(i, 0);
            kelcheck::TextOutcome o{v.status, rows.rowDef(i).failed, 0, ""};
            if (!o.failed) o.text = kelcheck::ResultText(KEL_DT_CHARZ, rows.result(i, 0, separate == 0));
            out->push_back(o);
            if (separate) {
                const auto *p = static_cast<const uint8_t *>(v.dstData);
                buffers->emplace_back(p, p + room);
            }
        }
    };
    std::vector<kelcheck::TextOutcome> inPlace, separate;
    std::vector<std::vector<uint8_t>> none, buffers;
    serve(0, 0, &inPlace, &none);
    serve(1, 40, &separate, &buffers);
    ASSERT_EQ(separate.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(separate[i], inPlace[i]);
        const size_t n = separate[i].failed ? 0 : separate[i].text.size() + 1;  // and its terminator
        for (size_t k = n; k < buffers[i].size(); ++k) ASSERT_EQ(buffers[i][k], 0xA5) << k;
        if (!separate[i].failed) {
            // A room of exactly the address: the same address, no terminator.
            std::vector<kelcheck::TextOutcome> exact;
            std::vector<std::vector<uint8_t>> exactBuffers;
            const std::vector<std::string> all = texts;
            texts = {all[i]};
            serve(1, static_cast<int32_t>(separate[i].text.size()), &exact, &exactBuffers);
            texts = all;
            ASSERT_EQ(exact.size(), 1u);
            EXPECT_EQ(exact[0], separate[i]);
        }
    }
}

}  // namespace
