/*
 * Operations on ALEl, which holds a variable, a range [lo, hi) where kNone means no upper end, and
 * a SHIFT, NOP or ASSIGN action. It can check its fields, copy or reverse itself, mix its fields
 * into a hash seed and print itself. detail::alIdCounter returns one static counter by reference.
 */
#include <quor/dd/al.h>

#include <quor/auxi/log.h>
#include <quor/dd/dddict.h>

#include <utility>

namespace quor::dd::detail {

std::uint32_t& alIdCounter() {
  static std::uint32_t newId = 0;
  return newId;
}

}  // namespace quor::dd::detail

namespace quor::idd {

namespace {

// The magnitude of a negative shift, also for the smallest int.
std::uint32_t magnitude(std::int32_t shift) { return 0u - static_cast<std::uint32_t>(shift); }

// A bound moved by a shift; "no upper end" stays.
std::uint32_t shifted(std::uint32_t bound, std::int32_t shift) {
  // Unsigned addition wraps, so a negative shift subtracts: bound 5 with shift -2 gives 3.
  return bound == ALEl::kNone ? bound : bound + static_cast<std::uint32_t>(shift);
}

void writeEnd(std::ostream& os, std::uint32_t end) {
  if (end == ALEl::kNone)
    os << "oo";
  else
    os << end;
}

}  // namespace

void ALEl::swap(ALEl& other) {
  std::swap(var, other.var);
  std::swap(lo, other.lo);
  std::swap(hi, other.hi);
  std::swap(type, other.type);
  std::swap(shift, other.shift);
  std::swap(assignLo, other.assignLo);
  std::swap(assignHi, other.assignHi);
  std::swap(marker, other.marker);
  std::swap(id, other.id);
}

bool ALEl::checkIntegrity() const {
  if (id == kNone) {
    WARNING("id was not set?\n");
    return false;
  }
  if (type == NOP && shift != 0) {
    WARNING("NOP && shift != 0\n");
    return false;
  }
  if (type == SHIFT && shift == 0) {
    WARNING("SHIFT && shift == 0\n");
    return false;
  }
  // A negative shift must not take either bound below zero: shift -3 needs lo and hi of at least
  // 3.
  if (type == SHIFT && shift < 0) return magnitude(shift) <= hi && magnitude(shift) <= lo;
  return true;
}

// Copies every field except marker and id.
void ALEl::initAL(ALEl& other) const {
  other.var = var;
  other.type = type;
  other.lo = lo;
  other.hi = hi;
  other.assignLo = assignLo;
  other.assignHi = assignHi;
  other.shift = shift;
}

void ALEl::initRevAL(ALEl& other) const {
  other.var = var;
  other.type = type;
  // The reverse undoes the action. A SHIFT by +2 over [1,4) becomes a shift by -2 over [3,6).
  // ASSIGN swaps the source and assigned ranges, and NOP is copied unchanged.
  switch (type) {
    case SHIFT:
      other.shift = static_cast<std::int32_t>(magnitude(shift));
      other.lo = shifted(lo, shift);
      other.hi = shifted(hi, shift);
      break;
    case NOP:
      other.lo = lo;
      other.hi = hi;
      other.assignLo = assignLo;
      other.assignHi = assignHi;
      other.shift = shift;
      break;
    case ASSIGN:
      other.lo = assignLo;
      other.hi = assignHi;
      other.assignLo = lo;
      other.assignHi = hi;
      break;
  }
}

void ALEl::hash(unsigned long& seed) const {
  unsigned long const fields[] = {var,
                                  lo,
                                  hi,
                                  static_cast<unsigned long>(type),
                                  static_cast<unsigned long>(static_cast<long>(shift)),
                                  assignLo,
                                  assignHi,
                                  static_cast<unsigned long>(marker)};
  // Folds each field in with the usual hash-combine step; id is left out, so elements differing
  // only in id hash alike.
  for (unsigned long v : fields) seed ^= v + 0x9e3779b9UL + (seed << 6) + (seed >> 2);
}

void ALEl::output(std::ostream& os) const {
  // When a print dictionary is set, the variable's name is written before its number.
  if (quor::dd::DDDictionary const* dict = quor::dd::printDictionary())
    os << dict->getName(var) << " (" << var << ")";
  else
    os << var;
  os << ": [" << lo << ", ";
  writeEnd(os, hi);
  os << ") ";
  switch (type) {
    case SHIFT:
      os << "SHIFT " << shift << "\n";
      break;
    case NOP:
      os << "NOP\n";
      break;
    case ASSIGN:
      os << "ASSIGN [" << assignLo << ", ";
      writeEnd(os, assignHi);
      os << ")\n";
      break;
  }
}

}  // namespace quor::idd
