/* A small host built against the installed library: in the folder it is
** given, which holds the shipped scripts, it creates a database, builds its
** schema and reads the schema version back. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "talvexa_core.h"

int main(int argc, char **argv) {
  char version[32] = "";
  char *buffer = version;
  if (argc != 2 || chdir(argv[1]) != 0) {
    fprintf(stderr, "usage: consumer FOLDER (a folder holding Talvex.NoData.sql and Talvex.Data.sql)\n");
    return 2;
  }
  if (OpenDb("consumer.db", NULL, 0, false) != 1) {
    fprintf(stderr, "OpenDb failed\n");
    return 1;
  }
  if (CreateStructure() != 0) {
    fprintf(stderr, "CreateStructure failed\n");
    return 1;
  }
  if (GetDBVersion(&buffer) != 0 || version[0] == 0 || strcmp(version, "N/A") == 0) {
    fprintf(stderr, "GetDBVersion gave no version\n");
    return 1;
  }
  CloseDB();
  printf("schema version %s\n", version);
  return 0;
}
