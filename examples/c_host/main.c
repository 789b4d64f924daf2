/* A minimal KEL host in C99: starts the framework, lists the built-in
 * providers, opens one instance, serves a row set, prints the errors it
 * collected and ends everything again.
 *
 *   c_host <catalogue folder with trailing '/'> [provider name]
 *   c_host - [provider name]
 *
 * "-" gives the framework no folder: it reads the catalogue from the current
 * folder, or else from beside libKELProvider10.so.
 *
 * Exit status 0 when every step behaved. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kel_provider.h"

/* ASCII text -> UTF-16 in a caller buffer. */
static void to_w(const char *text, kel_utf16 *out, size_t room) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < room; ++i) out[i] = (kel_utf16)(unsigned char)text[i];
    out[i] = 0;
}

/* UTF-16 -> ASCII for printing (other characters as '?'). */
static void print_w(const char *label, const kel_utf16 *text) {
    size_t i;
    printf("%s", label);
    for (i = 0; text[i] != 0; ++i) putchar(text[i] < 0x80 ? (char)text[i] : '?');
    putchar('\n');
}

#define CHECK(what, expr, expected)                                                  \
    do {                                                                             \
        int32_t rc_ = (expr);                                                        \
        if (rc_ != (expected)) {                                                     \
            fprintf(stderr, "%s: got %d, expected %d\n", what, (int)rc_, (int)(expected)); \
            return 1;                                                                \
        }                                                                            \
    } while (0)

/* Pops and prints every error of a token; returns how many there were. */
static int print_errors(SvcToken token) {
    int16_t count = 0;
    int32_t largest = 0;
    int n = 0;
    if (Provider_GetErrorCount(token, &count, &largest) != 0) return -1;
    while (count-- > 0) {
        void *buffer = malloc((size_t)largest);
        kel_utf16 source[KEL_MSG_SOURCE_UNITS], message[KEL_MSG_MESSAGE_UNITS],
            detail[KEL_MSG_DETAIL_UNITS];
        const ErrorEntry *entry = (const ErrorEntry *)buffer;
        if (buffer == NULL || Provider_GetError(token, buffer) != 0) {
            free(buffer);
            return -1;
        }
        printf("error %d at row %d with %d token(s)\n", (int)entry->code, (int)entry->row,
               (int)entry->tokenCount);
        if (Provider_GetFormattedErrorMsg(entry, NULL, source, message, detail) == 0)
            print_w("  ", message);
        free(buffer);
        ++n;
    }
    return n;
}

int main(int argc, char **argv) {
    const char *provider = argc > 2 ? argv[2] : "CCN";
    kel_utf16 folder[1024], sw[2], colA[8];
    Operand frmw[1];
    Operand ops[3];
    ColumnDesc cols[1];
    InitBlock init;
    DetailsRecord details[7];
    int16_t count = 0;
    int i, filled = 0, errors;
    SvcToken token = 0;
    char source[8] = "1234";
    char dest[16];
    ColumnValue value;
    RowDefine row;
    RowSet rows;

    if (argc < 2) {
        fprintf(stderr, "usage: c_host <catalogue folder/ | -> [provider]\n");
        return 2;
    }
    to_w(argv[1], folder, sizeof folder / sizeof folder[0]);
    memset(frmw, 0, sizeof frmw);
    frmw[0].id = VRAX_OPR_MSG_DIR;
    frmw[0].text = folder;
    if (strcmp(argv[1], "-") == 0)
        CHECK("Provider_FrmwInit", Provider_FrmwInit(NULL, 0), 0);
    else
        CHECK("Provider_FrmwInit", Provider_FrmwInit(frmw, 1), 0);

    /* How many built-in providers, then their details: a filled record
     * carries the eye-catcher, so the records are zeroed first. */
    CHECK("Provider_Enumerate(count)", Provider_Enumerate(NULL, &count), 0);
    memset(details, 0, sizeof details);
    CHECK("Provider_Enumerate", Provider_Enumerate(details, &count), 0);
    for (i = 0; i < 7; ++i) {
        if (memcmp(details[i].eyeCatcher, "ZQRT", 4) != 0) continue;
        ++filled;
        print_w("provider: ", details[i].displayName);
    }
    printf("%d of %d built-in providers present\n", filled, (int)count);

    /* One instance: switch, source column 0, one CHAR(4) column. */
    memset(ops, 0, sizeof ops);
    to_w("X", sw, 2);
    ops[0].id = VRAX_OPR_SWITCH_LITERAL;
    ops[0].text = sw;
    ops[1].id = VRAX_OPR_SOURCE_COLINDEX;
    ops[1].value = 0;
    ops[2].id = VRAX_OPR_TRACE_FLAGS;
    ops[2].value = 0;
    memset(cols, 0, sizeof cols);
    cols[0].dataType = KEL_DT_CHAR;
    cols[0].length = 4;
    to_w("a", colA, 8);
    memcpy(cols[0].name, colA, sizeof colA);
    memset(&init, 0, sizeof init);
    init.separateDest = 1;
    init.operandCount = 3;
    init.columnCount = 1;
    init.operands = ops;
    init.columns = cols;
    CHECK("Provider_Init", Provider_Init(&token, provider, &init, 1), 0);
    printf("token 0x%08x\n", (unsigned)token);

    memset(&value, 0, sizeof value);
    value.srcLength = 4;
    value.srcData = source;
    value.dstLength = (int32_t)sizeof dest;
    value.dstData = dest;
    memset(&row, 0, sizeof row);
    row.valueCount = 1;
    row.values = &value;
    rows.rowCount = 1;
    rows.currentRow = 0;
    rows.rows = &row;
    CHECK("Provider_Service", Provider_Service(token, VRAX_METHOD_DEFAULT, 0, &rows), 0);
    printf("row processed %d, failed %d, status %d\n", row.processed, row.failed, (int)value.status);
    errors = print_errors(token);
    if (errors < 0) {
        fprintf(stderr, "reading errors failed\n");
        return 1;
    }

    CHECK("Provider_Term", Provider_Term(token), 0);
    CHECK("Provider_FrmwTerm", Provider_FrmwTerm(), 0);
    if (row.processed != 1) {
        fprintf(stderr, "the row was not processed\n");
        return 1;
    }
    puts("done");
    return 0;
}
