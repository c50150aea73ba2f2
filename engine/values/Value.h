// Value.h - the dynamic value that every component of the engine passes around.
//
// A Value is one of ten kinds, each with a one-letter kind code:
//   U nil, L logical, N number, C text, D date, T timestamp,
//   A array, H hash, O object, B callable (a host-supplied function).
//
// Scalars (nil, logical, number, text, date, timestamp) are copied by value.
// Arrays, hashes, objects and callables are shared references: copying a Value
// that holds one shares it, so a callee that changes a hash it was given changes
// the caller's hash. Clone() copies arrays and hashes deeply (objects and
// callables stay shared); a nested container reached twice is cloned once and
// cycles are reproduced, not followed forever.
//
// A number carries its display decimals beside the double. The count decides
// only the number's text form, never the value used in arithmetic; the
// arithmetic helpers in Number below apply the rules for the resulting count.
//
// Text is a byte string (UTF-8 inside the engine). Hash keys compare exactly,
// iterate in insertion order, and re-assigning a key keeps its position; a key
// whose value is nil is present, and reading a missing key never inserts it.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tsl/ordered_map.h>

namespace zr {

class Value;
class Object;

enum class Kind : std::uint8_t {
  Nil,        // "U"
  Logical,    // "L"
  Number,     // "N": double plus display decimals
  Text,       // "C": byte string
  Date,       // "D": calendar day or the empty date
  Timestamp,  // "T": calendar day plus milliseconds of the day
  Array,      // "A": shared, 1-based in the formula language
  Hash,       // "H": shared, insertion-ordered
  Object,     // "O": shared report object, document, exporter...
  Callable    // "B": shared host function
};

// The one-letter kind code ("U", "L", "N", ...).
char KindCode(Kind k);

// A number and its display decimals.
struct Number {
  double value = 0.0;
  int decimals = 0;

  // Arithmetic with the display-decimals rules.
  static Number Add(Number a, Number b);       // max of the counts
  static Number Subtract(Number a, Number b);  // max of the counts
  static Number Multiply(Number a, Number b);  // sum of the counts
  static Number Divide(Number a, Number b);    // always 2 (b == 0 gives 0)
  static Number IntPart(Number a);             // truncates toward zero, 0 decimals
  static Number Round(Number a, int places);   // half away from zero; count = max(places, 0)
  static Number Abs(Number a);                 // keeps the count
  static Number Max(Number a, Number b);       // the count of the one returned
  static Number Min(Number a, Number b);
  static Number Remainder(Number a, Number b); // sign of a; max of the counts (b == 0 gives 0)
};

// Rounds v to `places` decimals, halves away from zero, on the shortest decimal
// text that reads back as v (so 2.675 rounds to 2.68 and 1.005 to 1.01).
// A negative count rounds to tens, hundreds and so on. Non-finite values are
// returned unchanged.
double RoundHalfAway(double v, int places);

// A calendar day as a Julian day number; 0 is the empty date.
struct Date {
  std::int32_t julian = 0;

  bool IsEmpty() const { return julian == 0; }
  // The empty date when y/m/d is no valid day (years 1..9999).
  static Date FromYMD(int year, int month, int day);
  // All 0 for the empty date and for a day outside years 1..9999.
  void ToYMD(int& year, int& month, int& day) const;
  // 1 = Sunday ... 7 = Saturday; 0 for the empty date (or outside 1..9999).
  int DayOfWeek() const;
  friend bool operator==(Date, Date) = default;
};

// A calendar day plus a time of day in milliseconds (0 .. 86399999).
struct Timestamp {
  std::int32_t julian = 0;
  std::int32_t millis = 0;
  friend bool operator==(Timestamp, Timestamp) = default;
};

// A host-supplied function value (a progress callback, for instance).
using CallableFn = std::function<Value(std::span<const Value>)>;

// Transparent hashing so that lookups by string_view allocate nothing.
// Keys are short names ("nLeft", "LINEAS.IMPORTE"): a multiply-xorshift over
// 8-byte words, with fixed-size (overlapping) loads for the tail, hashes them
// in a few cycles. The final fold brings the high bits down, because the
// table picks buckets with the low ones.
struct KeyHash {
  using is_transparent = void;
  static std::uint64_t Load8(const char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t Load4(const char* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static std::uint64_t Step(std::uint64_t h, std::uint64_t w) noexcept {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }
  std::size_t operator()(std::string_view s) const noexcept {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t h = 0x6A09E667F3BCC909ull ^ (n * 0x9E3779B97F4A7C15ull);
    if (n >= 8) {
      std::size_t i = 0;
      for (; i + 8 <= n; i += 8) h = Step(h, Load8(p + i));
      if (i < n) h = Step(h, Load8(p + n - 8));
    } else if (n >= 4) {
      h = Step(h, Load4(p) << 32 | Load4(p + n - 4));
    } else if (n > 0) {
      const auto b = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
      h = Step(h, b(0) << 16 | b(n >> 1) << 8 | b(n - 1));
    }
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};
struct KeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// A hash key: an immutable byte string. A key of up to 22 bytes is held in
// place; a longer one is held once on the heap and shared, reference counted,
// by every copy. Copying a hash (a cloned render item, a copied prototype)
// therefore allocates nothing for its keys. The count is atomic: jobs in
// other threads clone the same process-wide prototypes, so their copies share
// key storage. A key reads as a std::string_view.
class HashKey {
 public:
  HashKey() noexcept { bytes_[0] = '\0'; }
  explicit HashKey(std::string_view s);
  HashKey(const HashKey& o) noexcept;
  HashKey(HashKey&& o) noexcept;
  HashKey& operator=(const HashKey& o) noexcept;
  HashKey& operator=(HashKey&& o) noexcept;
  ~HashKey() { Release(); }

  std::string_view view() const noexcept {
    if (len_ != kShared) return {bytes_, len_};
    const Shared* p = SharedRep();
    return {reinterpret_cast<const char*>(p + 1), p->len};
  }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const noexcept { return view().size(); }
  const char* data() const noexcept { return view().data(); }
  auto begin() const noexcept { return view().begin(); }
  auto end() const noexcept { return view().end(); }
  bool empty() const noexcept { return len_ == 0; }

  friend bool operator==(const HashKey& a, const HashKey& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const HashKey& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const HashKey& a, const char* b) noexcept { return a.view() == b; }
  friend bool operator==(const HashKey& a, const std::string& b) noexcept { return a.view() == b; }

  static constexpr std::size_t kInline = 22;
  friend std::ostream& operator<<(std::ostream& os, const HashKey& k);

 private:
  struct Shared {
    std::atomic<std::uint32_t> refs;
    std::uint32_t len;
    // the bytes follow
  };
  static constexpr std::uint8_t kShared = 0xFF;
  Shared* SharedRep() const noexcept {
    Shared* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  void Release() noexcept;

  char bytes_[kInline + 1];
  std::uint8_t len_ = 0;  // the length in place, or kShared
};

using HashEntry = std::pair<HashKey, Value>;
using HashMap = tsl::ordered_map<HashKey, Value, KeyHash, KeyEqual, std::allocator<HashEntry>,
                                 std::vector<HashEntry>>;
using ArrayVec = std::vector<Value>;

// A shared, insertion-ordered, string-keyed map. A default-constructed Hash is
// a new empty hash; copying a Hash shares it.
class Hash {
 public:
  Hash();

  std::size_t Len() const;
  bool Empty() const { return Len() == 0; }
  bool Has(std::string_view key) const;
  // The stored value, or nullptr when the key is absent. Never inserts.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // The stored value, or nil / `def` when the key is absent. Never inserts.
  Value Get(std::string_view key) const;
  Value Get(std::string_view key, const Value& def) const;
  // Adds the key at the end, or replaces its value in place.
  void Set(std::string_view key, Value v);
  // Removes the key, keeping the order of the others; false when absent.
  bool Del(std::string_view key);
  void Clear();
  void Reserve(std::size_t n);

  // Position access in insertion order, 0-based.
  std::string_view KeyAt(std::size_t i) const;
  const Value& ValueAt(std::size_t i) const;
  Value& ValueAt(std::size_t i);

  // Iteration over (key, value) pairs in insertion order; defined below,
  // once Value is complete.
  auto begin() const;
  auto end() const;

  Hash Clone() const;
  // True when both refer to the same hash.
  bool SameAs(const Hash& other) const;
  const void* Identity() const;

 private:
  friend class Cloner;
  explicit Hash(std::shared_ptr<HashMap> d) : d_(std::move(d)) {}
  std::shared_ptr<HashMap> d_;
};

// A shared ordered list. A default-constructed Array is a new empty array;
// copying an Array shares it. Positions here are 0-based; the formula language
// and the Parts that speak of positions count from 1.
class Array {
 public:
  Array();
  explicit Array(std::size_t n);  // n nils

  std::size_t Len() const;
  bool Empty() const { return Len() == 0; }
  const Value& operator[](std::size_t i) const;
  Value& operator[](std::size_t i);
  void Add(Value v);
  void Insert(std::size_t i, Value v);
  void Erase(std::size_t i);
  void Resize(std::size_t n);
  void Clear();
  void Reserve(std::size_t n);

  auto begin();
  auto end();
  auto begin() const;
  auto end() const;
  ArrayVec& Items() { return *d_; }
  const ArrayVec& Items() const { return *d_; }

  Array Clone() const;
  bool SameAs(const Array& other) const;
  const void* Identity() const;

 private:
  friend class Cloner;
  explicit Array(std::shared_ptr<ArrayVec> d) : d_(std::move(d)) {}
  std::shared_ptr<ArrayVec> d_;
};

// Base of every object a Value can hold (report objects, documents,
// exporters). Callers ask RespondsTo before calling an optional operation by
// name; typed callers may also dynamic_cast to the concrete class.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  virtual std::string_view ClassName() const = 0;
  // Whether the object answers the named operation through Send.
  virtual bool RespondsTo(std::string_view operation) const;
  // Calls the named operation; nil when the object does not answer it.
  virtual Value Send(std::string_view operation, std::span<const Value> args);
};

using ObjectRef = std::shared_ptr<Object>;
using CallableRef = std::shared_ptr<const CallableFn>;

class Value {
 public:
  Value() = default;  // nil
  Value(std::nullptr_t) {}
  template <class B>
    requires std::same_as<B, bool>
  Value(B b) : v_(b) {}
  Value(int n) : v_(Number{static_cast<double>(n), 0}) {}
  Value(std::int64_t n) : v_(Number{static_cast<double>(n), 0}) {}
  Value(std::uint64_t n) : v_(Number{static_cast<double>(n), 0}) {}  // sizes and counts
  Value(Number n) : v_(n) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(Timestamp t) : v_(t) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Hash h) : v_(std::move(h)) {}
  Value(ObjectRef o);  // a null pointer gives nil
  template <class T>
    requires(std::derived_from<T, Object> && !std::same_as<T, Object>)
  Value(std::shared_ptr<T> o) : Value(ObjectRef(std::move(o))) {}
  Value(CallableRef c);  // a null pointer gives nil

  // A number with an explicit display-decimals count.
  static Value Num(double v, int decimals = 0) { return Value(Number{v, decimals}); }
  static Value Fn(CallableFn f);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  char KindCode() const { return zr::KindCode(kind()); }

  bool IsNil() const { return kind() == Kind::Nil; }
  bool IsLogical() const { return kind() == Kind::Logical; }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsText() const { return kind() == Kind::Text; }
  bool IsDate() const { return kind() == Kind::Date; }
  bool IsTimestamp() const { return kind() == Kind::Timestamp; }
  bool IsArray() const { return kind() == Kind::Array; }
  bool IsHash() const { return kind() == Kind::Hash; }
  bool IsObject() const { return kind() == Kind::Object; }
  bool IsCallable() const { return kind() == Kind::Callable; }

  // Accessors: the caller checks the kind first (checked by assertion).
  // On a temporary Value (such as the result of Hash::Get) they return the
  // content by value, so `const Hash& h = x.Get("k").AsHash();` stays valid.
  bool AsLogical() const { return std::get<bool>(v_); }
  const Number& AsNumber() const& { return std::get<Number>(v_); }
  Number AsNumber() && { return std::get<Number>(v_); }
  double Num() const { return std::get<Number>(v_).value; }
  int Decimals() const { return std::get<Number>(v_).decimals; }
  const std::string& AsText() const& { return std::get<std::string>(v_); }
  std::string& AsText() & { return std::get<std::string>(v_); }
  std::string AsText() && { return std::move(std::get<std::string>(v_)); }
  Date AsDate() const { return std::get<Date>(v_); }
  Timestamp AsTimestamp() const { return std::get<Timestamp>(v_); }
  const Array& AsArray() const& { return std::get<Array>(v_); }
  Array AsArray() && { return std::move(std::get<Array>(v_)); }
  const Hash& AsHash() const& { return std::get<Hash>(v_); }
  Hash AsHash() && { return std::move(std::get<Hash>(v_)); }
  const ObjectRef& AsObject() const& { return std::get<ObjectRef>(v_); }
  ObjectRef AsObject() && { return std::move(std::get<ObjectRef>(v_)); }
  const CallableRef& AsCallable() const& { return std::get<CallableRef>(v_); }
  CallableRef AsCallable() && { return std::move(std::get<CallableRef>(v_)); }

  // Lenient accessors for the common "value or fallback" pattern. The pointer
  // lives as long as this Value: never take it from a temporary.
  const std::string* TextIf() const { return std::get_if<std::string>(&v_); }
  const Hash* HashIf() const { return std::get_if<Hash>(&v_); }
  const Array* ArrayIf() const { return std::get_if<Array>(&v_); }

  // Calls a callable value; nil for any other kind.
  Value Call(std::span<const Value> args) const;

  // Deep copy of arrays and hashes; everything else is returned as is.
  Value Clone() const;

  // Structural equality: same kind and equal content. Numbers compare by value
  // and display decimals, containers element by element (in order for hashes),
  // objects and callables by identity. Used for exact-value comparisons and
  // round-trip checks, never for the formula language's comparison rules.
  friend bool Identical(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, Number, std::string, Date, Timestamp, Array, Hash,
               ObjectRef, CallableRef>
      v_;
};

bool Identical(const Value& a, const Value& b);

inline auto Hash::begin() const { return std::as_const(*d_).begin(); }
inline auto Hash::end() const { return std::as_const(*d_).end(); }
inline auto Array::begin() { return d_->begin(); }
inline auto Array::end() { return d_->end(); }
inline auto Array::begin() const { return std::as_const(*d_).begin(); }
inline auto Array::end() const { return std::as_const(*d_).end(); }

// HGet: the value of a key, or `def` when `h` is no hash or lacks the key.
Value HGet(const Value& h, std::string_view key, const Value& def = Value());

// AnyText: whether `pred` holds for some text under `v`: `v` itself, the
// values of its hashes (not their keys) and the elements of its arrays, at
// any depth, in order.
bool AnyText(const Value& v, const std::function<bool(const std::string&)>& pred);

}  // namespace zr
