// Serializer.cpp - the compact binary form of page values (docs/page_format.md).
#include "engine/values/Serializer.h"

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/values/ContainerPath.h"

namespace zr {

namespace {

// Every serialized value starts with these four bytes, and the reader rejects input that does not
// begin with them.
constexpr char kMagic[4] = {'Z', 'R', 'V', '1'};

enum Tag : unsigned char {
  kNil = 0,
  kFalse = 1,
  kTrue = 2,
  kNumber = 3,
  kText = 4,
  kDate = 5,
  kTimestamp = 6,
  kArray = 7,
  kHash = 8,
};

// Folds the sign into the lowest bit so that small magnitudes of either sign give short varints:
// 0, -1, 1, -2, -3 become 0, 1, 2, 3, 5. For a negative v the arithmetic shift v >> 63 is all
// ones, which flips the remaining bits.
std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// Inverse of ZigZag: 5 gives 2 XOR all ones (its low bit is 1), which is -3.
std::int64_t UnZigZag(std::uint64_t u) {
  return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

class Writer {
 public:
  // The path is bounded by kSerializeMaxDepth, so Enter refuses a container past that depth as
  // well as one already on the current branch.
  explicit Writer(std::string& out) : out_(out), path_(kSerializeMaxDepth) {}

  // No container was cut so far.
  bool Whole() const { return whole_; }

  // Each value is one tag byte followed by its payload. Containers recurse, so the call depth
  // follows the nesting, bounded by the path. Objects and callables share the nil tag and so read
  // back as nil.
  void Write(const Value& v) {
    switch (v.kind()) {
      case Kind::Nil:
      case Kind::Object:
      case Kind::Callable: Byte(kNil); return;
      case Kind::Logical: Byte(v.AsLogical() ? kTrue : kFalse); return;
      case Kind::Number: {
        Byte(kNumber);
        Varint(ZigZag(v.Decimals()));
        // The double goes out as its raw bits, lowest byte first, so the bytes do not depend on
        // the host's byte order.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v.Num());
        char little[8];
        for (int i = 0; i < 8; ++i) little[i] = static_cast<char>(static_cast<unsigned char>(bits >> (8 * i)));
        out_.append(little, sizeof little);
        return;
      }
      case Kind::Text:
        Byte(kText);
        Bytes(v.AsText());
        return;
      case Kind::Date:
        Byte(kDate);
        Varint(ZigZag(v.AsDate().julian));
        return;
      case Kind::Timestamp:
        Byte(kTimestamp);
        Varint(ZigZag(v.AsTimestamp().julian));
        Varint(ZigZag(v.AsTimestamp().millis));
        return;
      case Kind::Array: {
        const Array& a = v.AsArray();
        // Enter runs before the tag so that a cut container takes exactly one nil byte in place of
        // its tag, count and elements, which keeps the reader in step.
        if (!Enter(a.Identity())) return;
        Byte(kArray);
        Varint(a.Len());
        for (const Value& e : a) Write(e);
        // Leaving after the elements takes only this container off the path, so a sibling branch
        // holding the same container writes it again instead of cutting it.
        path_.Leave();
        return;
      }
      case Kind::Hash: {
        const Hash& h = v.AsHash();
        if (!Enter(h.Identity())) return;
        Byte(kHash);
        Varint(h.Len());
        for (const auto& [k, e] : h) {
          // A hash entry is its key as length-prefixed bytes, then its value.
          Bytes(k);
          Write(e);
        }
        path_.Leave();
        return;
      }
    }
  }

 private:
  // A container nested too deeply, or one that contains itself, is written
  // as nil so that the bytes always stay readable.
  bool Enter(const void* id) {
    if (path_.Enter(id)) return true;
    Byte(kNil);
    whole_ = false;
    return false;
  }
  void Byte(unsigned char b) { out_.push_back(static_cast<char>(b)); }
  // Seven bits per byte, lowest group first, with the high bit set on every byte but the last: 300
  // gives 0xAC 0x02. Ten bytes cover all 64 bits.
  void Varint(std::uint64_t u) {
    if (u < 0x80) {
      Byte(static_cast<unsigned char>(u));
      return;
    }
    char bytes[10];
    std::size_t n = 0;
    while (u >= 0x80) {
      bytes[n++] = static_cast<char>(static_cast<unsigned char>(u | 0x80));
      u >>= 7;
    }
    bytes[n++] = static_cast<char>(static_cast<unsigned char>(u));
    out_.append(bytes, n);
  }
  void Bytes(std::string_view s) {
    Varint(s.size());
    out_.append(s);
  }

  std::string& out_;
  ContainerPath path_;
  bool whole_ = true;
};

// Every read checks the bytes left; any inconsistency sets `bad_`, and the
// caller then discards the whole value.
class Reader {
 public:
  explicit Reader(std::string_view in) : p_(in.data()), end_(in.data() + in.size()) {}

  bool AtEnd() const { return p_ == end_; }
  bool Bad() const { return bad_; }

  bool Magic() {
    if (static_cast<std::size_t>(end_ - p_) < sizeof kMagic || std::memcmp(p_, kMagic, sizeof kMagic) != 0)
      return false;
    p_ += sizeof kMagic;
    return true;
  }

  // depth counts the containers already open. The tag byte selects the payload, and any unknown
  // tag fails.
  Value Read(int depth) {
    if (p_ == end_) return Fail();
    const auto tag = static_cast<unsigned char>(*p_++);
    switch (tag) {
      case kNil: return Value();
      case kFalse: return Value(false);
      case kTrue: return Value(true);
      case kNumber: {
        std::int64_t decimals = UnZigZag(Varint());
        // The decimals must fit an int, and eight bytes must remain for the double. A failed
        // varint has already moved p_ to the end, so that case fails here too.
        if (decimals < INT_MIN || decimals > INT_MAX || end_ - p_ < 8) return Fail();
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(p_[i])) << (8 * i);
        p_ += 8;
        return Value::Num(std::bit_cast<double>(bits), static_cast<int>(decimals));
      }
      case kText: return Value(Bytes());
      case kDate: return Value(Date{Int32()});
      case kTimestamp: {
        // Read in the order they were written: julian, then millis.
        std::int32_t julian = Int32();
        std::int32_t millis = Int32();
        return Value(Timestamp{julian, millis});
      }
      case kArray: {
        // This is the writer's own bound, so every byte sequence the writer produces reads back.
        // Deeper input fails instead of recursing further.
        if (depth >= kSerializeMaxDepth) return Fail();
        std::uint64_t n = Count();
        Array a;
        a.Reserve(static_cast<std::size_t>(n));
        // The loop stops at the first failure. The partial array is still returned, but
        // DeserializeValue discards it because bad_ is set.
        for (std::uint64_t i = 0; i < n && !bad_; ++i) a.Add(Read(depth + 1));
        return Value(std::move(a));
      }
      case kHash: {
        if (depth >= kSerializeMaxDepth) return Fail();
        std::uint64_t n = Count();
        Hash h;
        h.Reserve(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n && !bad_; ++i) {
          std::string_view key = Bytes();
          if (bad_) break;
          h.Set(key, Read(depth + 1));
        }
        return Value(std::move(h));
      }
      default: return Fail();
    }
  }

 private:
  // Moving p_ to the end makes every later read fail at once, so loops and nested reads unwind
  // without consuming more bytes.
  Value Fail() {
    bad_ = true;
    p_ = end_;
    return Value();
  }
  // Reads at most ten bytes, lowest group first. At shift 63 only one bit of the group still fits,
  // and a tenth byte that still has its high bit set fails.
  std::uint64_t Varint() {
    std::uint64_t u = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) {
        Fail();
        return 0;
      }
      const auto b = static_cast<unsigned char>(*p_++);
      u |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (b < 0x80) return u;
    }
    Fail();
    return 0;
  }
  std::int32_t Int32() {
    std::int64_t v = UnZigZag(Varint());
    if (v < INT32_MIN || v > INT32_MAX) {
      Fail();
      return 0;
    }
    return static_cast<std::int32_t>(v);
  }
  // An element count; every element takes at least one byte, so a count
  // above the bytes left is corrupt (and never drives a huge reservation).
  std::uint64_t Count() {
    std::uint64_t n = Varint();
    // A count of 3 with only 2 bytes left fails here, before Reserve sees it.
    if (n > static_cast<std::uint64_t>(end_ - p_)) {
      Fail();
      return 0;
    }
    return n;
  }
  std::string_view Bytes() {
    std::uint64_t n = Varint();
    // The bad_ test is needed: a failed varint returns 0 after moving p_ to the end, and 0 would
    // pass the size check.
    if (bad_ || n > static_cast<std::uint64_t>(end_ - p_)) {
      Fail();
      return {};
    }
    // The view points into the input bytes, not into a copy.
    std::string_view s(p_, static_cast<std::size_t>(n));
    p_ += n;
    return s;
  }

  const char* p_;
  const char* end_;
  bool bad_ = false;
};

}  // namespace

std::string SerializeValue(const Value& v) {
  std::string out;
  SerializeWhole(v, out);
  return out;
}

bool SerializeWhole(const Value& v, std::string& out) {
  // assign discards whatever out held, so the magic is always first.
  out.assign(kMagic, sizeof kMagic);
  Writer w(out);
  w.Write(v);
  return w.Whole();
}

Value DeserializeValue(std::string_view bytes) {
  Reader r(bytes);
  if (!r.Magic()) return Value();
  Value v = r.Read(0);
  // Missing magic, failed reads, and bytes left over after the single top-level value all give
  // nil.
  if (r.Bad() || !r.AtEnd()) return Value();
  return v;
}

}  // namespace zr
