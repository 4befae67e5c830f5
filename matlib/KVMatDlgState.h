#pragma once

class ZD_MaterialNameFile;

// The library-wide state of the material library.
namespace kvmat {

// The one global cursor, made when the library loads and compacted and closed when it unloads.
ZD_MaterialNameFile& GlobalCursor();

// True while the material dialog runs; KVMAT_CLOSE leaves the file open then.
bool& DialogOpen();

} // namespace kvmat
