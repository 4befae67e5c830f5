# Code pages, the ini engine, language texts, error reporting and the English language file.
korvex_add_test(foundation_texts_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CharsetTest.cpp ${CMAKE_CURRENT_LIST_DIR}/IniTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/EnglishIniTest.cpp
    LIBS kx_foundation)
korvex_add_test(foundation_langtexts_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LangIniTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ExceptionTest.cpp
    LIBS kx_foundation)
