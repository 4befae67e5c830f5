# Where a stop report belongs: a stop from before a plate and faults of the line at the plate's
# first frames, the engraver's Stop key at each of them, and its Stop key after all was sent
# while answers leave out the busy flag; the whole manager against the simulated engraver of
# protocol type 2 and 4.
korvex_add_test(shell_engraverstop_frames_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngraverStopFramesTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
