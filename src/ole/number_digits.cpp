// The number texts and the digit rounding behind them, in integer
// arithmetic only: the x87 unit is neither needed nor touched, so neither its
// precision setting nor its speed (emulated on some machines) matters.
#include "ole/number_digits.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace zonte::ole {

namespace {

// A finite non-zero binary value: significand * 2^binaryShift.
struct BinaryValue {
  uint64_t significand;
  int binaryShift;
  bool negative;
};

constexpr uint64_t kTen14 = 100000000000000ull;
constexpr uint64_t kTen15 = 1000000000000000ull;

int Log2Floor(uint64_t significand, int binaryShift) {
  return 63 - __builtin_clzll(significand) + binaryShift;
}

// floor(x * log10 2) + 1: the decimal exponent e of 0.d1d2... * 10^e, or
// one less. The callers correct it.
int EstimateDecimalExponent(int log2Floor) {
  return ((log2Floor * 78913) >> 18) + 1;
}

struct Uint128 {
  uint64_t high;
  uint64_t low;
};

// Four 32-bit products: i386 has no wider multiplication.
[[gnu::always_inline]] inline Uint128 Multiply64(uint64_t a, uint64_t b) {
  const uint64_t aLow = static_cast<uint32_t>(a), aHigh = a >> 32;
  const uint64_t bLow = static_cast<uint32_t>(b), bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  const uint64_t middle =
      (lowLow >> 32) + static_cast<uint32_t>(lowHigh) + static_cast<uint32_t>(highLow);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | static_cast<uint32_t>(lowLow)};
}

// Divisions of 64-bit values by constants as multiplications (a division is
// a library call on i386): floor(q * M / 2^(64 + s)) with M = ceil(2^(64 + s) / d)
// is q / d for every q below 2^b when M * d - 2^(64 + s) <= 2^(64 + s - b).
// q / 10^8 for q below 2^50: M * 10^8 - 2^90 = 875776.
[[gnu::always_inline]] inline uint32_t DivideBy1e8(uint64_t q) {
  return static_cast<uint32_t>(Multiply64(q, 12379400392853802749ull).high >> 26);
}
// q / 10 for q below 2^54: M * 10 - 2^67 = 2.
[[gnu::always_inline]] inline uint64_t DivideBy10(uint64_t q) {
  return Multiply64(q, 14757395258967641293ull).high >> 3;
}

// Eight digits of v (below 10^8) at out.
[[gnu::always_inline]] inline void PutEightDigits(char* out, uint32_t v) {
  const uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, kDecimalPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDecimalPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDecimalPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDecimalPairs + 2 * (low % 100), 2);
}

// Six digits of v (below 10^6) at out.
[[gnu::always_inline]] inline void PutSix(char* out, uint32_t v) {
  const uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, kDecimalPairs + 2 * high, 2);
  std::memcpy(out + 2, kDecimalPairs + 2 * (low / 100), 2);
  std::memcpy(out + 4, kDecimalPairs + 2 * (low % 100), 2);
}

// A value rounded to 15 digits: 0.q * 10^exponent with q from 10^14 to 10^15
// (10^15 is the carry out of fifteen nines).
struct Rounded {
  uint64_t q;
  int exponent;
};

// The 15 digits of r at out (16 characters written), trailing zeros not
// counted: returns the count, and the exponent with the carry folded in.
int PutDigits(char* out, Rounded r, int& exponent) {
  exponent = r.exponent;
  if (r.q >= kTen15) {
    r.q = kTen14;
    ++exponent;
  }
  // Seven digits and eight, the seven written as eight with a leading zero
  // that the eight then overwrite from the end.
  const uint32_t high = DivideBy1e8(r.q);
  const uint32_t low = static_cast<uint32_t>(r.q) - high * 100000000u;
  char buffer[16];
  PutEightDigits(buffer, high);
  PutEightDigits(buffer + 8, low);
  std::memcpy(out, buffer + 1, 15);
  out[15] = '0';
  // Trailing zeros counted on the numbers, not the characters.
  int count = 15;
  uint32_t rest = low;
  if (rest == 0) {
    count = 7;
    rest = high;  // not 0: the value has 15 digits
  }
  while (rest % 100 == 0) {
    rest /= 100;
    count -= 2;
  }
  if (rest % 10 == 0) --count;
  return count;
}

// The largest double is 1.7976931348623157E308: its fifteen digits rounded
// would pass it ("1.79769313486232E308" reads back as infinity, or is refused
// as too large), so the four largest doubles and their negatives take their
// digits rounded toward zero instead, and every text reads back as a finite
// double.
constexpr char kLargestDoubleDigits[] = "179769313486231";
constexpr int kLargestDoubleExponent = 309;

// Digits (count of them, no trailing zeros) of a value not above the largest
// double, kept from rounding past it.
void KeepToLargestDouble(char* digits, int& count, int exponent) {
  if (exponent != kLargestDoubleExponent) return;
  constexpr int kSize = sizeof kLargestDoubleDigits - 1;
  char padded[kSize];
  std::memset(padded, '0', kSize);
  std::memcpy(padded, digits, static_cast<size_t>(count < kSize ? count : kSize));
  if (std::memcmp(padded, kLargestDoubleDigits, kSize) <= 0) return;
  std::memcpy(digits, kLargestDoubleDigits, kSize);
  count = kSize;
}

// A quotient of 15 or 16 digits, with the top 64 bits of the fraction behind
// it, rounded; false when it is out of that range.
[[gnu::always_inline]] inline bool RoundQuotient(uint64_t quotient, uint64_t fraction, int exponent,
                                                 Rounded& r) {
  bool halfOrMore;
  if (quotient >= kTen15) {
    // 16 digits: the 16th decides, whatever the fraction.
    const uint64_t tenth = DivideBy10(quotient);
    halfOrMore = static_cast<uint32_t>(quotient) - static_cast<uint32_t>(tenth) * 10 >= 5;
    quotient = tenth;
    ++exponent;
  } else {
    halfOrMore = (fraction >> 63) != 0;
  }
  if (quotient < kTen14 || quotient >= kTen15) return false;
  r.q = quotient + (halfOrMore ? 1 : 0);
  r.exponent = exponent;
  return true;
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
      if (size_ + words > kCapacity) throw std::length_error("number digits: operand too wide");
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
    if (size_ >= kCapacity) throw std::length_error("number digits: operand too wide");
    limbs_[size_++] = limb;
  }
  void Normalize() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  uint32_t limbs_[kCapacity];
  int size_ = 0;
};

// |value| * 10^(digits - exponent) = numerator / denominator, divided with
// the remainder compared against half the denominator.
struct ExactQuotient {
  uint64_t quotient;
  int half;  // the remainder below half (-1), exactly half (0) or above (1)
};

ExactQuotient DivideScaled(uint64_t mantissa, int binaryShift, int exponent, int digits) {
  const int power = digits - exponent;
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
  return {quotient, numerator.Compare(denominator)};
}

// ---- The table of powers of ten, made once on first use in 256-bit fixed
// point: each step multiplies (or divides) by ten and drops what falls below
// the 256 bits, so every entry is within 2^-247 of its power, relatively,
// and below it; its top 128 bits are at most 2 units of their last place below.

class Pow10Table {
 public:
  Pow10Table() {
    Wide value = Wide::One();
    entries_[-kMinPow10] = value.Top();
    for (int k = 1; k <= kMaxPow10; ++k) {
      value.MultiplyByTen();
      entries_[k - kMinPow10] = value.Top();
    }
    value = Wide::One();
    for (int k = -1; k >= kMinPow10; --k) {
      value.DivideByTen();
      entries_[k - kMinPow10] = value.Top();
    }
  }
  const Pow10Approximation& operator[](int k) const { return entries_[k - kMinPow10]; }

 private:
  // significand (256 bits, top bit set, 32-bit limbs little end first) * 2^exponent
  struct Wide {
    uint32_t limb[8];
    int exponent;

    static Wide One() {
      Wide w{};
      w.limb[7] = 0x80000000u;
      w.exponent = -255;
      return w;
    }
    void MultiplyByTen() {
      uint32_t carry = 0;
      for (uint32_t& l : limb) {
        const uint64_t product = uint64_t{l} * 10 + carry;
        l = static_cast<uint32_t>(product);
        carry = static_cast<uint32_t>(product >> 32);
      }
      // carry holds the bits above 256: shift them back in.
      const int shift = 32 - __builtin_clz(carry);
      for (int i = 0; i < 7; ++i) limb[i] = (limb[i] >> shift) | (limb[i + 1] << (32 - shift));
      limb[7] = (limb[7] >> shift) | (carry << (32 - shift));
      exponent += shift;
    }
    void DivideByTen() {
      // Four bits up first, so that the quotient keeps 256 bits.
      uint32_t top = limb[7] >> 28;
      for (int i = 7; i > 0; --i) limb[i] = (limb[i] << 4) | (limb[i - 1] >> 28);
      limb[0] <<= 4;
      exponent -= 4;
      uint32_t remainder = top % 10;
      top /= 10;  // 0 or 1: 2^259 / 10 is below 2^256
      for (int i = 7; i >= 0; --i) {
        const uint64_t dividend = (uint64_t{remainder} << 32) | limb[i];
        limb[i] = static_cast<uint32_t>(dividend / 10);
        remainder = static_cast<uint32_t>(dividend % 10);
      }
      if (top != 0) {
        for (int i = 0; i < 7; ++i) limb[i] = (limb[i] >> 1) | (limb[i + 1] << 31);
        limb[7] = (limb[7] >> 1) | 0x80000000u;
        ++exponent;
      }
    }
    Pow10Approximation Top() const {
      return {(uint64_t{limb[7]} << 32) | limb[6], (uint64_t{limb[5]} << 32) | limb[4],
              exponent + 128};
    }
  };

  Pow10Approximation entries_[kMaxPow10 - kMinPow10 + 1];
};

const Pow10Table& Powers() {
  static const Pow10Table table;
  return table;
}

// Powers of ten up to 10^19, the largest below 2^64.
constexpr uint64_t kPow10Integer[] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};
constexpr int kMaxIntegerPower = 19;

// Rounds |value| to 15 digits from its product with the power of ten that
// scales it to 10^14..10^16. For the magnitudes of measured values (about
// 1e-5 to 1e15) the power is an integer below 2^64 and the product exact;
// elsewhere it comes from the table, a little low. False for the values that
// cannot be decided that way: a product of the table a hair below a half (or
// below a 5 in the 16th digit) may hide an exact tie or a value just above it.
bool ScaledRound(const BinaryValue& v, Rounded& r) {
  const int exponent = EstimateDecimalExponent(Log2Floor(v.significand, v.binaryShift));
  const int k = 15 - exponent;
  if (k >= 0 && k <= kMaxIntegerPower && v.binaryShift < 0 && v.binaryShift >= -127) {
    // significand * 10^k * 2^binaryShift, exactly: the product has 128 bits.
    const Uint128 p = Multiply64(v.significand, kPow10Integer[k]);
    const int shift = -v.binaryShift;
    uint64_t quotient, fraction;
    if (shift >= 64) {
      quotient = shift == 64 ? p.high : p.high >> (shift - 64);
      fraction = shift == 64 ? p.low : (p.high << (128 - shift)) | (p.low >> (shift - 64));
    } else {
      if ((p.high >> shift) != 0) return false;  // beyond 64 bits: out of range anyway
      quotient = (p.high << (64 - shift)) | (p.low >> shift);
      fraction = p.low << (64 - shift);
    }
    return RoundQuotient(quotient, fraction, exponent, r);
  }
  if (k < kMinPow10 || k > kMaxPow10) return false;
  const int clz = __builtin_clzll(v.significand);
  const uint64_t significand = v.significand << clz;
  const Pow10Approximation& p = Powers()[k];
  const int t = -(v.binaryShift - clz + p.binaryExponent) - 128;
  if (t < 8 || t > 63) return false;
  // significand * p in 32-bit columns; only the top two of the three 64-bit
  // words are kept, with the carries of the lowest.
  const uint32_t s0 = static_cast<uint32_t>(significand), s1 = significand >> 32;
  const uint32_t p0 = static_cast<uint32_t>(p.low), p1 = p.low >> 32;
  const uint32_t p2 = static_cast<uint32_t>(p.high), p3 = p.high >> 32;
  auto mul = [](uint32_t a, uint32_t b) { return uint64_t{a} * b; };
  const uint64_t s0p0 = mul(s0, p0), s0p1 = mul(s0, p1), s1p0 = mul(s1, p0);
  const uint64_t s0p2 = mul(s0, p2), s1p1 = mul(s1, p1), s0p3 = mul(s0, p3);
  const uint64_t s1p2 = mul(s1, p2), s1p3 = mul(s1, p3);
  auto lo = [](uint64_t x) { return static_cast<uint32_t>(x); };
  auto hi = [](uint64_t x) { return static_cast<uint32_t>(x >> 32); };
  const uint64_t c1 = uint64_t{hi(s0p0)} + lo(s0p1) + lo(s1p0);
  const uint64_t c2 = uint64_t{hi(s0p1)} + hi(s1p0) + lo(s0p2) + lo(s1p1) + hi(c1);
  const uint64_t c3 = uint64_t{hi(s0p2)} + hi(s1p1) + lo(s0p3) + lo(s1p2) + hi(c2);
  const uint64_t c4 = uint64_t{hi(s0p3)} + hi(s1p2) + lo(s1p3) + hi(c3);
  const uint64_t c5 = uint64_t{hi(s1p3)} + hi(c4);
  const uint64_t w1 = (uint64_t{lo(c3)} << 32) | lo(c2);
  const uint64_t w2 = (c5 << 32) | lo(c4);
  // The scaled value is w2 w1 w0 * 2^-(128 + t): its integer part, and the
  // top 64 bits of its fraction. The exact product is at most 2^-71 above
  // this one.
  const uint64_t quotient = w2 >> t;
  const uint64_t fraction = (w2 << (64 - t)) | (w1 >> t);
  if (quotient >= kTen15) {
    // A 4 in the 16th digit with a fraction of all ones may hide a 5.
    if (fraction == ~uint64_t{0} && quotient % 10 == 4) return false;
  } else if (fraction == 0x7FFFFFFFFFFFFFFFull) {
    return false;  // may hide a half
  }
  return RoundQuotient(quotient, fraction, exponent, r);
}

// Most measured values are decimals of a few places stored as the nearest
// binary value: their 15 digits are those few places. whole + fraction / 2^64
// to six places, c = whole + R / 10^6, is those digits when the value lies
// within half a unit of the 15th digit of it: c is a multiple of that unit
// (e = digits before the point, at most 9), and the nearest one. The distance
// is exact: the product's low 64 bits. kNearEnough[e + 5] is
// 2^63 * 10^(e - 9), rounded down, in units of 2^-64 of the scaled fraction.
constexpr auto kNearEnough = [] {
  struct Table {
    uint64_t t[15];
  } table{};
  uint64_t divisor = 1;
  for (int e = 9; e >= -5; --e, divisor *= 10) table.t[e + 5] = (uint64_t{1} << 63) / divisor;
  return table;
}();

bool ShortDecimalDigits(uint32_t whole, uint64_t fraction, char* out, int& count, int& exponent) {
  const uint64_t low = uint64_t{static_cast<uint32_t>(fraction)} * 1000000u;
  const uint64_t high = (fraction >> 32) * 1000000u + (low >> 32);
  uint32_t r = static_cast<uint32_t>(high >> 32);
  const uint64_t rest = (high << 32) | static_cast<uint32_t>(low);
  // Digits before the point, or the zeros after it made negative.
  const uint32_t n = whole != 0 ? whole : r;
  int e = n >= 100000 ? (n >= 100000000  ? (n >= 1000000000 ? 10 : 9)
                         : n >= 10000000 ? 8
                         : n >= 1000000  ? 7
                                         : 6)
          : n >= 1000 ? (n >= 10000 ? 5 : 4)
          : n >= 100  ? 3
          : n >= 10   ? 2
          : n >= 1    ? 1
                      : -99;
  if (whole == 0) e -= 6;
  if (e > 9 || e < -5) return false;
  const bool up = (rest >> 63) != 0;
  const uint64_t distance = up ? 0 - rest : rest;
  if (distance >= kNearEnough.t[e + 5]) return false;
  r += up ? 1 : 0;
  if (r == 1000000) {
    r = 0;
    ++whole;
  }
  int length;
  if (whole != 0) {
    length = static_cast<int>(WriteDecimal(out, whole) - out);
    exponent = length;
    if (r != 0) {
      PutSix(out + length, r);
      length += 6;
    }
  } else {
    length = static_cast<int>(WriteDecimal(out, r) - out);
    exponent = length - 6;
  }
  while (out[length - 1] == '0') --length;  // a digit other than 0 is there
  count = length;
  return true;
}

// The digits of a value below 2^32 whose fraction has at most 64 bits: the
// integer part in 32 bits, then the fraction as a 64-bit binary fraction
// times 10^4 at a time, whose top 32 bits are the next four digits. Exact,
// with 32-bit products only, and done as soon as the fraction runs out,
// which for most measured values is early. The digits go to out (room for
// 32); false for other values.
bool FixedPointDigits(const BinaryValue& v, char* out, int& count, int& exponent) {
  const int shift = -v.binaryShift;  // the value is significand / 2^shift
  if (shift <= 0 || shift > 64) return false;
  uint32_t whole = 0;
  uint64_t fraction = v.significand;
  if (shift < 64) {
    const uint64_t w = v.significand >> shift;
    if ((w >> 32) != 0) return false;
    whole = static_cast<uint32_t>(w);
    fraction = v.significand << (64 - shift);
  }
  if (ShortDecimalDigits(whole, fraction, out, count, exponent)) return true;
  int length = 0;
  int e = 0;
  if (whole != 0) {
    length = static_cast<int>(WriteDecimal(out, whole) - out);
    e = length;
  }
  while (length < 15 && fraction != 0) {
    const uint64_t low = uint64_t{static_cast<uint32_t>(fraction)} * 10000u;
    const uint64_t high = (fraction >> 32) * 10000u + (low >> 32);
    const uint32_t group = static_cast<uint32_t>(high >> 32);
    fraction = (high << 32) | static_cast<uint32_t>(low);
    if (length == 0) {
      // Leading zeros are no digits: they lower the exponent.
      if (group == 0) {
        e -= 4;
        continue;
      }
      const int digits = group >= 1000 ? 4 : group >= 100 ? 3 : group >= 10 ? 2 : 1;
      e -= 4 - digits;
      length = static_cast<int>(WriteDecimal(out, group) - out);
      continue;
    }
    std::memcpy(out + length, kDecimalPairs + 2 * (group / 100), 2);
    std::memcpy(out + length + 2, kDecimalPairs + 2 * (group % 100), 2);
    length += 4;
  }
  // Beyond 15 digits the 16th decides; at 15 exactly, the fraction left.
  bool up = false;
  if (length > 15) {
    up = out[15] >= '5';
    length = 15;
  } else if (length == 15) {
    up = (fraction >> 63) != 0;
  }
  if (up) {
    int i = 14;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i < 0) {
      out[0] = '1';  // fifteen nines carried: 10^e
      ++e;
      length = 1;
    } else {
      ++out[i];
      length = i + 1;
    }
  }
  while (length > 1 && out[length - 1] == '0') --length;
  count = length;
  exponent = e;
  return true;
}

// The value rounded to a number of digits (1 to 15) by exact arithmetic: q
// from 10^(digits - 1) to 10^digits (the carry out of all nines). A half
// rounds up, or to the even neighbour.
Rounded ExactRound(const BinaryValue& v, int digits = 15, bool halfToEven = false) {
  int exponent = EstimateDecimalExponent(Log2Floor(v.significand, v.binaryShift));
  for (;;) {
    const ExactQuotient exact = DivideScaled(v.significand, v.binaryShift, exponent, digits);
    if (exact.quotient >= kPow10Integer[digits]) {
      ++exponent;
    } else if (exact.quotient < kPow10Integer[digits - 1]) {
      --exponent;
    } else {
      const bool up =
          exact.half > 0 || (exact.half == 0 && (!halfToEven || (exact.quotient & 1) != 0));
      return {exact.quotient + (up ? 1 : 0), exponent};
    }
  }
}

Rounded Round(const BinaryValue& v) {
  Rounded r;
  if (ScaledRound(v, r)) return r;
  return ExactRound(v);
}

using Kind = DecimalDigits::Kind;

// Takes an IEEE binary value apart: fractionBits below the exponent field,
// then the sign. The kind, and for finite non-zero values the value.
template <int fractionBits, int exponentBits>
[[gnu::always_inline]] inline Kind TakeIeeeApart(uint64_t bits, BinaryValue& v) {
  constexpr int kBias = (1 << (exponentBits - 1)) - 1;
  constexpr uint64_t kFractionMask = (uint64_t{1} << fractionBits) - 1;
  constexpr int kMaxBiased = (1 << exponentBits) - 1;
  v.negative = ((bits >> (fractionBits + exponentBits)) & 1) != 0;
  const int biased = static_cast<int>((bits >> fractionBits) & kMaxBiased);
  const uint64_t fraction = bits & kFractionMask;
  if (biased == kMaxBiased) return fraction == 0 ? Kind::kInfinity : Kind::kNaN;
  if (biased == 0) {
    if (fraction == 0) return Kind::kZero;
    v.significand = fraction;
    v.binaryShift = 1 - kBias - fractionBits;
  } else {
    v.significand = fraction | (uint64_t{1} << fractionBits);
    v.binaryShift = biased - kBias - fractionBits;
  }
  return Kind::kFinite;
}

// The parts of an x87 extended value: 64-bit significand with its explicit
// integer bit, 15-bit biased exponent, sign. An unnormal (integer bit clear
// with a non-zero exponent) is not produced by arithmetic, and is read as its
// significand says.
static_assert(sizeof(long double) >= 10, "the number text expects x87 extended precision");

Kind TakeExtendedApart(long double value, BinaryValue& v) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::memcpy(&v.significand, bytes, 8);
  const unsigned signExponent = bytes[8] | (bytes[9] << 8);
  const int biased = static_cast<int>(signExponent & 0x7FFF);
  v.negative = (signExponent & 0x8000) != 0;
  if (biased == 0x7FFF) return (v.significand << 1) == 0 ? Kind::kInfinity : Kind::kNaN;
  if (v.significand == 0) return Kind::kZero;
  v.binaryShift = (biased == 0 ? 1 : biased) - 16383 - 63;
  return Kind::kFinite;
}

// Whether a value is at most the largest double, (2^53 - 1) * 2^971: an
// extended value may lie above it, and keeps its own digits.
bool AtMostLargestDouble(const BinaryValue& v) {
  const int top = Log2Floor(v.significand, v.binaryShift);
  if (top != 1023) return top < 1023;
  return (v.significand << __builtin_clzll(v.significand)) <= 0xFFFFFFFFFFFFF800ull;
}

DecimalDigits DigitsOf(Kind kind, const BinaryValue& v, Rounded r) {
  DecimalDigits d;
  d.kind = kind;
  d.negative = v.negative;
  if (kind == Kind::kFinite) {
    d.count = PutDigits(d.digits, r, d.exponent);
    if (d.exponent == kLargestDoubleExponent && AtMostLargestDouble(v))
      KeepToLargestDouble(d.digits, d.count, d.exponent);
  }
  return d;
}

DecimalDigits DigitsOf(Kind kind, const BinaryValue& v) {
  if (kind == Kind::kFinite) {
    DecimalDigits d;
    d.kind = kind;
    d.negative = v.negative;
    if (FixedPointDigits(v, d.digits, d.count, d.exponent)) return d;
  }
  return DigitsOf(kind, v, kind == Kind::kFinite ? Round(v) : Rounded{});
}

// How digits are laid out: fixed notation for exponents -3 to lastFixed,
// otherwise one digit, the others after the separator and an exponent:
// "E20" and "E-5", or as printf writes it, "e+20" and "e-05".
struct Layout {
  int lastFixed;
  char exponentMark;
  bool printfExponent;
};
inline constexpr Layout kGeneralLayout{15, 'E', false};

// The text of digits (at most 15, lastFixed at most 15). The copies move
// 16 characters whatever the count: the output has room for them, and
// fixed-size copies are a few moves instead of a call.
template <Layout layout = kGeneralLayout>
[[gnu::always_inline]] inline char* PutLayout(char* p, bool negative, const char* digits, int count,
                                              int e, char separator) {
  static_assert(layout.lastFixed <= 15);
  if (negative) *p++ = '-';
  if (e > 0 && e <= layout.lastFixed) {
    std::memcpy(p, digits, 16);
    if (count > e) {
      // The digits after the point, one place on, from the same source.
      p[e] = separator;
      std::memcpy(p + e + 1, digits + e, 16);
      return p + count + 1;
    }
    std::memset(p + count, '0', 16);
    return p + e;
  }
  if (e <= 0 && e >= -3) {
    std::memcpy(p, "0.000", 5);
    p[1] = separator;
    p += 2 - e;
    std::memcpy(p, digits, 16);
    return p + count;
  }
  *p++ = digits[0];
  if (count > 1) {
    *p++ = separator;
    std::memcpy(p, digits + 1, 16);
    p += count - 1;
  }
  *p++ = layout.exponentMark;
  int shown = e - 1;
  if (shown < 0) {
    *p++ = '-';
    shown = -shown;
  } else if (layout.printfExponent) {
    *p++ = '+';
  }
  if (layout.printfExponent && shown < 10) *p++ = '0';
  return WriteDecimal(p, static_cast<uint32_t>(shown));
}

char* PutSpecial(char* p, Kind kind, bool negative) {
  if (kind == Kind::kZero) {
    *p = '0';  // negative zero too: it is not a negative value
    return p + 1;
  }
  if (negative) *p++ = '-';
  std::memcpy(p, kind == Kind::kNaN ? "NAN" : "INF", 3);
  return p + 3;
}

template <int fractionBits, int exponentBits>
size_t WriteIeeeText(char* out, uint64_t bits, char separator) {
  BinaryValue v;
  const Kind kind = TakeIeeeApart<fractionBits, exponentBits>(bits, v);
  if (kind != Kind::kFinite) return static_cast<size_t>(PutSpecial(out, kind, v.negative) - out);
  char digits[32];
  int exponent, count;
  if (!FixedPointDigits(v, digits, count, exponent)) {
    count = PutDigits(digits, Round(v), exponent);
    KeepToLargestDouble(digits, count, exponent);  // no single comes near it
  }
  return static_cast<size_t>(PutLayout(out, v.negative, digits, count, exponent, separator) - out);
}

// The digits of r, as many as it has (carry folded in), trailing zeros not
// counted; returns the count, and the exponent.
int PutRoundedDigits(char* out, Rounded r, int digits, int& exponent) {
  exponent = r.exponent;
  if (r.q >= kPow10Integer[digits]) {
    r.q = kPow10Integer[digits - 1];
    ++exponent;
  }
  int count = static_cast<int>(WriteDecimal64(out, r.q) - out);
  while (count > 1 && out[count - 1] == '0') --count;
  return count;
}

// Whether the exact decimal value of v has 16 significant digits, the last
// a 5: the values that 15 digits to the nearest round otherwise than a half
// up. v = m * 2^k with m odd: for k <= 0 its digits are those of m * 5^-k,
// for k > 0 those of m * 2^k without its trailing zeros, which end in 5 only
// when 5^k divides m.
bool IsFifteenDigitTie(const BinaryValue& v) {
  const int zeros = __builtin_ctzll(v.significand);
  uint64_t w = v.significand >> zeros;
  const int k = v.binaryShift + zeros;
  for (int j = k; j < 0; ++j) {
    if (w >= kPow10Integer[16] / 5) return false;
    w *= 5;
  }
  for (int j = 0; j < k; ++j) {
    if (w % 5 != 0) return false;
    w /= 5;
  }
  return w % 10 == 5 && w >= kPow10Integer[15] && w < kPow10Integer[16];
}

// v to the nearest of digits (1 to 15) significant digits, a half to even,
// at out (room for 32); returns the count. The 15 digits of the general text
// decide unless they are a half at the shorter length, or the value is a
// tie at 15: a grid point of the shorter length is one of 15 digits too, so
// rounding to 15 keeps every other value on its side of it.
int NearestDigits(const BinaryValue& v, int digits, char* out, int& exponent) {
  if (digits < 15 || !IsFifteenDigitTie(v)) {
    int count;
    if (!FixedPointDigits(v, out, count, exponent)) count = PutDigits(out, Round(v), exponent);
    if (count <= digits) return count;
    if (count != digits + 1 || out[digits] != '5') {
      if (out[digits] < '5') {
        count = digits;
      } else {
        int i = digits - 1;
        while (i >= 0 && out[i] == '9') --i;
        if (i < 0) {
          out[0] = '1';
          ++exponent;
          return 1;
        }
        ++out[i];
        count = i + 1;
      }
      while (count > 1 && out[count - 1] == '0') --count;
      return count;
    }
  }
  return PutRoundedDigits(out, ExactRound(v, digits, true), digits, exponent);
}

// A double to the nearest of digits in printf's layout for that precision;
// with keepFinite, never past the largest double.
template <int digits, Layout layout, bool keepFinite = false>
char* PutNearest(char* p, const BinaryValue& v, char separator) {
  char text[32];
  int exponent;
  int count = NearestDigits(v, digits, text, exponent);
  if (keepFinite) KeepToLargestDouble(text, count, exponent);
  return PutLayout<layout>(p, v.negative, text, count, exponent, separator);
}

}  // namespace

size_t WriteDoubleText(char* out, uint64_t bits, TNumberForm form, char decimalSeparator) {
  if (form == TNumberForm::kGeneral) return WriteDoubleText(out, bits, decimalSeparator);
  BinaryValue v;
  const Kind kind = TakeIeeeApart<52, 11>(bits, v);
  char* p = out;
  if (form == TNumberForm::kStoredSetting) {
    switch (kind) {
      case Kind::kFinite:
        p = PutNearest<15, Layout{15, 'e', true}, true>(p, v, decimalSeparator);
        break;
      case Kind::kZero:
        if (v.negative) *p++ = '-';
        *p++ = '0';
        break;
      case Kind::kNaN:
        std::memcpy(p, "nan", 3);  // the sign is not written
        p += 3;
        break;
      case Kind::kInfinity:
        if (v.negative) *p++ = '-';
        std::memcpy(p, "inf", 3);
        p += 3;
        break;
    }
  } else if (kind != Kind::kFinite) {
    p = PutSpecial(p, kind, v.negative);
  } else if (form == TNumberForm::kOleSingle) {
    p = PutNearest<7, Layout{7, 'E', true}>(p, v, decimalSeparator);
  } else {
    p = PutNearest<15, Layout{15, 'E', true}>(p, v, decimalSeparator);
  }
  return static_cast<size_t>(p - out);
}

Pow10Approximation Pow10Of(int k) {
  if (k < kMinPow10 || k > kMaxPow10) throw std::out_of_range("no such power of ten in the table");
  return Powers()[k];
}

DecimalDigits RoundTo15DigitsExact(long double value) {
  BinaryValue v;
  const Kind kind = TakeExtendedApart(value, v);
  return DigitsOf(kind, v, kind == Kind::kFinite ? ExactRound(v) : Rounded{});
}

DecimalDigits RoundTo15Digits(long double value) {
  BinaryValue v;
  const Kind kind = TakeExtendedApart(value, v);
  return DigitsOf(kind, v);
}

DecimalDigits DoubleTo15Digits(uint64_t bits) {
  BinaryValue v;
  const Kind kind = TakeIeeeApart<52, 11>(bits, v);
  return DigitsOf(kind, v);
}

DecimalDigits SingleTo15Digits(uint32_t bits) {
  BinaryValue v;
  const Kind kind = TakeIeeeApart<23, 8>(bits, v);
  return DigitsOf(kind, v);
}

DecimalDigits CurrencyTo15Digits(int64_t scaledBy10000) {
  DecimalDigits result;
  if (scaledBy10000 == 0) return result;  // zero
  const bool negative = scaledBy10000 < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(scaledBy10000) : static_cast<uint64_t>(scaledBy10000);
  int length = 1;
  while (length < 20 && magnitude >= kPow10Integer[length]) ++length;
  // Below 10^15 every digit stays; above, the 16th and the rest decide.
  uint64_t rounded;
  if (length <= 15) {
    rounded = magnitude * kPow10Integer[15 - length];
  } else {
    const uint64_t divisor = kPow10Integer[length - 15];
    rounded = magnitude / divisor;
    if (magnitude % divisor >= divisor / 2) ++rounded;
  }
  result.kind = Kind::kFinite;
  result.negative = negative;
  result.count = PutDigits(result.digits, {rounded, length - 4}, result.exponent);
  return result;
}

size_t WriteNumberText(char* out, const DecimalDigits& d, char decimalSeparator) {
  if (d.kind != Kind::kFinite)
    return static_cast<size_t>(PutSpecial(out, d.kind, d.negative) - out);
  return static_cast<size_t>(
      PutLayout(out, d.negative, d.digits, d.count, d.exponent, decimalSeparator) - out);
}

size_t WriteDoubleText(char* out, uint64_t bits, char decimalSeparator) {
  return WriteIeeeText<52, 11>(out, bits, decimalSeparator);
}

size_t WriteSingleText(char* out, uint32_t bits, char decimalSeparator) {
  return WriteIeeeText<23, 8>(out, bits, decimalSeparator);
}

uint64_t DoubleBitsOfInteger(uint64_t magnitude, bool negative) {
  if (magnitude == 0) return 0;
  const int length = 64 - __builtin_clzll(magnitude);
  uint64_t significand;
  int exponent = length - 1;
  if (length <= 53) {
    significand = magnitude << (53 - length);
  } else {
    const int shift = length - 53;
    significand = magnitude >> shift;
    const uint64_t rest = magnitude & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (significand & 1))) ++significand;
    if (significand >> 53) {
      significand >>= 1;
      ++exponent;
    }
  }
  return (negative ? uint64_t{1} << 63 : 0) | (uint64_t(exponent + 1023) << 52) |
         (significand & 0xFFFFFFFFFFFFFull);
}

char* WriteDecimal64(char* out, uint64_t value) {
  if (value <= 0xFFFFFFFFu) return WriteDecimal(out, static_cast<uint32_t>(value));
  // The low eight digits, and the rest before them (itself above 2^32 at most once).
  const uint64_t high = value / 100000000u;
  const uint32_t low = static_cast<uint32_t>(value - high * 100000000u);
  out = WriteDecimal64(out, high);
  PutEightDigits(out, low);
  return out + 8;
}

}  // namespace zonte::ole
