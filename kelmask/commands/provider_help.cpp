/*
 * Holds the built-in help for the seven providers and the meaning of each provider-specific
 * operand, and finds both by name for the providers command. FindProviderHelp returns a pointer
 * into a static table, so an entry lives for the whole program and callers never free it.
 * OperandMeaning supplies the text DescribeProvider prints beside each operand in a provider's id
 * range; the shared operands get their text from DescribeProvider's own SharedMeaning. Both
 * lookups scan their table in order and return the first match, or nullptr and an empty string
 * when nothing matches.
 */
#include "provider_help.h"

#include <cstring>

#include "text_util.h"

namespace kelmask {
namespace {

// Each entry holds a short name, a title, two operand ids, flag-name prefixes, a methods text and
// an example rule. DescribeProvider lists the operands whose ids lie between the two numbers, both
// ends included, and the named constants whose names begin with one of the prefixes; an empty
// prefix list prints no flags section. The example is YAML indented to sit under the "rules:" line
// DescribeProvider prints before it, so its indentation must stay as written. The error text of
// DescribeProvider repeats these seven short names, so it must change with this table.
const ProviderHelp kProviders[] = {
    {"NID", "national identifiers: US SSN, Canadian SIN, UK NINO, French INSEE, Spanish DNI/NIE, Italian codice fiscale",
     0x1801, 0x183F, {"VRAX_FLAG_FR_", "VRAX_FLAG_IT_", "VRAX_FLAG_UK_", "VRAX_FLAG_CA_", "VRAX_FLAG_US_", "NID_SEP_"},
     "mask: a valid identifier derived from the source (deterministic); random: a fresh valid identifier. "
     "The switch (VRAX_OPR_SWITCH_LITERAL, or a column by VRAX_OPR_SWITCH_COLNAME) names the country: US, CA, UK, FR, ES, IT",
     "  - name: social security numbers\n    provider: NID\n    column: ssn\n    operands:\n"
     "      VRAX_OPR_SWITCH_LITERAL: US\n"},
    {"CCN", "credit card numbers: masked keeping the issuer, always with a valid Luhn digit", 0x1965, 0x1985,
     {"VRAX_FLAG_CCN_"},
     "mask: a card number derived from the source with the same length and issuer prefix; random: a fresh valid "
     "number of the same issuer",
     "  - name: card numbers\n    provider: CCN\n    column: card_number\n    operands:\n"
     "      VRAX_OPR_CCN_FLAGS: VRAX_FLAG_CCN_ISSUER6\n"},
    {"EML", "e-mail addresses: masked, or built from a prefix and counter, from name columns, or at random", 0x1986,
     0x19E5, {"VRAX_EML_FLAG_"},
     "mask: the address rewritten deterministically (VRAX_EML_FLAG_MASK); random: a generated address",
     "  - name: e-mail addresses\n    provider: EML\n    column: email\n    operands:\n"
     "      VRAX_OPR_EML_FLAGS: VRAX_EML_FLAG_MASK\n"},
    {"COL", "column transform: keyed, format-preserving scrambling of text, numbers in text, and binary numbers",
     0x19E6, 0x1A0F, {"VRAX_COL_MASK_"},
     "mask: letters stay letters and digits stay digits, group by group, under the seed (deterministic); random: the "
     "same with a seed from the clock",
     "  - name: notes\n    provider: COL\n    column: note\n    operands:\n"
     "      VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN\n      VRAX_OPR_COL_SEED: my-secret-seed\n"},
    {"LKP", "lookup: replaces columns by a row of a lookup table found by the value, by its hash, or at random", 0x1A10,
     0x1A3B, {"LKP_FLAG_"},
     "mask: plain lookup (the row whose search columns equal the value) or, with LKP_FLAG_HASH, the row numbered "
     "by a hash of the value; random: a random row",
     "  - name: first names\n    provider: LKP\n    column: first_name\n    operands:\n"
     "      VRAX_OPR_LKP_FLAGS: LKP_FLAG_HASH\n      VRAX_OPR_LKP_LDS_LIBRARY: libVRAXLDSTRXLib\n"
     "      VRAX_OPR_LKP_DATABASE: names.db\n      VRAX_OPR_LKP_TABLE: replacement_names\n"
     "      VRAX_OPR_LKP_SEQ_COLNAME: seq\n      VRAX_OPR_LKP_REPLACE_COLS: first_name\n"},
    {"HASH", "hash: a seeded hash of one or more source columns into a number from 0 to a maximum", 0x1A3C, 0x1A63,
     {"VRAX_HASH_FLAG_"},
     "mask: the hash of the source columns (deterministic for one seed); the result goes to "
     "VRAX_OPR_HASH_DEST_COLNAME",
     "  - name: loyalty numbers\n    provider: HASH\n    column: loyalty_no\n    operands:\n"
     "      VRAX_OPR_HASH_DEST_COLNAME: loyalty_no\n      VRAX_OPR_HASH_MAXVALUE: 99999999\n"},
    {"AGE", "date aging: moves dates and timestamps by years, months, weeks and days, or sets their year", 0x1A64,
     0x1A8F, {},
     "mask: every date moved by the configured amounts (month ends stay valid); native dates or text read with "
     "VRAX_OPR_SOURCE_FORMAT",
     "  - name: birth dates\n    provider: AGE\n    column: birth_date\n    operands:\n"
     "      VRAX_OPR_AGE_MONTHS: -7\n      VRAX_OPR_AGE_DAYS: 12\n"},
};

// Pairs a full operand name with its one-line help text.
struct Meaning {
    const char *operand;
    const char *text;
};

// Keys are full operand names compared exactly, case included, by OperandMeaning; a key that
// differs from the operand table's name leaves that operand's help line blank instead of failing.
// The order here does not affect output, because DescribeProvider walks the operand table and
// looks each name up; with a duplicated key the first entry wins. An operand absent from this
// table still prints, with an empty meaning.
const Meaning kMeanings[] = {
    {"VRAX_OPR_NID_FR_FLAGS", "French INSEE parts kept: VRAX_FLAG_FR_SEX, _YEAR, _MONTH, _DEPT, _COMMUNE"},
    {"VRAX_OPR_NID_ES_FLAGS", "flags of Spanish DNI/NIE numbers"},
    {"VRAX_OPR_NID_IT_FLAGS", "codice fiscale parts kept: VRAX_FLAG_IT_NAMES, _BIRTH, _PLACE"},
    {"VRAX_OPR_NID_UK_FLAGS", "UK insurance numbers: VRAX_FLAG_UK_PREFIX keeps the two-letter prefix"},
    {"VRAX_OPR_NID_US_FLAGS", "US SSNs: VRAX_FLAG_US_REISSUE, issuance tables VRAX_FLAG_US_TABLE_2006/_2008"},
    {"VRAX_OPR_NID_US_FLAGS2", "further flags of US SSNs"},
    {"VRAX_OPR_NID_CA_FLAGS", "Canadian SINs: VRAX_FLAG_CA_FIRST_GROUP keeps the first digit group"},
    {"VRAX_OPR_NID_FR_SEP", "separator of the masked INSEE number (NID_SEP_...)"},
    {"VRAX_OPR_NID_ES_SEP", "separator of the masked DNI/NIE (NID_SEP_...)"},
    {"VRAX_OPR_NID_IT_SEP", "separator of the masked codice fiscale (NID_SEP_...)"},
    {"VRAX_OPR_NID_UK_SEP", "separator of the masked NINO (NID_SEP_...)"},
    {"VRAX_OPR_NID_US_SEP", "separator of the masked SSN (NID_SEP_...)"},
    {"VRAX_OPR_NID_CA_SEP", "separator of the masked SIN (NID_SEP_...)"},
    {"VRAX_OPR_NID_UK_FORM", "grouping of the masked NINO: VRAX_FLAG_UK_FORM_3_PART or _5_PART"},
    {"VRAX_OPR_CCN_FLAGS", "VRAX_FLAG_CCN_ISSUER6 keeps six issuer digits; VRAX_FLAG_CCN_RANDOM generates"},
    {"VRAX_OPR_EML_FLAGS", "how addresses are built: VRAX_EML_FLAG_MASK, _INITIAL, _LOWER, _UPPER"},
    {"VRAX_OPR_EML_DOMAIN", "domain of generated addresses"},
    {"VRAX_OPR_EML_NAME1_COLINDEX", "column (index) of the first name part of built addresses"},
    {"VRAX_OPR_EML_NAME2_COLINDEX", "column (index) of the second name part of built addresses"},
    {"VRAX_OPR_EML_USERPRFX", "prefix of addresses built from a prefix and counter"},
    {"VRAX_OPR_EML_SEP", "separator between the name parts of built addresses"},
    {"VRAX_OPR_EML_HASHSEED", "seed of the deterministic masking"},
    {"VRAX_OPR_EML_DOMAIN_METHOD", "how the domain of a masked address is chosen"},
    {"VRAX_OPR_COL_MASK", "VRAX_COL_MASK_KEEPLEN keeps every group's length; VRAX_COL_MASK_FREELEN may change it"},
    {"VRAX_OPR_COL_SEED", "the key: the same seed masks alike in every run"},
    {"VRAX_OPR_COL_SEED_ENV", "name of an environment variable holding the key"},
    {"VRAX_OPR_COL_SEED_TIME", "a key from the clock: different in every run"},
    {"VRAX_OPR_COL_COPY", "items copied unchanged (positions or characters)"},
    {"VRAX_OPR_COL_FIXEDLEN", "length of the masked value"},
    {"VRAX_OPR_COL_NUMTEXT", "numbers held as text are scrambled as numbers"},
    {"VRAX_OPR_COL_CHARSET", "characters the scrambled text is drawn from"},
    {"VRAX_OPR_COL_BINARY", "binary integers and floating-point values: how they are scrambled"},
    {"VRAX_OPR_HASH_MAXVALUE", "largest hash value (the range is 0 to this)"},
    {"VRAX_OPR_HASH_SEED", "seed of the hash: another seed, another mapping"},
    {"VRAX_OPR_HASH_SEED_ENV", "name of an environment variable holding the seed"},
    {"VRAX_OPR_HASH_SEED_TIME", "a seed from the clock: different in every run"},
    {"VRAX_OPR_HASH_SEED_COLNAME", "column holding each row's seed"},
    {"VRAX_OPR_HASH_DEST_COLNAME", "column the hash is written to (required)"},
    {"VRAX_OPR_HASH_TRIMCHAR", "characters removed from the source values before hashing"},
    {"VRAX_OPR_HASH_SEP", "separator between the source columns in the hashed text"},
    {"VRAX_OPR_HASH_FLAGS", "VRAX_HASH_FLAG_UPPER hashes upper-cased texts"},
    {"VRAX_OPR_HASH_NULL_VALUE", "value written for a NULL source"},
    {"VRAX_OPR_HASH_BLANK_VALUE", "value written for a blank source"},
    {"VRAX_OPR_HASH_EMPTY_VALUE", "value written for an empty source"},
    {"VRAX_OPR_HASH_ALLNULL_VALUE", "value written when every source is NULL"},
    {"VRAX_OPR_HASH_ALLBLANK_VALUE", "value written when every source is blank"},
    {"VRAX_OPR_HASH_ALLEMPTY_VALUE", "value written when every source is empty"},
    {"VRAX_OPR_HASH_MIXED_VALUE", "value written when the sources are NULL, blank or empty mixed"},
    {"VRAX_OPR_LKP_WHERE_JOIN", "how several search columns combine in the lookup"},
    {"VRAX_OPR_LKP_TABLE", "lookup table"},
    {"VRAX_OPR_LKP_SCHEMA", "schema of the lookup table"},
    {"VRAX_OPR_LKP_LDS_LIBRARY", "lookup data source library (libVRAXLDSTRXLib: SQL through ODBC)"},
    {"VRAX_OPR_LKP_DATABASE", "ODBC connection string, SQLite file or DSN of the lookup table"},
    {"VRAX_OPR_LKP_USER", "user of the lookup database"},
    {"VRAX_OPR_LKP_PASSWORD", "password of the lookup database (never shown)"},
    {"VRAX_OPR_LKP_REPLACE_COLS", "columns replaced, each from the lookup column of the same name"},
    {"VRAX_OPR_LKP_TRIMCHAR", "characters trimmed from search values"},
    {"VRAX_OPR_LKP_HASH_SEED", "seed of the hash lookup: another seed, another mapping"},
    {"VRAX_OPR_LKP_RANDOM_LIMIT", "random lookup uses only the first rows"},
    {"VRAX_OPR_LKP_FLAGS", "LKP_FLAG_HASH, _PLAIN, _UPPERCASE, _CACHE, _CACHE_IN_MEMORY"},
    {"VRAX_OPR_LKP_SEQ_COLNAME", "sequence column of the hash lookup (1 to N-3, plus -1, -2, -3)"},
    {"VRAX_OPR_LKP_TEMP_DIR", "folder of the cache overflow file"},
    {"VRAX_OPR_LKP_CACHE_SIZE", "size of the in-memory cache"},
    {"VRAX_OPR_LKP_KEEP_NULL_COLS", "columns kept when the search value is NULL"},
    {"VRAX_OPR_LKP_KEEP_BLANK_COLS", "columns kept when the search value is blank"},
    {"VRAX_OPR_LKP_KEEP_EMPTY_COLS", "columns kept when the search value is empty"},
    {"VRAX_OPR_LKP_KEEP_ON_MISS", "a value without a lookup row keeps its columns"},
    {"VRAX_OPR_LKP_NULL_VALUE", "sequence number used for a NULL search value"},
    {"VRAX_OPR_LKP_BLANK_VALUE", "sequence number used for a blank search value"},
    {"VRAX_OPR_LKP_EMPTY_VALUE", "sequence number used for an empty search value"},
    {"VRAX_OPR_LKP_ALLNULL_VALUE", "sequence number used when every search value is NULL"},
    {"VRAX_OPR_LKP_ALLBLANK_VALUE", "sequence number used when every search value is blank"},
    {"VRAX_OPR_LKP_ALLEMPTY_VALUE", "sequence number used when every search value is empty"},
    {"VRAX_OPR_LKP_MIXED_VALUE", "sequence number used for mixed NULL, blank and empty search values"},
    {"VRAX_OPR_AGE_YEARS", "years added (negative: back)"},
    {"VRAX_OPR_AGE_MONTHS", "months added (negative: back)"},
    {"VRAX_OPR_AGE_WEEKS", "weeks added (negative: back)"},
    {"VRAX_OPR_AGE_DAYS", "days added (negative: back)"},
    {"VRAX_OPR_AGE_SET_YEAR", "year every date is set to"},
    {"VRAX_OPR_AGE_PIVOT", "pivot year of two-digit years"},
};

}  // namespace

// Compares with EqualsNoCase, so "ccn" and "CCN" find the same entry; returns the address of the
// static entry, or nullptr when no short name matches.
const ProviderHelp *FindProviderHelp(const std::string &name) {
    for (const ProviderHelp &p : kProviders)
        if (EqualsNoCase(name, p.name)) return &p;
    return nullptr;
}

// Exact, case-sensitive comparison over the whole table; an unlisted operand gets an empty string,
// never nullptr, so callers can print the result directly.
const char *OperandMeaning(const std::string &operand) {
    for (const Meaning &m : kMeanings)
        if (operand == m.operand) return m.text;
    return "";
}

}  // namespace kelmask
