// The exported header, alone, as C++.
#include "talvexa_core.h"

int talvexa_header_alone_cxx() { return static_cast<int>(sizeof(SaleBuyRec)); }
