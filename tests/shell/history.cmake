# The job log's records, the History dialog and its model, over a real record-store volume.
korvex_add_test(shell_history_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/JobLogTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/HistoryTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/JobLogFixture.cpp
                LIBS kx_shell Qt6::PrintSupport QT)
