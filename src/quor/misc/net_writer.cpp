#include <quor/misc/net_writer.h>

#include <quor/andl/andl_writer.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/replace_file.h>
#include <quor/auxi/resources.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <utility>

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
  TextFloor floor;
};

// Tested in this order; the first ending the name ends with wins.
const WriterRow kWriters[] = {
    {".andl", &writeNet<quor::andl::writer>, {7, 1, 16, 1, 5, 0}},
    {".candl", &writeNet<quor::candl::writer>, {7, 1, 16, 1, 5, 0}},
    {".lola", &writeWithRegistry<quor::lola::writer>, {2, 1, 12, 1, 3, 0}},
    {".pnml", &writeWithRegistry<quor::pnml::writer>, {150, 2, 80, 2, 100, 1}},
};

// The least number of bytes `floor` says the net's text takes.
std::uint64_t leastText(quor::andl::Net const& net, TextFloor const& floor) {
  std::uint64_t bytes = 0;
  if (net.places_)
    for (auto const& p : *net.places_)
      if (p) bytes += floor.place + floor.placeNames * p->name_.size();
  if (net.transitions_)
    for (auto const& t : *net.transitions_) {
      if (!t) continue;
      std::uint64_t const name = t->name_.size();
      bytes += floor.transition + floor.transitionNames * name;
      auto const arc = [&](auto const& a) {
        if (a) bytes += floor.arc + a->place_.size() + floor.arcTransitionNames * name;
      };
      if (t->conditions_)
        for (auto const& c : *t->conditions_) arc(c);
      if (t->updates_)
        for (auto const& u : *t->updates_) arc(u);
    }
  return bytes;
}

// Refuses, before anything is written, a net whose text cannot fit in the
// free space of the target's file system (the new file is written beside
// the old one, so the old one's space does not count). Targets that are not
// regular files (a device, a pipe) are not checked.
void checkRoom(std::string const& fileName, quor::andl::Net const& net, TextFloor const& floor) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
  std::string::size_type const slash = fileName.rfind('/');
  std::string const directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : fileName.substr(0, slash);
  std::uint64_t const free = quor::aux::freeSpace(directory);
  if (free == std::numeric_limits<std::uint64_t>::max()) return;
  std::uint64_t const needed = leastText(net, floor);
  if (needed > free)
    throw quor::exc::WriteExc(QUOR_ORIGIN, "the net takes at least " +
                                               quor::aux::byteFigure(needed) + " as " + fileName +
                                               ", more than the " + quor::aux::byteFigure(free) +
                                               " free on its file system");
}

}  // namespace

writer::writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry)
    : net_(std::move(net)), registry_(registry) {}

bool writer::operator()(std::ostream& out) {
  if (!net_) return false;
  if (quor::andl::isUncoloured(net_->type_)) return quor::andl::writer(net_)(out);
  if (quor::andl::isColoured(net_->type_)) return quor::candl::writer(net_)(out);
  return false;
}

bool writer::operator()(std::string const& fileName) {
  for (auto const& row : kWriters)
    if (quor::aux::endsWith(fileName, row.ending)) {
      if (net_) checkRoom(fileName, *net_, row.floor);
      return quor::aux::writeReplacing(
          fileName, [&](std::ostream& out) { return row.write(net_, registry_, out); });
    }
  throw quor::exc::WriteExc(QUOR_ORIGIN, "File type not supported!");
}

}  // namespace quor::net
