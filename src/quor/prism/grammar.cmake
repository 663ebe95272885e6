quor_add_grammar(PREFIX prism_ PARSER prism.y SCANNER prism_lex.l)
