/*
 * Draws one demo company's NFC-e one at a time from a shared seeded generator and turns each into
 * a local row, its stored XML, its dead-letter messages and its ERP sales. Proxima picks series,
 * number, date, value, environment and situation, builds both possible keys, and only then calls
 * Xml, which fills the infNFe template, signs it through AssinadorDemo and wraps it with a
 * protocol when the note was authorised, cancelled or denied. Every draw consumes the shared
 * generator, so reordering or adding any Sorteio or Entre call changes every later note of the
 * same seed.
 */
#include "app/demo/demo_notes.h"

#include "app/core/modelo.h"
#include "app/demo/demo_assinatura.h"
#include "app/demo/demo_database.h"
#include "app/demo/demo_templates.h"
#include "app/queue/queue_messages.h"
#include "base/system.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"

namespace app::demo {
namespace {

// Replaces every occurrence of each placeholder, in list order; a value that itself contains a
// later placeholder's name would be replaced too.
std::string Preencher(std::string text, const std::vector<std::pair<const char*, std::string>>& values) {
  for (const auto& [name, value] : values) text = base::ReplaceAll(text, name, value);
  return text;
}

}  // namespace

GeradorNotas::GeradorNotas(std::mt19937& random, EmpresaDemo empresa, base::TDateTime hoje, int total,
                           AssinadorDemo& assinador)
    : FRandom(random), FEmpresa(std::move(empresa)), FAssinador(assinador), FTotal(total) {
  // The notes span from the first day of the month two months before `hoje` until 22:00 of `hoje`,
  // split into `total` equal slots. For example, `hoje` on 15 March with 1500 notes starts on 1
  // January, a span of about 73.9 days, so each slot is about 0.049 days. max keeps a total of
  // zero from dividing by zero.
  const auto d = base::DecodeDateTime(hoje);
  FInicio = base::IncMonth(base::EncodeDate(d.year, d.month, 1), -2);
  FPasso = (hoje + 22.0 / 24 - FInicio) / std::max(total, 1);
  // Each series starts at its own random number from 100 to 3000 and counts up by one per note
  // drawn for it.
  for (std::size_t i = 0; i < FEmpresa.series.size(); ++i) FProximoNumero.push_back(Entre(100, 3000));
}

// Returns the bare signed NFe when there is no protocol, else an nfeProc with a protNFe whose
// receipt time is two seconds after emission and whose digVal is the signer's digest. cStat is 302
// only for a denied note; cancelled notes also show 100.
std::string GeradorNotas::Xml(const NotaDemo& n, int tp_emis, bool com_protocolo, int codigo) {
  const bool producao = n.ambiente == "PRODUCAO";
  const std::string data = base::DateTimeWithOffset(n.data_emissao, "-03:00");
  std::string contingencia;
  // tpEmis 9 is the offline contingency form, which must carry dhCont and xJust.
  if (tp_emis == 9)
    contingencia = "<dhCont>" + data + "</dhCont><xJust>SEM CONEXÃO COM A SEFAZ NO MOMENTO DA VENDA</xJust>";
  const std::string inf_nfe =
      Preencher(kInfNFe, {{"{CHAVE}", n.chave},
                          {"{CNF}", base::IntToStrZero(codigo, 8)},
                          {"{CUF}", std::to_string(FEmpresa.c_uf)},
                          {"{UF}", FEmpresa.uf},
                          {"{SERIE}", std::to_string(base::StrToIntDef(base::Trim(n.serie), 0))},
                          {"{NNF}", std::to_string(n.numero)},
                          {"{DHEMI}", data},
                          {"{TPEMIS}", std::to_string(tp_emis)},
                          {"{CDV}", n.chave.substr(43)},
                          {"{TPAMB}", producao ? "1" : "2"},
                          {"{CONTINGENCIA}", contingencia},
                          {"{CNPJ}", FEmpresa.cnpj},
                          {"{IE}", FEmpresa.ie},
                          {"{XNOME}", base::XmlEncode(FEmpresa.nome)},
                          {"{XFANT}", base::XmlEncode(FEmpresa.fantasia)},
                          // SEFAZ's rule for a note issued in homologation.
                          {"{XPROD1}", producao ? "(153 - C2075) -CILINDRO MESTRE DUPLO UN"
                                                : "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"},
                          {"{VNF}", base::FormatDecimal(n.valor, 2)}});
  // A note SEFAZ rejected for its schema never got its QR code.
  const std::string suplemento =
      n.situacao == "ERRO" ? "" : "<infNFeSupl><qrCode>{QRCODE}</qrCode><urlChave>{URLCHAVE}</urlChave></infNFeSupl>";
  // The QR-code placeholders are left unfilled by Preencher; the signer receives the state code,
  // environment, key, date and value alongside the document.
  const auto nfe = FAssinador.Assinar("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf_nfe + suplemento +
                                          "</NFe>",
                                      FEmpresa.c_uf, producao, n.chave, n.data_emissao,
                                      base::Currency::FromDouble(n.valor));
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (!com_protocolo) return declaracao + nfe.xml;
  // A cancelled note keeps the protocol of its authorisation; the cancellation was an
  // event of its own.
  const bool denegada = n.situacao == "DENEGADA";
  return declaracao + "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + nfe.xml +
         "<protNFe versao=\"4.00\"><infProt><tpAmb>" + (producao ? "1" : "2") +
         "</tpAmb><verAplic>SVRS202401151045</verAplic><chNFe>" + n.chave + "</chNFe><dhRecbto>" +
         base::DateTimeWithOffset(n.data_emissao + 2.0 / 86400, "-03:00") + "</dhRecbto><nProt>" + n.protocolo +
         "</nProt><digVal>" + nfe.digest + "</digVal><cStat>" + (denegada ? "302" : "100") + "</cStat><xMotivo>" +
         (denegada ? "Uso Denegado : Irregularidade fiscal do destinatario" : "Autorizado o uso da NF-e") +
         "</xMotivo></infProt></protNFe></nfeProc>";
}

// FGerados counts from 1 and drives the RP number (100001 onward), the note's date slot and its
// protocol number.
std::optional<NotaDemo> GeradorNotas::Proxima() {
  if (FGerados >= FTotal) return std::nullopt;
  ++FGerados;
  NotaDemo n;

  const double escolha_serie = Sorteio();
  // Series 0 takes 70% of the notes; series 1 takes 25%, or all the remaining 30% when the company
  // has fewer than three series. min folds any pick onto the last series of a company with a
  // single series.
  const std::size_t s = escolha_serie < 0.7 ? 0 : (escolha_serie < 0.95 || FEmpresa.series.size() < 3 ? 1 : 2);
  const std::size_t serie_idx = std::min(s, FEmpresa.series.size() - 1);
  n.serie = FEmpresa.series[serie_idx];
  n.numero = FProximoNumero[serie_idx]++;
  // About a tenth of the rows hold the id in its IdNormalizado form, so both forms occur in the
  // data.
  n.id_empresa = Sorteio() < 0.9 ? FEmpresa.id : IdNormalizado(FEmpresa.id);
  n.id_conteudo = Sorteio() < 0.5 ? FEmpresa.id : IdNormalizado(FEmpresa.id);
  n.rp = std::to_string(100000 + FGerados);
  // The date falls within the first 80% of its own slot, so dates keep the order in which the
  // notes were drawn.
  n.data_emissao = FInicio + FPasso * (FGerados - 1) + FPasso * 0.8 * Sorteio();
  // The last note of every month closes it at its very last second.
  const auto d = base::DecodeDateTime(n.data_emissao);
  // When one more slot would cross into the next month, the note moves to 23:59:59 of its own day.
  const auto seguinte = base::DecodeDateTime(n.data_emissao + FPasso);
  if (seguinte.month != d.month) n.data_emissao = base::EncodeDateTime(d.year, d.month, d.day, 23, 59, 59);
  n.valor = Entre(199, 49990) / 100.0;
  // Homologation, the environment every box of the window starts on; a few notes
  // of the second company were issued in production.
  n.ambiente = (FEmpresa.c_uf == 29 && Sorteio() < 0.03) ? "PRODUCAO" : "HOMOLOGACAO";
  n.forma_emissao = "NORMAL";

  // One code serves both keys, so the normal and offline keys differ only in tpEmis and their
  // check digit; cDV is the key's 44th character.
  const int codigo = Entre(10000000, 99999999);
  const int serie_num = base::StrToIntDef(base::Trim(n.serie), 0);
  const std::string chave_normal =
      DUDeDFeUtil::MontarChaveDFe(FEmpresa.c_uf, FEmpresa.cnpj, serie_num, n.data_emissao, n.numero, 1, codigo, 65);
  const std::string chave_offline =
      DUDeDFeUtil::MontarChaveDFe(FEmpresa.c_uf, FEmpresa.cnpj, serie_num, n.data_emissao, n.numero, 9, codigo, 65);
  // A protocol is "1", the state code, the two-digit year and ten digits of FGerados × 7919. For
  // example, note 3 gives 23757, written as 0000023757.
  const std::string protocolo = "1" + std::to_string(FEmpresa.c_uf) + base::FormatDateTime("yy", n.data_emissao) +
                                base::IntToStrZero(static_cast<std::int64_t>(FGerados) * 7919 % 10000000000LL, 10);

  // The shares are 80% authorised, 4% authorised offline, 3% cancelled, 3% contingency, 1% error,
  // 0.5% denied, 1% inutilizada, 0.5% in processing, and the last 7% authorised.
  const double r = Sorteio();
  int tp_emis = 1;
  bool com_protocolo = false;
  if (r < 0.80) {
    n.situacao = "AUTORIZADA";
  } else if (r < 0.84) {
    n.situacao = "AUTORIZADA";  // issued offline, authorised later
    tp_emis = 9;
  } else if (r < 0.87) {
    n.situacao = "CANCELADA";
  } else if (r < 0.90) {
    n.situacao = "CONTINGENCIA";
    tp_emis = 9;
  } else if (r < 0.91) {
    n.situacao = "ERRO";
    tp_emis = Sorteio() < 0.5 ? 9 : 1;
    n.status = 225;
    n.erro = "Rejeição: Falha no Schema XML da NFC-e";
  } else if (r < 0.915) {
    n.situacao = "DENEGADA";
  } else if (r < 0.925) {
    n.situacao = "INUTILIZADA";
  } else if (r < 0.93) {
    n.situacao = "EMPROCESSAMENTO";
  } else {
    n.situacao = "AUTORIZADA";
  }
  n.chave = tp_emis == 9 ? chave_offline : chave_normal;
  if (tp_emis == 9) {
    n.forma_emissao = "OFFLINE";
    n.chave_contingencia = chave_offline;
  }
  // Only these three situations get the nfeProc wrapper. An error keeps the status 225 it was
  // given above.
  if (n.situacao == "AUTORIZADA" || n.situacao == "CANCELADA" || n.situacao == "DENEGADA") {
    n.status = n.situacao == "AUTORIZADA" ? 100 : (n.situacao == "CANCELADA" ? 135 : 302);
    n.protocolo = protocolo;
    com_protocolo = true;
  }
  // An inutilizada note has a protocol but no XML at all.
  if (n.situacao == "INUTILIZADA") {
    n.status = 102;
    n.protocolo = protocolo;
  }

  const std::string pasta = "C:\\Velmora\\NFCe\\XML\\" + FEmpresa.cnpj + "\\";
  n.path_xml_envio = pasta + "Envio\\" + n.chave + "-env.xml";
  if (com_protocolo) n.path_xml = pasta + n.chave + "-nfe.xml";
  if (tp_emis == 9) n.path_xml_contingencia = pasta + "Contingencia\\" + n.chave + "-cont.xml";
  n.integrado = n.situacao == "AUTORIZADA" && Sorteio() < 0.9;

  std::string xml;
  if (n.situacao != "INUTILIZADA") xml = Xml(n, tp_emis, com_protocolo, codigo);
  // A few notes lost their stored XML; a few were stored by an emitter that wrote
  // the ANSI code page instead of UTF-8.
  if (!xml.empty() && Sorteio() >= 0.03)
    n.conteudo = (FEmpresa.c_uf == 29 && Sorteio() < 0.05) ? base::Utf8ToCp1252(xml) : xml;

  if (n.situacao == "AUTORIZADA") {
    const double m = Sorteio();
    // The single draw `m` serves both tests, so a note gets a local or a cloud dead letter, never
    // both. Offline notes get each 15% of the time, and normal ones 1%.
    if (m < (tp_emis == 9 ? 0.15 : 0.01)) n.mensagens_mortas.push_back(MensagemMortaDe(n));
    if (m > (tp_emis == 9 ? 0.85 : 0.99)) n.mensagens_mortas_cloud.push_back(MensagemMortaDe(n));
  }

  // The ERP keeps the homologation sales; a few reached it but never the local database.
  if (n.ambiente == "HOMOLOGACAO" && n.situacao != "EMPROCESSAMENTO" && n.situacao != "CONTINGENCIA" &&
      n.situacao != "ERRO") {
    // The ERP row carries the XML only for notes with a protocol. In 2% of cases a duplicate
    // follows five minutes later, with the value raised by 1.
    n.vendas_erp.push_back({n.numero, n.data_emissao, n.valor, com_protocolo ? xml : std::string()});
    if (Sorteio() < 0.02)  // sent twice: the second row a moment later, value corrected
      n.vendas_erp.push_back({n.numero, n.data_emissao + 5.0 / 1440, n.valor + 1, com_protocolo ? xml : std::string()});
    // Only an authorised note without dead letters may be missing locally, so no queue message
    // refers to a sale the local database never received.
    n.somente_erp = n.situacao == "AUTORIZADA" && n.mensagens_mortas.empty() &&
                    n.mensagens_mortas_cloud.empty() && Sorteio() < 0.02;
  }
  return n;
}

}  // namespace app::demo

namespace app::demo {

std::string MensagemMortaDe(const NotaDemo& n) {
  TOstrelModeloNotaEletronica nota;
  // Whatever form of the id the note row holds, the message always uses its IdNormalizado form.
  nota.IdEmpresa = IdNormalizado(n.id_empresa);
  nota.NumeroRP = n.rp;
  nota.Serie = n.serie;
  nota.NumeroNota = n.numero;
  nota.ValorTotal = n.valor;
  nota.DataEmissao = n.data_emissao;
  StrToSituacaoNotaEletronica(nota.Situacao, n.situacao);
  nota.ChaveEletronica = n.chave;
  nota.Ambiente = StrToAmbiente(n.ambiente);
  nota.ChaveContingencia = n.chave_contingencia;
  nota.PathXml = n.path_xml;
  nota.PathXmlEnvio = n.path_xml_envio;
  nota.PathXmlContingencia = n.path_xml_contingencia;
  nota.Protocolo = n.protocolo;
  nota.FormaEmissao = n.forma_emissao;
  nota.Status = n.status;
  // Each call tags the message with a fresh GUID, so two messages for the same note differ.
  return MensagemIntegrarNotaEletronica(nota, base::NewGuidText());
}

}  // namespace app::demo
