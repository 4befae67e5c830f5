# Every dialog that saves a file asks before it replaces one: with Qt's dialogs offscreen, and on a
# real X server (Xvfb) under a window manager with the GTK desktop's platform theme, the keys typed
# through the server.
korvex_add_test(shell_savedialogs_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SaveDialogsTest.cpp
                LIBS kx_shell Qt6::Test)
set(KX_SAVEDIALOGS_SCRATCH ${CMAKE_BINARY_DIR}/tests-scratch/shell-savedialogs)
file(MAKE_DIRECTORY ${KX_SAVEDIALOGS_SCRATCH})
set_tests_properties(shell_savedialogs_tests PROPERTIES WORKING_DIRECTORY
                     ${KX_SAVEDIALOGS_SCRATCH})
add_test(NAME shell_savedialogs_gtk_tests
         COMMAND ${KORVEX_TEST_SCRATCH} ${KORVEX_TEST_SUPPORT_DIR}/on-xserver
                 $<TARGET_FILE:shell_savedialogs_tests>)
# GTK keeps its settings in memory (no desktop bus under Xvfb) and leaves out the accessibility bus.
set_tests_properties(shell_savedialogs_gtk_tests PROPERTIES
    TIMEOUT ${KORVEX_TEST_TIMEOUT} WORKING_DIRECTORY ${KX_SAVEDIALOGS_SCRATCH}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_QPA_PLATFORMTHEME=gtk3;GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1;${KORVEX_TEST_ENVIRONMENT}")
# And once more under openbox's stock configuration, as a new user's desktop has it.
add_test(NAME shell_savedialogs_gtk_tests_stock_openbox
         COMMAND ${KORVEX_TEST_SCRATCH} ${KORVEX_TEST_SUPPORT_DIR}/on-xserver
                 $<TARGET_FILE:shell_savedialogs_tests>)
set_tests_properties(shell_savedialogs_gtk_tests_stock_openbox PROPERTIES
    TIMEOUT ${KORVEX_TEST_TIMEOUT} WORKING_DIRECTORY ${KX_SAVEDIALOGS_SCRATCH}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_QPA_PLATFORMTHEME=gtk3;GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1;KORVEX_OPENBOX_CONFIG=${KORVEX_OPENBOX_STOCK_CONFIG};${KORVEX_TEST_ENVIRONMENT}")
