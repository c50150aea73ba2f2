// TrabajoAceptacion.cpp - the acceptance job's template and facade.
#include "tests/support/TrabajoAceptacion.h"

#include "engine/values/Encoding.h"
#include "engine/values/Json.h"

namespace zr {

namespace {

// A template cell line: {"nHeight": 3.0, "aCells": [one 76 mm text cell]}.
Hash TextLine(const std::string& cText) {
  Hash hObject;
  hObject.Set("cText", cText);
  Hash hContent;
  hContent.Set("cType", "TText");
  hContent.Set("hObject", hObject);
  Hash hCell;
  hCell.Set("nWidth", Number{76.0, 1});
  hCell.Set("hContent", hContent);
  Array aCells;
  aCells.Add(hCell);
  Hash hLine;
  hLine.Set("nHeight", Number{3.0, 1});
  hLine.Set("aCells", aCells);
  return hLine;
}

// Takes any value as the section's line list, so the empty sections pass a bare Array() in the
// same shape as the filled ones.
Hash Section(const Value& aLines) {
  Hash h;
  h.Set("aLines", aLines);
  return h;
}

}  // namespace

// The literal is split before "culo" because a hex escape keeps consuming hex digits, and without
// the split \xED would run into the following c.
std::string SEMANTICTITLE() { return Cp1252ToUtf8("Descripci\xF3n art\xED" "culo n\xBA (\x80)"); }

Hash SEMANTICTEMPLATE() {
  Array aHeaderLines;
  // The title is wrapped in double quotes so the header cell holds a quoted text, while the detail
  // cell's LINEAS.TEXTO stays a field reference read per record.
  aHeaderLines.Add(TextLine("\"" + SEMANTICTITLE() + "\""));
  Array aDetailLines;
  aDetailLines.Add(TextLine("LINEAS.TEXTO"));
  Hash hSections;
  hSections.Set("header", Section(aHeaderLines));
  hSections.Set("detail", Section(aDetailLines));
  // All five section keys are set, and the three sections with nothing to print get empty line
  // arrays.
  hSections.Set("footer", Section(Array()));
  hSections.Set("groupHeader", Section(Array()));
  hSections.Set("groupFooter", Section(Array()));

  Hash hTable;
  hTable.Set("cType", "TTable");
  hTable.Set("cId", "semantic_table");
  hTable.Set("cName", "Datos");
  hTable.Set("nLeft", Number{2.0, 1});
  hTable.Set("nTop", Number{2.0, 1});
  hTable.Set("nWidth", Number{76.0, 1});
  hTable.Set("nHeight", Number{26.0, 1});
  hTable.Set("hSections", hSections);
  Array aObjects;
  aObjects.Add(hTable);

  Hash hTemplate;
  hTemplate.Set("cType", "TDocument");
  hTemplate.Set("cFormatVersion", "1.0");
  hTemplate.Set("cTemplateName", "CSV semantic");
  hTemplate.Set("nPaperWidth", 80);
  hTemplate.Set("nPaperHeight", 30);
  hTemplate.Set("aObjects", aObjects);
  return hTemplate;
}

std::shared_ptr<TZREngine> SEMANTICENGINE(std::span<const std::string> aTextos) {
  auto oEngine = TZREngine::New();
  oEngine->Create();
  oEngine->SetEncodingWIN();
  // The encoding and the template are set before OpenJob, and the records are sent after it;
  // RunEngine is left to the caller.
  oEngine->SetPlantillaContent(JsonWrite(SEMANTICTEMPLATE()));
  oEngine->OpenJob();
  // An empty span returns an opened job with no detail records.
  for (const std::string& cTexto : aTextos) {
    Hash hRow;
    hRow.Set("TEXTO", cTexto);
    oEngine->SendDetalle("LINEAS", hRow);
  }
  return oEngine;
}

}  // namespace zr
