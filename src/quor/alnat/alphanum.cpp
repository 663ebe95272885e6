/*
 * Compares two NUL-terminated strings like strcmp, except that digit runs met at the same point on
 * both sides compare by numeric value; other bytes compare as signed chars.
 */
#include <quor/alnat/alphanum.h>

#include <climits>
#include <cstdint>

namespace alnat::impl {

int alphanum_impl(char const* l, char const* r) {
  bool textMode = true;
  for (;;) {
    if (*l == '\0') return *r == '\0' ? 0 : -1;
    if (*r == '\0') return +1;

    if (textMode) {
      while (*l != '\0' && *r != '\0') {
        bool ld = alphanum_isdigit(*l);
        bool rd = alphanum_isdigit(*r);
        if (ld && rd) {
          textMode = false;
          break;
        }
        // Where only one side has a digit, that side sorts first: "a1" comes before "ab".
        if (ld) return -1;
        if (rd) return +1;
        int diff = static_cast<int>(static_cast<signed char>(*l)) -
                   static_cast<int>(static_cast<signed char>(*r));
        if (diff != 0) return diff;
        ++l;
        ++r;
      }
    } else {
      std::uint64_t lv = 0;
      for (; alphanum_isdigit(*l); ++l) lv = lv * 10 + static_cast<std::uint64_t>(*l - '0');
      std::uint64_t rv = 0;
      for (; alphanum_isdigit(*r); ++r) rv = rv * 10 + static_cast<std::uint64_t>(*r - '0');
      if (lv != rv) {
        if (lv < rv) {
          std::uint64_t d = rv - lv;
          // The gap is returned, clamped to the int range: 3 against 10 returns -7.
          return d <= static_cast<std::uint64_t>(INT_MAX) ? -static_cast<int>(d) : INT_MIN;
        }
        std::uint64_t d = lv - rv;
        return d <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(d) : INT_MAX;
      }
      // Equal numbers such as "007" and "7" count as equal, and text comparison resumes after
      // them.
      textMode = true;
    }
  }
}

}  // namespace alnat::impl
