# The ANDL scanner and grammar (prefix andl_).
BISON_TARGET(andl_grammar ${CMAKE_CURRENT_SOURCE_DIR}/quor/andl/andl_grammar.y
             ${CMAKE_CURRENT_BINARY_DIR}/andl_grammar.cpp
             DEFINES_FILE ${CMAKE_CURRENT_BINARY_DIR}/andl_grammar.hpp
             COMPILE_FLAGS "-Wall -Werror")
FLEX_TARGET(andl_scanner ${CMAKE_CURRENT_SOURCE_DIR}/quor/andl/andl_scanner.l
            ${CMAKE_CURRENT_BINARY_DIR}/andl_scanner.cpp)
ADD_FLEX_BISON_DEPENDENCY(andl_scanner andl_grammar)
list(APPEND QUOR_GENERATED_SOURCES ${BISON_andl_grammar_OUTPUTS} ${FLEX_andl_scanner_OUTPUTS})
