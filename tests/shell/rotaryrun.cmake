# Two plate windows while the rotary fixture is on for one of them, through the main frame: the
# whole manager against the simulated engraver of protocol type 2 and 4.
korvex_add_test(shell_rotaryrun_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/RotaryPlatesRunTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
