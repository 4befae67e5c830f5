# The settings group of the foundation: point, dates, Overtook table, engraver and lens types,
# materials in ini form, catalogue, working area and settings holder.
korvex_add_test(foundation_settings_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KX_COORDTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/QLDateTimeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_OvertookTableTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_MaterialTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_PlateLayoutHintTest.cpp
    LIBS kx_foundation)
korvex_add_test(foundation_settings_widget_tests QT
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CProgressDlgTest.cpp
    LIBS kx_foundation)

