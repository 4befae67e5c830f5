# The service snapshot: what it gathers, the archive it saves and what it leaves behind.
korvex_add_test(shell_snapshot_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/SnapshotTest.cpp
                        ${KORVEX_SOURCE_DIR}/tests/shellcore/JobLogFixture.cpp
                LIBS kx_shell PkgConfig::LIBZIP QT)
target_include_directories(shell_snapshot_tests PRIVATE ${KORVEX_SOURCE_DIR}/tests/shellcore)
