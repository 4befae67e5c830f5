#pragma once

#include <vector>

// The six toolbars of the main frame in docking order, each with its id and its buttons; 0 is a
// separator (on the bars with hosted controls a separator holds a control's place).
namespace KX_ToolbarLayout {

struct Bar {
    int id;
    const char* key; // its name in section Menu
    std::vector<int> buttons;
};

const std::vector<Bar>& Bars();

} // namespace KX_ToolbarLayout
