# quor_add_grammar(PREFIX <p> PARSER <grammar.y> SCANNER <scanner.l>)
#
# Adds one flex/bison grammar of the library. Call it from the module's
# grammar.cmake (src/quor/<module>/grammar.cmake, included by
# src/CMakeLists.txt). The generated files keep the stems of their sources,
# because a source's stem is the origin of every exception thrown from it,
# and land in the build tree at the module's path, so that module code
# includes the parser header as "quor/<module>/<grammar stem>.hpp".
#
# Every grammar handles errors the same way:
#   - scanner and grammar actions never throw through the generated parser;
#     they record the first error of the parse in the grammar's
#     <prefix>first_error (a quor::aux::first_error, include/quor/auxi/
#     parse_session.h) and abort it (YYABORT in an action, the error token
#     from the scanner, the error routine for bison's own errors);
#   - the parser stack stays on the heap (no YYSTACK_USE_ALLOCA), bounded by
#     bison's YYMAXDEPTH, so deep input ends in a parse error, not a crash;
#   - every scanner defines YY_FATAL_ERROR to throw the reader's parse
#     exception, renames the generated scanner with YY_DECL and defines
#     <prefix>lex as a wrapper that records whatever the scanner throws and
#     returns the error token: a library reader must never end its caller's
#     process, and nothing is thrown through the parser;
#   - the front end runs each parse in a quor::aux::parse_session, which
#     gives scanner and grammar fresh state, throws the recorded error once
#     <prefix>parse has returned, and clears the state again on every way
#     out, exceptions included;
#   - grammars declare %require "3.6" and %expect, and bison runs with
#     -Wall -Werror, so a new conflict fails the build.
function(quor_add_grammar)
  cmake_parse_arguments(G "" "PREFIX;PARSER;SCANNER" "" ${ARGN})
  if(NOT G_PREFIX OR NOT G_PARSER OR NOT G_SCANNER)
    message(FATAL_ERROR "quor_add_grammar needs PREFIX, PARSER and SCANNER")
  endif()
  set(src_dir ${CMAKE_CURRENT_LIST_DIR})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${src_dir})
  set(out_dir ${PROJECT_BINARY_DIR}/src/${rel})
  file(MAKE_DIRECTORY ${out_dir})
  get_filename_component(parser_stem ${G_PARSER} NAME_WE)
  get_filename_component(scanner_stem ${G_SCANNER} NAME_WE)
  bison_target(${G_PREFIX}parser ${src_dir}/${G_PARSER} ${out_dir}/${parser_stem}.cpp
               DEFINES_FILE ${out_dir}/${parser_stem}.hpp
               COMPILE_FLAGS "-Wall -Werror")
  flex_target(${G_PREFIX}scanner ${src_dir}/${G_SCANNER} ${out_dir}/${scanner_stem}.cpp)
  add_flex_bison_dependency(${G_PREFIX}scanner ${G_PREFIX}parser)
  # Generated code is not held to our warning set; this is the one list of
  # what it is excused from.
  set_source_files_properties(${BISON_${G_PREFIX}parser_OUTPUTS} ${FLEX_${G_PREFIX}scanner_OUTPUTS}
    PROPERTIES COMPILE_OPTIONS
    "-Wno-sign-compare;-Wno-unused-function;-Wno-unused-parameter;-Wno-unused-but-set-variable;-Wno-missing-field-initializers;-Wno-free-nonheap-object")
  # Flex refills its buffer at most YY_READ_BUF_SIZE bytes at a time and
  # rescans the token under way after each refill, so a token longer than the
  # buffer costs time quadratic in its length. Without the cap every refill
  # fills the whole buffer, which doubles whenever one token fills it: each
  # token is rescanned a logarithmic number of times over a geometric series
  # of lengths, and scanning stays linear in the input.
  set_property(SOURCE ${FLEX_${G_PREFIX}scanner_OUTPUTS} APPEND PROPERTY COMPILE_DEFINITIONS
    "YY_READ_BUF_SIZE=0x7fffffff")
  set(QUOR_GENERATED_SOURCES ${QUOR_GENERATED_SOURCES}
      ${BISON_${G_PREFIX}parser_OUTPUTS} ${FLEX_${G_PREFIX}scanner_OUTPUTS} PARENT_SCOPE)
endfunction()
