# The History dialog and its model, over a real record-store volume.
korvex_add_test(shell_history_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistoryTest.cpp
                        ${KORVEX_SOURCE_DIR}/tests/shellcore/JobLogFixture.cpp
                LIBS kx_shell Qt6::PrintSupport QT)
target_include_directories(shell_history_tests PRIVATE ${KORVEX_SOURCE_DIR}/tests/shellcore)
