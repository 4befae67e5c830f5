// The material library's shared object: its global cursor over the material file, built when the
// library loads and compacted and closed when it unloads.
#include "matlib/KVMatDlgState.h"
#include "matlib/ZD_MaterialNameFile.h"

namespace {
ZD_MaterialNameFile theMaterialFile;
} // namespace

ZD_MaterialNameFile& kvmat::GlobalCursor() {
    return theMaterialFile;
}
