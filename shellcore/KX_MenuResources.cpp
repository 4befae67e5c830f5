/*
 * Holds the manager's two menus, its command table and its accelerators as data, each built on
 * first use into a function-local static and returned by reference. A menu is a flat vector: Popup
 * opens a level and End closes it, Command, Separator and RecentFiles are leaves within the open
 * level. Commands lists every command id with its language key, sorted by id; KeyOf searches it,
 * and RegisterStringResources writes each id's string from it.
 */
#include "shellcore/KX_MenuResources.h"

#include "platform/StringResource.h"
#include "shellcore/KX_CommandIds.h"

#include <algorithm>
#include <string>

using namespace kx_cmd;
using E = KX_MenuResources::Entry;

namespace {

// A popup carries no id; every entry after it belongs to it until the End that matches it.
E Pop(const char* key) {
    return {E::Popup, 0, key};
}
E Cmd(int id, const char* key) {
    return {E::Command, id, key};
}
// Separators and ends carry neither id nor key, so readers must not use their key.
E Sep() {
    return {E::Separator, 0, nullptr};
}
E End() {
    return {E::End, 0, nullptr};
}
// One entry stands for the whole recent-file list and carries the first slot's id; AllCommands
// adds a key for every slot.
E Recent() {
    return {E::RecentFiles, ID_FILE_MRU_FILE1, "RecentFile"};
}

// Leaves the View popup open: Toolbars is nested and closed by its own End, then three commands
// follow at View level. Each caller adds its own View items and the End that closes View.
void AddBars(std::vector<E>& m) {
    m.push_back(Pop("View"));
    m.push_back(Pop("Toolbars"));
    m.push_back(Cmd(BAR_MAIN, "MainToolbar"));
    m.push_back(Cmd(BAR_PARAMETER, "ParameterBar"));
    m.push_back(Cmd(BAR_JOB_POSITION, "JobPositionBar"));
    m.push_back(Cmd(BAR_ZOOM, "ZoomBar"));
    m.push_back(Cmd(BAR_ENGRAVER_CONTROL, "EngraverControlBar"));
    m.push_back(Cmd(BAR_LASER_POSITION, "LaserPositionBar"));
    m.push_back(End());
    m.push_back(Cmd(ID_JOB_QUEUE, "JobQueue"));
    m.push_back(Cmd(ID_GRAVER_CONTROL, "GraverControl"));
    m.push_back(Cmd(ID_VIEW_STATUS_BAR, "StatusBar"));
}

// Adds the Settings popup opened and closed; the Help popup comes from AddHelp.
void AddSettingsAndHelp(std::vector<E>& m) {
    m.push_back(Pop("Settings"));
    m.push_back(Cmd(ID_MATERIAL_SETUP, "MaterialSetup"));
    m.push_back(Cmd(ID_SIZE_TEMPLATES, "SizeTemplates"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_OPTIONS, "Options"));
    m.push_back(Cmd(ID_SERVICE, "Service"));
    m.push_back(Cmd(ID_ADVANCED, "Advanced"));
    m.push_back(End());
}

void AddHelp(std::vector<E>& m) {
    m.push_back(Pop("Help"));
    m.push_back(Cmd(ID_APP_ABOUT, "About"));
    m.push_back(End());
}

// Top-level order is the push order: File, View, Engraver, Settings, Help. Every Pop needs its End
// here, or each popup pushed later would nest inside it.
std::vector<E> FrameMenu() {
    std::vector<E> m;
    m.push_back(Pop("File"));
    m.push_back(Cmd(ID_FILE_NEW, "New"));
    m.push_back(Cmd(ID_FILE_OPEN, "Open"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_FILE_PRINT_SETUP, "PrintSetup"));
    m.push_back(Sep());
    m.push_back(Recent());
    m.push_back(Sep());
    m.push_back(Cmd(ID_APP_EXIT, "Exit"));
    m.push_back(End());
    AddBars(m);
    // Closes the View popup that AddBars left open.
    m.push_back(End());
    m.push_back(Pop("Engraver"));
    m.push_back(Cmd(ID_CONNECT, "Connect"));
    m.push_back(Cmd(ID_INFO, "Info"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_SHOW_HISTORY, "ShowHistory"));
    m.push_back(Cmd(ID_UPDATE_FIRMWARE, "UpdateFirmware"));
    m.push_back(Cmd(ID_SERVICE_SNAPSHOT, "ServiceSnapShot"));
    m.push_back(End());
    AddSettingsAndHelp(m);
    AddHelp(m);
    return m;
}

// Top level: File, Edit, Plate, Engraver, View, Settings, Window, Help. This menu adds document
// commands such as Close, Save, Print and all job and marker commands.
std::vector<E> PlateMenu() {
    std::vector<E> m;
    m.push_back(Pop("File"));
    m.push_back(Cmd(ID_FILE_NEW, "New"));
    m.push_back(Cmd(ID_FILE_OPEN, "Open"));
    m.push_back(Cmd(ID_FILE_CLOSE, "Close"));
    m.push_back(Cmd(ID_FILE_SAVE, "Save"));
    m.push_back(Cmd(ID_FILE_SAVE_AS, "SaveAs"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_FILE_PRINT, "Print"));
    m.push_back(Cmd(ID_FILE_PRINT_PREVIEW, "PrintPreview"));
    m.push_back(Cmd(ID_FILE_PRINT_SETUP, "PrintSetup"));
    m.push_back(Sep());
    m.push_back(Recent());
    m.push_back(Sep());
    m.push_back(Cmd(ID_APP_EXIT, "Exit"));
    m.push_back(End());

    m.push_back(Pop("Edit"));
    m.push_back(Cmd(ID_EDIT_SELECT_ALL, "SelectAll"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_ADD_JOB, "AddJob"));
    m.push_back(Cmd(ID_ADD_JOB_MULTI, "AddJobMulti"));
    m.push_back(Cmd(ID_DUPLICATE_JOB, "DuplicateJob"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_RESET_JOB, "ResetJob"));
    m.push_back(Cmd(ID_CUT_JOB_AGAIN, "CutJobAgain"));
    m.push_back(Cmd(ID_REMOVE_JOB, "RemoveJob"));
    m.push_back(Cmd(ID_DELETE_JOB, "DeleteJob"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_PROPERTIES, "Properties"));
    m.push_back(End());

    m.push_back(Pop("Plate"));
    m.push_back(Cmd(ID_PLATE_SETUP, "PlateSetup"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_ADD_MARKER, "AddMarker"));
    m.push_back(Cmd(ID_DELETE_MARKER, "DeleteMarker"));
    m.push_back(Cmd(ID_JOB_TO_MARKER, "JobToMarker"));
    m.push_back(Cmd(ID_MARKER_TO_JOB, "MarkerToJob"));
    m.push_back(Cmd(ID_MARKER_TO_LASER, "MarkerToLaser"));
    m.push_back(Cmd(ID_MARKER_TO_HAIRCROSS, "MarkerToHaircross"));
    m.push_back(End());

    m.push_back(Pop("Engraver"));
    m.push_back(Cmd(ID_CONNECT, "Connect"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_START, "Start"));
    m.push_back(Cmd(ID_PAUSE, "Pause"));
    m.push_back(Cmd(ID_RESUME, "Resume"));
    m.push_back(Cmd(ID_STOP, "Stop"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_GRAVER_MOVE_TO, "GraverMoveTo"));
    m.push_back(Cmd(ID_GRAVER_MOVE_TO_MARKER, "GraverMoveToMarker"));
    m.push_back(Cmd(ID_GRAVER_FOCUS, "GraverFocus"));
    m.push_back(Cmd(ID_INTERMEDIATE, "Intermediate"));
    m.push_back(Cmd(ID_LASER_MOVE, "LaserMove"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_INFO, "Info"));
    m.push_back(Cmd(ID_SHOW_HISTORY, "ShowHistory"));
    m.push_back(Cmd(ID_UPDATE_FIRMWARE, "UpdateFirmware"));
    m.push_back(Cmd(ID_SERVICE_SNAPSHOT, "ServiceSnapShot"));
    m.push_back(End());

    // View stays open after AddBars, so the name, number, placement and zoom items below join the
    // View popup, closed at its final End.
    AddBars(m);
    m.push_back(Sep());
    m.push_back(Cmd(ID_SHOW_NAME, "ShowName"));
    m.push_back(Cmd(ID_SHOW_NUMBER, "ShowNumber"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_WYSIWYG, "WYSIWYG"));
    m.push_back(Cmd(ID_JOB_TOP_LEFT, "JobTopLeft"));
    m.push_back(Cmd(ID_JOB_CENTER, "JobCenter"));
    m.push_back(Sep());
    m.push_back(Cmd(ID_ZOOM_TOOL, "ZoomTool"));
    m.push_back(Cmd(ID_ZOOM_IN, "ZoomIn"));
    m.push_back(Cmd(ID_ZOOM_OUT, "ZoomOut"));
    m.push_back(End());

    AddSettingsAndHelp(m);

    m.push_back(Pop("Window"));
    m.push_back(Cmd(ID_WINDOW_CASCADE, "WindowCascade"));
    m.push_back(Cmd(ID_WINDOW_TILE_HORZ, "WindowTile"));
    m.push_back(Cmd(ID_WINDOW_ARRANGE, "WindowArrange"));
    m.push_back(End());
    AddHelp(m);
    return m;
}

// Also holds ids that no menu shows, such as ID_AUTO_PLACE, ID_EXHAUST, ID_QUICK_POSITION and the
// bar buttons. Several ids share a key: ID_START and ID_BUTTON_START both map to "Start", and
// three ids map to "Connect".
std::vector<KX_MenuResources::CommandText> AllCommands() {
    std::vector<KX_MenuResources::CommandText> all = {
        {ID_AUTO_PLACE, "AutoPlace"},
        {BAR_MAIN, "MainToolbar"},
        {BAR_JOB_POSITION, "JobPositionBar"},
        {BAR_ZOOM, "ZoomBar"},
        {BAR_ENGRAVER_CONTROL, "EngraverControlBar"},
        {BAR_LASER_POSITION, "LaserPositionBar"},
        {ID_BUTTON_START, "Start"},
        {ID_BUTTON_STOP, "Stop"},
        {ID_BUTTON_PAUSE_START, "PauseStart"},
        {ID_PLATE_SETUP, "PlateSetup"},
        {ID_MATERIAL_SETUP, "MaterialSetup"},
        {ID_SIZE_TEMPLATES, "SizeTemplates"},
        {ID_OPTIONS, "Options"},
        {ID_ADD_JOB, "AddJob"},
        {ID_START, "Start"},
        {ID_PAUSE, "Pause"},
        {ID_RESUME, "Resume"},
        {ID_STOP, "Stop"},
        {ID_CONNECT, "Connect"},
        {ID_SHOW_NAME, "ShowName"},
        {ID_SHOW_NUMBER, "ShowNumber"},
        {ID_REMOVE_JOB, "RemoveJob"},
        {ID_RESET_JOB, "ResetJob"},
        {ID_DELETE_JOB, "DeleteJob"},
        {ID_INFO, "Info"},
        {ID_ADD_JOB_MULTI, "AddJobMulti"},
        {ID_GRAVER_CONTROL, "GraverControl"},
        {ID_JOB_QUEUE, "JobQueue"},
        {ID_CUT_JOB_AGAIN, "CutJobAgain"},
        {ID_ADD_MARKER, "AddMarker"},
        {ID_DELETE_MARKER, "DeleteMarker"},
        {ID_JOB_TO_MARKER, "JobToMarker"},
        {ID_MARKER_TO_JOB, "MarkerToJob"},
        {ID_MARKER_TO_LASER, "MarkerToLaser"},
        {ID_MARKER_TO_HAIRCROSS, "MarkerToHaircross"},
        {ID_GRAVER_MOVE_TO, "GraverMoveTo"},
        {ID_GRAVER_MOVE_TO_MARKER, "GraverMoveToMarker"},
        {ID_SHOW_HISTORY, "ShowHistory"},
        {ID_UPDATE_FIRMWARE, "UpdateFirmware"},
        {ID_QUICK_POSITION, "QuickPosition"},
        {ID_ADVANCED, "Advanced"},
        {ID_SERVICE, "Service"},
        {ID_INTERMEDIATE, "Intermediate"},
        {ID_GRAVER_FOCUS, "GraverFocus"},
        {ID_SERVICE_DIRECT, "ServiceDirect"},
        {ID_PARAM_RELOAD, "ParamReload"},
        {ID_PARAM_SAVE_MATERIAL, "ParamSaveMaterial"},
        {BAR_PARAMETER, "ParameterBar"},
        {ID_WYSIWYG, "WYSIWYG"},
        {ID_PROPERTIES, "Properties"},
        {ID_JOB_TOP_LEFT, "JobTopLeft"},
        {ID_JOB_CENTER, "JobCenter"},
        {ID_DUPLICATE_JOB, "DuplicateJob"},
        {ID_ZOOM_TOOL, "ZoomTool"},
        {ID_ZOOM_IN, "ZoomIn"},
        {ID_ZOOM_OUT, "ZoomOut"},
        {ID_CONNECT_BUTTON, "Connect"},
        {ID_EXHAUST, "Exhaust"},
        {ID_SERVICE_SNAPSHOT, "ServiceSnapShot"},
        {ID_LASER_MOVE, "LaserMove"},
        {ID_FILE_NEW, "New"},
        {ID_FILE_OPEN, "Open"},
        {ID_FILE_CLOSE, "Close"},
        {ID_FILE_SAVE, "Save"},
        {ID_FILE_SAVE_AS, "SaveAs"},
        {ID_FILE_PRINT_SETUP, "PrintSetup"},
        {ID_FILE_PRINT, "Print"},
        {ID_FILE_PRINT_PREVIEW, "PrintPreview"},
        {ID_EDIT_SELECT_ALL, "SelectAll"},
        {ID_WINDOW_ARRANGE, "WindowArrange"},
        {ID_WINDOW_CASCADE, "WindowCascade"},
        {ID_WINDOW_TILE_HORZ, "WindowTile"},
        {ID_APP_ABOUT, "About"},
        {ID_APP_EXIT, "Exit"},
        {ID_VIEW_STATUS_BAR, "StatusBar"},
    };
    // Adds kRecentFileCount slots. The first has id ID_FILE_MRU_FILE1, each next one is one
    // higher, and all share the key "RecentFile".
    for (int i = 0; i < kRecentFileCount; ++i)
        all.push_back({ID_FILE_MRU_FILE1 + i, "RecentFile"});
    // The list order above is not by id, so sorting is needed for the id order that Commands
    // promises. Being stable, it keeps entries with equal ids in their listed order, so KeyOf
    // returns the first one listed.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    return all;
}

} // namespace

// Any id other than MENU_PLATE yields the frame menu; an unknown id is not an error.
const std::vector<E>& KX_MenuResources::Menu(int resourceId) {
    static const std::vector<E> frame = FrameMenu();
    static const std::vector<E> plate = PlateMenu();
    return resourceId == MENU_PLATE ? plate : frame;
}

// Built once; the reference stays valid for the rest of the program.
const std::vector<KX_MenuResources::CommandText>& KX_MenuResources::Commands() {
    static const std::vector<CommandText> all = AllCommands();
    return all;
}

// A linear scan that does not use the sort order; it returns the first match, or null.
const char* KX_MenuResources::KeyOf(int id) {
    for (const CommandText& c : Commands())
        if (c.id == id)
            return c.key;
    return nullptr;
}

// Independent of Commands: an id here need not have a menu item.
const std::vector<KX_MenuResources::Accelerator>& KX_MenuResources::Accelerators() {
    static const std::vector<Accelerator> table = {
        {ID_FILE_NEW, "Ctrl+N"},        {ID_FILE_OPEN, "Ctrl+O"},          {ID_FILE_SAVE, "Ctrl+S"},
        {ID_FILE_PRINT, "Ctrl+P"},      {ID_EDIT_SELECT_ALL, "Ctrl+A"},    {ID_SHOW_NAME, "Ctrl+J"},
        {ID_SHOW_NUMBER, "Ctrl+Alt+N"}, {ID_SERVICE_DIRECT, "Ctrl+Alt+S"}, {ID_ZOOM_IN, "Ctrl++"},
        {ID_ZOOM_OUT, "Ctrl+-"},
    };
    return table;
}

// For example, ID_FILE_NEW gets ":New_". All recent-file slots get ":RecentFile_", and ids sharing
// a key share the same string.
void KX_MenuResources::RegisterStringResources() {
    for (const CommandText& c : Commands())
        platform::SetStringResource(unsigned(c.id), std::string(":") + c.key + "_");
}
