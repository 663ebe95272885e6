#include <quor/misc/net_writer.h>

#include <quor/andl/andl_writer.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/replace_file.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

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
struct WriterRow {
  const char* ending;
  bool (*write)(std::shared_ptr<quor::andl::Net> const&, quor::functions::FunctionRegistry&,
                std::ostream&);
};

// Tested in this order; the first ending the name ends with wins.
const WriterRow kWriters[] = {
    {".andl", &writeNet<quor::andl::writer>},
    {".candl", &writeNet<quor::candl::writer>},
    {".lola", &writeWithRegistry<quor::lola::writer>},
    {".pnml", &writeWithRegistry<quor::pnml::writer>},
};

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
    if (quor::aux::endsWith(fileName, row.ending))
      return quor::aux::writeReplacing(
          fileName, [&](std::ostream& out) { return row.write(net_, registry_, out); });
  throw quor::exc::WriteExc(QUOR_ORIGIN, "File type not supported!");
}

}  // namespace quor::net
