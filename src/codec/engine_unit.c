/*
** The engine unit: the SQLite amalgamation compiled as one translation unit.
** The page codec's engine glue is included here once the engine is built
** with its codec interface, because the pager and btree functions it calls
** are static inside the amalgamation.
*/
#include "sqlite3.c"
