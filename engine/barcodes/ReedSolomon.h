// ReedSolomon.h - Reed-Solomon error correction over GF(256) for the matrix
// symbols (QR Code and Data Matrix).
//
// A field is fixed by its reducing polynomial (285 for QR Code, 301 for Data
// Matrix) with alpha = 2; its tables and the generator polynomials of every
// degree up to kMaxEcc are computed at compile time, so encoding allocates
// nothing and builds nothing per call. The generator of degree e is
// (x - alpha^f)(x - alpha^(f+1))...(x - alpha^(f+e-1)), f being the field's
// first root (0 for QR Code, 1 for Data Matrix).
//
// Internal to engine/barcodes.
#pragma once

#include <array>
#include <cstdint>

namespace zr::barcodes {

inline constexpr int kMaxEcc = 56;

template <unsigned Poly, int FirstRoot>
class ReedSolomon {
 public:
  // Writes the e error correction codewords of data[0..n) into ecc[0..e):
  // the remainder of data(x) * x^e divided by the generator of degree e.
  // e must lie in 1..kMaxEcc.
  static void Remainder(const std::uint8_t* data, int n, int e, std::uint8_t* ecc) {
    const std::uint8_t* glog = kTables.genLog[e].data();
    std::uint8_t rem[kMaxEcc + 1] = {};
    for (int k = 0; k < n; ++k) {
      const std::uint8_t factor = data[k] ^ rem[0];
      for (int i = 0; i + 1 < e; ++i) rem[i] = rem[i + 1];
      rem[e - 1] = 0;
      if (factor == 0) continue;
      const int lf = kTables.log[factor];
      // glog[i] is the logarithm of the coefficient of x^(e-1-i); a zero
      // coefficient is marked 255 and skipped.
      for (int i = 0; i < e; ++i)
        if (glog[i] != 255) rem[i] ^= kTables.exp[lf + glog[i]];
    }
    for (int i = 0; i < e; ++i) ecc[i] = rem[i];
  }

 private:
  struct Tables {
    std::array<std::uint8_t, 512> exp{};  // alpha^i, doubled to skip a mod 255
    std::array<std::uint8_t, 256> log{};
    // genLog[e][i]: log of the generator's coefficient of x^(e-1-i) (the
    // monic leading term left out), 255 for a zero coefficient.
    std::array<std::array<std::uint8_t, kMaxEcc>, kMaxEcc + 1> genLog{};
  };

  static constexpr Tables Build() {
    Tables t;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
      t.exp[i] = static_cast<std::uint8_t>(x);
      t.log[x] = static_cast<std::uint8_t>(i);
      x <<= 1;
      if (x & 0x100) x ^= Poly;
    }
    for (int i = 255; i < 512; ++i) t.exp[i] = t.exp[i - 255];
    // Coefficients of the generator, highest power first: g[0] = 1 (x^e).
    std::array<std::uint8_t, kMaxEcc + 1> g{};
    g[0] = 1;
    for (int e = 1; e <= kMaxEcc; ++e) {
      // Multiply by (x - alpha^r); minus is plus in GF(2^8).
      const int r = (FirstRoot + e - 1) % 255;
      for (int i = e; i >= 1; --i) {
        std::uint8_t prod = g[i - 1] == 0 ? 0 : t.exp[t.log[g[i - 1]] + r];
        g[i] = static_cast<std::uint8_t>(g[i] ^ prod);
      }
      for (int i = 0; i < e; ++i) t.genLog[e][i] = g[i + 1] == 0 ? 255 : t.log[g[i + 1]];
    }
    return t;
  }

  static constexpr Tables kTables = Build();
};

}  // namespace zr::barcodes
