#include <quor/misc/net_writer.h>

#include <quor/andl/andl_writer.h>
#include <quor/auxi/auxi.h>
#include <quor/auxi/replace_file.h>
#include <quor/exc/exc.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_writer.h>

#include <ostream>
#include <utility>

namespace quor::net {

namespace {

bool writeAndl(std::shared_ptr<quor::andl::Net> const& net, quor::functions::FunctionRegistry&,
               std::ostream& out) {
  return quor::andl::writer(net)(out);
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

// Tested in this order; the first ending the name ends with wins. The CANDL
// writer joins this table (".candl") when it is part of the library.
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
  if (quor::andl::isUncoloured(net_->type_)) return quor::andl::writer(net_)(out);
  // Coloured classes (8 to 15) are written as CANDL once that writer is part
  // of the library; until then they, like any other value, write nothing.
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
