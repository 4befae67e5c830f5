/*
 * Gives the one process-wide pass state, made on first use and shared by every caller.
 */
#include "laser/KX_RasterPassState.h"

KX_RasterPassState& TheRasterPassState() {
    static KX_RasterPassState state;
    return state;
}
