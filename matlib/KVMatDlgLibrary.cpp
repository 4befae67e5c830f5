// The material library's shared object. Its exported functions live in their own modules of this
// folder; this file anchors the library target.
#include "matlib/KVMatDlgExport.h"
