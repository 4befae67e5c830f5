# The service snapshot: what it gathers, the archive it saves and what it leaves behind.
korvex_add_test(shell_snapshot_tests
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/SnapshotTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/PlatteSnapshotTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/JobLogFixture.cpp
                LIBS kx_shell PkgConfig::LIBZIP QT)
target_compile_definitions(shell_snapshot_tests PRIVATE KORVEX_VERSION="${PROJECT_VERSION}")
