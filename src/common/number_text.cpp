// The general number text and the digit rounding behind it, in integer
// arithmetic only: the x87 unit is neither needed nor touched, so neither its
// precision setting nor its speed (emulated on some machines) matters.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/number_digits.h"
#include "common/text.h"

namespace zonte {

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

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Eight digits of v (below 10^8) at out.
[[gnu::always_inline]] inline void PutEightDigits(char* out, uint32_t v) {
  const uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

void SetDigits(DecimalDigits& result, uint64_t rounded, int exponent) {
  // rounded has 15 digits; 10^15 is the carry out of all nines.
  if (rounded >= kTen15) {
    rounded = kTen14;
    ++exponent;
  }
  // Seven digits and eight, the seven written as eight with a leading zero.
  const uint32_t high = DivideBy1e8(rounded);
  const uint32_t low = static_cast<uint32_t>(rounded) - high * 100000000u;
  char buffer[16];
  PutEightDigits(buffer, high);
  PutEightDigits(buffer + 8, low);
  std::memcpy(result.digits, buffer + 1, 15);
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
  result.count = count;
  result.exponent = exponent;
  result.kind = DecimalDigits::Kind::kFinite;
}

// Rounds a quotient of 15 or 16 digits with the top 64 bits of the fraction
// behind it; false when the quotient is out of that range.
bool RoundQuotient(uint64_t quotient, uint64_t fraction, int exponent, bool negative,
                   DecimalDigits& result) {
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
  SetDigits(result, quotient + (halfOrMore ? 1 : 0), exponent);
  result.negative = negative;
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
bool ScaledDigits(const BinaryValue& v, DecimalDigits& result) {
  const int exponent = EstimateDecimalExponent(Log2Floor(v.significand, v.binaryShift));
  const int k = 15 - exponent;
  if (k >= 0 && k <= kMaxIntegerPower && v.binaryShift < 0 && v.binaryShift >= -127) {
    // significand * 10^k * 2^binaryShift, exactly: the product has 128 bits.
    const Uint128 r = Multiply64(v.significand, kPow10Integer[k]);
    const int shift = -v.binaryShift;
    uint64_t quotient, fraction;
    if (shift >= 64) {
      quotient = shift == 64 ? r.high : r.high >> (shift - 64);
      fraction = shift == 64 ? r.low : (r.high << (128 - shift)) | (r.low >> (shift - 64));
    } else {
      if ((r.high >> shift) != 0) return false;  // beyond 64 bits: out of range anyway
      quotient = (r.high << (64 - shift)) | (r.low >> shift);
      fraction = r.low << (64 - shift);
    }
    return RoundQuotient(quotient, fraction, exponent, v.negative, result);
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
  return RoundQuotient(quotient, fraction, exponent, v.negative, result);
}

DecimalDigits ExactDigits(const BinaryValue& v) {
  DecimalDigits result;
  result.negative = v.negative;
  int exponent = EstimateDecimalExponent(Log2Floor(v.significand, v.binaryShift));
  for (;;) {
    const ExactQuotient exact = DivideScaled(v.significand, v.binaryShift, exponent);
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

DecimalDigits DigitsOf(const BinaryValue& v) {
  DecimalDigits result;
  if (ScaledDigits(v, result)) return result;
  return ExactDigits(v);
}

DecimalDigits Special(DecimalDigits::Kind kind, bool negative) {
  DecimalDigits result;
  result.kind = kind;
  result.negative = negative;
  return result;
}

// The parts of an x87 extended value: 64-bit significand with its explicit
// integer bit, 15-bit biased exponent, sign. Zero, NaN and infinity come back
// as their kind; an unnormal (integer bit clear with a non-zero exponent) is
// not produced by arithmetic, and is read as its significand says.
static_assert(sizeof(long double) >= 10, "the number text expects x87 extended precision");

bool DecomposeExtended(long double value, BinaryValue& v, DecimalDigits& special) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::memcpy(&v.significand, bytes, 8);
  const unsigned signExponent = bytes[8] | (bytes[9] << 8);
  const int biased = static_cast<int>(signExponent & 0x7FFF);
  v.negative = (signExponent & 0x8000) != 0;
  if (biased == 0x7FFF) {
    special = Special(
        (v.significand << 1) == 0 ? DecimalDigits::Kind::kInfinity : DecimalDigits::Kind::kNaN,
        v.negative);
    return false;
  }
  if (v.significand == 0) {
    special = Special(DecimalDigits::Kind::kZero, v.negative);
    return false;
  }
  v.binaryShift = (biased == 0 ? 1 : biased) - 16383 - 63;
  return true;
}

// IEEE binary formats: fractionBits below the exponent field, then the sign.
template <int fractionBits, int exponentBits>
DecimalDigits IeeeDigits(uint64_t bits) {
  constexpr int kBias = (1 << (exponentBits - 1)) - 1;
  constexpr uint64_t kFractionMask = (uint64_t{1} << fractionBits) - 1;
  constexpr int kMaxBiased = (1 << exponentBits) - 1;
  const bool negative = ((bits >> (fractionBits + exponentBits)) & 1) != 0;
  const int biased = static_cast<int>((bits >> fractionBits) & kMaxBiased);
  const uint64_t fraction = bits & kFractionMask;
  if (biased == kMaxBiased)
    return Special(fraction == 0 ? DecimalDigits::Kind::kInfinity : DecimalDigits::Kind::kNaN,
                   negative);
  if (biased == 0 && fraction == 0) return Special(DecimalDigits::Kind::kZero, negative);
  BinaryValue v;
  v.negative = negative;
  if (biased == 0) {
    v.significand = fraction;
    v.binaryShift = 1 - kBias - fractionBits;
  } else {
    v.significand = fraction | (uint64_t{1} << fractionBits);
    v.binaryShift = biased - kBias - fractionBits;
  }
  return DigitsOf(v);
}

}  // namespace

Pow10Approximation Pow10Of(int k) {
  ZONTE_ASSERT(k >= kMinPow10 && k <= kMaxPow10);
  return Powers()[k];
}

DecimalDigits RoundTo15DigitsExact(long double value) {
  BinaryValue v;
  DecimalDigits special;
  if (!DecomposeExtended(value, v, special)) return special;
  return ExactDigits(v);
}

DecimalDigits RoundTo15Digits(long double value) {
  BinaryValue v;
  DecimalDigits special;
  if (!DecomposeExtended(value, v, special)) return special;
  return DigitsOf(v);
}

DecimalDigits DoubleTo15Digits(uint64_t bits) {
  return IeeeDigits<52, 11>(bits);
}

DecimalDigits SingleTo15Digits(uint32_t bits) {
  return IeeeDigits<23, 8>(bits);
}

DecimalDigits CurrencyTo15Digits(int64_t scaledBy10000) {
  if (scaledBy10000 == 0) return Special(DecimalDigits::Kind::kZero, false);
  const bool negative = scaledBy10000 < 0;
  uint64_t magnitude =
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
  DecimalDigits result;
  SetDigits(result, rounded, length - 4);
  result.negative = negative;
  return result;
}

size_t WriteNumberText(char* out, const DecimalDigits& d, char decimalSeparator) {
  char* p = out;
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
  return static_cast<size_t>(p - out);
}

size_t AppendNumberText(std::string& out, long double value, char decimalSeparator) {
  char buffer[kMaxNumberText];
  const size_t length = WriteNumberText(buffer, RoundTo15Digits(value), decimalSeparator);
  out.append(buffer, length);
  return length;
}

std::string NumberText(long double value, char decimalSeparator) {
  std::string text;
  AppendNumberText(text, value, decimalSeparator);
  return text;
}

}  // namespace zonte
