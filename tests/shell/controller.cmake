# The main frame gives the settings pages and the bars the engraver it is connected to, shows a
# run on the engraver control bar and stops the run of a plate closed during it: the whole
# manager against the simulated engraver of protocol type 2 and 4.
korvex_add_test(shell_controller_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameControllerTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
target_compile_definitions(shell_controller_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screens)
