# The settings group of the foundation: point, dates, progress dialog, Overtook table, materials
# in ini form, engraver and lens types and control descriptor. The catalogue and the settings
# holder are tested in tests/settings.
korvex_add_test(foundation_settings_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KX_COORDTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/QLDateTimeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_OvertookTableTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_MaterialTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_PlateLayoutHintTest.cpp
    LIBS kx_foundation)
korvex_add_test(foundation_settings_widget_tests QT
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CProgressDlgTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_ControlDescriptorTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_EngraverTypeTest.cpp
    LIBS kx_foundation)
