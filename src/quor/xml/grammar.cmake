quor_add_grammar(PREFIX xml_ PARSER xml.y SCANNER xml_lex.l)
