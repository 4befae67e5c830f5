# The engraver's stop at every moment against every fault of the line, on protocol types 2 and
# 4, through the whole manager and the simulated engraver: one table of rows, run in shards
# (the program's own entry is the first) so that a parallel run takes them side by side.
korvex_add_test(shell_stopsweep_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/StopSweepTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim kx_controller_run Qt6::Test)
target_compile_definitions(shell_stopsweep_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
set(kx_stopsweep_shards 4)
get_test_property(shell_stopsweep_tests ENVIRONMENT kx_stopsweep_environment)
math(EXPR kx_stopsweep_last "${kx_stopsweep_shards} - 1")
foreach(shard RANGE ${kx_stopsweep_last})
    set(name shell_stopsweep_tests)
    if(shard GREATER 0)
        set(name shell_stopsweep_tests_${shard})
        add_test(NAME ${name} COMMAND ${KORVEX_TEST_SCRATCH} $<TARGET_FILE:shell_stopsweep_tests>)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KORVEX_TEST_TIMEOUT} ENVIRONMENT
        "${kx_stopsweep_environment};GTEST_TOTAL_SHARDS=${kx_stopsweep_shards};GTEST_SHARD_INDEX=${shard}")
endforeach()
