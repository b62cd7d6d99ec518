#pragma once
// Reads the XML of an NF-e or NFC-e into a TNFe: a bare NFe element, or an nfeProc
// (or procNFe) holding the NFe and its authorisation protocol. Layouts before 3.00,
// from 3.00 and from 4.00 are told apart by the versao the document declares; no
// schema is checked. Every failure is raised and ends the reading, leaving what was
// read before in the document.
//
// Values are taken from the element text exactly: decimals never pass through a
// double (Currency fields are rounded to four places, the others keep up to ten),
// and date-times keep the UTC offset they were written with.
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "nfe/classes/nfe.h"
#include "nfe/xmlbase/xml_writer.h"

class TNFeXmlReader : public TDUDeXmlReader {
 public:
  // Binds the reader to the document it fills; the document stays the caller's.
  explicit TNFeXmlReader(TNFe* Nota) : NFe(Nota) {}

  TNFe* NFe;

  // Reads Arquivo into NFe; true whenever it returns. It writes into the document
  // without clearing it first: it is meant for a freshly created one. Document()
  // then holds the text read, without the blank text that only indented it.
  bool LerXml() override;

 private:
  void Ler_protNFe(xmlNodePtr protNFe);
  void Ler_ide(xmlNodePtr ide);
  void Ler_NFref(xmlNodePtr nfref);
  void Ler_emit(xmlNodePtr emit);
  void Ler_avulsa(xmlNodePtr avulsa);
  void Ler_dest(xmlNodePtr dest);
  void Ler_local(xmlNodePtr local, TLocal& destino);
  void Ler_autXML(xmlNodePtr infNFe);
  void Ler_det(xmlNodePtr det);
  void Ler_prod(xmlNodePtr prod, TProd& Prod);
  void Ler_DI(xmlNodePtr di, TDICollectionItem& DI);
  void Ler_veicProd(xmlNodePtr veicProd, TveicProd& veic);
  void Ler_comb(xmlNodePtr comb, TComb& Comb);
  void Ler_imposto(TDetCollectionItem& Item, xmlNodePtr imposto);
  void Ler_ICMS(xmlNodePtr grupo, TICMS& ICMS);
  void Ler_IPI(xmlNodePtr ipi, TIPI& IPI);
  void Ler_IS(xmlNodePtr is, TgIS& IS);
  void Ler_IBSCBS(xmlNodePtr ibscbs, TIBSCBS& IBSCBS);
  void Ler_total(xmlNodePtr total);
  void Ler_IBSCBSTot(xmlNodePtr ibscbsTot, TIBSCBSTot& tot);
  void Ler_transp(xmlNodePtr transp);
  void Ler_cobr_pag(xmlNodePtr infNFe);
  void Ler_pagamento(xmlNodePtr pagamento);
  void Ler_infAdic(xmlNodePtr infAdic);
  void Ler_cana(xmlNodePtr cana);
  void Ler_agropecuario(xmlNodePtr agropecuario);
  void Ler_infNFeSupl(xmlNodePtr infNFeSupl);
  void Ler_infPAA(xmlNodePtr infPAA);

  // Layout tests on the versao just read.
  bool Desde300() const { return NFe->infNFe.Versao >= 3; }
  bool Desde400() const { return NFe->infNFe.Versao >= 4; }
};
