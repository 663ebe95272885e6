# The function language's scanner and grammar. The generated files keep the
# stems function and function_lex, which name the origins of their errors.
set(QUOR_FUNCTION_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR}/functions/parser)
file(MAKE_DIRECTORY ${QUOR_FUNCTION_GEN_DIR})
bison_target(function_parser ${CMAKE_CURRENT_LIST_DIR}/function.y
             ${QUOR_FUNCTION_GEN_DIR}/function.cpp
             DEFINES_FILE ${QUOR_FUNCTION_GEN_DIR}/function.hpp
             COMPILE_FLAGS "-Wall -Werror")
flex_target(function_scanner ${CMAKE_CURRENT_LIST_DIR}/function_lex.l
            ${QUOR_FUNCTION_GEN_DIR}/function_lex.cpp)
add_flex_bison_dependency(function_scanner function_parser)
list(APPEND QUOR_GENERATED_SOURCES ${BISON_function_parser_OUTPUTS}
     ${FLEX_function_scanner_OUTPUTS})
