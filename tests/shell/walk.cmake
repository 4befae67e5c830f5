# A day at the engraver as a seeded random walk through the whole manager and the simulated
# engraver. The seeds CI walks are this list; each ctest entry walks a few of them, so that a
# parallel run takes the entries side by side. A seed found failing is walked again alone by
#   KORVEX_WALK_SEED=<seed> KORVEX_WALK_STEPS=<steps> tests-bin/shell_walk_tests
# (KORVEX_WALK_VERBOSE=1 prints the steps of a seed that passes too)
# and scripts/soak walks seeds for as long as it is given. The seeds the walk found failing are
# rows of their own (KORVEX_WALK_FOUND=1 walks them, each as far as it failed).
set(kx_walk_seeds 1 2 14 32 1000 19 34 3 8 29 10 26)
set(kx_walk_seeds_an_entry 2)

korvex_add_test(shell_walk_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DayWalkTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_walk_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
# The second engraver the walk sends each run's plate to alone, as the reference of its burn: a
# manager of its own on a simulated engraver of its own, in a process of its own.
add_executable(walk_second_engraver ${CMAKE_CURRENT_LIST_DIR}/WalkSecondEngraver.cpp)
set_target_properties(walk_second_engraver PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                      ${CMAKE_BINARY_DIR}/tests-bin)
target_link_libraries(walk_second_engraver PRIVATE kx_testsupport kx_shell kx_engraver_sim
                                                   Qt6::Test)
add_dependencies(shell_walk_tests walk_second_engraver)
get_test_property(shell_walk_tests ENVIRONMENT kx_walk_environment)
list(LENGTH kx_walk_seeds kx_walk_count)
set(kx_walk_entry 0)
set(kx_walk_at 0)
while(kx_walk_at LESS kx_walk_count)
    list(SUBLIST kx_walk_seeds ${kx_walk_at} ${kx_walk_seeds_an_entry} kx_walk_these)
    string(REPLACE ";" " " kx_walk_these "${kx_walk_these}")
    set(name shell_walk_tests)
    if(kx_walk_entry GREATER 0)
        set(name shell_walk_tests_${kx_walk_entry})
        add_test(NAME ${name} COMMAND ${KORVEX_TEST_SCRATCH} $<TARGET_FILE:shell_walk_tests>)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KORVEX_TEST_TIMEOUT} ENVIRONMENT
        "${kx_walk_environment};KORVEX_WALK_SEEDS=${kx_walk_these}")
    math(EXPR kx_walk_entry "${kx_walk_entry} + 1")
    math(EXPR kx_walk_at "${kx_walk_at} + ${kx_walk_seeds_an_entry}")
endwhile()
# The seeds the walk found failing, walked as far as they failed, as rows beside their mends; in
# two entries, each walking every other row.
set(kx_walk_found_entries 2)
math(EXPR kx_walk_last "${kx_walk_found_entries} - 1")
foreach(kx_walk_shard RANGE ${kx_walk_last})
    set(name shell_walk_found)
    if(kx_walk_shard GREATER 0)
        set(name shell_walk_found_${kx_walk_shard})
    endif()
    add_test(NAME ${name} COMMAND ${KORVEX_TEST_SCRATCH} $<TARGET_FILE:shell_walk_tests>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KORVEX_TEST_TIMEOUT} ENVIRONMENT
        "${kx_walk_environment};KORVEX_WALK_FOUND=1;GTEST_TOTAL_SHARDS=${kx_walk_found_entries};GTEST_SHARD_INDEX=${kx_walk_shard}")
endforeach()
