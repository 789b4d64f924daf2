/* Lookup provider (LKP) and lookup data source: operand ids, flag values. Included by kel_provider.h. */
#ifndef KEL_OPR_LKP_H
#define KEL_OPR_LKP_H

#define VRAX_OPR_LKP_WHERE_JOIN       0x1A10 /* [value] */
#define VRAX_OPR_LKP_TABLE            0x1A11 /* [text] */
#define VRAX_OPR_LKP_LDS_LIBRARY      0x1A12 /* [text] */
#define VRAX_OPR_LKP_REPLACE_COLS     0x1A13 /* [text] */
#define VRAX_OPR_LKP_TRIMCHAR         0x1A14 /* [text] */
#define VRAX_OPR_LKP_HASH_SEED        0x1A15 /* [value] */
#define VRAX_OPR_LKP_RANDOM_LIMIT     0x1A16 /* [value] */
#define VRAX_OPR_LKP_FLAGS            0x1A17 /* [value] */
#define VRAX_OPR_LKP_SEQ_COLNAME      0x1A18 /* [text] */
#define VRAX_OPR_LKP_TEMP_DIR         0x1A19 /* [text] */
#define VRAX_OPR_LKP_CACHE_SIZE       0x1A1A /* [value] */
#define VRAX_OPR_LKP_KEEP_NULL_COLS   0x1A1B /* [text] */
#define VRAX_OPR_LKP_KEEP_BLANK_COLS  0x1A1C /* [text] */
#define VRAX_OPR_LKP_USER             0x1A1D /* [text] */
#define VRAX_OPR_LKP_PASSWORD         0x1A1E /* [text] */
#define VRAX_OPR_LKP_DATABASE         0x1A1F /* [text] */
#define VRAX_OPR_LKP_SCHEMA           0x1A20 /* [text] */
#define VRAX_OPR_LKP_KEEP_EMPTY_COLS  0x1A22 /* [text] */
#define VRAX_OPR_LKP_KEEP_ON_MISS     0x1A23 /* [none] */
#define VRAX_OPR_LKP_NULL_VALUE       0x1A24 /* [value] */
#define VRAX_OPR_LKP_BLANK_VALUE      0x1A25 /* [value] */
#define VRAX_OPR_LKP_EMPTY_VALUE      0x1A26 /* [value] */
#define VRAX_OPR_LKP_ALLNULL_VALUE    0x1A27 /* [value] */
#define VRAX_OPR_LKP_ALLBLANK_VALUE   0x1A28 /* [value] */
#define VRAX_OPR_LKP_ALLEMPTY_VALUE   0x1A29 /* [value] */
#define VRAX_OPR_LKP_MIXED_VALUE      0x1A2A /* [value] */

#define VRAX_LKP_JOIN_OR              0x1A2C

/* Option bits of VRAX_OPR_LKP_FLAGS. */
#define LKP_FLAG_CACHE                0x01
#define LKP_FLAG_UPPERCASE            0x04
#define LKP_FLAG_HASH                 0x08
#define LKP_FLAG_PLAIN                0x10
#define LKP_FLAG_CACHE_IN_MEMORY      0x20

/* Result codes of the lookup provider (5888..6012). */
#define KEL_LKP_ERR_NO_LOOKUP_DESC      5888 /* lookup column without lookup descriptor */
#define KEL_LKP_ERR_NO_ROW_DESC         5889 /* lookup column without row descriptor */
#define KEL_LKP_ERR_ROW_TYPE            5890 /* row column type not convertible */
#define KEL_LKP_ERR_LOOKUP_TYPE         5891 /* lookup column type not convertible */
#define KEL_LKP_ERR_NO_LOOKUP_CONVERT   5892 /* lookup column without ConvertBlock */
#define KEL_LKP_ERR_ALLOC_BLOCK         5893 /* instance state allocation failed */
#define KEL_LKP_ERR_REPLACE_NOT_FOUND   5897 /* replacement column not among the row's columns */
#define KEL_LKP_ERR_ALLOC_COLUMN        5898 /* LookupColumn allocation failed */
#define KEL_LKP_ERR_ALLOC_DESC          5899 /* lookup descriptor allocation failed */
#define KEL_LKP_ERR_NO_SOURCE           5901 /* no source column (plain or hash lookup) */
#define KEL_LKP_ERR_NO_REPLACE          5902 /* no replacement column list */
#define KEL_LKP_ERR_ALLOC_LIBNAME       5907 /* library name allocation failed */
#define KEL_LKP_ERR_ALLOC_TRIMSET       5908 /* trim set allocation failed */
#define KEL_LKP_ERR_LIBNAME_CONVERT     5909 /* library name not convertible */
#define KEL_LKP_ERR_NO_LIBNAME          5910 /* no data source library name */
#define KEL_LKP_ERR_NO_STATE            5911 /* no lookup control block */
#define KEL_LKP_ERR_ALLOC_BUFFER        5912 /* column buffer allocation failed */
#define KEL_LKP_ERR_NO_ROWS             5913 /* empty row set */
#define KEL_LKP_ERR_FEW_VALUES          5914 /* first row has too few values */
#define KEL_LKP_ERR_METHOD              5915 /* invalid service method */
#define KEL_LKP_ERR_SEARCH_MISSING      5916 /* row: search value missing */
#define KEL_LKP_ERR_REPLACE_MISSING     5917 /* row: replacement value missing */
#define KEL_LKP_ERR_ALLOC_WORK          5918 /* work text allocation failed */
#define KEL_LKP_ERR_REPLACE_LIST        5919 /* replacement list not parsable */
#define KEL_LKP_ERR_ALLOC_CONVERT       5920 /* lookup ConvertBlock allocation failed */
#define KEL_LKP_ERR_ALLOC_SEARCH_PAIR   5921 /* search ConvertPair allocation failed */
#define KEL_LKP_ERR_ALLOC_REPLACE_PAIR  5922 /* replacement ConvertPair allocation failed */
#define KEL_LKP_ERR_ALLOC_PAIR_HEADER   5923 /* replacement pair header allocation failed */
#define KEL_LKP_ERR_SEARCH_TO_WORK      5924 /* row: search value not convertible to work text */
#define KEL_LKP_ERR_SEARCH_TO_LOOKUP    5925 /* row: work text not convertible to the lookup type */
#define KEL_LKP_ERR_LOOKUP_TO_WORK      5926 /* value: lookup value not convertible to work text */
#define KEL_LKP_ERR_WORK_TO_ROW         5927 /* value: work text not convertible to the row type */
#define KEL_LKP_ERR_HASH_BYTES          5928 /* row: search text not convertible to bytes */
#define KEL_LKP_ERR_ALLOC_HASH          5929 /* hash buffer allocation failed */
#define KEL_LKP_ERR_TRIM                5930 /* row: removing the trim set failed */
#define KEL_LKP_ERR_NOTHING_TO_HASH     5931 /* row: nothing to hash, no fixed number */
#define KEL_LKP_ERR_ROW_COUNT           5932 /* row count query failed */
#define KEL_LKP_ERR_ALLOC_COUNT_DESC    5933 /* row count descriptor allocation failed */
#define KEL_LKP_ERR_ALLOC_SEQ_DESC      5934 /* sequence descriptor allocation failed */
#define KEL_LKP_ERR_CLOSE_FETCH         5935 /* ending the data source query failed */
#define KEL_LKP_ERR_ALLOC_SEQ_BUFFER    5936 /* sequence buffer allocation failed */
#define KEL_LKP_ERR_ALLOC_FORMAT        5937 /* compiled format allocation failed */
#define KEL_LKP_ERR_WORKING_SIZE        5938 /* column type without working size (not fatal) */
#define KEL_LKP_ERR_HASH_TABLE_SMALL    5939 /* hash lookup table of 3 rows or fewer */
#define KEL_LKP_ERR_RANDOM_EMPTY        5940 /* random load found no row */
#define KEL_LKP_ERR_NO_SEQ_COLUMN       5941 /* hash lookup without sequence column name */
#define KEL_LKP_ERR_SEQ_TYPE            5942 /* sequence column not an integer column */
#define KEL_LKP_ERR_ROW_TOO_LARGE       5943 /* row image larger than a cache block */
#define KEL_LKP_ERR_CACHE_TOO_SMALL     5944 /* cache size below one block */
#define KEL_LKP_STATUS_FIXED_SEQUENCE   5960 /* a fixed sequence number was chosen (not an error) */
#define KEL_LKP_STATUS_KEY_NOT_FOUND    5961 /* key not in the cache index (not an error) */
#define KEL_LKP_ERR_ALLOC_CACHE         5988 /* LookupCache allocation failed */
#define KEL_LKP_ERR_ALLOC_CACHE_BLOCK   5989 /* cache block allocation failed */
#define KEL_LKP_ERR_ALLOC_CACHE_BUFFER  5990 /* cache block buffer allocation failed */
#define KEL_LKP_ERR_ALLOC_PATH          5991 /* cache file path allocation failed */
#define KEL_LKP_ERR_PATH_CONVERT        5992 /* cache folder not convertible */
#define KEL_LKP_ERR_CACHE_FILE_OPEN     5993 /* overflow file could not be created */
#define KEL_LKP_ERR_ALLOC_CACHE_EMBED   5994 /* embedded cache buffer allocation failed */
#define KEL_LKP_ERR_CACHE_WRITE         5995 /* writing a block to the overflow file failed */
#define KEL_LKP_ERR_RANDOM_OPTIONS      5996 /* option bits given with the random method */
#define KEL_LKP_ERR_RANDOM_READ         5997 /* random lookup: reading a block failed */
#define KEL_LKP_ERR_ALLOC_KEY_IMAGE     5998 /* key image buffer allocation failed */
#define KEL_LKP_ERR_ALLOC_KEY_COPY      5999 /* key image copy allocation failed */
#define KEL_LKP_ERR_ALLOC_KEY_NODE      6000 /* key node allocation failed */
#define KEL_LKP_ERR_CACHE_READ          6002 /* reading a block from the overflow file failed */
#define KEL_LKP_ERR_ALLOC_KEY_INDEX     6003 /* key index allocation failed */
#define KEL_LKP_ERR_KEEP_NULL_LIST      6004 /* keep-null list not parsable */
#define KEL_LKP_ERR_KEEP_BLANK_LIST     6005 /* keep-blank list not parsable */
#define KEL_LKP_ERR_KEEP_EMPTY_LIST     6006 /* keep-empty list not parsable */
#define KEL_LKP_ERR_RANDOM_SEEK         6007 /* random lookup: seeking in the file failed */
#define KEL_LKP_ERR_RANDOM_READ_NUMBER  6008 /* random lookup: reading a block number failed */
#define KEL_LKP_ERR_CACHE_WRITE_NUMBER  6009 /* writing a block number failed */
#define KEL_LKP_ERR_CACHE_SEEK          6010 /* seeking in the overflow file failed */
#define KEL_LKP_ERR_CACHE_READ_NUMBER   6011 /* reading a block number failed */
#define KEL_LKP_ERR_TEMP_DIR            6012 /* temporary folder not obtained */

/* Result codes of the SQL lookup data source (6144..6176). */
#define KEL_LDS_ERR_NO_HANDLE_OUT       6144 /* Connect: handle output pointer null */
#define KEL_LDS_ERR_TEXT_TOO_LONG       6145 /* Connect: a connection operand text is too long */
#define KEL_LDS_ERR_BAD_IDENTIFIER      6146 /* table, schema or column name not a valid identifier */
#define KEL_LDS_ERR_NO_TABLE            6147 /* Connect: no table name */
#define KEL_LDS_ERR_ALLOC_CONNECTION    6148 /* connection record allocation failed */
#define KEL_LDS_ERR_CONNECT             6149 /* connecting failed */
#define KEL_LDS_ERR_NOT_INITIALISED     6150 /* Connect before VRAXLDSEnvInit */
#define KEL_LDS_ERR_TABLE_NOT_FOUND     6151 /* the lookup table was not found */
#define KEL_LDS_ERR_ALLOC_ENV           6153 /* environment handle not allocated */
#define KEL_LDS_ERR_ALLOC_DBC           6154 /* connection handle not allocated */
#define KEL_LDS_ERR_ALLOC_STMT          6155 /* statement handle not allocated */
#define KEL_LDS_ERR_ENV_ATTR            6156 /* SQLSetEnvAttr failed */
#define KEL_LDS_ERR_CONNECTIONS_OPEN    6157 /* EnvTerm with connections open */
#define KEL_LDS_ERR_NO_CONNECTIONS      6158 /* no connection open */
#define KEL_LDS_ERR_UNKNOWN_HANDLE      6159 /* handle names no open connection */
#define KEL_LDS_ERR_NO_COLUMNS          6160 /* GetColInfo: column list null */
#define KEL_LDS_ERR_COLUMNS_QUERY       6161 /* SQLColumnsW failed */
#define KEL_LDS_ERR_COLUMN_NOT_FOUND    6162 /* the column does not exist in the table */
#define KEL_LDS_STATUS_NO_MORE_ROWS     6166 /* result set ran out */
#define KEL_LDS_ERR_ALLOC_STATEMENT     6167 /* statement text allocation failed */
#define KEL_LDS_ERR_PREPARE             6168 /* SQLPrepareW failed */
#define KEL_LDS_ERR_BIND                6169 /* a parameter could not be bound */
#define KEL_LDS_ERR_SQL_TYPE            6170 /* unsupported SQL type */
#define KEL_LDS_ERR_EXECUTE             6171 /* SQLExecute failed */
#define KEL_LDS_ERR_NO_BUFFER           6172 /* column without (large enough) buffer */
#define KEL_LDS_ERR_CLOSE_CURSOR        6173 /* closing the result set failed */
#define KEL_LDS_ERR_GET_DATA            6174 /* SQLGetData failed */
#define KEL_LDS_ERR_ALLOC_COLINFO       6175 /* column information table allocation failed */
#define KEL_LDS_ERR_NO_COLINFO          6176 /* column without column information (noted) */

#endif
