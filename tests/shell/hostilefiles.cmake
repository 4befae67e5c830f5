# Hostile and damaged files where the whole manager opens plates and scans its spool.
korvex_add_test(shell_hostilefiles_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostileFilesTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_HOSTILEFILES_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-hostilefiles)
file(MAKE_DIRECTORY ${KX_HOSTILEFILES_SCRATCH})
set_tests_properties(shell_hostilefiles_tests PROPERTIES WORKING_DIRECTORY
                                                         ${KX_HOSTILEFILES_SCRATCH})
