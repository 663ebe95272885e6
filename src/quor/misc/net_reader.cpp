#include <quor/misc/net_reader.h>

#include <quor/andl/andl_parser.h>
#include <quor/auxi/auxi.h>
#include <quor/candl/candl_parser.h>
#include <quor/pnml/pnml_parser.h>

#include <cerrno>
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

// Tested in this order; the first ending the name ends with wins. The PRISM
// reader joins this table (".prism") when it is part of the library.
const ReaderRow kReaders[] = {
    {".andl", &readWith<quor::andl::andl_parser>},
    {".candl", &readWith<quor::candl::candl_parser>},
    {".pnml", &readWith<quor::pnml::parser>},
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
  // A reader returns false without a message when it cannot open the file;
  // the open's errno is the reason then.
  errno = 0;
  if (row->read(&builder_, fileName)) return true;
  int const error = errno;
  failure_ = error != 0 ? std::string("cannot open the file (") + std::strerror(error) + ")"
                        : "the reader stopped without a result";
  return false;
}

std::shared_ptr<quor::andl::Net> reader::get() const { return builder_.get(); }

std::string const& reader::failure() const { return failure_; }

}  // namespace quor::net
