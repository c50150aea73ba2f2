// Value.cpp - kinds, numbers, dates, shared containers and deep cloning.
#include "engine/values/Value.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <ostream>
#include <unordered_map>

#include "engine/values/DecimalDigits.h"

namespace zr {

char KindCode(Kind k) {
  static constexpr char kCodes[] = {'U', 'L', 'N', 'C', 'D', 'T', 'A', 'H', 'O', 'B'};
  return kCodes[static_cast<int>(k)];
}

// ---------------------------------------------------------------- numbers

double RoundHalfAway(double v, int places) {
  if (!std::isfinite(v) || v == 0.0) return v;
  DecimalDigits d = DecimalDigits::Of(v);
  if (!d.RoundToPlaces(places)) return v;  // already exact at that precision
  const bool negative = v < 0;
  if (d.IsZero()) return negative ? -0.0 : 0.0;
  // The rounded digits as an integer times a power of ten, read back as the
  // double nearest to that decimal.
  char text[48];
  int n = 0;
  if (negative) text[n++] = '-';
  std::memcpy(text + n, d.digits, static_cast<std::size_t>(d.count));
  n += d.count;
  text[n++] = 'e';
  const auto end = std::to_chars(text + n, text + sizeof text, d.pointPos - d.count).ptr;
  double result = 0;
  if (std::from_chars(text, end, result).ec == std::errc::result_out_of_range) {
    // A carry past the largest double (a large value) or below the smallest.
    const double edge = d.pointPos > 0 ? HUGE_VAL : 0.0;
    return negative ? -edge : edge;
  }
  return result;
}

Number Number::Add(Number a, Number b) {
  return {a.value + b.value, std::max(a.decimals, b.decimals)};
}
Number Number::Subtract(Number a, Number b) {
  return {a.value - b.value, std::max(a.decimals, b.decimals)};
}
Number Number::Multiply(Number a, Number b) {
  return {a.value * b.value, a.decimals + b.decimals};
}
Number Number::Divide(Number a, Number b) {
  return {b.value == 0.0 ? 0.0 : a.value / b.value, 2};
}
Number Number::IntPart(Number a) {
  return {std::isfinite(a.value) ? std::trunc(a.value) : a.value, 0};
}
Number Number::Round(Number a, int places) {
  return {RoundHalfAway(a.value, places), places > 0 ? places : 0};
}
Number Number::Abs(Number a) { return {std::fabs(a.value), a.decimals}; }
Number Number::Max(Number a, Number b) { return a.value >= b.value ? a : b; }
Number Number::Min(Number a, Number b) { return a.value <= b.value ? a : b; }
// The remainder a - q*b (q whole) has no more decimals than the larger count,
// as for subtraction: 5 % 1.5 is 0.5 and must not be shown as 1.
Number Number::Remainder(Number a, Number b) {
  const int decimals = std::max(a.decimals, b.decimals);
  if (b.value == 0.0) return {0.0, decimals};
  return {std::fmod(a.value, b.value), decimals};
}

// ---------------------------------------------------------------- dates

namespace {
// Julian days of 0001-01-01 and 9999-12-31: the days FromYMD makes. A day
// outside them (corrupt page bytes, a host's number) reads as no day, which
// also keeps the calendar arithmetic below inside int.
constexpr std::int32_t kFirstJulian = 1721426;
constexpr std::int32_t kLastJulian = 5373484;
bool InCalendar(std::int32_t julian) { return julian >= kFirstJulian && julian <= kLastJulian; }
}  // namespace

Date Date::FromYMD(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return {};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > dim) return {};
  // Julian day number of a proleptic Gregorian date.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return {d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

void Date::ToYMD(int& y, int& m, int& d) const {
  if (!InCalendar(julian)) {
    y = m = d = 0;
    return;
  }
  int a = julian + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int dd = (4 * c + 3) / 1461;
  int e = c - 1461 * dd / 4;
  int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

int Date::DayOfWeek() const {
  if (!InCalendar(julian)) return 0;
  return (julian + 1) % 7 + 1;  // Julian day 0 was a Monday
}

// ---------------------------------------------------------------- hash key

HashKey::HashKey(std::string_view s) {
  if (s.size() <= kInline) {
    std::memcpy(bytes_, s.data(), s.size());
    len_ = static_cast<std::uint8_t>(s.size());
    return;
  }
  void* raw = ::operator new(sizeof(Shared) + s.size());
  Shared* p = ::new (raw) Shared{{1}, static_cast<std::uint32_t>(s.size())};
  std::memcpy(reinterpret_cast<char*>(p + 1), s.data(), s.size());
  std::memcpy(bytes_, &p, sizeof p);
  len_ = kShared;
}

HashKey::HashKey(const HashKey& o) noexcept : len_(o.len_) {
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  if (len_ == kShared) SharedRep()->refs.fetch_add(1, std::memory_order_relaxed);
}

HashKey::HashKey(HashKey&& o) noexcept : len_(o.len_) {
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  o.len_ = 0;
}

HashKey& HashKey::operator=(const HashKey& o) noexcept {
  if (this != &o) {
    if (o.len_ == kShared) o.SharedRep()->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    len_ = o.len_;
  }
  return *this;
}

HashKey& HashKey::operator=(HashKey&& o) noexcept {
  if (this != &o) {
    Release();
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    len_ = o.len_;
    o.len_ = 0;
  }
  return *this;
}

std::ostream& operator<<(std::ostream& os, const HashKey& k) { return os << k.view(); }

void HashKey::Release() noexcept {
  if (len_ != kShared) return;
  Shared* p = SharedRep();
  if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    p->~Shared();
    ::operator delete(p);
  }
  len_ = 0;
}

// ---------------------------------------------------------------- hash

Hash::Hash() : d_(std::make_shared<HashMap>()) {}
bool Hash::SameAs(const Hash& other) const { return d_.get() == other.d_.get(); }
const void* Hash::Identity() const { return d_.get(); }
std::size_t Hash::Len() const { return d_->size(); }
bool Hash::Has(std::string_view key) const { return d_->find(key) != d_->end(); }
const Value* Hash::Find(std::string_view key) const {
  auto it = d_->find(key);
  return it == d_->end() ? nullptr : &it->second;
}
Value* Hash::Find(std::string_view key) {
  auto it = d_->find(key);
  return it == d_->end() ? nullptr : &it.value();
}
Value Hash::Get(std::string_view key) const {
  const Value* v = Find(key);
  return v ? *v : Value();
}
Value Hash::Get(std::string_view key, const Value& def) const {
  const Value* v = Find(key);
  return v ? *v : def;
}
void Hash::Set(std::string_view key, Value v) {
  // One small early reservation saves the first rounds of regrowth; it stays
  // small because data rows hold millions of two-key typed values, and a
  // larger start would more than double their memory.
  if (d_->empty() && d_->bucket_count() == 0) d_->reserve(2);
  if (key.size() > HashKey::kInline) {
    // A long key is made (and allocated) only when it is new.
    if (auto it = d_->find(key); it != d_->end()) {
      it.value() = std::move(v);
      return;
    }
  }
  auto [it, inserted] = d_->try_emplace(HashKey(key), std::move(v));
  if (!inserted) it.value() = std::move(v);  // try_emplace left v untouched
}
bool Hash::Del(std::string_view key) {
  auto it = d_->find(key);
  if (it == d_->end()) return false;
  d_->erase(it);
  return true;
}
void Hash::Clear() { d_->clear(); }
void Hash::Reserve(std::size_t n) { d_->reserve(n); }
std::string_view Hash::KeyAt(std::size_t i) const { return d_->nth(i)->first; }
const Value& Hash::ValueAt(std::size_t i) const { return d_->nth(i)->second; }
Value& Hash::ValueAt(std::size_t i) { return d_->nth(i).value(); }

// ---------------------------------------------------------------- array

Array::Array() : d_(std::make_shared<ArrayVec>()) {}
bool Array::SameAs(const Array& other) const { return d_.get() == other.d_.get(); }
const void* Array::Identity() const { return d_.get(); }
Array::Array(std::size_t n) : d_(std::make_shared<ArrayVec>(n)) {}
std::size_t Array::Len() const { return d_->size(); }
const Value& Array::operator[](std::size_t i) const { return (*d_)[i]; }
Value& Array::operator[](std::size_t i) { return (*d_)[i]; }
void Array::Add(Value v) { d_->push_back(std::move(v)); }
void Array::Insert(std::size_t i, Value v) {
  d_->insert(d_->begin() + static_cast<std::ptrdiff_t>(std::min(i, d_->size())), std::move(v));
}
void Array::Erase(std::size_t i) {
  if (i < d_->size()) d_->erase(d_->begin() + static_cast<std::ptrdiff_t>(i));
}
void Array::Resize(std::size_t n) { d_->resize(n); }
void Array::Clear() { d_->clear(); }
void Array::Reserve(std::size_t n) { d_->reserve(n); }

// ---------------------------------------------------------------- cloning

// Deep copy that clones each container once: the memo maps an original
// container to its copy, so shared sub-containers stay shared in the copy and
// cycles end at the copy already being built. A hash is copied whole (keys,
// values and index in one go) and then its nested containers are replaced by
// their clones.
class Cloner {
 public:
  Value Copy(const Value& v) {
    if (const Hash* h = v.HashIf()) return CopyHash(*h);
    if (const Array* a = v.ArrayIf()) return CopyArray(*a);
    return v;
  }

  Hash CopyHash(const Hash& h) {
    if (const Value* done = Seen(h.Identity())) return done->AsHash();
    Hash out(std::make_shared<HashMap>(*h.d_));
    Remember(h.Identity(), Value(out));
    for (auto it = out.d_->begin(); it != out.d_->end(); ++it) {
      Value& val = it.value();
      if (val.IsHash() || val.IsArray()) val = Copy(val);
    }
    return out;
  }

  Array CopyArray(const Array& a) {
    if (const Value* done = Seen(a.Identity())) return done->AsArray();
    Array out(std::make_shared<ArrayVec>(*a.d_));
    Remember(a.Identity(), Value(out));
    for (Value& val : *out.d_)
      if (val.IsHash() || val.IsArray()) val = Copy(val);
    return out;
  }

 private:
  // Most clones meet a few containers: a short list searched in order, moved
  // into a hash table once it grows.
  static constexpr std::size_t kListMax = 16;

  const Value* Seen(const void* id) const {
    if (!table_.empty()) {
      auto it = table_.find(id);
      return it == table_.end() ? nullptr : &it->second;
    }
    for (std::size_t i = 0; i < nList_; ++i)
      if (list_[i].first == id) return &list_[i].second;
    return nullptr;
  }
  void Remember(const void* id, Value copy) {
    if (table_.empty() && nList_ < kListMax) {
      list_[nList_++] = {id, std::move(copy)};
      return;
    }
    if (table_.empty()) {
      for (std::size_t i = 0; i < nList_; ++i) table_.emplace(list_[i].first, std::move(list_[i].second));
      nList_ = 0;
    }
    table_.emplace(id, std::move(copy));
  }

  // In place, so that cloning a render item allocates nothing for the memo.
  std::array<std::pair<const void*, Value>, kListMax> list_{};
  std::size_t nList_ = 0;
  std::unordered_map<const void*, Value> table_;
};

Hash Hash::Clone() const { return Cloner().CopyHash(*this); }
Array Array::Clone() const { return Cloner().CopyArray(*this); }
Value Value::Clone() const { return Cloner().Copy(*this); }

// ---------------------------------------------------------------- value

bool Object::RespondsTo(std::string_view) const { return false; }
Value Object::Send(std::string_view, std::span<const Value>) { return Value(); }

Value::Value(ObjectRef o) {
  if (o) v_ = std::move(o);
}
Value::Value(CallableRef c) {
  if (c) v_ = std::move(c);
}
Value Value::Fn(CallableFn f) { return Value(std::make_shared<const CallableFn>(std::move(f))); }

Value Value::Call(std::span<const Value> args) const {
  if (!IsCallable() || !*AsCallable()) return Value();
  return (*AsCallable())(args);
}

namespace {

// Pairs of containers being compared on the path from the roots. Meeting a
// pair again means both sides cycle the same way so far: that branch is
// taken as equal, and cyclic values compare without recursing forever.
using ComparePath = std::vector<std::pair<const void*, const void*>>;

bool IdenticalAt(const Value& a, const Value& b, ComparePath& path);

bool EnterPair(const void* x, const void* y, ComparePath& path, bool& seen) {
  seen = false;
  for (const auto& p : path) {
    if (p.first == x && p.second == y) {
      seen = true;
      return false;
    }
  }
  if (path.size() >= 2000) return false;
  path.emplace_back(x, y);
  return true;
}

// Arrays or hashes of the same length whose elements at each position pass
// `sameAt`. A pair of containers met again on the path counts as equal.
template <class Container, class SameAt>
bool IdenticalContainers(const Container& x, const Container& y, ComparePath& path, SameAt sameAt) {
  if (x.SameAs(y)) return true;
  if (x.Len() != y.Len()) return false;
  bool seen = false;
  if (!EnterPair(x.Identity(), y.Identity(), path, seen)) return seen;
  bool equal = true;
  for (std::size_t i = 0; i < x.Len() && equal; ++i) equal = sameAt(i);
  path.pop_back();
  return equal;
}

bool IdenticalAt(const Value& a, const Value& b, ComparePath& path) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Logical: return a.AsLogical() == b.AsLogical();
    case Kind::Number:
      return (a.Num() == b.Num() || (std::isnan(a.Num()) && std::isnan(b.Num()))) &&
             a.Decimals() == b.Decimals();
    case Kind::Text: return a.AsText() == b.AsText();
    case Kind::Date: return a.AsDate() == b.AsDate();
    case Kind::Timestamp: return a.AsTimestamp() == b.AsTimestamp();
    case Kind::Array: {
      const Array& x = a.AsArray();
      const Array& y = b.AsArray();
      return IdenticalContainers(x, y, path, [&](std::size_t i) { return IdenticalAt(x[i], y[i], path); });
    }
    case Kind::Hash: {
      const Hash& x = a.AsHash();
      const Hash& y = b.AsHash();
      return IdenticalContainers(x, y, path, [&](std::size_t i) {
        return x.KeyAt(i) == y.KeyAt(i) && IdenticalAt(x.ValueAt(i), y.ValueAt(i), path);
      });
    }
    case Kind::Object: return a.AsObject() == b.AsObject();
    case Kind::Callable: return a.AsCallable() == b.AsCallable();
  }
  return false;
}

}  // namespace

bool Identical(const Value& a, const Value& b) {
  ComparePath path;
  return IdenticalAt(a, b, path);
}

Value HGet(const Value& h, std::string_view key, const Value& def) {
  const Hash* hash = h.HashIf();
  if (!hash) return def;
  const Value* v = hash->Find(key);
  return v ? *v : def;
}

bool AnyText(const Value& v, const std::function<bool(const std::string&)>& pred) {
  if (const Hash* h = v.HashIf()) {
    for (std::size_t i = 0; i < h->Len(); ++i) {
      if (AnyText(h->ValueAt(i), pred)) return true;
    }
    return false;
  }
  if (const Array* a = v.ArrayIf()) {
    for (const Value& x : *a) {
      if (AnyText(x, pred)) return true;
    }
    return false;
  }
  const std::string* s = v.TextIf();
  return s != nullptr && pred(*s);
}

}  // namespace zr
