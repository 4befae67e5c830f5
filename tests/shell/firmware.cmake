# The firmware update command against the simulated engraver, with the controller's test
# fixture, a settings holder over a folder of its own and the real progress window.
set(KX_FIRMWARE_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/firmware)
file(MAKE_DIRECTORY ${KX_FIRMWARE_SCRATCH})
korvex_add_test(shell_firmware_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FirmwareCommandTest.cpp
    LIBS kx_shell kx_trans_fixture QT)
target_compile_definitions(shell_firmware_tests PRIVATE
                           KORVEX_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/screens")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screens)
set_tests_properties(shell_firmware_tests PROPERTIES WORKING_DIRECTORY ${KX_FIRMWARE_SCRATCH})
set_property(TEST shell_firmware_tests APPEND PROPERTY ENVIRONMENT
             "KORVEX_WINDIR=${KX_FIRMWARE_SCRATCH};KORVEX_PROGDIR=${KX_FIRMWARE_SCRATCH}")
