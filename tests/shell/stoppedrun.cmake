# What a stopped run leaves behind (the jobs done and recorded, the next Start), with the whole
# manager against the simulated engraver of protocol type 2 and 4.
korvex_add_test(shell_stoppedrun_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/StoppedRunTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_stoppedrun_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
