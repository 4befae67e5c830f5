# The Intermediate command through the main frame, during a Layer plate and for a job the plate
# has begun: the whole manager against the simulated engraver of protocol type 2 and 4.
korvex_add_test(shell_intermediate_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/IntermediateCommandTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_intermediate_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screens)

# Intermediate plates across plate windows (a window closed, a second intermediate plate before
# the first was taken over) and runs (the run after one, a plate the engraver holds whole).
foreach(group IN ITEMS Windows Runs)
    string(TOLOWER ${group} name)
    korvex_add_test(shell_intermediate_${name}_tests
                    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Intermediate${group}Test.cpp
                    LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
    target_compile_definitions(shell_intermediate_${name}_tests PRIVATE
                               KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
endforeach()
