#include <quor/misc/net_writer.h>

#include <quor/andl/andl_writer.h>
#include <quor/exc/exc.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

#include <cstdint>
#include <ostream>
#include <utility>

namespace quor::net {

namespace {

bool endsWith(std::string const& name, std::string const& ending) {
  return name.size() >= ending.size() &&
         name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

bool writeAndl(std::shared_ptr<quor::andl::Net> const& net, quor::functions::FunctionRegistry&,
               std::string const& fileName) {
  return quor::andl::writer(net)(fileName);
}

// The LoLA and PNML writers register the net's functions and constants in
// the caller's registry.
template <class Writer>
bool writeWithRegistry(std::shared_ptr<quor::andl::Net> const& net,
                       quor::functions::FunctionRegistry& registry, std::string const& fileName) {
  Writer writer(net, registry);
  return writer(fileName);
}

struct WriterRow {
  const char* ending;
  bool (*write)(std::shared_ptr<quor::andl::Net> const&, quor::functions::FunctionRegistry&,
                std::string const&);
};

// Tested in this order; the first ending the name ends with wins. The CANDL,
// LoLA and PNML writers join this table (".candl", ".lola", ".pnml") when
// they are part of the library; the last two take the registry.
const WriterRow kWriters[] = {
    {".andl", &writeAndl},
    {".lola", &writeWithRegistry<quor::lola::writer>},
    {".pnml", &writeWithRegistry<quor::pnml::writer>},
};

}  // namespace

writer::writer(std::shared_ptr<quor::andl::Net> net, quor::functions::FunctionRegistry& registry)
    : net_(std::move(net)), registry_(registry) {}

bool writer::operator()(std::ostream& out) {
  if (!net_) return false;
  auto const type = static_cast<std::int32_t>(net_->type_);
  if (type >= 0 && type <= 7) return quor::andl::writer(net_)(out);
  // Coloured classes (8 to 15) are written as CANDL once that writer is part
  // of the library; until then they, like any other value, write nothing.
  return false;
}

bool writer::operator()(std::string const& fileName) {
  for (auto const& row : kWriters)
    if (endsWith(fileName, row.ending)) return row.write(net_, registry_, fileName);
  throw quor::exc::WriteExc(QUOR_ORIGIN, "File type not supported!");
}

}  // namespace quor::net
