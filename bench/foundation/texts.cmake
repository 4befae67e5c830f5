# Loading a language file and looking texts up.
korvex_add_bench(foundation_texts_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextsBench.cpp
                 LIBS kx_foundation)
