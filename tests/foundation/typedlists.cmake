korvex_add_test(typedlist_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/KX_TypedListTest.cpp
                LIBS kx_typedlists)
