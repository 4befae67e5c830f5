# The plate window's head moves through the status code, over a scripted engraver.
korvex_add_test(shell_status_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlateHeadMoveTest.cpp
                        ${KORVEX_SOURCE_DIR}/tests/shellcore/StatusFixture.cpp
                LIBS kx_shell)
target_include_directories(shell_status_tests PRIVATE ${KORVEX_SOURCE_DIR}/tests/shellcore)
