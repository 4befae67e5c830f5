#pragma once

// Marks a function that the material library exports with C linkage under its own name.
#define KVMAT_EXPORT extern "C" __attribute__((visibility("default")))
