// Json.cpp - JSON text to values and back, on RapidJSON's SAX reader and
// pretty writer.
#include "engine/values/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include "engine/values/ContainerPath.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The most display decimals a number read takes (what the text forms write).
constexpr long long kMaxJsonDecimals = 9999;

// Value of a JSON number text (its syntax already checked by the reader).
// Beyond the range of a double the text's magnitude decides: infinity above
// it, zero below it, so "0.000...1" with hundreds of zeros reads as 0.
double NumberFromText(const char* s, std::size_t n) {
  double v = 0.0;
  auto r = std::from_chars(s, s + n, v, std::chars_format::general);
  if (r.ec != std::errc::result_out_of_range) return v;
  const bool negative = n > 0 && s[0] == '-';
  // The value is 0.d1d2... times 10^order, d1 being the first nonzero digit.
  long long order = 0;
  bool significant = false;
  bool afterPoint = false;
  std::size_t i = negative ? 1 : 0;
  for (; i < n && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      afterPoint = true;
    } else if (significant || s[i] != '0') {
      significant = true;
      if (!afterPoint) ++order;
    } else if (afterPoint) {
      --order;  // a zero between the point and the first nonzero digit
    }
  }
  if (i < n) {
    ++i;
    const bool expNegative = i < n && s[i] == '-';
    if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
    // Any exponent past 2^40 decides the side alone; held there, the sum
    // with the digit count (bounded by the text's length) cannot overflow.
    constexpr long long kMaxExponent = 1LL << 40;
    long long exponent = kMaxExponent;
    if (std::from_chars(s + i, s + n, exponent).ec != std::errc() || exponent > kMaxExponent)
      exponent = kMaxExponent;  // too many digits
    order += expNegative ? -exponent : exponent;
  }
  v = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -v : v;
}

// Digits after the point, up to an exponent: 0 for "12" and "1e3". A negative
// exponent on a value that did not underflow to zero adds its digits, so that
// the number is written back as it was read ("2.5e-3" has 4, not 1).
int DecimalsOfText(const char* s, std::size_t n, bool nonzero) {
  long long decimals = 0;
  bool afterPoint = false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '.') {
      afterPoint = true;
    } else if (c == 'e' || c == 'E') {
      if (nonzero && i + 1 < n && s[i + 1] == '-') {
        long long exponent = 0;
        if (std::from_chars(s + i + 2, s + n, exponent).ec != std::errc() || exponent > kMaxJsonDecimals)
          exponent = kMaxJsonDecimals;
        decimals += exponent;
      }
      break;
    } else if (afterPoint) {
      ++decimals;
    }
  }
  return static_cast<int>(decimals < kMaxJsonDecimals ? decimals : kMaxJsonDecimals);
}

// The end of the JSON number that begins at `i` (RFC 8259 grammar), or npos
// when the text there is no number.
std::size_t NumberEnd(std::string_view t, std::size_t i) {
  const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  if (i < t.size() && t[i] == '-') ++i;
  if (!digit(i)) return std::string_view::npos;
  if (t[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < t.size() && t[i] == '.') {
    if (!digit(++i)) return std::string_view::npos;
    while (digit(i)) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return std::string_view::npos;
    while (digit(i)) ++i;
  }
  return i;
}

// The reader refuses a number whose digits or exponent run past the range of
// a double, and with it the whole text, although JSON allows any magnitude.
// Such a text is read again from a copy in which every number outside the
// strings is replaced by a 0 and blanks; the builder then takes each number's
// value from the original token, in text order. The copy keeps the text's
// structure, so text that is no JSON stays no JSON; scanning stops at the
// first malformed number, where the reader stops too.
std::vector<std::string_view> MaskNumbers(std::string_view text, std::string& masked) {
  std::vector<std::string_view> tokens;
  masked.assign(text.data(), text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
      ++i;
    } else if (c == '"') {
      inString = true;
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t end = NumberEnd(text, i);
      if (end == std::string_view::npos) break;
      tokens.push_back(text.substr(i, end - i));
      masked[i] = '0';
      std::fill(masked.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                masked.begin() + static_cast<std::ptrdiff_t>(end), ' ');
      i = end;
    } else {
      ++i;
    }
  }
  return tokens;
}

// Builds the value from SAX events. Open containers sit on a stack; a
// completed value goes into the innermost open container, or becomes the
// root. Returning false from a handler stops the parse (too deep).
class ValueBuilder {
 public:
  ValueBuilder() = default;
  // Numbers are taken from these tokens, in order, instead of the text read.
  explicit ValueBuilder(const std::vector<std::string_view>* numbers) : numbers_(numbers) {}

  bool Null() { return Put(Value()); }
  bool Bool(bool b) { return Put(Value(b)); }
  // With kParseNumbersAsStringsFlag every number arrives as RawNumber; the
  // typed handlers are required by the reader's interface only.
  bool Int(int i) { return Put(Value(i)); }
  bool Uint(unsigned u) { return Put(Value::Num(u)); }
  bool Int64(std::int64_t i) { return Put(Value(i)); }
  bool Uint64(std::uint64_t u) { return Put(Value::Num(static_cast<double>(u))); }
  bool Double(double d) { return Put(Value::Num(d)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    if (numbers_ && next_ < numbers_->size()) {
      const std::string_view token = (*numbers_)[next_++];
      return PutNumber(token.data(), token.size());
    }
    return PutNumber(s, n);
  }
  bool PutNumber(const char* s, std::size_t n) {
    const double v = NumberFromText(s, n);
    return Put(Value::Num(v, DecimalsOfText(s, n, v != 0.0)));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return Put(Value(std::string(s, n)));
  }
  bool StartObject() {
    if (frames_.size() >= static_cast<std::size_t>(kJsonMaxDepth)) return false;
    frames_.push_back(Frame{true, hashes_.size()});
    hashes_.emplace_back();
    keys_.emplace_back();
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    keys_.back().assign(s, n);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    Hash h = std::move(hashes_.back());
    hashes_.pop_back();
    keys_.pop_back();
    frames_.pop_back();
    return Put(Value(std::move(h)));
  }
  bool StartArray() {
    if (frames_.size() >= static_cast<std::size_t>(kJsonMaxDepth)) return false;
    frames_.push_back(Frame{false, arrays_.size()});
    arrays_.emplace_back();
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    Array a = std::move(arrays_.back());
    arrays_.pop_back();
    frames_.pop_back();
    return Put(Value(std::move(a)));
  }

  Value TakeRoot() { return std::move(root_); }

 private:
  struct Frame {
    bool isHash;
    std::size_t index;
  };

  bool Put(Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
    } else if (frames_.back().isHash) {
      hashes_.back().Set(keys_.back(), std::move(v));
    } else {
      arrays_.back().Add(std::move(v));
    }
    return true;
  }

  const std::vector<std::string_view>* numbers_ = nullptr;
  std::size_t next_ = 0;
  std::vector<Frame> frames_;
  std::vector<Hash> hashes_;
  std::vector<std::string> keys_;
  std::vector<Array> arrays_;
  Value root_;
};

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// A container that holds itself, or nested deeper than kJsonMaxDepth, is
// written as null.
class JsonEmitter {
 public:
  explicit JsonEmitter(Writer& w) : w_(w), path_(kJsonMaxDepth) {}

  void Emit(const Value& v) {
    switch (v.kind()) {
      case Kind::Nil:
      case Kind::Object:
      case Kind::Callable: w_.Null(); return;
      case Kind::Logical: w_.Bool(v.AsLogical()); return;
      case Kind::Number: {
        if (!std::isfinite(v.Num())) {
          w_.Null();
          return;
        }
        std::string t = NumberTextTrim(v.AsNumber());
        w_.RawValue(t.data(), t.size(), rapidjson::kNumberType);
        return;
      }
      case Kind::Text: String(v.AsText()); return;
      case Kind::Date: String(DateToDTOS(v.AsDate())); return;
      case Kind::Timestamp: String(TimestampToDTOSHMS(v.AsTimestamp())); return;
      case Kind::Array: {
        const Array& a = v.AsArray();
        if (!path_.Enter(a.Identity())) {
          w_.Null();
          return;
        }
        w_.StartArray();
        for (const Value& e : a) Emit(e);
        w_.EndArray();
        path_.Leave();
        return;
      }
      case Kind::Hash: {
        const Hash& h = v.AsHash();
        if (!path_.Enter(h.Identity())) {
          w_.Null();
          return;
        }
        w_.StartObject();
        for (const auto& [k, e] : h) {
          w_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
          Emit(e);
        }
        w_.EndObject();
        path_.Leave();
        return;
      }
    }
  }

 private:
  void String(std::string_view s) { w_.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

  Writer& w_;
  ContainerPath path_;
};

}  // namespace

Value JsonRead(std::string_view text) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  ValueBuilder builder;
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (!result.IsError()) return builder.TakeRoot();
  if (result.Code() != rapidjson::kParseErrorNumberTooBig) return Value();
  std::string masked;
  const std::vector<std::string_view> numbers = MaskNumbers(text, masked);
  rapidjson::MemoryStream again(masked.data(), masked.size());
  ValueBuilder rebuilt(&numbers);
  if (rapidjson::Reader().Parse<kFlags>(again, rebuilt).IsError()) return Value();
  return rebuilt.TakeRoot();
}

std::string JsonWrite(const Value& v) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.SetIndent(' ', 2);
  JsonEmitter(writer).Emit(v);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace zr
