# The application object links the material library, which opens a material file when it loads,
# before the test has set its folders: it finds them here.
set(KX_SHELL_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell)
file(MAKE_DIRECTORY ${KX_SHELL_SCRATCH})
set_tests_properties(shell_app_tests PROPERTIES WORKING_DIRECTORY ${KX_SHELL_SCRATCH})
set_property(TEST shell_app_tests APPEND PROPERTY ENVIRONMENT
             "KORVEX_WINDIR=${KX_SHELL_SCRATCH};KORVEX_PROGDIR=${KX_SHELL_SCRATCH}")
