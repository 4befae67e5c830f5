#pragma once

#include <vector>

// The manager's menu resources, accelerators and command texts as data. Texts are language keys
// of section Menu: an item shows the text of its key; a command's prompt and tooltip are the text
// of its key followed by '_' (prompt, CR LF, tooltip), reached through the command's string
// resource.
namespace KX_MenuResources {

struct Entry {
    enum Kind { Popup, Command, Separator, End, RecentFiles };
    Kind kind;
    int id;          // commands
    const char* key; // popups and commands
};

// The items of menu 128 (no document open) or 129 (plate windows); Popup ... End nest.
const std::vector<Entry>& Menu(int resourceId);

// Every command of the menus and bars with its key, in id order.
struct CommandText {
    int id;
    const char* key;
};
const std::vector<CommandText>& Commands();
// The key of a command; null for an id that is not in the table.
const char* KeyOf(int id);

// The accelerators (Qt key sequence text, such as "Ctrl+N").
struct Accelerator {
    int id;
    const char* keys;
};
const std::vector<Accelerator>& Accelerators();

// Fills the string table: each command's string is ":" + key + "_", its prompt key.
void RegisterStringResources();

} // namespace KX_MenuResources
