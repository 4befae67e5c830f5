# The settings group of the foundation uses the string class, typed lists and material records of
# the material library (the manager's build). The catalogue and the settings holder also reach
# the material database through the library's exports, so they form a library of their own that
# links the material library.
target_link_libraries(kx_foundation PUBLIC kx_matcore_manager)

set(KX_SETTINGS_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/KX_AdvancedSetup.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/KX_Catalogue.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/KX_Settings.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/KX_UserSetup.cpp
)
get_target_property(KX_FOUNDATION_OWN_SOURCES kx_foundation SOURCES)
list(REMOVE_ITEM KX_FOUNDATION_OWN_SOURCES ${KX_SETTINGS_SOURCES})
set_target_properties(kx_foundation PROPERTIES SOURCES "${KX_FOUNDATION_OWN_SOURCES}")

add_library(kx_settings STATIC ${KX_SETTINGS_SOURCES})
target_include_directories(kx_settings PUBLIC ${KORVEX_SOURCE_DIR})
target_link_libraries(kx_settings PUBLIC kx_foundation kvmatdlg)
