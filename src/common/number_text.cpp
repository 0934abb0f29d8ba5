// The general number text and the digit rounding behind it.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/number_digits.h"
#include "common/text.h"

namespace zonte {

namespace {

// The parts of an x87 extended value: 64-bit significand with its explicit
// integer bit, 15-bit biased exponent, sign.
struct ExtendedParts {
  uint64_t mantissa;
  int biasedExponent;
  bool negative;
};

static_assert(sizeof(long double) >= 10, "the number text expects x87 extended precision");

ExtendedParts Decompose(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  ExtendedParts parts;
  std::memcpy(&parts.mantissa, bytes, 8);
  const unsigned signExponent = bytes[8] | (bytes[9] << 8);
  parts.biasedExponent = static_cast<int>(signExponent & 0x7FFF);
  parts.negative = (signExponent & 0x8000) != 0;
  return parts;
}

constexpr int kExponentBias = 16383;
constexpr uint64_t kTen14 = 100000000000000ull;
constexpr uint64_t kTen15 = 1000000000000000ull;

// floor(log2 |value|) of a finite non-zero value: its significand is
// mantissa * 2^binaryShift.
int BinaryShift(const ExtendedParts& parts) {
  return (parts.biasedExponent == 0 ? 1 : parts.biasedExponent) - kExponentBias - 63;
}

int Log2Floor(uint64_t mantissa, int binaryShift) {
  return 63 - __builtin_clzll(mantissa) + binaryShift;
}

// floor(x * log10 2) + 1: the decimal exponent e of 0.d1d2... * 10^e, or
// one less. The callers correct it.
int EstimateDecimalExponent(int log2Floor) {
  return ((log2Floor * 78913) >> 18) + 1;
}

void SetDigits(DecimalDigits& result, uint64_t rounded, int exponent) {
  // rounded has 15 digits; 10^15 is the carry out of all nines.
  if (rounded >= kTen15) {
    rounded /= 10;
    ++exponent;
  }
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t high = static_cast<uint32_t>(rounded / 100000000u);  // 7 digits
  uint32_t low = static_cast<uint32_t>(rounded % 100000000u);   // 8 digits
  char* out = result.digits;
  out[0] = static_cast<char>('0' + high / 1000000);
  high %= 1000000;
  for (int i = 2; i >= 0; --i) {
    std::memcpy(out + 1 + 2 * i, kPairs + 2 * (high % 100), 2);
    high /= 100;
  }
  for (int i = 3; i >= 0; --i) {
    std::memcpy(out + 7 + 2 * i, kPairs + 2 * (low % 100), 2);
    low /= 100;
  }
  int count = 15;
  while (count > 1 && out[count - 1] == '0') --count;
  result.count = count;
  result.exponent = exponent;
  result.kind = DecimalDigits::Kind::kFinite;
}

// Returns true when the value needs no digits (zero, NaN, infinity).
bool ClassifySpecial(const ExtendedParts& parts, DecimalDigits& result) {
  result.negative = parts.negative;
  if (parts.biasedExponent == 0x7FFF) {
    result.kind =
        (parts.mantissa << 1) == 0 ? DecimalDigits::Kind::kInfinity : DecimalDigits::Kind::kNaN;
    return true;
  }
  // An unnormal (integer bit clear with a non-zero exponent) is not produced
  // by arithmetic; read as its significand says, it is still a number.
  if (parts.mantissa == 0) {
    result.kind = DecimalDigits::Kind::kZero;
    return true;
  }
  return false;
}

// ---- The exact path: unsigned big integers in 32-bit limbs, little end first.

// Fixed capacity: the largest operand is an extended value's significand
// times 2^16446 or 10^4966 plus the 2^58 of the division, below 17000 bits.
class BigUint {
 public:
  explicit BigUint(uint64_t value) {
    while (value) {
      limbs_[size_++] = static_cast<uint32_t>(value);
      value >>= 32;
    }
  }

  void MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      uint64_t product = static_cast<uint64_t>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry) Push(static_cast<uint32_t>(carry));
  }

  void MultiplyPow10(int power) {
    for (; power >= 9; power -= 9) MultiplySmall(1000000000u);
    static constexpr uint32_t kSmall[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};
    if (power > 0) MultiplySmall(kSmall[power]);
  }

  void ShiftLeft(int bits) {
    if (size_ == 0 || bits == 0) return;
    const int words = bits / 32, rest = bits % 32;
    if (rest) {
      uint32_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        uint32_t next = limbs_[i] >> (32 - rest);
        limbs_[i] = (limbs_[i] << rest) | carry;
        carry = next;
      }
      if (carry) Push(carry);
    }
    if (words) {
      ZONTE_ASSERT(size_ + words <= kCapacity);
      std::memmove(limbs_ + words, limbs_, size_ * sizeof(uint32_t));
      std::memset(limbs_, 0, words * sizeof(uint32_t));
      size_ += words;
    }
  }

  void ShiftRightOne() {
    for (int i = 0; i < size_; ++i) {
      limbs_[i] >>= 1;
      if (i + 1 < size_) limbs_[i] |= limbs_[i + 1] << 31;
    }
    Normalize();
  }

  int Compare(const BigUint& other) const {
    if (size_ != other.size_) return size_ < other.size_ ? -1 : 1;
    for (int i = size_; i-- > 0;)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    return 0;
  }

  void Subtract(const BigUint& other) {  // requires *this >= other
    uint32_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const uint64_t subtrahend =
          static_cast<uint64_t>(i < other.size_ ? other.limbs_[i] : 0) + borrow;
      borrow = limbs_[i] < subtrahend;
      limbs_[i] = static_cast<uint32_t>(limbs_[i] - subtrahend);
    }
    Normalize();
  }

 private:
  static constexpr int kCapacity = 540;

  void Push(uint32_t limb) {
    ZONTE_ASSERT(size_ < kCapacity);
    limbs_[size_++] = limb;
  }
  void Normalize() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  uint32_t limbs_[kCapacity];
  int size_ = 0;
};

// |value| * 10^(15 - exponent) = numerator / denominator, divided with the
// remainder compared against half the denominator.
struct ExactQuotient {
  uint64_t quotient;
  bool halfOrMore;
};

ExactQuotient DivideScaled(uint64_t mantissa, int binaryShift, int exponent) {
  const int power = 15 - exponent;
  BigUint numerator(mantissa), denominator(1);
  if (binaryShift > 0) numerator.ShiftLeft(binaryShift);
  if (binaryShift < 0) denominator.ShiftLeft(-binaryShift);
  if (power > 0) numerator.MultiplyPow10(power);
  if (power < 0) denominator.MultiplyPow10(-power);
  // The quotient stays below 10^17 < 2^57 because the exponent estimate is
  // off by at most one.
  constexpr int kTopBit = 57;
  BigUint shifted = denominator;
  shifted.ShiftLeft(kTopBit);
  uint64_t quotient = 0;
  for (int bit = kTopBit; bit >= 0; --bit) {
    if (numerator.Compare(shifted) >= 0) {
      numerator.Subtract(shifted);
      quotient |= uint64_t{1} << bit;
    }
    shifted.ShiftRightOne();
  }
  numerator.ShiftLeft(1);  // twice the remainder
  return {quotient, numerator.Compare(denominator) >= 0};
}

// ---- The integer path: the same division as the exact path, in 128 bits,
// for the magnitudes of measured values (about 1e-5 to 1e15). There
// |value| * 10^(15 - exponent) is mantissa * 10^p / 2^t with 10^p below 2^64
// and t below 128, so the product has 128 bits and the division is a shift.

struct Uint128 {
  uint64_t high;
  uint64_t low;
};

Uint128 Multiply64(uint64_t a, uint64_t b) {
  const uint64_t aLow = static_cast<uint32_t>(a), aHigh = a >> 32;
  const uint64_t bLow = static_cast<uint32_t>(b), bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  const uint64_t middle =
      (lowLow >> 32) + static_cast<uint32_t>(lowHigh) + static_cast<uint32_t>(highLow);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | static_cast<uint32_t>(lowLow)};
}

constexpr int kMaxIntegerPower = 19;  // 10^19 is the largest power of ten below 2^64
constexpr auto kPow10Integer = [] {
  std::array<uint64_t, kMaxIntegerPower + 1> table{};
  uint64_t power = 1;
  for (uint64_t& entry : table) {
    entry = power;
    power *= 10;  // wraps after the last entry, which is not used
  }
  return table;
}();

// False when the scale leaves the 128-bit range; the other paths take over.
bool IntegerDigits(uint64_t mantissa, int binaryShift, int exponent, DecimalDigits& result) {
  for (;;) {
    const int power = 15 - exponent;
    const int shift = -binaryShift;
    if (power < 0 || power > kMaxIntegerPower || shift < 1 || shift > 127) return false;
    const Uint128 product = Multiply64(mantissa, kPow10Integer[power]);
    // The quotient is below 10^17 and so fits in 64 bits; the remainder is
    // at least half the divisor exactly when the bit below the quotient is set.
    uint64_t quotient;
    bool halfOrMore;
    if (shift >= 64) {
      quotient = shift == 64 ? product.high : product.high >> (shift - 64);
      halfOrMore =
          shift == 64 ? (product.low >> 63) != 0 : ((product.high >> (shift - 65)) & 1) != 0;
    } else {
      quotient = (product.high << (64 - shift)) | (product.low >> shift);
      halfOrMore = ((product.low >> (shift - 1)) & 1) != 0;
    }
    if (quotient >= kTen15) {
      ++exponent;
    } else if (quotient < kTen14) {
      --exponent;
    } else {
      SetDigits(result, quotient + (halfOrMore ? 1 : 0), exponent);
      return true;
    }
  }
}

// ---- The fast path in extended precision.

#if defined(__GNUC__) && defined(__i386__)
// The host may run the x87 unit at double precision (or with unmasked
// exceptions); the fast path needs 64-bit significands and nearest rounding.
class X87ExtendedPrecision {
 public:
  X87ExtendedPrecision() {
    __asm__ __volatile__("fnstcw %0" : "=m"(saved_) : : "memory");
    if (saved_ != kWanted) __asm__ __volatile__("fldcw %0" : : "m"(kWanted) : "memory");
  }
  ~X87ExtendedPrecision() {
    if (saved_ != kWanted) __asm__ __volatile__("fldcw %0" : : "m"(saved_) : "memory");
  }
  X87ExtendedPrecision(const X87ExtendedPrecision&) = delete;
  X87ExtendedPrecision& operator=(const X87ExtendedPrecision&) = delete;

 private:
  static constexpr uint16_t kWanted = 0x037F;  // all masked, 64-bit, to nearest
  uint16_t saved_;
};
#else
class X87ExtendedPrecision {};
#endif

constexpr long double kPow10[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                  1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                  1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};  // all exact
constexpr int kMaxExactPow10 = 27;
constexpr int kMaxFastPower = 400;

// |value| * 10^power, each step rounded once; steps counts the roundings.
long double Scale(long double magnitude, int power, int& steps) {
  steps = 0;
  if (power > 0) {
    for (; power > kMaxExactPow10; power -= kMaxExactPow10, ++steps) magnitude *= 1e27L;
    magnitude *= kPow10[power];
    ++steps;
  } else if (power < 0) {
    for (; power < -kMaxExactPow10; power += kMaxExactPow10, ++steps) magnitude /= 1e27L;
    magnitude /= kPow10[-power];
    ++steps;
  }
  return magnitude;
}

// Rounds |value| to 15 digits; false when it cannot tell which way the 16th
// digit decides (a tie or nearly one), or the scale is out of its range.
[[gnu::noinline]] bool FastDigits(long double magnitude, int exponent, DecimalDigits& result) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int power = 15 - exponent;
    if (power > kMaxFastPower || power < -kMaxFastPower) return false;
    int steps;
    const long double scaled = Scale(magnitude, power, steps);
    if (scaled >= 1e15L) {
      ++exponent;
      continue;
    }
    if (scaled < 1e14L) {
      --exponent;
      continue;
    }
    const long long nearest = __builtin_llrintl(scaled);
    long double fraction = scaled - static_cast<long double>(nearest);
    if (fraction < 0) fraction = -fraction;
    // Each rounding is off by at most 2^-64 of the value; allow four times that.
    const long double margin = scaled * (steps + 1) * 0x1p-62L;
    if (0.5L - fraction <= margin) return false;
    SetDigits(result, static_cast<uint64_t>(nearest), exponent);
    return true;
  }
  return false;
}

}  // namespace

DecimalDigits RoundTo15DigitsExact(long double value) {
  DecimalDigits result;
  const ExtendedParts parts = Decompose(value);
  if (ClassifySpecial(parts, result)) return result;
  const int shift = BinaryShift(parts);
  int exponent = EstimateDecimalExponent(Log2Floor(parts.mantissa, shift));
  for (;;) {
    const ExactQuotient exact = DivideScaled(parts.mantissa, shift, exponent);
    if (exact.quotient >= kTen15) {
      ++exponent;
    } else if (exact.quotient < kTen14) {
      --exponent;
    } else {
      SetDigits(result, exact.quotient + (exact.halfOrMore ? 1 : 0), exponent);
      return result;
    }
  }
}

DecimalDigits RoundTo15Digits(long double value) {
  DecimalDigits result;
  const ExtendedParts parts = Decompose(value);
  if (ClassifySpecial(parts, result)) return result;
  if (parts.biasedExponent != 0) {  // denormals take the exact path
    const int shift = BinaryShift(parts);
    const int exponent = EstimateDecimalExponent(Log2Floor(parts.mantissa, shift));
    if (IntegerDigits(parts.mantissa, shift, exponent, result)) return result;
    bool done;
    {
      X87ExtendedPrecision precision;
      done = FastDigits(parts.negative ? -value : value, exponent, result);
    }
    if (done) {
      result.negative = parts.negative;
      return result;
    }
  }
  return RoundTo15DigitsExact(value);
}

size_t AppendNumberText(std::string& out, long double value, char decimalSeparator) {
  const DecimalDigits d = RoundTo15Digits(value);
  char buffer[48];
  char* p = buffer;
  switch (d.kind) {
    case DecimalDigits::Kind::kNaN:
    case DecimalDigits::Kind::kInfinity:
      if (d.negative) *p++ = '-';
      std::memcpy(p, d.kind == DecimalDigits::Kind::kNaN ? "NAN" : "INF", 3);
      p += 3;
      break;
    case DecimalDigits::Kind::kZero:
      *p++ = '0';  // negative zero too: it is not a negative value
      break;
    case DecimalDigits::Kind::kFinite: {
      if (d.negative) *p++ = '-';
      const int e = d.exponent;
      if (e >= -3 && e <= 15) {
        if (e > 0) {
          if (d.count >= e) {
            std::memcpy(p, d.digits, e);
            p += e;
            if (d.count > e) {
              *p++ = decimalSeparator;
              std::memcpy(p, d.digits + e, d.count - e);
              p += d.count - e;
            }
          } else {
            std::memcpy(p, d.digits, d.count);
            p += d.count;
            std::memset(p, '0', e - d.count);
            p += e - d.count;
          }
        } else {
          *p++ = '0';
          *p++ = decimalSeparator;
          std::memset(p, '0', -e);
          p += -e;
          std::memcpy(p, d.digits, d.count);
          p += d.count;
        }
      } else {
        *p++ = d.digits[0];
        if (d.count > 1) {
          *p++ = decimalSeparator;
          std::memcpy(p, d.digits + 1, d.count - 1);
          p += d.count - 1;
        }
        *p++ = 'E';
        int shown = e - 1;
        if (shown < 0) {
          *p++ = '-';
          shown = -shown;
        }
        char reversed[8];
        int n = 0;
        do {
          reversed[n++] = static_cast<char>('0' + shown % 10);
          shown /= 10;
        } while (shown);
        while (n) *p++ = reversed[--n];
      }
      break;
    }
  }
  const size_t length = static_cast<size_t>(p - buffer);
  out.append(buffer, length);
  return length;
}

std::string NumberText(long double value, char decimalSeparator) {
  std::string text;
  AppendNumberText(text, value, decimalSeparator);
  return text;
}

}  // namespace zonte
