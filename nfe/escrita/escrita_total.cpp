// The groups that close infNFe: totals, transport, billing, payment, intermediary,
// additional information, export, purchase, sugar cane and the technical responsible.
#include "base/text.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_pcn.h"
#include "nfe/util/dfe_util.h"
#include "nfe/escrita/emissor.h"
#include "nfe/escrita/linhas.h"
#include "nfe/escrita/nfe_xml_writer.h"
#include "nfe/xmlbase/campo.h"

using namespace nfe_escrita;
namespace L = nfe_escrita::linhas;
using base::Currency;
using DUDeXmlBase::kMsgConteudoInvalido;

namespace {

// Strictly above zero. Zero and negative amounts count as unset.
bool Positivo(Currency v) { return v > Currency(); }

// ICMSTot: every element tcDe2 of size 1-15, with the layout version it is written from.
struct LinhaTotal {
  Linha linha;
  // The layout version from which the line is written. 0 means every version.
  double desde;
  Currency TICMSTot::*campo;
};

// Each total is a Linha of type L::D2 sized 1 to 15. Only the tag, id, occ and description differ,
// and occ is narrowed to int8.
constexpr Linha Tot(const char* tag, const char* id, int occ, const char* desc) {
  return Linha{tag, id, L::D2, 1, 15, static_cast<std::int8_t>(occ), desc};
}

// Table order is the order Gerar_ICMSTot writes in. Example: a 3.10 note writes vICMSDeson and the
// three UFDest/Remet lines, but none of the 4.00 lines such as vFCP or vIPIDevol.
const LinhaTotal kICMSTot[] = {
    {Tot("vBC", "W03", 1, "Valor da BC do ICMS"), 0, &TICMSTot::vBC},
    {Tot("vICMS", "W04", 1, "Valor do ICMS"), 0, &TICMSTot::vICMS},
    {Tot("vICMSDeson", "W04a", 1, "Valor do ICMS Desoneração"), 3.10, &TICMSTot::vICMSDeson},
    {Tot("vFCPUFDest", "W04c", 0, "Valor do ICMS"), 3.10, &TICMSTot::vFCPUFDest},
    {Tot("vICMSUFDest", "W04e", 0, "Valor do ICMS"), 3.10, &TICMSTot::vICMSUFDest},
    {Tot("vICMSUFRemet", "W04g", 0, "Valor do ICMS"), 3.10, &TICMSTot::vICMSUFRemet},
    {Tot("vFCP", "W04h", 1, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"), 4.00, &TICMSTot::vFCP},
    {Tot("vBCST", "W05", 1, "Valor da BC do ICMS ST"), 0, &TICMSTot::vBCST},
    {Tot("vST", "W06", 1, "Valor TOTAL Icms substituição Tributária"), 0, &TICMSTot::vST},
    {Tot("vFCPST", "W06a", 1, "Valor do FCP retido por Substituição Tributária"), 4.00, &TICMSTot::vFCPST},
    {Tot("vFCPSTRet", "W06b", 1, "Valor do FCP retido por Substituição Tributária"), 4.00, &TICMSTot::vFCPSTRet},
    {Tot("qBCMono", "W06b1", 0, "Quantidade tributada"), 4.00, &TICMSTot::qBCMono},
    {Tot("vICMSMono", "W06c", 0, "Valor do ICMS próprio"), 4.00, &TICMSTot::vICMSMono},
    {Tot("qBCMonoReten", "W06c1", 0, "Quantidade tributada sujeita a retenção"), 4.00, &TICMSTot::qBCMonoReten},
    {Tot("vICMSMonoReten", "W06d", 0, "Valor do ICMS com retenção"), 4.00, &TICMSTot::vICMSMonoReten},
    {Tot("qBCMonoRet", "W06d1", 0, "Quantidade tributada retida anteriormente"), 4.00, &TICMSTot::qBCMonoRet},
    {Tot("vICMSMonoRet", "W06e", 0, "Valor do ICMS retido anteriormente"), 4.00, &TICMSTot::vICMSMonoRet},
    {Tot("vProd", "W07", 1, "Valor Total Bruto dos Produtos ou Serviços"), 0, &TICMSTot::vProd},
    {Tot("vFrete", "W08", 1, "Valor Total do Frete"), 0, &TICMSTot::vFrete},
    {Tot("vSeg", "W09", 1, "Valor Total do Seguro"), 0, &TICMSTot::vSeg},
    {Tot("vDesc", "W10", 1, "Valor do desconto"), 0, &TICMSTot::vDesc},
    {Tot("vII", "W11", 1, "Valor do Imposto de Importação"), 0, &TICMSTot::vII},
    {Tot("vIPI", "W12", 1, "Valor do Imposto sobre Produtos Industrializados"), 0, &TICMSTot::vIPI},
    {Tot("vIPIDevol", "W12a", 1, "Valor do IPI Devolvido"), 4.00, &TICMSTot::vIPIDevol},
    {Tot("vPIS", "W13", 1, "Valor do PIS"), 0, &TICMSTot::vPIS},
    {Tot("vCOFINS", "W14", 1, "Valor do COFINS"), 0, &TICMSTot::vCOFINS},
    {Tot("vOutro", "W15", 1, "Outras Despesas Acessórias"), 0, &TICMSTot::vOutro},
    {Tot("vNF", "W16", 1, "Valor Total do DF-e"), 0, &TICMSTot::vNF},
    {Tot("vTotTrib", "W16a", 0, "Valor Aproximado Total de Tributos"), 0, &TICMSTot::vTotTrib},
};

// None of the retained amounts depends on the version. Gerar_retTrib uses this table both to test
// and to write.
const struct {
  Linha linha;
  Currency TretTrib::*campo;
} kRetTrib[] = {
    {Tot("vRetPIS", "W24", 0, "Valor Retido do PIS"), &TretTrib::vRetPIS},
    {Tot("vRetCOFINS", "W25", 0, "Valor Retido do COFINS"), &TretTrib::vRetCOFINS},
    {Tot("vRetCSLL", "W26", 0, "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO"), &TretTrib::vRetCSLL},
    {Tot("vBCIRRF", "W27", 0, "Base de Cálculo do IRRF"), &TretTrib::vBCIRRF},
    {Tot("vIRRF", "W28", 0, "Valor do Imposto de Renda Retido na Fonte"), &TretTrib::vIRRF},
    {Tot("vBCRetPrev", "W29", 0, "Base de Cálculo da Retenção da Previdência Social"), &TretTrib::vBCRetPrev},
    {Tot("vRetPrev", "W30", 0, "Valor da Retenção da Previdência Social"), &TretTrib::vRetPrev},
};

}  // namespace

// Children are attached in element order. IBSCBSTot only appears if an item's IBSCBS group set
// FpGerarGrupoIBSCBSTot earlier.
xmlNodePtr TNFeXmlWriter::Gerar_total() {
  xmlNodePtr g = FEmissor->Grupo("total");
  Emissor::Anexar(g, Gerar_ICMSTot());
  Emissor::Anexar(g, Gerar_ISSQNtot());
  Emissor::Anexar(g, Gerar_retTrib());
  Emissor::Anexar(g, Gerar_ISTot(NFe->Total.ISTot));
  Emissor::Anexar(g, Gerar_IBSCBSTot(NFe->Total.IBSCBSTot));
  FEmissor->Valor(g, L::total::vNFTot, NFe->Total.vNFTot);
  return g;
}

// ICMSTot is always built, and each line is filtered only by the version.
xmlNodePtr TNFeXmlWriter::Gerar_ICMSTot() {
  const TICMSTot& T = NFe->Total.ICMSTot;
  xmlNodePtr g = FEmissor->Grupo("ICMSTot");
  for (const LinhaTotal& l : kICMSTot)
    if (VersaoAoMenos(l.desde)) FEmissor->Valor(g, l.linha, T.*l.campo);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_ISSQNtot() {
  const TISSQNtot& S = NFe->Total.ISSQNtot;
  // The 3.10 values count only from that version. Example: a 2.00 note whose only value is
  // vDeducao 5 gets no ISSQNtot.
  const bool valor310 = VersaoAoMenos(3.10) && (Positivo(S.vDeducao) || Positivo(S.vOutro) ||
                                                Positivo(S.vDescIncond) || Positivo(S.vDescCond) ||
                                                Positivo(S.vISSRet));
  if (!(Positivo(S.vServ) || Positivo(S.vBC) || Positivo(S.vISS) || Positivo(S.vPIS) || Positivo(S.vCOFINS) ||
        valor310))
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("ISSQNtot");
  // Once the group exists, the five base values are written whatever their amounts.
  FEmissor->Valor(g, Tot("vServ", "W18", 0, L::transp::ret_vServ.desc), S.vServ);
  FEmissor->Valor(g, Tot("vBC", "W19", 0, "Valor da BC do ICMS"), S.vBC);
  FEmissor->Valor(g, Tot("vISS", "W20", 0, "Valor do Imposto sobre Serviço"), S.vISS);
  FEmissor->Valor(g, Tot("vPIS", "W21", 0, "Valor do PIS"), S.vPIS);
  FEmissor->Valor(g, Tot("vCOFINS", "W22", 0, "Valor do COFINS"), S.vCOFINS);
  if (VersaoAoMenos(3.10)) {
    FEmissor->Data(g, Linha{"dCompet", "W22a", L::Dt, 10, 10, 1, "Data da Prestação do Serviço"}, S.dCompet);
    FEmissor->Valor(g, Tot("vDeducao", "W22b", 0, "Valor da Dedução"), S.vDeducao);
    FEmissor->Valor(g, Tot("vOutro", "W22c", 0, "Valor Outras Deduções"), S.vOutro);
    FEmissor->Valor(g, Tot("vDescIncond", "W22d", 0, "Valor Desconto Incondicionado"), S.vDescIncond);
    FEmissor->Valor(g, Tot("vDescCond", "W22e", 0, "Valor Desconto Condicionado"), S.vDescCond);
    FEmissor->Valor(g, Tot("vISSRet", "W22f", 0, "Valor Retenção ISS"), S.vISSRet);
    // The regime code appears only when one is set, and only from 3.10.
    if (S.cRegTrib != TRegTribISSQN::RTISSNenhum)
      FEmissor->Texto(g, Linha{"cRegTrib", "W22g", L::S, 1, 1, 0, "Código do Regime Especial de Tributação"},
               DUDeDFe::Conversao::RegTribISSQNToStr(S.cRegTrib));
  }
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_retTrib() {
  const TretTrib& R = NFe->Total.retTrib;
  bool algum = false;
  // Stops testing at the first positive amount, but then writes all seven lines.
  for (const auto& l : kRetTrib) algum = algum || Positivo(R.*l.campo);
  if (!algum) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("retTrib");
  for (const auto& l : kRetTrib) FEmissor->Valor(g, l.linha, R.*l.campo);
  return g;
}

// ---- transport ------------------------------------------------------------------------------

xmlNodePtr TNFeXmlWriter::Gerar_transp() {
  // The order is modFrete, transporta, retTransp, veicTransp, every reboque, vagao, balsa and
  // every vol.
  const TTransp& T = NFe->Transp;
  xmlNodePtr g = FEmissor->Grupo("transp");
  FEmissor->Texto(g, L::transp::modFrete, pcnConversaoNFe::ModalidadeFreteToStr(T.modFrete));
  Emissor::Anexar(g, Gerar_transporta());
  Emissor::Anexar(g, Gerar_retTransp());
  Emissor::Anexar(g, Gerar_veicTransp());
  for (xmlNodePtr n : Gerar_reboque()) Emissor::Anexar(g, n);
  FEmissor->Texto(g, L::transp::vagao, T.vagao);
  FEmissor->Texto(g, L::transp::balsa, T.balsa);
  for (xmlNodePtr n : Gerar_vol()) Emissor::Anexar(g, n);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_transporta() {
  const TTransporta& T = NFe->Transp.Transporta;
  namespace X = L::transp;
  // Blank means empty after trimming, so a field of spaces counts as absent.
  auto vazio = [](const std::string& s) { return base::Trim(s).empty(); };
  // The inscription is written and tested for emptiness as InscricaoEstadual makes it. The
  // validity check below uses the raw T.IE.
  const std::string ie = InscricaoEstadual(T.IE);
  if (vazio(T.CNPJCPF) && vazio(T.xNome) && ie.empty() && vazio(T.xEnder) && vazio(T.xMun) && vazio(T.UF))
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("transporta");
  // The document number goes out only when given.
  if (!vazio(T.CNPJCPF)) FEmissor->CNPJCPF(g, "X04", "X05", T.CNPJCPF, true, true);
  FEmissor->Texto(g, X::xNome, T.xNome);
  FEmissor->Texto(g, X::IE, ie);
  // The check runs only when the IE is not ISENTO, inscription checks are enabled and an IE was
  // given. A failure raises an alert but still writes the group.
  if (ie != "ISENTO" && Opcoes().ValidarInscricoes && !T.IE.empty() &&
      !DUDeDFeUtil::ConferirInscricaoEstadual(T.IE, T.UF))
    FEmissor->Alerta("X07", "IE", X::IE.desc, kMsgConteudoInvalido);
  FEmissor->Texto(g, X::xEnder, T.xEnder);
  FEmissor->Texto(g, X::xMun, T.xMun);
  if (!vazio(T.UF)) {
    FEmissor->Texto(g, X::UF, T.UF);
    // The state is checked only once it is non-blank, and a bad one is still written.
    if (!DUDeDFeUtil::ConferirSiglaUF(T.UF)) FEmissor->Alerta("X10", "UF", X::UF.desc, kMsgConteudoInvalido);
  }
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_retTransp() {
  const TretTransp& R = NFe->Transp.retTransp;
  namespace X = L::transp;
  // A CFOP counts as it is written, by its digits: one with none is written empty and
  // would not bring the group when the note is read back.
  const std::string cfop = base::SomenteNumeros(R.CFOP);
  // Any of these brings the group: a positive amount, a CFOP with digits, or a municipality code
  // of 1 or more. Example: CFOP "5.352" becomes "5352".
  if (!(Positivo(R.vServ) || Positivo(R.vBCRet) || Positivo(R.pICMSRet) || Positivo(R.vICMSRet) ||
        !cfop.empty() || R.cMunFG >= 1))
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("retTransp");
  FEmissor->Valor(g, X::ret_vServ, R.vServ);
  FEmissor->Valor(g, X::ret_vBCRet, R.vBCRet);
  FEmissor->Valor(g, X::ret_pICMSRet, R.pICMSRet);
  FEmissor->Valor(g, X::ret_vICMSRet, R.vICMSRet);
  FEmissor->Texto(g, X::ret_CFOP, cfop);
  // cMunFG is written as its decimal digits and checked after writing. A bad code keeps the group
  // and adds an alert.
  FEmissor->Texto(g, X::ret_cMunFG, std::to_string(R.cMunFG));
  if (!DUDeDFeUtil::ConferirCodigoMunicipio(R.cMunFG))
    FEmissor->Alerta("X17", "cMunFG", X::ret_cMunFG.desc, kMsgConteudoInvalido);
  return g;
}

namespace {

// veicTransp and reboque: plate, state and carrier registration.
template <class V>
xmlNodePtr Veiculo(Emissor& e, const char* nome, const V& v, const Linha& placa, const Linha& uf, const Linha& rntc) {
  // Shared by veicTransp and reboque. The caller's three lines supply the tags, and the alert
  // takes its id from the UF line.
  xmlNodePtr g = e.Grupo(nome);
  e.Texto(g, placa, v.placa);
  e.Texto(g, uf, v.UF);
  // An empty UF is written without a check.
  if (!v.UF.empty() && !DUDeDFeUtil::ConferirSiglaUF(v.UF)) e.Alerta(uf.id, "UF", uf.desc, kMsgConteudoInvalido);
  e.Texto(g, rntc, v.RNTC);
  return g;
}

}  // namespace

xmlNodePtr TNFeXmlWriter::Gerar_veicTransp() {
  const TveicTransp& V = NFe->Transp.veicTransp;
  // Any one of the three fields, once trimmed, brings the group.
  if (base::Trim(V.placa).empty() && base::Trim(V.UF).empty() && base::Trim(V.RNTC).empty()) return nullptr;
  return Veiculo(*FEmissor, "veicTransp", V, L::transp::veic_placa, L::transp::veic_UF, L::transp::veic_RNTC);
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_reboque() {
  const TReboqueCollection& lista = NFe->Transp.Reboque;
  // More than five trailers raises an alert, but every one of them is still written.
  if (lista.Count() > 5) AlertaOcorrencias("X22", "reboque", 5, "Reboque");
  Ocorrencias nos;
  for (const auto& r : lista)
    nos.push_back(Veiculo(*FEmissor, "reboque", *r, L::transp::reb_placa, L::transp::reb_UF, L::transp::reb_RNTC));
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_vol() {
  const TVolCollection& lista = NFe->Transp.Vol;
  namespace X = L::transp;
  Ocorrencias nos;
  // An index loop, because Gerar_lacres finds the seals of a volume by its position.
  for (int i = 0; i < lista.Count(); ++i) {
    const TVolCollectionItem& v = lista[i];
    xmlNodePtr g = FEmissor->Grupo("vol");
    FEmissor->Inteiro(g, X::qVol, v.qVol);
    FEmissor->Texto(g, X::esp, v.esp);
    FEmissor->Texto(g, X::marca, v.marca);
    FEmissor->Texto(g, X::nVol, v.nVol);
    FEmissor->Valor(g, X::pesoL, v.pesoL);
    FEmissor->Valor(g, X::pesoB, v.pesoB);
    for (xmlNodePtr n : Gerar_lacres(i)) Emissor::Anexar(g, n);
    nos.push_back(g);
  }
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_lacres(int i) {
  Ocorrencias nos;
  // One lacres group per seal, each with its number.
  for (const auto& l : NFe->Transp.Vol[i].Lacres) {
    xmlNodePtr g = FEmissor->Grupo("lacres");
    FEmissor->Texto(g, L::transp::nLacre, l->nLacre);
    nos.push_back(g);
  }
  return nos;
}

// ---- billing and payment ----------------------------------------------------------------------

xmlNodePtr TNFeXmlWriter::Gerar_cobr() {
  const TCobr& C = NFe->Cobr;
  const TFat& F = C.Fat;
  // cobr appears when fat has anything or there is at least one duplicate.
  if (base::Trim(F.nFat).empty() && !Positivo(F.vOrig) && !Positivo(F.vDesc) && !Positivo(F.vLiq) &&
      C.Dup.Count() == 0)
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("cobr");
  // fat may be null here while duplicates still bring cobr.
  Emissor::Anexar(g, Gerar_fat());
  for (xmlNodePtr n : Gerar_dup()) Emissor::Anexar(g, n);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_fat() {
  const TFat& F = NFe->Cobr.Fat;
  if (base::Trim(F.nFat).empty() && !Positivo(F.vOrig) && !Positivo(F.vDesc) && !Positivo(F.vLiq)) return nullptr;
  // The three values become required only when the option asks for it and the version is 4.00 or
  // later.
  const int occ = Opcoes().CamposFatObrigatorios && VersaoAoMenos(4.00) ? 1 : 0;
  xmlNodePtr g = FEmissor->Grupo("fat");
  // The invoice number may be absent but never empty: without one it is left out,
  // whatever the option asks of the values.
  FEmissor->Texto(g, L::cobr::nFat, F.nFat);
  FEmissor->Valor(g, L::cobr::vOrig.Occ(occ), F.vOrig);
  FEmissor->Valor(g, L::cobr::vDesc.Occ(occ), F.vDesc);
  FEmissor->Valor(g, L::cobr::vLiq.Occ(occ), F.vLiq);
  return g;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_dup() {
  const TDupCollection& lista = NFe->Cobr.Dup;
  Ocorrencias nos;
  for (const auto& d : lista) {
    // Number and due date are optional, and neither may be written empty.
    xmlNodePtr g = FEmissor->Grupo("dup");
    FEmissor->Texto(g, L::cobr::nDup, d->nDup);
    FEmissor->Data(g, L::cobr::dVenc, d->dVenc);
    FEmissor->Valor(g, L::cobr::vDup, d->vDup);
    nos.push_back(g);
  }
  // The alert comes after every duplicate is written, and only above 120.
  if (lista.Count() > 120) AlertaOcorrencias("Y07", "dup", 120, "Numero do item");
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_pag() {
  const TpagCollection& lista = NFe->pag;
  Ocorrencias nos;
  // Before 4.00 each payment is its own pag group, and an empty list gives no group and no alert.
  // From 4.00 on there is one pag holding every detPag, followed by vTroco.
  if (!VersaoAoMenos(4.00)) {
    for (const auto& p : lista) nos.push_back(Gerar_pagamento(*p, "pag"));
  } else if (lista.Count() == 0) {
    // A pag without detPag is refused by every schema and every SEFAZ: the missing
    // payment is reported instead.
    FEmissor->Alerta("YA01a", "detPag", "Grupo Detalhamento do Pagamento", DUDeXmlBase::kMsgNenhumValor);
  } else {
    xmlNodePtr g = FEmissor->Grupo("pag");
    for (const auto& p : lista) Emissor::Anexar(g, Gerar_pagamento(*p, "detPag"));
    FEmissor->Valor(g, L::pag::vTroco, lista.vTroco);
    nos.push_back(g);
  }
  // Checked in every version, above 100 payments.
  if (lista.Count() > 100) AlertaOcorrencias("YA01", "pag", 100, "");
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_pagamento(const TpagCollectionItem& p, const char* nome) {
  namespace P = L::pag;
  xmlNodePtr g = FEmissor->Grupo(nome);
  // The payment indicator exists only from 4.00.
  if (VersaoAoMenos(4.00)) FEmissor->Texto(g, P::indPag, pcnConversaoNFe::IndicadorPagamentoToStr(p.indPag));
  FEmissor->Texto(g, P::tPag, pcnConversaoNFe::FormaPagamentoToStr(p.tPag));
  FEmissor->Texto(g, P::xPag, p.xPag);
  FEmissor->Valor(g, P::vPag, p.vPag);
  FEmissor->Data(g, P::dPag, p.dPag);
  // The payer CNPJ and state go together: either one brings both.
  if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
    FEmissor->Texto(g, P::CNPJPag, p.CNPJPag);
    FEmissor->Texto(g, P::UFPag, p.UFPag);
  }
  // card is built inside g only when an integration type is set, and it carries the six card
  // lines.
  if (p.tpIntegra != TtpIntegra::tiNaoInformado) {
    xmlNodePtr card = FEmissor->Grupo(g, "card");
    FEmissor->Texto(card, P::tpIntegra, DUDeDFe::Conversao::tpIntegraToStr(p.tpIntegra));
    FEmissor->Texto(card, P::CNPJ, p.CNPJ);
    FEmissor->Texto(card, P::tBand, pcnConversaoNFe::BandeiraCartaoToStr(p.tBand));
    FEmissor->Texto(card, P::cAut, p.cAut);
    FEmissor->Texto(card, P::CNPJReceb, p.CNPJReceb);
    FEmissor->Texto(card, P::idTermPag, p.idTermPag);
  }
  return g;
}

// ---- closing groups -----------------------------------------------------------------------------

xmlNodePtr TNFeXmlWriter::Gerar_infIntermed() {
  const TinfIntermed& I = NFe->infIntermed;
  // Needs version 4.00 and at least one of the two fields non-blank after trimming.
  if (!VersaoAoMenos(4.00) || (base::Trim(I.CNPJ) + base::Trim(I.idCadIntTran)).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infIntermed");
  FEmissor->Texto(g, L::fim::intermed_CNPJ, I.CNPJ);
  FEmissor->Texto(g, L::fim::idCadIntTran, I.idCadIntTran);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_infAdic() {
  const TInfAdic& A = NFe->InfAdic;
  // Blank texts and empty lists leave out the whole group.
  if (base::Trim(A.infAdFisco).empty() && base::Trim(A.infCpl).empty() && A.obsCont.Count() == 0 &&
      A.obsFisco.Count() == 0 && A.procRef.Count() == 0)
    return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infAdic");
  FEmissor->Texto(g, L::fim::infAdFisco, A.infAdFisco);
  FEmissor->Texto(g, L::fim::infCpl, A.infCpl);
  for (xmlNodePtr n : Gerar_obsCont()) Emissor::Anexar(g, n);
  for (xmlNodePtr n : Gerar_obsFisco()) Emissor::Anexar(g, n);
  for (xmlNodePtr n : Gerar_procRef()) Emissor::Anexar(g, n);
  return g;
}

namespace {

// obsCont and obsFisco of infAdic: the xCampo attribute as given, then xTexto.
template <class Lista>
std::vector<xmlNodePtr> Observacoes(Emissor& e, const Lista& lista, const char* nome, const char* id_campo,
                               const Linha& texto) {
  std::vector<xmlNodePtr> nos;
  for (const auto& o : lista) {
    xmlNodePtr g = e.Grupo(nome);
    // The attribute keeps xCampo exactly as given. Only the checks use the trimmed text.
    Emissor::Atributo(g, "xCampo", o->xCampo);
    const std::string campo = base::Trim(o->xCampo);
    // The length is counted in UTF-8 characters on the trimmed text. Too long or empty raises an
    // alert, and the observation is still written.
    if (base::Utf8Length(campo) > 20)
      e.Alerta(id_campo, "xCampo", "Identificação do Campo", DUDeXmlBase::kMsgTamanhoMaior);
    else if (campo.empty())
      e.Alerta(id_campo, "xCampo", "Identificação do Campo", DUDeXmlBase::kMsgNenhumValor);
    e.Texto(g, texto, o->xTexto);
    nos.push_back(g);
  }
  return nos;
}

}  // namespace

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_obsCont() {
  const TobsContCollection& lista = NFe->InfAdic.obsCont;
  // More than ten raises an alert, but every observation is written.
  if (lista.Count() > 10) AlertaOcorrencias("Z04", "obsCont", 10, "Observações de interesse do Contribuite");
  return Observacoes(*FEmissor, lista, "obsCont", "ZO5", L::fim::obsCont_xTexto);
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_obsFisco() {
  const TobsFiscoCollection& lista = NFe->InfAdic.obsFisco;
  if (lista.Count() > 10) AlertaOcorrencias("Z07", "obsFisco", 10, "Observações de interesse do Fisco");
  return Observacoes(*FEmissor, lista, "obsFisco", "ZO8", L::fim::obsFisco_xTexto);
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_procRef() {
  const TprocRefCollection& lista = NFe->InfAdic.procRef;
  Ocorrencias nos;
  for (const auto& p : lista) {
    xmlNodePtr g = FEmissor->Grupo("procRef");
    FEmissor->Texto(g, L::fim::nProc, p->nProc);
    FEmissor->Texto(g, L::fim::indProc, pcnConversaoNFe::IndicadorProcessoToStr(p->indProc));
    // The act type is written only when set.
    if (p->tpAto != TtpAto::taNenhum) FEmissor->Texto(g, L::fim::tpAto, pcnConversaoNFe::tpAtoToStr(p->tpAto));
    nos.push_back(g);
  }
  // The alert comes after writing, above 100 processes.
  if (lista.Count() > 100) AlertaOcorrencias("Z10", "procRef", 100, "Observações de interesse do Fisco");
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_exporta() {
  const TExporta& X = NFe->exporta;
  // From 3.10 the state and place come from UFSaidaPais and xLocExporta. Earlier versions use
  // UFembarq and xLocEmbarq, and the tag lines switch with them.
  const bool novo = VersaoAoMenos(3.10);
  const std::string& uf = novo ? X.UFSaidaPais : X.UFembarq;
  const std::string& local = novo ? X.xLocExporta : X.xLocEmbarq;
  // Example: a 3.10 note with only UFembarq filled gets no exporta, because that field is not read
  // in that version.
  if ((base::Trim(uf) + base::Trim(local)).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("exporta");
  const Linha& l_uf = novo ? L::fim::UFSaidaPais : L::fim::UFEmbarq;
  FEmissor->Texto(g, l_uf, uf);
  if (!DUDeDFeUtil::ConferirSiglaUF(uf)) FEmissor->Alerta("ZA02", l_uf.tag, l_uf.desc, kMsgConteudoInvalido);
  FEmissor->Texto(g, novo ? L::fim::xLocExporta : L::fim::xLocEmbarq, local);
  // The dispatch place exists only from 3.10.
  if (novo) FEmissor->Texto(g, L::fim::xLocDespacho, X.xLocDespacho);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_compra() {
  const TCompra& C = NFe->compra;
  // Any one of the three fields, once trimmed, brings the group.
  if ((base::Trim(C.xNEmp) + base::Trim(C.xPed) + base::Trim(C.xCont)).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("compra");
  FEmissor->Texto(g, L::fim::xNEmp, C.xNEmp);
  FEmissor->Texto(g, L::fim::xPed, C.xPed);
  FEmissor->Texto(g, L::fim::xCont, C.xCont);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_cana() {
  const Tcana& C = NFe->cana;
  // Harvest, reference or either list brings the group. The monthly quantities alone do not.
  if (base::Trim(C.safra).empty() && base::Trim(C.ref).empty() && C.fordia.Count() == 0 && C.deduc.Count() == 0)
    return nullptr;
  namespace F = L::fim;
  xmlNodePtr g = FEmissor->Grupo("cana");
  FEmissor->Texto(g, F::safra, C.safra);
  FEmissor->Texto(g, F::ref, C.ref);
  for (xmlNodePtr n : Gerar_forDia()) Emissor::Anexar(g, n);
  // The totals sit between the daily supplies and the deductions, as elements must come in that
  // order.
  FEmissor->Valor(g, F::qTotMes, C.qTotMes);
  FEmissor->Valor(g, F::qTotAnt, C.qTotAnt);
  FEmissor->Valor(g, F::qTotGer, C.qTotGer);
  for (xmlNodePtr n : Gerar_deduc()) Emissor::Anexar(g, n);
  FEmissor->Valor(g, F::vFor, C.vFor);
  FEmissor->Valor(g, F::vTotDed, C.vTotDed);
  FEmissor->Valor(g, F::vLiqFor, C.vLiqFor);
  return g;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_forDia() {
  const TForDiaCollection& lista = NFe->cana.fordia;
  // The alert fires from 32 days up, with 31 as the limit it reports.
  if (lista.Count() >= 32) AlertaOcorrencias("ZC04", "forDia", 31, "Grupo de Fornecimento diário de cana");
  Ocorrencias nos;
  for (const auto& d : lista) {
    xmlNodePtr g = FEmissor->Grupo("forDia");
    // The day goes out as an attribute in decimal, not as a child element.
    Emissor::Atributo(g, "dia", std::to_string(d->dia));
    FEmissor->Valor(g, L::fim::qtde, d->qtde);
    nos.push_back(g);
  }
  return nos;
}

TNFeXmlWriter::Ocorrencias TNFeXmlWriter::Gerar_deduc() {
  const TDeducCollection& lista = NFe->cana.deduc;
  // More than ten deductions raises an alert, but all are written.
  if (lista.Count() > 10) AlertaOcorrencias("ZC10", "deduc", 10, "Grupo de Deduções – Taxas e Contribuições");
  Ocorrencias nos;
  for (const auto& d : lista) {
    xmlNodePtr g = FEmissor->Grupo("deduc");
    FEmissor->Texto(g, L::fim::xDed, d->xDed);
    FEmissor->Valor(g, L::fim::vDed, d->vDed);
    nos.push_back(g);
  }
  return nos;
}

xmlNodePtr TNFeXmlWriter::Gerar_infSolicNFF() {
  // The request is written only when xSolic is non-blank after trimming.
  if (base::Trim(NFe->infSolicNFF.xSolic).empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infSolicNFF");
  FEmissor->Texto(g, L::fim::xSolic, NFe->infSolicNFF.xSolic);
  return g;
}

xmlNodePtr TNFeXmlWriter::Gerar_infRespTec() {
  const TinfRespTec& R = NFe->infRespTec;
  // Only an empty CNPJ leaves out the group. Blanks are not trimmed here.
  if (R.CNPJ.empty()) return nullptr;
  xmlNodePtr g = FEmissor->Grupo("infRespTec");
  FEmissor->CNPJ(g, "#82", R.CNPJ, 1058, true);
  FEmissor->Texto(g, L::fim::xContato, R.xContato);
  FEmissor->Texto(g, L::fim::email, R.email);
  FEmissor->Texto(g, L::fim::fone, R.fone);
  // The writer's own CSRT comes first. Its hash is computed from CSRT and FpChaveNFe, so
  // FpChaveNFe must be set before this runs.
  if (IdCSRT != 0 && !CSRT.empty()) {
    FEmissor->Inteiro(g, L::fim::idCSRT, IdCSRT);
    FEmissor->Texto(g, L::fim::hashCSRT, DUDeDFeUtil::CalcularHashCSRT(CSRT, FpChaveNFe));
  } else if (R.idCSRT != 0 || !R.hashCSRT.empty()) {
    // Without a CSRT of its own the writer keeps the pair the note was issued with.
    FEmissor->Inteiro(g, L::fim::idCSRT, R.idCSRT);
    FEmissor->Texto(g, L::fim::hashCSRT, R.hashCSRT);
  }
  return g;
}
