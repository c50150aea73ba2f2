// TFuncFormulas.h - the library of the formula language's ordinary functions.
//
// The evaluator evaluates a call's arguments and hands the normalised function
// name and the argument values to Ejecutar, which runs one of the 42 functions
// of the catalogue (text, number, colour, date, Transform, file and barcode
// functions). A function that rejects its arguments returns the text
// "[Funcion <display name> no valida]"; an unknown name gives
// "[Funcion no implementada: <name>]". The evaluator treats a text result that
// begins with "[funcion " (any case) and ends with "]" as an error value.
// Nothing here throws; bad input is coerced through the text form and the
// number reading, and huge, infinite or NaN numbers never reach an integer
// cast.
//
// The library owns only its catalogue `hFunciones` and the cache of Transform
// plans `hTransformPlanCache` (one plan per trimmed picture text, emptied by
// Init and End, and started over when it holds kMaxPlanesTransform plans). Dates come back as text (dd/mm/yy or dd/mm/yyyy
// or yyyymmdd), never as date values. Date, Now and Hour read the local clock
// through the platform's LocalNow, which tests fix with FixLocalNow.
//
// LOADFILE and HB_MEMOREAD read no file larger than the size limit
// (`SetMaxBytesFichero`, 50 MB unless set): such a file gives the call's
// default, as does one for which memory cannot be had while it is read.
//
// BARCODE hands its two arguments, in their order, to the process-wide barcode
// builder set with SetBarcodeBuilder (its first argument lands in the
// builder's content place); without a builder it returns an error descriptor.
//
// Ejecutar and DateDifference are virtual so that a test can put a small
// library of its own in front of the evaluator. One library serves one
// evaluator on one thread.
//
// Process-wide state, shared by every library of the process: the installed
// barcode builder is guarded by a mutex (a BARCODE call uses the builder
// installed when it began, which it keeps alive until it returns;
// TBarcodeUtil installs itself before main runs); the catalogue, its name
// index (built on first use, thread-safe) and the few constants of the
// argument conventions are read-only once built.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TFuncFormulas : public Object {
 public:
  // Builds a barcode descriptor (or an error descriptor) from a content value
  // and a symbology name; the barcode builder's Crear(uContent, uType).
  using BarcodeBuilder = std::function<Value(const Value& uContent, const Value& uType)>;

  static std::shared_ptr<TFuncFormulas> New();
  TFuncFormulas();
  ~TFuncFormulas() override;

  std::string_view ClassName() const override { return "TFuncFormulas"; }

  TFuncFormulas& Init();
  TFuncFormulas* Create();
  void End();

  // Runs the function `cNombre` (trimmed and upper-cased here) on evaluated
  // arguments; missing arguments take the defaults of the catalogue.
  virtual Value Ejecutar(const std::string& cNombre, const Array& aArgumentos);
  // Days from the date of b to the date of a; nil when either yields no date.
  virtual Value DateDifference(const Value& a, const Value& b);

  // Installs the builder BARCODE uses for every library of the process (an
  // empty function removes it); safe while jobs run on other threads.
  static void SetBarcodeBuilder(BarcodeBuilder fn);

  // Files larger than this many bytes are not read by LOADFILE and
  // HB_MEMOREAD: the image objects' own limit, so that a picture a formula
  // loads as bytes for an image is never refused here first.
  static constexpr std::uint64_t kMaxBytesFicheroDefecto = 50ull * 1024 * 1024;
  // Kept by Init and End.
  TFuncFormulas& SetMaxBytesFichero(std::uint64_t nBytes);
  std::uint64_t GetMaxBytesFichero() const { return nMaxBytesFichero_; }

  // ---- the functions, one per catalogue entry (arguments as evaluated)
  Value Abs(const Value& x);
  Value AddDays(const Value& date, const Value& days);
  Value AllTrim(const Value& text);
  Value At(const Value& part, const Value& text);
  Value RAt(const Value& part, const Value& text);
  Value StrPos(const Value& text, const Value& part, const Value& n);
  Value Barcode(const Value& type, const Value& content);
  Value Chr(const Value& code);
  Value Contains(const Value& text, const Value& part);
  Value CToD(const Value& text);
  Value Date();
  Value DateYMD(const Value& year, const Value& month, const Value& day);
  Value Dow(const Value& date);
  Value DToC(const Value& date);
  Value DToS(const Value& date);
  Value Empty(const Value& x);
  Value Exp10(const Value& x);
  Value hb_MemoRead(const Value& path);
  Value Hour(const Value& time);
  Value Int(const Value& x);
  Value IsNull(const Value& x);
  Value Left(const Value& text, const Value& n);
  Value Len(const Value& x);
  Value LoadFile(const Value& path, const Value& def);
  Value Lower(const Value& text);
  Value LTrim(const Value& text);
  Value Max(const Array& aValores);  // every argument of the call
  Value Month(const Value& date);
  Value Now();
  Value Null();  // the catalogue's NULL (the name itself is a C++ macro)
  Value Right(const Value& text, const Value& n);
  Value RGB(const Value& red, const Value& green, const Value& blue);
  Value Round(const Value& x, const Value& decimals);
  Value RTrim(const Value& text);
  Value SToD(const Value& text);
  Value Str(const Value& x, const Value& width, const Value& decimals);
  Value StrTran(const Value& text, const Value& search, const Value& replacement,
                const Value& start, const Value& count);
  Value SubStr(const Value& text, const Value& start, const Value& count);
  Value Transform(const Value& value, const Value& picture);
  Value Upper(const Value& text);
  Value Val(const Value& x);
  Value Year(const Value& date);

  Hash hFunciones;
  Hash hTransformPlanCache;
  bool lCreated = false;
  static constexpr std::size_t kMaxPlanesTransform = 4096;

 private:
  // ---- argument helpers
  static std::string ValorAString(const Value& v);
  // The text form as a view: of the text itself when v is a text, else of
  // `buffer`, which receives ValorAString(v). Saves a copy on the hot paths.
  static std::string_view VistaTexto(const Value& v, std::string& buffer);
  static bool EsNumerico(const Value& v);
  // The number of an argument (its text form read as a number) and its whole
  // number (the integer part, toward zero).
  static double NumeroDe(const Value& v);
  static double EnteroDe(const Value& v);
  // Nil, or a text of nothing but blanks.
  static bool EsNuloOBlanco(const Value& v);
  // The double truncated toward zero and clamped to [lo, hi]; NaN gives the
  // value of the range nearest 0. Every double-to-integer conversion goes
  // through here, so huge, infinite and NaN numbers never reach a cast.
  static std::int64_t EnteroAcotado(double v, std::int64_t lo, std::int64_t hi);
  static std::string ErrorFuncion(std::string_view display);
  static int NormalizarComponenteColor(const Value& v);
  static std::string ResolverRutaFichero(const Value& path);
  static std::size_t LongitudTexto(std::string_view s);
  static std::string SubTexto(std::string_view s, std::size_t offset, const double* count);
  static Value MaxArray(const Array& a);
  static Number ExtraerNumeroInicial(std::string_view s);
  Value LeerFichero(const Value& path, const Value& def);

  // ---- dates
  static zr::Date FechaDesdeValor(const Value& v);
  static zr::Date FechaDesdeTextoVisible(std::string_view text);
  static zr::Date FechaDesdeTextoSerial(std::string_view text);
  static zr::Date FechaDesdePartes(double year, double month, double day);
  // make(the date read from v), or the error text of `display` when v yields
  // no date.
  static Value ConFechaLeida(const Value& v, std::string_view display, Value (*make)(zr::Date));
  static std::string FormatearFechaVisible(zr::Date d);
  static std::string FormatearFechaVisibleLarga(zr::Date d);
  static std::string FormatearFechaConMascara(zr::Date d, std::string_view mask);

  // ---- Transform pictures
  static bool EsMascaraFecha(std::string_view pic);
  static std::string NumeroATexto(double n, int decimals);
  static int ContarDecimalesMascara(std::string_view mask);
  static bool MascaraUsaMiles(std::string_view mask);
  Hash ExtraerPlantillaNumericaTransform(const std::string& pic);
  static std::string AjustarAnchoMascaraNumerica(std::string text, std::size_t width);
  static std::string AplicarSeparadorMiles(std::string_view text, char decimal, char thousands);

  std::uint64_t nMaxBytesFichero_ = kMaxBytesFicheroDefecto;
};

}  // namespace zr
