/* The exported header, alone, as C. */
#include "talvexa_core.h"

int talvexa_header_alone_c(void) { return (int)sizeof(SaleBuyRec); }
