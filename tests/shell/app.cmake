# The application object (it is the QApplication of its test).
korvex_add_test(shell_app_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CManagerAppTest.cpp LIBS kx_shell)
# Start-up of the whole manager, as a table of situations, with screenshots.
korvex_add_test(shell_startup_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_STARTUP_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-startup)
file(MAKE_DIRECTORY ${KX_STARTUP_SCRATCH})
set_tests_properties(shell_startup_tests PROPERTIES WORKING_DIRECTORY ${KX_STARTUP_SCRATCH})
set_property(TEST shell_startup_tests APPEND PROPERTY ENVIRONMENT
             "KORVEX_WINDIR=${KX_STARTUP_SCRATCH};KORVEX_PROGDIR=${KX_STARTUP_SCRATCH}")
# The built program as a process.
korvex_add_test(shell_process_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ManagerProcessTest.cpp)
add_dependencies(shell_process_tests manager korvex_data)
# Plate files through the main frame: save, open, recent files, plate setup, command line.
korvex_add_test(shell_platefile_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateFileCommandsTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_PLATEFILE_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-platefile)
file(MAKE_DIRECTORY ${KX_PLATEFILE_SCRATCH})
set_tests_properties(shell_platefile_tests PROPERTIES WORKING_DIRECTORY ${KX_PLATEFILE_SCRATCH})
