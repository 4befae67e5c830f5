#pragma once

#include "lists/KX_TypedList.h"
#include "matlib/ZD_MaterialFile.h"
#include "matlib/ZD_String.h"

// The material file of the configured laser types in the program directory, opened on
// construction. The library keeps one as its global cursor.
class ZD_MaterialNameFile : public ZD_MaterialFile {
public:
    ZD_MaterialNameFile();

    // The program directory ([AdvancedSetup] ApplicationPath) followed by the current material
    // file name; reading it makes a laser-type reader, which sets that name to the configured one.
    static ZD_String ConfiguredFileName();

    // Kept empty by the library.
    KX_TypedList<ZD_String> m_names;
};
