// The material library's shared object: its global cursor over the material file, built when the
// library loads and compacted and closed when it unloads.
#include "matlib/KVMatDlgState.h"
#include "matlib/KX_LangFile.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "platformui/QtMessageBox.h"

namespace {
// The library has its own copy of the platform layer: it reports its own errors in boxes of its
// own and shows texts in the code page of the language in the settings, which it reads itself.
// Both are set before the cursor below, which may report while it opens the file.
[[maybe_unused]] const bool thePlatformReady =
    (platformui::InstallQtMessageBoxes(), KX_LangFile::UseLanguageCodePage(), true);
ZD_MaterialNameFile theMaterialFile;
} // namespace

ZD_MaterialNameFile& kvmat::GlobalCursor() {
    return theMaterialFile;
}
