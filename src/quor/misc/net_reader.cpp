#include <quor/misc/net_reader.h>

#include <quor/andl/andl_parser.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/read_file.h>
#include <quor/auxi/work_meter.h>
#include <quor/candl/candl_parser.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/prism/prism_parser.h>

namespace quor::net {

namespace {

// Each reader is a small object around the builder, made for one call.
template <class Parser>
bool readWith(quor::andl::builder* b, std::string const& fileName) {
  Parser parser(b);
  return parser.parse(fileName);
}

// A place/transition net is read without the whole XML tree where its
// document allows; the net is the same either way.
bool readPnml(quor::andl::builder* b, std::string const& fileName) {
  quor::pnml::parser parser(b);
  return parser.parseStreaming(fileName);
}

struct ReaderRow {
  const char* ending;
  bool (*read)(quor::andl::builder*, std::string const&);
};

// Tested in this order; the first ending the name ends with wins. PRISM
// models come as ".prism" and, for continuous-time models as the PRISM
// suites ship them, ".sm".
const ReaderRow kReaders[] = {
    {".andl", &readWith<quor::andl::andl_parser>},
    {".candl", &readWith<quor::candl::candl_parser>},
    {".pnml", &readPnml},
    {".prism", &readWith<quor::prism::parser>},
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
  quor::aux::work::Run const workRun;
  failure_.clear();
  ReaderRow const* row = findReader(fileName);
  if (!row) {
    failure_ = "unknown file type";
    return false;
  }
  // Readers answer false without a word when they cannot open the file, and
  // a scanner reading a directory fails without the system's reason: both
  // are told here. The hold opens an input that cannot be opened twice (a
  // FIFO) once for every read of the reader.
  quor::aux::InputHold const input(fileName);
  if (input.problem().empty()) {
    if (row->read(&builder_, fileName)) return true;
    // A reader that refused what it read (the PRISM reader) has said why;
    // one that could not open the file (it went meanwhile) has not.
    std::string const problem = quor::aux::inputProblem(fileName);
    if (problem.empty()) return false;
    failure_ = "cannot open the file (" + problem + ")";
    return false;
  }
  failure_ = "cannot open the file (" + input.problem() + ")";
  return false;
}

std::shared_ptr<quor::andl::Net> reader::get() const { return builder_.get(); }

std::string const& reader::failure() const { return failure_; }

}  // namespace quor::net
