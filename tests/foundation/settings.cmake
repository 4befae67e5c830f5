# The settings group of the foundation: point, dates, Overtook table, materials in ini form,
# engraver and lens types. The catalogue and the settings holder are tested in tests/settings,
# the progress dialog and the control descriptor in tests/foundationui.
korvex_add_test(foundation_settings_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KX_COORDTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/QLDateTimeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_OvertookTableTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_MaterialTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_EngraverTypeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DecimalCommaTest.cpp
    LIBS kx_foundation)
