quor_add_grammar(PREFIX candl_ PARSER candl.y SCANNER candl_lex.l)
