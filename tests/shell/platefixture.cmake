# Every plate burns on its own fixture: a table of plates flat or on the rotary fixture, beside
# other plates, started or asked for first during another run, through the main frame against
# the simulated engraver of protocol type 2 and 4; run in shards (the program's own entry is the
# first) so that a parallel run takes them side by side.
korvex_add_test(shell_platefixture_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateFixtureTableTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_platefixture_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
set(kx_platefixture_shards 4)
get_test_property(shell_platefixture_tests ENVIRONMENT kx_platefixture_environment)
math(EXPR kx_platefixture_last "${kx_platefixture_shards} - 1")
foreach(shard RANGE ${kx_platefixture_last})
    set(name shell_platefixture_tests)
    if(shard GREATER 0)
        set(name shell_platefixture_tests_${shard})
        add_test(NAME ${name} COMMAND ${KORVEX_TEST_SCRATCH} $<TARGET_FILE:shell_platefixture_tests>)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KORVEX_TEST_TIMEOUT} ENVIRONMENT
        "${kx_platefixture_environment};GTEST_TOTAL_SHARDS=${kx_platefixture_shards};GTEST_SHARD_INDEX=${shard}")
endforeach()
