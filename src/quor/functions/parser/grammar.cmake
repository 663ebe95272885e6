quor_add_grammar(PREFIX function_ PARSER function.y SCANNER function_lex.l)
