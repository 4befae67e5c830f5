# Every dialog of the manager through the main frame: an untouched OK changes no file, and a
# number field refuses a text it cannot take in sight, for each engraver type and display unit.
korvex_add_test(shell_untouched_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/UntouchedOkTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
