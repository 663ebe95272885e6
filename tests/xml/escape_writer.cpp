// Writes texts through the library's XML writers, for the scaling table
// (scripts/linearity): no path of the program writes a text that needs
// escaping, since names reach the writers as identifiers, so the cost of
// escaping is measured here, on the writers themselves.
//
//   xml_escape_writer -f TEXTS (--tree | --stream) -o OUT
//
// Each line of TEXTS becomes an element <t v="line">line</t>: the line is
// escaped once as an attribute value and once as a text. --tree builds the
// document as a tree and writes it with quor::xml::writer; --stream gives
// it part by part to quor::xml::stream_writer. The exit status is 0 when
// the document was written, 1 otherwise, 2 on a bad argument.

#include <quor/xml/xml_tree.h>
#include <quor/xml/xml_writer.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

int usage() {
  std::cerr << "usage: xml_escape_writer -f TEXTS (--tree | --stream) -o OUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out, mode;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc)
      in = argv[++i];
    else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
      out = argv[++i];
    else if (std::strcmp(argv[i], "--tree") == 0 || std::strcmp(argv[i], "--stream") == 0)
      mode = argv[i];
    else
      return usage();
  }
  if (in.empty() || out.empty() || mode.empty()) return usage();
  std::ifstream texts(in, std::ios::binary);
  if (!texts) {
    std::cerr << in << ": cannot be opened\n";
    return 1;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(texts, line);) lines.push_back(std::move(line));

  try {
    if (mode == "--tree") {
      auto root = std::make_shared<quor::xml::midi_xml>(
          "texts", std::vector<quor::xml::midi_xml_attribute>{},
          std::vector<quor::xml::midi_xml_node>{});
      for (auto& line : lines) {
        auto t = std::make_shared<quor::xml::midi_xml>(
            "t", std::vector<quor::xml::midi_xml_attribute>{{"v", line}},
            std::vector<quor::xml::midi_xml_node>{quor::xml::midi_xml_node(line)});
        root->children_.emplace_back(std::move(t));
      }
      return quor::xml::writer(root)(out) ? 0 : 1;
    }
    std::ofstream os(out, std::ios::binary | std::ios::trunc);
    {
      quor::xml::stream_writer w(os);
      w.declaration();
      w.start("texts");
      w.endOpen();
      for (auto const& line : lines) {
        w.start("t");
        w.attribute("v", line);
        w.endOpen();
        w.text(line);
        w.close("t");
      }
      w.close("texts");
    }
    os.close();
    return os ? 0 : 1;
  } catch (std::exception const& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
