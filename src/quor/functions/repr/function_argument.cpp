/*
 * Stores a function argument as a vector of unsigned values indexed by variable id. Writes grow
 * the vector as needed, and reads past its end give 0. The base FunctionArgument reports every id
 * as contained. VectorBasedFunctionArgument fills the Impl hooks; add also raises maxVarId_, while
 * set does not. Both writers refuse the id 0xFFFFFFFF before any state changes, and operator<<
 * writes through the argument's print.
 */
#include <quor/functions/repr/function_argument.h>

#include <iostream>

#include <quor/exc/exc.h>

namespace quor::functions {

FunctionArgument::~FunctionArgument() = default;

bool FunctionArgument::contains(unsigned) const { return true; }

VectorBasedFunctionArgument::VectorBasedFunctionArgument(unsigned maxVarId) : maxVarId_(maxVarId) {}

VectorBasedFunctionArgument::~VectorBasedFunctionArgument() = default;

namespace {

// id + 1 positions cannot be counted in 32 bits for the unset id, and it is
// never a variable's position anyway.
void refuseUnsetId(unsigned id) {
  if (id == 0xFFFFFFFFu)
    throw quor::exc::Exc(QUOR_ORIGIN,
                         "VectorBasedFunctionArgument: variable id 4294967295 is the unset id, "
                         "not a position");
}

}  // namespace

void VectorBasedFunctionArgument::setImpl(unsigned value, unsigned id) {
  refuseUnsetId(id);
  // Resizing to id + 1 pads with zeros, so id 4 on a two-element vector gives size 5 with slots 2
  // and 3 at 0. Without the size_t cast, id + 1 would wrap.
  if (id >= values_.size()) values_.resize(static_cast<std::size_t>(id) + 1, 0u);
  values_[id] = value;
}

unsigned VectorBasedFunctionArgument::getImpl(unsigned id) const {
  // An id past the end is logged to standard output and read as 0, the same value that padding
  // gives.
  if (id >= values_.size()) {
    std::cout << "VectorBasedFunctionArgument::get(" << id << ") >= " << values_.size()
              << std::endl;
    return 0;
  }
  return values_[id];
}

void VectorBasedFunctionArgument::initImpl() {}

unsigned VectorBasedFunctionArgument::translateImpl(std::string name) {
  auto it = varIds_.find(name);
  // An unknown name maps to 0xFFFFFFFF, the one id that both writers refuse.
  return it == varIds_.end() ? 0xFFFFFFFFu : it->second;
}

void VectorBasedFunctionArgument::addImpl(unsigned value, unsigned id) {
  // Refuse before anything changes, so a refused add leaves no trace.
  refuseUnsetId(id);
  // maxVarId_ only ever grows; a smaller id leaves it as it is.
  if (id > maxVarId_) maxVarId_ = id;
  if (id >= values_.size()) values_.resize(static_cast<std::size_t>(id) + 1, 0u);
  values_[id] = value;
}

void VectorBasedFunctionArgument::printImpl(std::ostream& os) const {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i > 0) os << ",";
    os << values_[i];
  }
}

void VectorBasedFunctionArgument::clearImpl() { values_.clear(); }

std::ostream& operator<<(std::ostream& os, FunctionArgument& argument) {
  argument.print(os);
  return os;
}

}  // namespace quor::functions
