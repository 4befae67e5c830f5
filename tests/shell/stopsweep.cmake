# The engraver's stop at every moment against every fault of the line, on protocol types 2 and
# 4, through the whole manager and the simulated engraver: one table of rows, run in shards
# (the program's own entry is the first) so that a parallel run takes them side by side.
korvex_add_test(shell_stopsweep_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/StopSweepTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim kx_controller_run Qt6::Test)
target_compile_definitions(shell_stopsweep_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
korvex_shard_test(shell_stopsweep_tests 4)
