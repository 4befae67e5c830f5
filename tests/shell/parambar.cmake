# The parameter bar in the frame.
korvex_add_test(shell_parambar_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ParamBarTest.cpp
                LIBS kx_shell kx_fixtures Qt6::Test)
set(KX_PARAMBAR_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-parambar)
file(MAKE_DIRECTORY ${KX_PARAMBAR_SCRATCH})
set_tests_properties(shell_parambar_tests PROPERTIES WORKING_DIRECTORY ${KX_PARAMBAR_SCRATCH})
# A committed value during a run, through the controller to the simulated engraver.
set(KX_PARAMBAR_RUN_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-parambar-run)
file(MAKE_DIRECTORY ${KX_PARAMBAR_RUN_SCRATCH})
korvex_add_test(shell_parambar_run_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ParamBarRunTest.cpp
    LIBS kx_shell kx_controller_run Qt6::Test QT)
set_tests_properties(shell_parambar_run_tests PROPERTIES WORKING_DIRECTORY
                     ${KX_PARAMBAR_RUN_SCRATCH})
set_property(TEST shell_parambar_run_tests APPEND PROPERTY ENVIRONMENT
             "KORVEX_WINDIR=${KX_PARAMBAR_RUN_SCRATCH};KORVEX_PROGDIR=${KX_PARAMBAR_RUN_SCRATCH}")
