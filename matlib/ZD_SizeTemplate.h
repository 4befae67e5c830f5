#pragma once

#include "matlib/ZD_String.h"

// A named workpiece size in millimetres, as the size-template dialog keeps it.
class ZD_SizeTemplate {
public:
    ZD_SizeTemplate() = default;
    ZD_SizeTemplate(const ZD_String& name, double width, double height)
        : m_name(name), m_width(width), m_height(height) {}

    ZD_String m_name;
    double m_width = 0;
    double m_height = 0;
};
