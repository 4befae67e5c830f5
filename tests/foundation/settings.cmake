# The settings group of the foundation: point, dates, progress dialog, Overtook table, materials
# in ini form, engraver and lens types, control descriptor, catalogue, working area and settings
# holder.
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

# The catalogue and the settings holder with the built material library. The library opens a
# material file when it loads, before a test has set its folders: it finds them here.
set(KX_SETTINGS_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/foundation_settings)
file(MAKE_DIRECTORY ${KX_SETTINGS_SCRATCH})
korvex_add_test(foundation_catalogue_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KX_CatalogueTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KX_SettingsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ShippedSettingsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SettingsEnv.cpp
    LIBS kx_settings kx_matlib_testenv)
# The material library's test folders.
target_include_directories(foundation_catalogue_tests PRIVATE ${KORVEX_SOURCE_DIR}/tests/matlib)
set_tests_properties(foundation_catalogue_tests PROPERTIES WORKING_DIRECTORY ${KX_SETTINGS_SCRATCH})
set_property(TEST foundation_catalogue_tests APPEND PROPERTY ENVIRONMENT
             "KORVEX_WINDIR=${KX_SETTINGS_SCRATCH};KORVEX_PROGDIR=${KX_SETTINGS_SCRATCH}")
