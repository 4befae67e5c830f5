# The status timer, the plate start, the engraver commands and the job log of a run, over a
# scripted engraver and a real job-log volume.
korvex_add_test(shell_status_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngraverStatusTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/PlateHeadMoveTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/StatusFixture.cpp
                LIBS kx_shell)
target_include_directories(shell_status_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The same against the real controller and the simulated engraver on a pseudo-terminal.
set(KX_STATUS_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/status)
file(MAKE_DIRECTORY ${KX_STATUS_SCRATCH})
korvex_add_test(shell_status_run_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngraverRunTest.cpp
                LIBS kx_shell kx_trans_fixture)
target_include_directories(shell_status_run_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(shell_status_run_tests PROPERTIES WORKING_DIRECTORY ${KX_STATUS_SCRATCH})
set_property(TEST shell_status_run_tests APPEND PROPERTY ENVIRONMENT
             "KORVEX_WINDIR=${KX_STATUS_SCRATCH};KORVEX_PROGDIR=${KX_STATUS_SCRATCH}")

# The whole manager running a plate on the simulated engraver, with a screenshot.
korvex_add_test(shell_run_screenshot_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/RunScreenshotTest.cpp
                LIBS kx_shell kx_fixtures kx_engraver_sim Qt6::Test)
