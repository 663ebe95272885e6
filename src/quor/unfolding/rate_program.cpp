/*
 * Compiles a rate text into alternatives, one per piece between "++" separators, each a list of
 * operations: literal text, a guard (a bracket at the piece's start), a bracket indexed by the
 * identifier just before it, or an identifier that is a key of `places`. A nested '[' ends its
 * alternative with a syntax_error and no later piece is compiled. The program is constant only for
 * a single piece made of literals alone.
 */
#include "quor/unfolding/rate_program.h"

#include <cctype>
#include <cstddef>
#include <utility>

#include <quor/auxi/auxi.h>

namespace quor::unfolding::detail {

void compileRate(std::string const& text, std::map<std::string, std::string> const& places,
                 rate_program& program) {
  program.alternatives.clear();
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // "a*2++b" gives the pieces "a*2" and "b"; a text without "++" is one piece.
  for (;;) {
    std::size_t const at = text.find("++", from);
    pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  bool constant = pieces.size() == 1;
  for (std::string const& a : pieces) {
    rate_alternative alt;
    // Appends to the last op when that is a literal, so "+3" stays one op.
    auto literal = [&](std::string const& t) {
      if (!alt.ops.empty() && alt.ops.back().kind == rate_op::literal)
        alt.ops.back().text += t;
      else {
        rate_op op;
        op.kind = rate_op::literal;
        op.text = t;
        alt.ops.push_back(std::move(op));
      }
    };
    std::string bracket, ident;
    bool inside = false;
    std::size_t open = 0;
    bool failed = false;
    for (std::size_t i = 0; i < a.size() && !failed; ++i) {
      char const c = a[i];
      if (c == '[') {
        if (inside) {
          rate_op op;
          op.kind = rate_op::syntax_error;
          alt.ops.push_back(std::move(op));
          failed = true;
          break;
        }
        inside = true;
        open = i;
        continue;
      }
      if (c == ']') {
        if (!inside) continue;
        rate_op op;
        // Only a bracket opened at the piece's first character is a guard; any other takes the
        // pending identifier as its index.
        op.kind = open == 0 ? rate_op::guard : rate_op::bracket;
        op.text = bracket;
        if (open == 0) {
          alt.guarded = true;
        } else {
          op.indexed = ident;
          ident.clear();
        }
        alt.ops.push_back(std::move(op));
        bracket.clear();
        inside = false;
        continue;
      }
      if (inside) {
        bracket += c;
        continue;
      }
      // A digit with no identifier begun is literal, so "2x" gives literal "2" and then identifier
      // "x".
      if (!quor::aux::isextalnum(c) ||
          (std::isdigit(static_cast<unsigned char>(c)) && ident.empty())) {
        literal(std::string(1, c));
        continue;
      }
      ident += c;
      char const next = i + 1 < a.size() ? a[i + 1] : '\0';
      // Before '[' the identifier stays pending, so "p[i]" gives a bracket "i" indexed by "p".
      if (i + 1 < a.size() && (quor::aux::isextalnum(next) || next == '[')) continue;
      auto const place = places.find(ident);
      if (place == places.end()) {
        literal(ident);
      } else {
        rate_op op;
        op.kind = rate_op::identifier;
        op.text = ident;
        // Points into the map's key, valid only while `places` keeps that entry.
        op.place = &place->first;
        alt.ops.push_back(std::move(op));
      }
      ident.clear();
    }
    for (rate_op const& op : alt.ops)
      if (op.kind != rate_op::literal) constant = false;
    program.alternatives.push_back(std::move(alt));
    if (failed) break;
  }
  program.constant = constant;
  program.text.clear();
  // An empty text gives one alternative without ops: constant, with an empty text.
  if (constant && !program.alternatives.front().ops.empty())
    program.text = program.alternatives.front().ops.front().text;
}

}  // namespace quor::unfolding::detail
