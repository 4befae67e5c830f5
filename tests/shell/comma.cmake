# A decimal comma typed into every number field of the manager through the main frame, under the
# "C" locale and a German user's: the whole manager, with the simulated engraver for Move laser.
korvex_add_test(shell_comma_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DecimalCommaTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
