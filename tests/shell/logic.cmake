# The shell's logic without windows: routing, frame commands, settings import, job log, folders.
korvex_add_test(shell_logic_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandRouterTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FrameCommandsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SettingsImportTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/JobLogOpenTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ShellFilesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/LanguageFileTest.cpp
    LIBS kx_shell)
korvex_add_test(shell_timer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PollTimerTest.cpp
                LIBS kx_shell Qt6::Test QT)
