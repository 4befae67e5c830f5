# Every plate burns on its own fixture: a table of plates flat or on the rotary fixture, beside
# other plates, started or asked for first during another run, through the main frame against
# the simulated engraver of protocol type 2 and 4; run in shards (the program's own entry is the
# first) so that a parallel run takes them side by side.
korvex_add_test(shell_platefixture_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateFixtureTableTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_platefixture_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
korvex_shard_test(shell_platefixture_tests 4)
