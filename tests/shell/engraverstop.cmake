# The engraver's own Stop key, pressed before a plate and at any moment of one, with the whole
# manager against the simulated engraver of protocol type 2 and 4, its answers lost or late.
# Late answers slow the runs down (a type-2 frame waits 600 ms for its answer): more time than
# the usual limit on a loaded machine.
korvex_add_test(shell_engraverstop_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngraverStopTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
set_tests_properties(shell_engraverstop_tests PROPERTIES TIMEOUT 1800)
