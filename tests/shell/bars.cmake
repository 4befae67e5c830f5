# The tool bars with embedded controls: job position, laser position and zoom.
korvex_add_test(shell_bars_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlBarsTest.cpp
                LIBS kx_shell Qt6::Test QT)
target_include_directories(shell_bars_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../jobs)
target_compile_definitions(shell_bars_tests PRIVATE KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
