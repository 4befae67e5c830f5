# The plate windows through the main frame with mouse and keys: the floating queue over a view,
# two plate windows and the shared bars.
korvex_add_test(shell_platewindow_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateWindowUseTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_PLATEWINDOW_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-platewindow)
file(MAKE_DIRECTORY ${KX_PLATEWINDOW_SCRATCH})
set_tests_properties(shell_platewindow_tests PROPERTIES WORKING_DIRECTORY
                     ${KX_PLATEWINDOW_SCRATCH})
