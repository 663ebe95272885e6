#include <quor/auxi/memory.h>
#include <quor/exc/exc.h>
#include <quor/longint/longint.h>

#include <cstddef>
#include <cstring>

namespace quor::aux {

namespace {

// Whether `text` is an optional '-' followed by at least one decimal digit.
// GMP alone would also accept blanks anywhere in the text.
bool isDecimal(std::string const& text) {
  std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// GMP's limbs count against the memory cap (quor/auxi/memory.h). GMP
// cannot take a failed allocation: past the cap the limbs are still given,
// and the memory error is thrown once GMP has returned (settle).
void* gmpAllocate(std::size_t bytes) { return allocateAlways(bytes); }
void* gmpReallocate(void* block, std::size_t, std::size_t bytes) {
  return reallocateAlways(block, bytes);
}
void gmpRelease(void* block, std::size_t) { release(block); }

// Before the first number is stored, so that every limb is counted.
void countGmpMemory() {
  static bool const counted =
      (mp_set_memory_functions(&gmpAllocate, &gmpReallocate, &gmpRelease), true);
  (void)counted;
}

// Throws the memory error GMP's allocations kept. A constructor passes its
// value, which is freed first: no destructor runs for it.
void settle(mpz_ptr owned = nullptr) {
  if (!memoryErrorKept()) return;
  if (owned != nullptr) mpz_clear(owned);
  raiseKept();
}

}  // namespace

LongInt::LongInt(unsigned int a) {
  if (a != 0) {
    init();
    mpz_set_ui(value_, a);
    settle(value_);
  }
}

LongInt::LongInt(std::string const& text) {
  if (text.empty()) return;
  if (!isDecimal(text))
    throw quor::exc::ParseExc(QUOR_ORIGIN, "not a base-10 integer: '" + text + "'");
  init();
  mpz_set_str(value_, text.c_str(), 10);
  settle(value_);
}

LongInt::LongInt(LongInt const& other) {
  if (!other.isNull()) {
    init();
    mpz_set(value_, other.value_);
    settle(value_);
  }
}

LongInt::~LongInt() {
  if (set_) mpz_clear(value_);
}

void LongInt::init() {
  if (set_) return;
  countGmpMemory();
  mpz_init(value_);
  set_ = true;
}

LongInt& LongInt::operator=(LongInt const& other) {
  if (this == &other) return *this;
  if (other.set_) {
    init();
    mpz_set(value_, other.value_);
  } else if (set_) {
    mpz_set_ui(value_, 0);
  }
  settle();
  return *this;
}

LongInt& LongInt::operator=(unsigned int a) {
  if (a != 0) {
    init();
    mpz_set_ui(value_, a);
  } else if (set_) {
    mpz_set_ui(value_, 0);
  }
  settle();
  return *this;
}

LongInt& LongInt::operator+=(unsigned int a) {
  if (a == 0) return *this;
  init();
  mpz_add_ui(value_, value_, a);
  settle();
  return *this;
}

LongInt& LongInt::operator+=(LongInt const& b) {
  if (b.isNull()) return *this;
  init();
  mpz_add(value_, value_, b.value_);
  settle();
  return *this;
}

// An unset value is zero, so subtraction from it is ordinary subtraction
// from zero as well.
LongInt& LongInt::operator-=(unsigned int a) {
  if (a == 0) return *this;
  init();
  mpz_sub_ui(value_, value_, a);
  settle();
  return *this;
}

LongInt& LongInt::operator-=(LongInt const& b) {
  if (b.isNull()) return *this;
  init();
  mpz_sub(value_, value_, b.value_);
  settle();
  return *this;
}

LongInt& LongInt::operator*=(unsigned int a) {
  if (!set_) return *this;
  mpz_mul_ui(value_, value_, a);
  settle();
  return *this;
}

LongInt& LongInt::operator*=(LongInt const& b) {
  if (!set_) return *this;
  if (b.isNull()) {
    mpz_set_ui(value_, 0);
  } else {
    mpz_mul(value_, value_, b.value_);
  }
  settle();
  return *this;
}

LongInt& LongInt::operator/=(unsigned int a) {
  if (!set_) return *this;
  if (a == 0) throw quor::exc::ZeroDivisionExc(QUOR_ORIGIN, "");
  mpz_cdiv_q_ui(value_, value_, a);
  settle();
  return *this;
}

LongInt& LongInt::operator/=(LongInt const& b) {
  if (!set_) return *this;
  if (b.isNull()) throw quor::exc::ZeroDivisionExc(QUOR_ORIGIN, "");
  mpz_cdiv_q(value_, value_, b.value_);
  settle();
  return *this;
}

int LongInt::compare(LongInt const& other) const {
  if (set_ && other.set_) return mpz_cmp(value_, other.value_);
  if (set_) return mpz_sgn(value_);
  if (other.set_) return -mpz_sgn(other.value_);
  return 0;
}

bool LongInt::operator>(LongInt const& other) const { return compare(other) > 0; }

bool LongInt::operator==(LongInt const& other) const { return compare(other) == 0; }

bool LongInt::isNull() const { return !set_ || mpz_sgn(value_) == 0; }

std::string LongInt::toString(bool pretty) const {
  if (!set_) return "0";
  char* raw = mpz_get_str(nullptr, 10, value_);
  std::string text;
  try {
    text = raw;
  } catch (...) {
    release(raw);
    throw;
  }
  release(raw);
  settle();
  if (!pretty) return text;
  if (!text.empty() && text[0] == '-') return "-" + mkPretty(text.substr(1));
  return mkPretty(text);
}

LongInt operator+(LongInt const& a, LongInt const& b) {
  LongInt r(a);
  r += b;
  return r;
}

LongInt operator-(LongInt const& a, LongInt const& b) {
  LongInt r(a);
  r -= b;
  return r;
}

LongInt operator*(LongInt const& a, LongInt const& b) {
  LongInt r(a);
  r *= b;
  return r;
}

LongInt operator/(LongInt const& a, LongInt const& b) {
  LongInt r(a);
  r /= b;
  return r;
}

std::ostream& operator<<(std::ostream& os, LongInt const& l) { return os << l.toString(true); }

std::string mkPretty(std::string const& digits) {
  std::size_t n = digits.size();
  if (n < 4) return digits;
  std::string out = digits;
  std::size_t p = n - 3;
  out.insert(p, 1, ',');
  while (p > 3) {
    p -= 3;
    out.insert(p, 1, ',');
  }
  out += " (" + std::to_string(n - 1) + ")";
  return out;
}

}  // namespace quor::aux
