#include <quor/misc/net_reader.h>

#include <quor/andl/andl_parser.h>
#include <quor/auxi/auxi.h>
#include <quor/candl/candl_parser.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/prism/prism_parser.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quor::net {

namespace {

// Each reader is a small object around the builder, made for one call.
template <class Parser>
bool readWith(quor::andl::builder* b, std::string const& fileName) {
  Parser parser(b);
  return parser.parse(fileName);
}

struct ReaderRow {
  const char* ending;
  bool (*read)(quor::andl::builder*, std::string const&);
};

// Tested in this order; the first ending the name ends with wins. PRISM
// models come as ".prism" and, for continuous-time models as the PRISM
// suites ship them, ".sm".
const ReaderRow kReaders[] = {
    {".andl", &readWith<quor::andl::andl_parser>}, {".candl", &readWith<quor::candl::candl_parser>},
    {".pnml", &readWith<quor::pnml::parser>},      {".prism", &readWith<quor::prism::parser>},
    {".sm", &readWith<quor::prism::parser>},
};

ReaderRow const* findReader(std::string const& fileName) {
  for (auto const& row : kReaders)
    if (quor::aux::endsWith(fileName, row.ending)) return &row;
  return nullptr;
}

}  // namespace

reader::reader() = default;
reader::~reader() = default;

bool reader::operator()(std::string const& fileName) {
  failure_.clear();
  ReaderRow const* row = findReader(fileName);
  if (!row) {
    failure_ = "unknown file type";
    return false;
  }
  if (row->read(&builder_, fileName)) return true;
  // A reader answers false without a word when it cannot open the file, and
  // after saying why when it refused what it read (the PRISM reader). Only
  // the first needs a reason here; errno after a whole read says nothing.
  errno = 0;
  if (std::FILE* f = std::fopen(fileName.c_str(), "r")) {
    std::fclose(f);
    return false;
  }
  int const error = errno;
  failure_ = "cannot open the file";
  if (error != 0) failure_ += std::string(" (") + std::strerror(error) + ")";
  return false;
}

std::shared_ptr<quor::andl::Net> reader::get() const { return builder_.get(); }

std::string const& reader::failure() const { return failure_; }

}  // namespace quor::net
