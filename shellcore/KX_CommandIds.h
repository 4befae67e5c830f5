#pragma once

// Command ids of the manager's menus, bars and accelerators. A command's id is also the
// objectName of its QAction and of the string resource that holds its prompt key.
namespace kx_cmd {

enum : int {
    // Plate document commands sent by the queue bar.
    ID_AUTO_PLACE = 180,

    // Engraver control bar buttons.
    ID_BUTTON_START = 1069,
    ID_BUTTON_STOP = 1070,
    ID_BUTTON_PAUSE_START = 1073,

    ID_PLATE_SETUP = 21001,
    ID_MATERIAL_SETUP = 21002,
    ID_SIZE_TEMPLATES = 21003,
    ID_OPTIONS = 21004,
    ID_ADD_JOB = 21006,
    ID_START = 21007,
    ID_PAUSE = 21008,
    ID_RESUME = 21009,
    ID_STOP = 21010,
    ID_CONNECT = 21014,
    ID_SHOW_NAME = 21016,
    ID_SHOW_NUMBER = 21017,
    ID_REMOVE_JOB = 21018,
    ID_RESET_JOB = 21020,
    ID_DELETE_JOB = 21021,
    ID_INFO = 21022,
    ID_ADD_JOB_MULTI = 21023,
    ID_GRAVER_CONTROL = 21024,
    ID_JOB_QUEUE = 21025,
    ID_CUT_JOB_AGAIN = 21027,
    ID_ADD_MARKER = 21028,
    ID_DELETE_MARKER = 21029,
    ID_JOB_TO_MARKER = 21030,
    ID_MARKER_TO_JOB = 21031,
    ID_MARKER_TO_LASER = 21032,
    ID_MARKER_TO_HAIRCROSS = 21033,
    ID_GRAVER_MOVE_TO = 21034,
    ID_GRAVER_MOVE_TO_MARKER = 21035,
    ID_SHOW_HISTORY = 21036,
    ID_UPDATE_FIRMWARE = 21037,
    ID_QUICK_POSITION = 21038,
    ID_ADVANCED = 21039,
    ID_SERVICE = 21040,
    ID_INTERMEDIATE = 21042,
    ID_GRAVER_FOCUS = 21043,
    ID_SERVICE_DIRECT = 21051,
    ID_PARAM_RELOAD = 21056,
    ID_PARAM_SAVE_MATERIAL = 21057,
    ID_WYSIWYG = 21060,
    ID_PROPERTIES = 21061,
    ID_JOB_TOP_LEFT = 21066,
    ID_JOB_CENTER = 21067,
    ID_DUPLICATE_JOB = 21070,
    ID_ZOOM_TOOL = 21071,
    ID_ZOOM_IN = 21072,
    ID_ZOOM_OUT = 21073,
    ID_CONNECT_BUTTON = 21080,
    ID_EXHAUST = 21081,
    ID_SERVICE_SNAPSHOT = 21086,
    ID_LASER_MOVE = 21103,

    // The framework's commands.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_SELECT_ALL = 57642,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUS_BAR = 59393,
};

// The recent-file list keeps this many entries, ID_FILE_MRU_FILE1 onwards.
inline constexpr int kRecentFileCount = 5;

// Bars of the main frame; their ids are also the commands that show and hide them.
enum Bar : int {
    BAR_MAIN = 101,
    BAR_JOB_QUEUE = 138,
    BAR_GRAVER_CONTROL_VIEW = 142, // named by the View menu; the frame never creates it
    BAR_JOB_POSITION = 230,
    BAR_ZOOM = 242,
    BAR_ENGRAVER_CONTROL = 259,
    BAR_LASER_POSITION = 271,
    BAR_PARAMETER = 21058,
    BAR_STATUS = 59393,
};

// Menu resources: the frame's menu without documents and the plate windows' menu.
enum Menu : int { MENU_FRAME = 128, MENU_PLATE = 129 };

// Status bar pane of the plate material.
inline constexpr int kMaterialPane = 155;

} // namespace kx_cmd
