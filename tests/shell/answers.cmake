# Hostile answers of the engraver (a head off the working area, junk records, the start key while
# it holds) on protocol types 2 and 4, through the whole manager and the simulated engraver, with
# the process clock of the tests so that the engraver's silence ends the link quickly.
korvex_add_test(shell_answers_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngraverAnswersTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim kx_controller_run Qt6::Test)
