/*
** The engine unit: the SQLite amalgamation compiled as one translation unit
** with its page-codec interface (SQLITE_HAS_CODEC), followed by the codec's
** engine glue, which must live here because the pager and btree functions
** it calls are static inside the amalgamation.
*/
#include "sqlite3.c"
#include "codec_glue.c"
