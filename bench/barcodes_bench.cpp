// barcodes_bench.cpp - time per symbol of the matrix symbol encoders, beside
// two outside encoders fed the same input in the same run where the build
// found them (ZR_HAVE_QRENCODE, ZR_HAVE_DMTX: see the end of CMakeLists.txt).
//
// QR Code at 17, 106, 154, 230 and 271 bytes (versions 1, 5, 7, 9 and 10),
// the outside encoder in 8-bit mode, level L, at the same version. Data
// Matrix at 3, 44, 86 and 144 data codewords (one letter, one codeword), the
// outside encoder with ASCII encodation and automatic square size, one pixel
// per module and no margin (it always renders an image).
//
// The builder's linear symbols: a whole descriptor for EAN-13 (12 digits, the
// check digit added) and for a Code 128 text of 20 characters that switches
// between sets B and C.
//
// Code 128 of a long digit run (10,000, 100,000 and 1,000,000 digits after
// one letter, so the symbol switches from set B to set C once and then takes
// pairs): the time per digit must stay flat as the run grows; the fitted
// complexity is printed after the runs. With glibc's default allocator the
// 100,000-digit case also pays for mapping and unmapping its buffers on every
// symbol (MALLOC_MMAP_THRESHOLD_=100000000 shows the encoder alone).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/barcodes/DataMatrix.h"
#include "engine/barcodes/QrMatrix.h"
#include "engine/barcodes/TBarcodeUtil.h"

#ifdef ZR_HAVE_QRENCODE
#include <qrencode.h>
#endif
#ifdef ZR_HAVE_DMTX
#include <dmtx.h>
#endif

namespace {

std::string Letters(std::int64_t n) {
  std::string s;
  for (std::int64_t i = 0; i < n; ++i) s += static_cast<char>('A' + (i * 7) % 26);
  return s;
}

int QrVersionOf(std::int64_t nBytes) {
  return (static_cast<int>(zr::ZRBRIQRMATRIX(zr::Value(Letters(nBytes))).Len()) - 17) / 4;
}

void QrArgs(benchmark::internal::Benchmark* b) {
  for (int n : {17, 106, 154, 230, 271}) b->Arg(n);
}
void DmArgs(benchmark::internal::Benchmark* b) {
  for (int n : {3, 44, 86, 144}) b->Arg(n);
}

void BM_QrMatrix(benchmark::State& state) {
  const zr::Value text(Letters(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zr::ZRBRIQRMATRIX(text));
  state.SetLabel("version " + std::to_string(QrVersionOf(state.range(0))));
}
BENCHMARK(BM_QrMatrix)->Apply(QrArgs);

void BM_DataMatrix(benchmark::State& state) {
  const zr::Value text(Letters(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zr::ZRBRIDATAMATRIX(text));
}
BENCHMARK(BM_DataMatrix)->Apply(DmArgs);

void BM_BuilderEan13(benchmark::State& state) {
  const auto builder = zr::TBarcodeUtil::New();
  const zr::Value content("590123412345"), type("EAN13");
  for (auto _ : state) benchmark::DoNotOptimize(builder->Crear(content, type));
}
BENCHMARK(BM_BuilderEan13);

void BM_BuilderCode128(benchmark::State& state) {
  const auto builder = zr::TBarcodeUtil::New();
  const zr::Value content("INV-2024/000123 AB45"), type("CODE128");
  for (auto _ : state) benchmark::DoNotOptimize(builder->Crear(content, type));
}
BENCHMARK(BM_BuilderCode128);

void BM_Code128DigitRun(benchmark::State& state) {
  const auto builder = zr::TBarcodeUtil::New();
  std::string text = "A";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += static_cast<char>('0' + (i * 7 + 3) % 10);
  const zr::Value content(text), type("CODE128");
  for (auto _ : state) benchmark::DoNotOptimize(builder->Crear(content, type));
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Code128DigitRun)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

#ifdef ZR_HAVE_QRENCODE
void BM_QrPeer(benchmark::State& state) {
  const std::string text = Letters(state.range(0));
  const int version = QrVersionOf(state.range(0));
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(static_cast<int>(text.size()),
                                     reinterpret_cast<const unsigned char*>(text.data()), version, QR_ECLEVEL_L);
    if (!code || code->version != version) {
      state.SkipWithError("peer chose another version");
      break;
    }
    benchmark::DoNotOptimize(code->data);
    QRcode_free(code);
  }
}
BENCHMARK(BM_QrPeer)->Apply(QrArgs);
#endif

#ifdef ZR_HAVE_DMTX
void BM_DataMatrixPeer(benchmark::State& state) {
  std::string text = Letters(state.range(0));
  for (auto _ : state) {
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropScheme, DmtxSchemeAscii);
    dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbolSquareAuto);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    if (dmtxEncodeDataMatrix(enc, static_cast<int>(text.size()),
                             reinterpret_cast<unsigned char*>(text.data())) != DmtxPass) {
      state.SkipWithError("peer failed");
      dmtxEncodeDestroy(&enc);
      break;
    }
    benchmark::DoNotOptimize(enc->image);
    dmtxEncodeDestroy(&enc);
  }
}
BENCHMARK(BM_DataMatrixPeer)->Apply(DmArgs);
#endif

}  // namespace
