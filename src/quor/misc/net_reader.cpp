#include <quor/misc/net_reader.h>

#include <quor/andl/andl_parser.h>
#include <quor/prism/prism_parser.h>

#include <iterator>

namespace quor::net {

namespace {

bool endsWith(std::string const& name, std::string const& ending) {
  return name.size() >= ending.size() &&
         name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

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

// Tested in this order; the first ending the name ends with wins. The CANDL
// and PNML readers join this table (".candl", ".pnml") when they are part of
// the library. PRISM models come as ".prism" and, for continuous-time
// models as the PRISM suites ship them, ".sm".
const ReaderRow kReaders[] = {
    {".andl", &readWith<quor::andl::andl_parser>},
    {".prism", &readWith<quor::prism::parser>},
    {".sm", &readWith<quor::prism::parser>},
};

ReaderRow const* findReader(std::string const& fileName) {
  for (auto const& row : kReaders)
    if (endsWith(fileName, row.ending)) return &row;
  return nullptr;
}

}  // namespace

reader::reader() = default;
reader::~reader() = default;

bool reader::operator()(std::string const& fileName) {
  ReaderRow const* row = findReader(fileName);
  if (!row) return false;
  return row->read(&builder_, fileName);
}

std::shared_ptr<quor::andl::Net> reader::get() const { return builder_.get(); }

bool reader::hasReaderFor(std::string const& fileName) { return findReader(fileName) != nullptr; }

}  // namespace quor::net
