# The plate windows through the main frame with mouse and keys: the floating queue over a view,
# two plate windows and the shared bars.
korvex_add_test(shell_platewindow_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateWindowUseTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_PLATEWINDOW_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-platewindow)
file(MAKE_DIRECTORY ${KX_PLATEWINDOW_SCRATCH})
set_tests_properties(shell_platewindow_tests PROPERTIES WORKING_DIRECTORY
                     ${KX_PLATEWINDOW_SCRATCH})
# Two plate windows, the plate of one run on the simulated engraver: the other keeps its zoom.
korvex_add_test(shell_platezoom_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateWindowZoomTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_platezoom_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
