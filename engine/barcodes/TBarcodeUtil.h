// TBarcodeUtil.h - the barcode builder: a content value and a symbology name
// in, a barcode descriptor out.
//
// Crear builds EAN-13, EAN-8, Code 128 and its GS1 form ("EAN128") itself as
// one text of modules ("bits", "1" a dark bar module, quiet zones left out)
// and hands QR Code and Data Matrix to ZRBRIQRMATRIX and ZRBRIDATAMATRIX,
// whose rows become "matriz". The descriptor's keys come in a fixed order
// ("tipo", "barcodeTipo", "texto", the modules, the quiet zone in modules,
// "mostrarTexto"). Every failure is an error descriptor of four keys ("tipo",
// "barcodeTipo" "", "texto" "", "error" with the message); a descriptor is
// an error descriptor exactly when it has "error". Nothing throws.
//
// A builder holds no state: any number may exist and each call stands alone.
// Texts are byte strings; bytes are read as unsigned, so UTF-8 letters are
// refused by the linear symbols and counted by their bytes by the matrix ones.
//
// InstalarEnFuncFormulas makes the formula function BARCODE build through
// this class (TFuncFormulas::SetBarcodeBuilder); it runs once when a program
// that links the builder starts, before main, and may be called again at any
// time, also while jobs run (the library guards the installed builder with a
// mutex). The builder it installs holds no state, so every job's BARCODE
// calls share it freely.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

class TBarcodeUtil : public Object {
 public:
  static std::shared_ptr<TBarcodeUtil> New();

  std::string_view ClassName() const override { return "TBarcodeUtil"; }

  // The descriptor of uContent in the symbology uType names, or an error
  // descriptor.
  Value Crear(const Value& uContent, const Value& uType) const;
  // "EAN13", "EAN8", "CODE128", "EAN128", "DATAMATRIX", "QR", or "" for a
  // name it does not know; only ASCII letters and digits of the name count,
  // in any case ("ean-13", "GS1-128", "QR Code").
  static std::string NormalizarTipo(const Value& uType);

  static void InstalarEnFuncFormulas();

 private:
  friend class TBarcodeUtilTestPeer;

  // What tells EAN-13 and EAN-8 apart.
  struct FormaEAN {
    std::string_view cCode;
    std::size_t nDatos;  // digits before the check digit
    int nMargenIzquierdo;
    int (*fControl)(std::string_view);
    std::string (*fBits)(std::string_view);
    const char* cErrorControl;
    const char* cErrorLongitud;
  };

  static Value CrearEAN13(const std::string& cText);
  static int DigitoControlEAN13(std::string_view cText);
  static Value CrearEAN8(const std::string& cText);
  static int DigitoControlEAN8(std::string_view cText);
  // The check digit appended to nDatos digits, or checked on nDatos + 1.
  static Value CrearEAN(const std::string& cText, const FormaEAN& f);
  static Value CrearCode128(const std::string& cText, bool lGs1);
  static std::string Code128Bits(std::string_view cText, bool lGs1);
  // The symbol values from the start value to the stop value (106), check
  // value included; empty when a character cannot be encoded.
  static std::vector<int> Code128Valores(std::string_view cText, bool lGs1);
  // The digits from nStart (1-based) on, counted up to nMax: callers ask only
  // for as many as their decision needs, so that encoding stays linear.
  static std::size_t DigitRun(std::string_view cText, std::size_t nStart,
                              std::size_t nMax = static_cast<std::size_t>(-1));
  static void PatternBits(std::string_view cWidths, std::string& cOut);
  static std::string Ean13Bits(std::string_view cDigits);
  static std::string Ean8Bits(std::string_view cDigits);
  static Value Error(std::string_view cMessage);
  // "tipo", "barcodeTipo" and "texto", the keys every descriptor begins with.
  static Hash Cabecera(std::string_view cCode, std::string_view cText, std::size_t nClaves);
  static std::string ValorAString(const Value& v);
  static bool EsDigitos(std::string_view cText);
  static std::string SoloLetrasNumerosAscii(std::string_view cText);
  // The descriptor of a linear symbol with its quiet zones in modules.
  static Value DescriptorLineal(std::string_view cCode, std::string_view cText, std::string cBits,
                                int nLeft, int nRight);
  static Value DescriptorMatriz(std::string_view cCode, std::string_view cText, Array aRows, int nMargin);
};

}  // namespace zr
