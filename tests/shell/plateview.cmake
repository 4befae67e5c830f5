# The plate window through the main frame: Print, the queue list's menu, the Rotary page.
korvex_add_test(shell_plateview_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateViewCommandsTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_PLATEVIEW_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-plateview)
file(MAKE_DIRECTORY ${KX_PLATEVIEW_SCRATCH})
set_tests_properties(shell_plateview_tests PROPERTIES WORKING_DIRECTORY ${KX_PLATEVIEW_SCRATCH})
target_compile_definitions(shell_plateview_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
