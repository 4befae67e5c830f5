# The application object (it is the QApplication of its test).
korvex_add_test(shell_app_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CManagerAppTest.cpp LIBS kx_shell)
