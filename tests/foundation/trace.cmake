# The registry key wrapper and the trace switches on the registry stand-in.
korvex_add_test(foundation_trace_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KX_TraceTest.cpp
    LIBS kx_foundation)
