#include <quor/misc/net_writer.h>

#include <quor/andl/andl_writer.h>
#include <quor/andl/net_sections.h>
#include <quor/auxi/activity.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/out_buffer.h>
#include <quor/auxi/replace_file.h>
#include <quor/auxi/resources.h>
#include <quor/auxi/work_meter.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>
#include <quor/exc/printed_on_error.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::net {

namespace {

// The ANDL and CANDL writers need no registry.
template <class Writer>
bool writeNet(std::shared_ptr<quor::andl::Net> const& net, quor::functions::FunctionRegistry&,
              std::ostream& out) {
  return Writer(net)(out);
}

// The LoLA and PNML writers register the net's functions and constants in
// the caller's registry.
template <class Writer>
bool writeWithRegistry(std::shared_ptr<quor::andl::Net> const& net,
                       quor::functions::FunctionRegistry& registry, std::ostream& out) {
  Writer writer(net, registry);
  return writer(out);
}

// A row writes the whole net to the stream it is given and answers whether
// it did. The stream is a new file beside the target that replaces the
// target only once everything was written (quor::aux::writeReplacing), so a
// refusal, an exception or a full disk never costs the old file.
//
// The least text the row writes per place, transition and arc of an
// uncoloured net besides the names (and how often it writes each name),
// for telling before writing that a net cannot fit on the file system.
struct TextFloor {
  std::uint64_t place, placeNames;
  std::uint64_t transition, transitionNames;
  std::uint64_t arc, arcTransitionNames;
};

struct WriterRow {
  const char* ending;
  bool (*write)(std::shared_ptr<quor::andl::Net> const&, quor::functions::FunctionRegistry&,
                std::ostream&);
  std::unique_ptr<quor::andl::net_sections> (*sections)(quor::functions::FunctionRegistry&);
  TextFloor floor;
  // The writer computes the net's functions and constants.
  bool computesValues;
  // The net classes (NetType, bit per value) the writer holds.
  std::uint32_t classes;
  // The writer writes the transitions' rates and the net's functions.
  bool writesRates;
  // Whether the pieces write every net unfolded from a coloured net as
  // the whole writer does; null: always.
  bool (*streams)(quor::andl::Net const&);
  // What the pieces hold besides their output of a net of so many places
  // and transitions; null: nothing that grows with the net.
  std::uint64_t (*held)(std::uint64_t places, std::uint64_t transitions);
};

// The ANDL and CANDL pieces need no registry.
template <class Writer>
std::unique_ptr<quor::andl::net_sections> sectionsOf(quor::functions::FunctionRegistry&) {
  return Writer::sections();
}

// Tested in this order; the first ending the name ends with wins.
const WriterRow kWriters[] = {
    {".andl",
     &writeNet<quor::andl::writer>,
     &sectionsOf<quor::andl::writer>,
     {7, 1, 16, 1, 5, 0},
     false,
     0x00FF,  // pn .. tpn
     true,
     nullptr,
     nullptr},
    {".candl",
     &writeNet<quor::candl::writer>,
     &sectionsOf<quor::candl::writer>,
     {7, 1, 16, 1, 5, 0},
     false,
     0xFF00,  // colpn .. coltpn
     true,
     nullptr,
     nullptr},
    {".lola",
     &writeWithRegistry<quor::lola::writer>,
     &quor::lola::writer::sections,
     {2, 1, 12, 1, 3, 0},
     true,
     0x1F,  // pn .. xspn
     false,
     nullptr,
     nullptr},
    {".pnml",
     &writeWithRegistry<quor::pnml::writer>,
     &quor::pnml::writer::sections,
     {150, 2, 80, 2, 100, 1},
     true,
     0x1,  // pn
     false,
     &quor::pnml::writer::streams,
     &quor::pnml::writer::sectionBytes},
};

WriterRow const* rowOf(std::string const& fileName) {
  for (auto const& row : kWriters)
    if (quor::aux::endsWith(fileName, row.ending)) return &row;
  return nullptr;
}

// The least number of bytes `floor` says a place's text takes.
std::uint64_t leastText(quor::andl::Place const& p, TextFloor const& floor) {
  return floor.place + floor.placeNames * p.name_.size();
}

// The least number of bytes `floor` says a transition's text takes, with
// its arcs.
std::uint64_t leastText(quor::andl::Transition const& t, TextFloor const& floor) {
  std::uint64_t const name = t.name_.size();
  std::uint64_t bytes = floor.transition + floor.transitionNames * name;
  auto const arc = [&](auto const& a) {
    if (a) bytes += floor.arc + a->place_.size() + floor.arcTransitionNames * name;
  };
  if (t.conditions_)
    for (auto const& c : *t.conditions_) arc(c);
  if (t.updates_)
    for (auto const& u : *t.updates_) arc(u);
  return bytes;
}

// The least number of bytes `floor` says the net's text takes. A walk
// over millions of elements: it ticks the work meter, which polls the
// interrupt flag.
std::uint64_t leastText(quor::andl::Net const& net, TextFloor const& floor) {
  std::uint64_t bytes = 0;
  if (net.places_) {
    quor::aux::work::Passes passes(net.places_->size());
    for (auto const& p : *net.places_) {
      passes.pass();
      if (p) bytes += leastText(*p, floor);
    }
  }
  if (net.transitions_) {
    quor::aux::work::Passes passes(net.transitions_->size());
    for (auto const& t : *net.transitions_) {
      passes.pass();
      if (t) bytes += leastText(*t, floor);
    }
  }
  return bytes;
}

// The free space of the file system a new file beside `fileName` goes to;
// the largest number where the target is not a regular file (a device, a
// pipe: not checked) or the space is not known.
std::uint64_t freeBeside(std::string const& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::numeric_limits<std::uint64_t>::max();
  std::string::size_type const slash = fileName.rfind('/');
  std::string const directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : fileName.substr(0, slash);
  return quor::aux::freeSpace(directory);
}

// Refuses, before anything is written, a net whose text (at least `needed`
// bytes) cannot fit in the `free` space of the target's file system (the
// new file is written beside the old one, so the old one's space does not
// count).
void checkRoom(std::string const& fileName, std::uint64_t needed, std::uint64_t free) {
  if (free == std::numeric_limits<std::uint64_t>::max()) return;
  if (needed > free)
    throw quor::exc::WriteExc(QUOR_ORIGIN, "the net takes at least " +
                                               quor::aux::byteFigure(needed) + " as " + fileName +
                                               ", more than the " + quor::aux::byteFigure(free) +
                                               " free on its file system");
}

// A stream that only counts what it is given.
class counting_buffer : public std::streambuf {
 public:
  std::uint64_t count() const { return count_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count_;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(char const*, std::streamsize n) override {
    count_ += static_cast<std::uint64_t>(n);
    return n;
  }

 private:
  std::uint64_t count_ = 0;
};

// The bytes of the text before the transitions: `sections`' head and
// places, checked as they are written.
std::uint64_t prefixSize(quor::andl::net_sections& sections, quor::andl::Net const& head,
                         std::vector<quor::andl::Place const*> const& places) {
  counting_buffer counter;
  std::ostream counted(&counter);
  {
    quor::aux::OutBuffer out(counted);
    sections.head(out, head);
    sections.places(out, head, places);
  }
  return counter.count();
}

// Whether the process may write files of a limited size only (ulimit -f).
bool fileSizeLimited() {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

struct unfolding_writer::State {
  State(std::string name, quor::functions::FunctionRegistry& r)
      : fileName(std::move(name)), registry(r), row(rowOf(fileName)) {}

  std::string fileName;
  quor::functions::FunctionRegistry& registry;
  WriterRow const* row;
  std::uint64_t free = 0;
  std::unique_ptr<quor::aux::ReplaceFile> file;
  std::unique_ptr<quor::andl::net_sections> sections;
  std::unique_ptr<quor::aux::OutBuffer> out;
  quor::andl::Net const* head = nullptr;
  std::vector<quor::andl::Place const*> const* expected = nullptr;
  // Where the transitions start: after the text of the head and of every
  // place, when that could be made and may be; the places then written
  // may differ. 0 otherwise.
  std::uint64_t reserved = 0;
  std::uint64_t least = 0;  // the least text of the transitions so far
  std::size_t transitions = 0;
  // The first failure of the writer, kept until the net is done, when the
  // whole-net writer would have met it: the head's, or that of the
  // transition numbered failedAt.
  std::exception_ptr headError;
  std::exception_ptr transitionError;
  std::size_t failedAt = quor::andl::net_sections::kNone;

  // Whether `text` is in what the transitions wrote so far: a scan of the
  // file, for the rare check that needs it.
  bool written(std::string_view text) {
    out->drain();
    std::uint64_t const end = file->offset();
    std::vector<char> block(std::max<std::size_t>(std::size_t(1) << 20, 2 * text.size()));
    std::size_t kept = 0;  // the end of the last block, which a match may span
    for (std::uint64_t at = reserved; at < end;) {
      std::size_t const room = block.size() - kept;
      std::size_t const n =
          file->read(at, block.data() + kept,
                     static_cast<std::size_t>(std::min<std::uint64_t>(room, end - at)));
      if (n == 0) return false;
      std::string_view const seen(block.data(), kept + n);
      if (seen.find(text) != std::string_view::npos) return true;
      at += n;
      kept = std::min(seen.size(), text.size() - 1);
      std::memmove(block.data(), block.data() + seen.size() - kept, kept);
    }
    return false;
  }
};

unfolding_writer::unfolding_writer(std::string const& fileName,
                                   quor::functions::FunctionRegistry& registry)
    : state_(std::make_unique<State>(fileName, registry)) {
  State& s = *state_;
  // A target that is no regular file (a pipe, a device) is left alone
  // here: opening it would start its reader, and the whole-net writer
  // opens it once, later.
  if (s.row == nullptr || quor::aux::ReplaceFile::writesInPlace(fileName)) return;
  s.free = freeBeside(fileName);
  s.file = std::make_unique<quor::aux::ReplaceFile>(fileName);
  if (!s.file->positionable()) s.file.reset();
}

unfolding_writer::~unfolding_writer() = default;

bool unfolding_writer::ready() const { return state_->file != nullptr; }

bool unfolding_writer::streams(quor::andl::Net const& coloured) const {
  WriterRow const* row = state_->row;
  return row != nullptr && (row->streams == nullptr || row->streams(coloured));
}

std::uint64_t unfolding_writer::heldBytes(std::uint64_t places, std::uint64_t transitions) const {
  // The output block, the block that moves the transitions behind the
  // places in the end, the list of the places written, and what the
  // format's pieces hold.
  WriterRow const* row = state_->row;
  std::uint64_t const blocks = 2 * quor::aux::OutBuffer::kDefaultCapacity;
  return blocks + 8 * places + (row != nullptr && row->held ? row->held(places, transitions) : 0);
}

namespace {

// Keeps the first failure of a piece, called in its catch block after
// quor::aux::passRunLimits: a run limit goes on at once, since the
// unfolding would otherwise go on to its end past it.
void keep(std::exception_ptr& kept) {
  if (!kept) kept = std::current_exception();
}

}  // namespace

void unfolding_writer::begin(quor::andl::Net const& head,
                             std::vector<quor::andl::Place const*> const& places) {
  State& s = *state_;
  // Its memory and work (the places measured, the head written, the id
  // tables filled) are the file's, and an error here names it.
  quor::aux::activity const doing("writing ", s.fileName);
  s.head = &head;
  s.expected = &places;
  s.sections = s.row->sections(s.registry);
  try {
    // A piece object of its own: the measuring must not change the state
    // of the one that writes. Under a file-size limit no room is made:
    // places that no arc touches would make the file outgrow the one the
    // whole-net writer makes, and refuse a net that fits. The transitions
    // then move behind the places at the end.
    s.reserved = fileSizeLimited() ? 0 : prefixSize(*s.row->sections(s.registry), head, places);
  } catch (...) {
    quor::aux::passRunLimits();
    s.reserved = 0;  // the places are refused, or another net's are written
  }
  try {
    counting_buffer discarded;
    std::ostream nowhere(&discarded);
    quor::aux::OutBuffer out(nowhere);
    s.sections->head(out, head);
  } catch (...) {
    quor::aux::passRunLimits();
    keep(s.headError);
  }
  s.sections->expect(places);
  s.sections->lookBack([&s](std::string_view text) { return s.written(text); });
  s.file->seek(s.reserved);
  s.out = std::make_unique<quor::aux::OutBuffer>(s.file->stream());
}

void unfolding_writer::transition(quor::andl::Transition const& transition) {
  State& s = *state_;
  s.least += leastText(transition, s.row->floor);
  std::size_t const number = s.transitions++;
  if (s.headError || s.transitionError) return;
  try {
    s.sections->transition(*s.out, transition);
  } catch (...) {
    quor::aux::passRunLimits();
    keep(s.transitionError);
    s.failedAt = number;
  }
}

bool unfolding_writer::finish(quor::andl::Net const& net) {
  State& s = *state_;
  quor::aux::activity const doing("writing ", s.fileName);
  s.out->drain();
  s.out.reset();
  std::vector<quor::andl::Place const*> places;
  std::uint64_t least = s.least;
  if (net.places_)
    for (auto const& p : *net.places_)
      if (p) {
        places.push_back(p.get());
        least += leastText(*p, s.row->floor);
      }
  checkRoom(s.fileName, least, s.free);

  quor::aux::ReplaceFile& file = *s.file;
  auto const reportWriteError = [&] {
    if (!file.error().empty())
      std::cout << "Error writing file " << s.fileName << " (" << file.error() << ")\n";
  };
  try {
    quor::exc::printedOnError([&] {
      if (s.headError) std::rethrow_exception(s.headError);
      std::uint64_t const end = file.offset();
      std::uint64_t const length = end > s.reserved ? end - s.reserved : 0;
      // The transitions move to where the places written end, unless all
      // places are written and the room was measured with them.
      std::uint64_t const start = s.reserved != 0 && places.size() == s.expected->size()
                                      ? s.reserved
                                      : prefixSize(*s.row->sections(s.registry), net, places);
      file.move(s.reserved, start, length);
      file.seek(0);
      {
        quor::aux::OutBuffer out(file.stream());
        s.sections->head(out, net);
        s.sections->places(out, net, places);
      }
      std::exception_ptr late;
      std::size_t const lateAt = s.sections->lateFailure(late);
      if (late && lateAt <= s.failedAt) std::rethrow_exception(late);
      if (s.transitionError) std::rethrow_exception(s.transitionError);
      file.seek(start + length);
      {
        quor::aux::OutBuffer out(file.stream());
        s.sections->tail(out, net);
      }
      file.truncate();
    });
  } catch (...) {
    reportWriteError();
    throw;
  }
  if (file.stream().fail() || !file.commit()) {
    reportWriteError();
    return false;
  }
  return true;
}

bool computesValues(std::string const& fileName) {
  WriterRow const* row = rowOf(fileName);
  return row != nullptr && row->computesValues;
}

bool writesRates(std::string const& fileName) {
  WriterRow const* row = rowOf(fileName);
  return row == nullptr || row->writesRates;
}

void checkClass(std::string const& fileName, quor::andl::NetType type) {
  WriterRow const* row = rowOf(fileName);
  auto const value = static_cast<std::int32_t>(type);
  if (row == nullptr || value < 0 || value > 15 || (row->classes >> value & 1u) != 0) return;
  std::string held;
  for (std::int32_t c = 0; c < 16; ++c)
    if ((row->classes >> c & 1u) != 0)
      held += (held.empty() ? "" : ", ") +
              std::string(quor::andl::classKeyword(static_cast<quor::andl::NetType>(c)));
  throw quor::exc::WriteExc(QUOR_ORIGIN, "a net of class " +
                                             std::string(quor::andl::classKeyword(type)) +
                                             " cannot be written to " + fileName + ": the " +
                                             row->ending + " writer holds the classes " + held);
}

writer::writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry)
    : net_(std::move(net)), registry_(registry) {}

bool writer::operator()(std::ostream& out) {
  quor::aux::work::Run const workRun;
  if (!net_) return false;
  if (quor::andl::isUncoloured(net_->type_)) return quor::andl::writer(net_)(out);
  if (quor::andl::isColoured(net_->type_)) return quor::candl::writer(net_)(out);
  return false;
}

bool writer::operator()(std::string const& fileName) {
  quor::aux::work::Run const workRun;
  quor::aux::activity const doing("writing ", fileName);
  WriterRow const* row = rowOf(fileName);
  if (row == nullptr) throw quor::exc::WriteExc(QUOR_ORIGIN, "File type not supported!");
  if (net_) checkRoom(fileName, leastText(*net_, row->floor), freeBeside(fileName));
  return quor::aux::writeReplacing(
      fileName, [&](std::ostream& out) { return row->write(net_, registry_, out); });
}

}  // namespace quor::net
