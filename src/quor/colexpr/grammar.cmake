quor_add_grammar(PREFIX colexpr_ PARSER colexpr.y SCANNER colexpr_lex.l)
