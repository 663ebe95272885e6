// Writes a place/transition net in ANDL whose place names all have one
// std::hash value, or (with "random") as many random names of the same
// length, for timing the program's name tables against aimed names:
//
//   colliding_names 65536 > aimed.andl
//   colliding_names 65536 random > random.andl
//   time quor -f aimed.andl -o aimed.pnml    (and the same for random.andl)
//
// One transition takes a token from each place, so that the writers look
// every name up again. With "colours" the names are the strings of a string
// colour set instead, in a coloured net whose transition moves a token of
// each colour from one place to another, to be unfolded:
//
//   colliding_names 32768 colours > aimed.candl
//   time quor -f aimed.candl -u -o aimed.pnml

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/colliding_names.h"

int main(int argc, char** argv) {
  bool randomNames = false;
  bool colours = false;
  bool known = argc >= 2 && std::atol(argv[1]) > 0;
  for (int i = 2; i < argc; ++i) {
    randomNames = randomNames || std::strcmp(argv[i], "random") == 0;
    colours = colours || std::strcmp(argv[i], "colours") == 0;
    known = known && (std::strcmp(argv[i], "random") == 0 || std::strcmp(argv[i], "colours") == 0);
  }
  if (!known) {
    std::fprintf(stderr, "usage: %s COUNT [random] [colours]\n", argv[0]);
    return 2;
  }
  auto const count = static_cast<std::size_t>(std::atol(argv[1]));
  std::vector<std::string> names;
  if (randomNames) {
    static char const kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
    std::mt19937_64 random(20261214);
    for (std::size_t n = 0; n < count; ++n) {
      std::string name = "p";
      while (name.size() < 16) name += kChars[random() % (sizeof kChars - 1)];
      names.push_back(std::move(name));
    }
  } else {
    if (!quor::test::stdHashIsMurmur64()) {
      std::fprintf(stderr, "%s: std::hash is not the one these names aim at\n", argv[0]);
      return 1;
    }
    names = quor::test::collidingIdentifiers(count);
  }
  std::string text;
  if (colours) {
    text = "colpn [colours]\n{\ncolorsets:\n  string S = {";
    for (std::size_t n = 0; n < names.size(); ++n) text += (n ? ", \"" : "\"") + names[n] + "\"";
    text += "};\nvariables:\n  S : s;\nplaces:\n  S p = 1`all;\n  S q = 0`all;\n";
    text += "transitions:\n  t : : [p - {s}] & [q + {s}] ;\n}\n";
  } else {
    text = "pn [names]\n{\nplaces:\n";
    for (std::string const& name : names) text += "  " + name + " = 1;\n";
    text += "\ntransitions:\n  t\n    :\n    : ";
    for (std::size_t n = 0; n < names.size(); ++n) text += (n ? " & [" : "[") + names[n] + " - 1]";
    text += "\n    ;\n}\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
