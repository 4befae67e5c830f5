// The material library's shared object: its global cursor over the material file, built when the
// library loads and compacted and closed when it unloads.
#include "matlib/KVMatDlgState.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "platformui/QtMessageBox.h"

namespace {
// The library reports its own errors in boxes of its own copy of the platform layer; installed
// before the cursor below, which may report while it opens the file.
[[maybe_unused]] const bool theBoxesInstalled = (platformui::InstallQtMessageBoxes(), true);
ZD_MaterialNameFile theMaterialFile;
} // namespace

ZD_MaterialNameFile& kvmat::GlobalCursor() {
    return theMaterialFile;
}
