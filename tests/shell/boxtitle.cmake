# The manager's message boxes, drawn as the operator meets them, carry the application's name.
korvex_add_test(shell_boxtitle_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageBoxTitleTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
