# The job log of the whole manager's runs on the simulated engraver while the disk fails.
korvex_add_test(shell_joblog_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/JobLogFaultsTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
# A job log cut short, met at the manager's start and in History.
korvex_add_test(shell_joblog_cut_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/JobLogCutTest.cpp
                LIBS kx_shell Qt6::Test)
