/*
 * Defines the six bars' button lists once, as a static table built on the first call and returned
 * by reference.
 */
#include "shellcore/KX_ToolbarLayout.h"

#include "shellcore/KX_CommandIds.h"

#include <cstddef>

using namespace kx_cmd;

namespace {

// Makes n zero entries, each one a separator or a hosted control's place.
std::vector<int> Separators(int n) {
    return std::vector<int>(std::size_t(n), 0);
}

// a is taken by value so the result can be returned once b is appended.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

const std::vector<KX_ToolbarLayout::Bar>& KX_ToolbarLayout::Bars() {
    // Entry counts: MainToolbar 24; ParameterBar 18 places then two buttons, 20; JobPositionBar 8;
    // ZoomBar 4; EngraverControlBar seven then 11 places, 18; LaserPositionBar 13.
    static const std::vector<Bar> bars = {
        {BAR_MAIN,
         "MainToolbar",
         {ID_FILE_NEW,
          ID_FILE_SAVE,
          ID_FILE_OPEN,
          ID_FILE_PRINT,
          0,
          ID_ADD_JOB,
          ID_ADD_JOB_MULTI,
          ID_RESET_JOB,
          0,
          ID_JOB_TO_MARKER,
          ID_MARKER_TO_JOB,
          0,
          ID_DELETE_JOB,
          ID_REMOVE_JOB,
          0,
          ID_WYSIWYG,
          0,
          ID_MATERIAL_SETUP,
          ID_SIZE_TEMPLATES,
          ID_PLATE_SETUP,
          0,
          ID_OPTIONS,
          ID_SHOW_HISTORY,
          ID_APP_ABOUT}},
        {BAR_PARAMETER, "ParameterBar",
         Join(Separators(18), {ID_PARAM_RELOAD, ID_PARAM_SAVE_MATERIAL})},
        {BAR_JOB_POSITION, "JobPositionBar", Join(Separators(6), {ID_JOB_TOP_LEFT, ID_JOB_CENTER})},
        {BAR_ZOOM, "ZoomBar", {0, ID_ZOOM_TOOL, ID_ZOOM_IN, ID_ZOOM_OUT}},
        {BAR_ENGRAVER_CONTROL, "EngraverControlBar",
         Join({ID_CONNECT_BUTTON, 0, ID_BUTTON_START, ID_BUTTON_PAUSE_START, ID_BUTTON_STOP, 0,
               ID_EXHAUST},
              Separators(11))},
        {BAR_LASER_POSITION, "LaserPositionBar",
         Join(Separators(11), {ID_GRAVER_FOCUS, ID_LASER_MOVE})},
    };
    // The reference stays valid after return because the static table lives until the program
    // ends.
    return bars;
}
