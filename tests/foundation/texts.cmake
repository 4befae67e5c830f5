# Code pages, the ini engine, language texts and error reporting.
korvex_add_test(foundation_texts_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CharsetTest.cpp ${CMAKE_CURRENT_LIST_DIR}/IniTest.cpp
    LIBS kx_foundation)
