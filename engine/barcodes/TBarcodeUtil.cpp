// TBarcodeUtil.cpp - the barcode builder: names, text forms, EAN-13, EAN-8,
// Code 128 / GS1-128, and the hand-over to the matrix symbol encoders.
#include "engine/barcodes/TBarcodeUtil.h"

#include "engine/barcodes/DataMatrix.h"
#include "engine/barcodes/QrMatrix.h"
#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// EAN/UPC digit patterns: code set A (odd parity), B (even parity) and C
// (the right-hand half), 7 modules each.
constexpr const char* kEanSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                      "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kEanSetB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                      "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr const char* kEanSetC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                      "1001110", "1010000", "1000100", "1001000", "1110100"};
// EAN-13: the code sets of the second to seventh digit, chosen by the first.
constexpr const char* kEanParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                        "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};

// Code 128 bar and space widths, bar first: values 0-105 of 11 modules, and
// the stop (106) of 13 modules with its final bar.
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Symbol values that index kCode128. kToB and kToC switch the code set in the middle of a symbol.
// kFnc1 follows the start in GS1 mode and also stands in for each group separator.
constexpr int kStartB = 104, kStartC = 105, kFnc1 = 102, kToB = 100, kToC = 99, kStop = 106;
// In GS1 mode this byte becomes an FNC1 instead of being refused with the other control bytes.
constexpr unsigned char kGroupSeparator = 29;

// PatternBits trusts the width digits. A mistyped table entry therefore stops the build here
// instead of giving a symbol of the wrong width.
constexpr bool WidthsAddUp() {
  for (int v = 0; v < 107; ++v) {
    int sum = 0;
    for (const char* p = kCode128[v]; *p; ++p) sum += *p - '0';
    if (sum != (v == kStop ? 13 : 11)) return false;
  }
  return true;
}
static_assert(WidthsAddUp(), "every Code 128 value is 11 modules wide, the stop 13");

// Installs the builder in the formula library when the program starts.
const bool kInstalado = (TBarcodeUtil::InstalarEnFuncFormulas(), true);

}  // namespace

std::shared_ptr<TBarcodeUtil> TBarcodeUtil::New() { return std::make_shared<TBarcodeUtil>(); }

// The lambda builds a fresh TBarcodeUtil for each call, so no builder object is shared between
// calls. Calling this again installs an equal lambda.
void TBarcodeUtil::InstalarEnFuncFormulas() {
  (void)kInstalado;
  TFuncFormulas::SetBarcodeBuilder(
      [](const Value& uContent, const Value& uType) { return TBarcodeUtil().Crear(uContent, uType); });
}

// ---------------------------------------------------------------- Crear

Value TBarcodeUtil::Crear(const Value& uContent, const Value& uType) const {
  // Only the six canonical names come back, so an unknown type fails before the content is read.
  const std::string code = NormalizarTipo(Value(ValorAString(uType)));
  if (code.empty()) return Error("Tipo de codigo de barras no soportado.");
  const std::string text = ValorAString(uContent);
  // The EAN symbols give their own length message, also for empty content.
  if (code == "EAN13") return CrearEAN13(text);
  if (code == "EAN8") return CrearEAN8(text);
  // An empty content is refused only for Code 128, GS1-128, Data Matrix and QR.
  if (text.empty()) return Error("Contenido de codigo de barras vacio.");
  if (code == "CODE128" || code == "EAN128") return CrearCode128(text, code == "EAN128");
  if (code == "DATAMATRIX") {
    Array rows = ZRBRIDATAMATRIX(Value(text));
    if (rows.Empty()) return Error("Contenido Data Matrix demasiado largo.");
    return DescriptorMatriz("DATAMATRIX", text, std::move(rows), 1);
  }
  // NormalizarTipo returns only six names, so every case not handled above is QR. Its quiet zone
  // is 4 modules, against 1 for Data Matrix.
  Array rows = ZRBRIQRMATRIX(Value(text));
  if (rows.Empty()) return Error("QR admite hasta 271 bytes en esta version.");
  return DescriptorMatriz("QR", text, std::move(rows), 4);
}

std::string TBarcodeUtil::NormalizarTipo(const Value& uType) {
  // Punctuation and spaces are dropped before the case is folded. For example, "gs1-128" becomes
  // GS1128, which is then EAN128, and "QR Code" becomes QRCODE, which is then QR.
  const std::string name = Upper(SoloLetrasNumerosAscii(ValorAString(uType)));
  if (name == "EAN13" || name == "EAN8" || name == "CODE128" || name == "DATAMATRIX") return name;
  if (name == "EAN128" || name == "GS1128") return "EAN128";
  if (name == "QR" || name == "QRCODE") return "QR";
  return "";
}

// ---------------------------------------------------------------- EAN

Value TBarcodeUtil::CrearEAN13(const std::string& cText) {
  // The form has 12 data digits and an 11-module left quiet zone. The right quiet zone is the
  // fixed 7 that CrearEAN passes.
  return CrearEAN(cText, {"EAN13", 12, 11, &DigitoControlEAN13, &Ean13Bits, "Digito de control EAN-13 no valido.",
                          "EAN-13 debe contener 12 o 13 digitos."});
}

// Weights 1 and 3 alternate from the first digit. For 123456789012 the sum is 92 and the check
// digit is (10 - 2) % 10 = 8, giving 1234567890128. Only the first 12 characters are read, so a
// 13-digit text can be checked too.
int TBarcodeUtil::DigitoControlEAN13(std::string_view cText) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (cText[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The outer % 10 makes a sum that is a multiple of 10 give 0 rather than 10.
  return (10 - sum % 10) % 10;
}

Value TBarcodeUtil::CrearEAN8(const std::string& cText) {
  return CrearEAN(cText, {"EAN8", 7, 7, &DigitoControlEAN8, &Ean8Bits, "Digito de control EAN-8 no valido.",
                          "EAN-8 debe contener 7 u 8 digitos."});
}

// Here the weights start at 3. For 1234567 the sum is 60, so the check digit is 0 and the code is
// 12345670.
int TBarcodeUtil::DigitoControlEAN8(std::string_view cText) {
  int sum = 0;
  for (int i = 0; i < 7; ++i) sum += (cText[i] - '0') * (i % 2 == 0 ? 3 : 1);
  return (10 - sum % 10) % 10;
}

Value TBarcodeUtil::CrearEAN(const std::string& cText, const FormaEAN& f) {
  std::string digits = cText;
  // With exactly nDatos digits, the computed check digit is appended.
  if (digits.size() == f.nDatos && EsDigitos(digits)) {
    digits += static_cast<char>('0' + f.fControl(digits));
  } else if (digits.size() == f.nDatos + 1 && EsDigitos(digits)) {
    // With one more digit, the last one must equal the computed check digit.
    if (f.fControl(digits) != digits[f.nDatos] - '0') return Error(f.cErrorControl);
  } else {
    // Any other length, or any non-digit character, gets the length message.
    return Error(f.cErrorLongitud);
  }
  return DescriptorLineal(f.cCode, digits, f.fBits(digits), f.nMargenIzquierdo, 7);
}

// 3 guard modules, 6 × 7, 5 centre modules, 6 × 7 and 3 guard modules make 95. The first digit has
// no pattern of its own: it only picks the A/B parity of digits 2 to 7 (for example, 1 gives
// AABABB).
std::string TBarcodeUtil::Ean13Bits(std::string_view cDigits) {
  std::string bits;
  bits.reserve(95);
  bits += "101";
  const char* parity = kEanParity[cDigits[0] - '0'];
  for (int i = 1; i <= 6; ++i) bits += (parity[i - 1] == 'A' ? kEanSetA : kEanSetB)[cDigits[i] - '0'];
  bits += "01010";
  for (int i = 7; i <= 12; ++i) bits += kEanSetC[cDigits[i] - '0'];
  bits += "101";
  return bits;
}

// 3 + 4 × 7 + 5 + 4 × 7 + 3 = 67 modules. The left half is always set A, and all 8 digits are
// drawn.
std::string TBarcodeUtil::Ean8Bits(std::string_view cDigits) {
  std::string bits;
  bits.reserve(67);
  bits += "101";
  for (int i = 0; i < 4; ++i) bits += kEanSetA[cDigits[i] - '0'];
  bits += "01010";
  for (int i = 4; i < 8; ++i) bits += kEanSetC[cDigits[i] - '0'];
  bits += "101";
  return bits;
}

// ---------------------------------------------------------------- Code 128

Value TBarcodeUtil::CrearCode128(const std::string& cText, bool lGs1) {
  // Code128Valores would turn an empty text into start, check and stop alone, so it is refused
  // here as well.
  if (cText.empty()) return Error("Contenido de codigo de barras vacio.");
  std::string bits = Code128Bits(cText, lGs1);
  // An empty bits string means some byte could not be encoded.
  if (bits.empty())
    return Error(lGs1 ? "EAN128 admite ASCII imprimible y separadores GS."
                      : "CODE128 admite caracteres ASCII imprimibles.");
  return DescriptorLineal(lGs1 ? "EAN128" : "CODE128", cText, std::move(bits), 10, 10);
}

// Example "12345": four leading digits pick start C (105), then come pairs 12 and 34. The lone 5
// forces Code B (100), then the value 21. Check: 105 + 12 + 34·2 + 100·3 + 21·4 = 569, and 569 %
// 103 = 54. Stop follows.
std::vector<int> TBarcodeUtil::Code128Valores(std::string_view cText, bool lGs1) {
  std::vector<int> values;
  values.reserve(cText.size() + 4);
  // Each decision counts only the digits it needs: the start and a switch
  // to set C need four, a pair in set C two. Only the parity of a run of four
  // or more needs the whole run, and that run is then consumed in set C, so
  // every digit is counted a bounded number of times.
  bool setC = DigitRun(cText, 1, 4) >= 4;
  values.push_back(setC ? kStartC : kStartB);
  if (lGs1) values.push_back(kFnc1);
  std::size_t p = 0;  // 0-based here; DigitRun takes 1-based positions
  while (p < cText.size()) {
    const auto c = static_cast<unsigned char>(cText[p]);
    if (lGs1 && c == kGroupSeparator) {
      values.push_back(kFnc1);
      ++p;
      continue;
    }
    // Control bytes and every byte above 126, including each UTF-8 byte, make the whole result
    // empty.
    if (c < 32 || c > 126) return {};
    if (setC) {
      if (DigitRun(cText, p + 1, 2) >= 2) {
        // Both cText[p] and cText[p + 1] are digits here, because DigitRun found two.
        values.push_back((cText[p] - '0') * 10 + (cText[p + 1] - '0'));
        p += 2;
      } else {
        // p is not advanced, so the next pass encodes the same character in set B.
        values.push_back(kToB);
        setC = false;
      }
      continue;
    }
    if (DigitRun(cText, p + 1, 4) >= 4) {
      // An odd run keeps its first digit in set B so that C takes pairs.
      if (DigitRun(cText, p + 1) % 2 == 1) {
        // In set B, printable ASCII maps to 0-94, from space to tilde.
        values.push_back(c - 32);
        ++p;
      }
      values.push_back(kToC);
      setC = true;
    } else {
      values.push_back(c - 32);
      ++p;
    }
  }
  // The start counts with weight 1. Every later value, including FNC1 and set switches, is
  // weighted by its position.
  long sum = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) sum += static_cast<long>(values[i]) * static_cast<long>(i);
  values.push_back(static_cast<int>(sum % 103));
  values.push_back(kStop);
  return values;
}

std::string TBarcodeUtil::Code128Bits(std::string_view cText, bool lGs1) {
  const std::vector<int> values = Code128Valores(cText, lGs1);
  std::string bits;
  if (values.empty()) return bits;
  // Each value is 11 modules and the stop adds 2, so this reserves exactly the final length.
  bits.reserve(11 * values.size() + 2);
  for (int v : values) PatternBits(kCode128[v], bits);
  return bits;
}

// nStart is 1-based, so the scan starts at nStart - 1. It stops at the first non-digit, at the
// end, or after nMax digits. The default nMax counts the whole run.
std::size_t TBarcodeUtil::DigitRun(std::string_view cText, std::size_t nStart, std::size_t nMax) {
  std::size_t n = 0;
  for (std::size_t i = nStart - 1; n < nMax && i < cText.size() && cText[i] >= '0' && cText[i] <= '9'; ++i) ++n;
  return n;
}

// Widths alternate bar and space, starting with a bar. For example, "212222" becomes 11011001100.
void TBarcodeUtil::PatternBits(std::string_view cWidths, std::string& cOut) {
  bool bar = true;
  for (char w : cWidths) {
    cOut.append(static_cast<std::size_t>(w - '0'), bar ? '1' : '0');
    bar = !bar;
  }
}

// ---------------------------------------------------------------- helpers

Hash TBarcodeUtil::Cabecera(std::string_view cCode, std::string_view cText, std::size_t nClaves) {
  Hash h;
  // The caller's total key count: 4 for an error, 7 for a linear symbol, 6 for a matrix.
  h.Reserve(nClaves);
  h.Set("tipo", "barcode");
  h.Set("barcodeTipo", cCode);
  h.Set("texto", cText);
  return h;
}

Value TBarcodeUtil::Error(std::string_view cMessage) {
  // An error descriptor carries an empty type and an empty text, whatever was asked for.
  Hash h = Cabecera("", "", 4);
  h.Set("error", cMessage);
  return h;
}

Value TBarcodeUtil::DescriptorLineal(std::string_view cCode, std::string_view cText, std::string cBits,
                                     int nLeft, int nRight) {
  Hash h = Cabecera(cCode, cText, 7);
  h.Set("bits", std::move(cBits));
  h.Set("margenIzquierdoModulos", nLeft);
  h.Set("margenDerechoModulos", nRight);
  h.Set("mostrarTexto", true);
  return h;
}

Value TBarcodeUtil::DescriptorMatriz(std::string_view cCode, std::string_view cText, Array aRows,
                                     int nMargin) {
  Hash h = Cabecera(cCode, cText, 6);
  h.Set("matriz", std::move(aRows));
  h.Set("margenModulos", nMargin);
  h.Set("mostrarTexto", true);
  return h;
}

std::string TBarcodeUtil::ValorAString(const Value& v) { return ValueTextWhole(v); }

bool TBarcodeUtil::EsDigitos(std::string_view cText) {
  // The blank check is what refuses an empty text; the loop alone would accept it.
  if (IsBlankText(cText)) return false;
  for (char c : cText)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string TBarcodeUtil::SoloLetrasNumerosAscii(std::string_view cText) {
  std::string out;
  for (char c : cText)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

}  // namespace zr
