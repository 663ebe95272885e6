quor_add_grammar(PREFIX andl_ PARSER andl_grammar.y SCANNER andl_scanner.l)
