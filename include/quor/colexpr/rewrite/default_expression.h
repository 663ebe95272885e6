#pragma once
// The default expression of a colour set: colour-expression text with one
// variable per atomic component, in the colour set's tuple structure, each
// ranging over its component's colour set. Binding its variables in every
// way yields every colour of the set.
//
// Leaves take the caller's names first, in order (neither tested nor
// registered), then generated names "_" colour set "_" prefix number, the
// number counting from `first` (0 unless the caller says) in every call. A
// generated name that is not yet a variable is registered as an auxiliary
// variable of the leaf's colour set; the caller removes those with
// environment::removeAuxilaryVariables.
//
//   int or string colour set N     _N__AUX_VAR_0
//   the black token's colour set   dot (nothing registered, prefix untouched)
//   product of A and B             (_P__AUX_VAR_0,_P__AUX_VAR_1)
//   product of A and (B x D)       (_Q__AUX_VAR_0,(_Q__AUX_VAR_1,_Q__AUX_VAR_2))
//   a name that is no colour set   the empty text
//
// A generated name that the environment holds as another kind of name makes
// the registration throw; names registered before in the same call stay.

#include <string>
#include <vector>

#include <quor/colexpr/env/environment.h>

namespace quor::colexpr {

class DefaultExpressionCreator {
 public:
  // Neither `env` nor `names` is owned; both must outlive the creator, which
  // only reads `names`. `prefix` is the name prefix ("_AUX_VAR_" is taken
  // when it is empty at a call), `colorset` the colour set its owner
  // expands (the creator itself does not read it).
  DefaultExpressionCreator(environment& env, std::vector<std::string>& names, std::string prefix,
                           std::string colorset);

  // The default expression text of the colour set `colorset`, its generated
  // names numbered from `first` (from 0 without it).
  std::string operator()(std::string const& colorset);
  std::string operator()(std::string const& colorset, int first);
  // How many names the last call generated.
  int generated() const { return generated_; }

  std::string const& colorset() const { return colorset_; }
  std::string const& prefix() const { return prefix_; }
  void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  environment& env() const { return env_; }

 private:
  environment& env_;
  std::vector<std::string>& names_;
  std::string colorset_;
  std::string prefix_;
  int generated_ = 0;
};

}  // namespace quor::colexpr
