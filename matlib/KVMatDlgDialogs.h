#pragma once

#include <cstdint>

#include "matlib/KVMatDlgExport.h"

// The dialogs of the material library, run modally over a window of the caller. `parent` is a
// native window id (WId): a window of the calling process, or a foreign one. Both return -1 when
// the window cannot be attached (or no Qt application runs), else the dialog's result: 1 after
// OK, 0 otherwise. Names are copied into the caller's buffer only after OK, at most max - 1
// characters and a NUL; nothing for a max of 0 (or below).

// The material dialog. After it the library's global cursor is closed: call KVMAT_OPEN before
// reading materials again.
KVMAT_EXPORT int32_t KVMATDIALOG(char* nameBuffer, uint16_t max, uintptr_t parent);
// The size-template dialog; width and height in millimetres, 0 when no template is current.
KVMAT_EXPORT int32_t KVSIZEDIALOG(char* nameBuffer, double* width, double* height, int16_t max,
                                  uintptr_t parent);
