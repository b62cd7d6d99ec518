// The read of SEFAZ answers: the largest genuine answer of each service beside its caps,
// and consultation answers (retConsSitNFe) that would cost far more than their size,
// beside the plain ones they are built on.
//
// genuina/<service>: the largest answer the service gives, read by its reader, beside
// the service's caps (limite_kib, limite_nos; 0: none, the consultation's reader bounds
// the nodes of each of its parts instead):
//   status          retConsStatServ with an observation of 255 characters;
//   autorizacao     retEnviNFe of a synchronous batch, the note's protocol signed;
//   recibo          retConsReciNFe of a batch of 50 notes, each protocol signed;
//   consulta        retConsSitNFe of a note with as many events of 990 item groups (the
//                   most their layouts allow, of the seven kinds the writer fills) as
//                   the consultation's cap holds, indented as a gateway may pass them
//                   on; the reader's and Consultar's figures;
//   inutilizacao    retInutNFe signed;
//   distribuicao    retDistDFeInt of 50 documents, each a signed NF-e with its
//                   protocol of as many items as SEFAZ takes in a batch (500 KB), gzip
//                   and Base64; and the same with a product's name that no compression
//                   shortens much, the page then towards its cap;
//   evento          retEnvEvento of a batch of 20 events, each registration signed;
//   cadastro        retConsCad of 50 registrations with their addresses;
//   csc             retAdmCscNFCe with its two CSCs.
//
// leitura/<shape>/<n> and consultar/<shape>/<n>: a consultation answer of a cancelled
// note with 300 and 1,000 events, each registration signed by SEFAZ:
//   simples           as SEFAZ writes it;
//   uri_1mb           with a prefix of a 1 MB URI, used by nothing, on its root;
//   lang_1mb          with an xml:lang of 1 MB on its root;
// one whose root carries 100,000 attributes (atributos_100mil, 1.1 MB); answers that stay
// under every bound of an element's attributes and of the namespaces in scope:
//   ancestrais        an authorised note whose protocol holds, under 250 nested
//                     elements of 256 plain attributes, 10,000 or 30,000 signed parts as
//                     small as they go (0.9 and 2.4 MB);
//   eventos_minimos   9,504 events as small as a signed registration goes, as many as
//                     a note can have (1.4 MB), and 100,000 (16.9 MB);
//   prefixo_1990      100,000 of those with an unused prefix of 1,990 bytes on the
//                     root, which each registration kept would carry;
//   vazios_28mb       28 MB of empty elements (<p0:y/>) under the root;
//   atributos_22mb    21.9 MB of elements of 256 attributes under the root;
// and answers of 16.7 MB under the consultation's caps, whose bytes lie in one text:
//   texto_evento      an event's justification;
//   texto_registro    an event's registration's reason;
//   texto_protocolo   the protocol's reason;
//   texto_resposta    the answer's own reason;
// or in many elements:
//   eventos_limite    9,504 events of 1,757 bytes, as many as a note can have;
//   grupos_vazios     events of 990 empty item groups, refused for what their records
//                     would take.
// leitura/...: the consultation's reader alone (TRetConsSitNFe::LerXml) on the text;
// consultar/...: the component's Consultar of the key over TLS with the client
// certificate, against the tests' fake SEFAZ answering that text (what the fake does
// to answer, on threads of its own, is not counted; the time is the whole exchange's).
// Counters: the answer's size (resposta_kib) and nodes (nos), what is kept of it
// (guardado_kib: the protocol and each event's text, as the reader keeps them), whether
// it was read (lida: 0 when refused, with the message of the refusal after the figures
// of consultar/) and the most the heap held beyond what it held before (pico_mib:
// operator new's and libxml2's allocations).
#include <benchmark/benchmark.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <functional>
#include <string>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "bench/amostras.h"
#include "bench/pico_do_heap.h"
#include "dfe/componente_nfe.h"
#include "dfe/ini.h"
#include "dfe/messages/compactacao.h"
#include "dfe/messages/distribuicao.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/administrar_csc.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/consulta_cadastro.h"
#include "dfe/webservices/distribuicao_dfe.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/inutilizacao.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/util/dfe_util.h"
#include "support/fake_sefaz.h"
#include "support/pki.h"
#include "tests/dfe/events/itens_reforma.h"
#include "tests/dfe/messages/amostras.h"

namespace {

// A key the component takes for one: Bahia, model 65.
const std::string kChave = DUDeDFeUtil::MontarChaveDFe(29, "12345678000195", 1, base::EncodeDate(2024, 5, 10), 101,
                                                       1, 20000101, 65);
const std::string kNS = amostras::kNS;
// Just under the consultation's cap, the envelope included.
constexpr std::size_t kTamanho = 16'700'000;

// A signature as SEFAZ's and the shop's are: its certificate some 1.6 KB of Base64.
std::string Assinatura(const std::string& id) {
  return base::ReplaceAll(amostras::AssinaturaFalsa(id), "Q2VydGlmaWNhZG8=", std::string(1600, 'Q'));
}

std::string Elemento(const std::string& nome, const std::string& valor) {
  return "<" + nome + ">" + valor + "</" + nome + ">";
}

// The fields every answer opens with.
std::string Cabecalho(const std::string& cStat, const std::string& xMotivo) {
  return Elemento("tpAmb", "2") + Elemento("verAplic", "SVRS202405081215") + Elemento("cStat", cStat) +
         Elemento("xMotivo", xMotivo) + Elemento("cUF", "29");
}

// A signed protocol of the key, as SEFAZ's authorisation writes it.
std::string ProtocoloAssinado(const std::string& chave, const std::string& nprot) {
  return "<protNFe versao=\"4.00\">" + amostras::InfProt(chave, nprot, "100", "Autorizado o uso da NF-e") +
         Assinatura("ID" + nprot) + "</protNFe>";
}

// The key of the n-th note of a batch.
std::string ChaveDe(int n) {
  return DUDeDFeUtil::MontarChaveDFe(29, "12345678000195", 1, base::EncodeDate(2024, 5, 10), n, 1, 20000000 + n, 65);
}

// An event of the key of that kind with 990 item groups, as the writer makes it, with
// its registration, both signed.
std::string ProcReforma(const std::string& chave, int i) {
  const TDUDeTipoEvento tipo = itens_reforma::kTipos[static_cast<std::size_t>(i) % std::size(itens_reforma::kTipos)];
  const int sequencia = i / static_cast<int>(std::size(itens_reforma::kTipos)) + 1;
  std::string evento = itens_reforma::Elemento(
      itens_reforma::Lote(chave, tipo, sequencia, itens_reforma::kMaximoDeGrupos), "evento");
  const std::string id = evento.substr(evento.find("Id=\"") + 4, 54);
  evento.insert(evento.rfind("</evento>"), Assinatura(id));
  const std::string nprot = std::to_string(135240000100000 + i);
  return "<procEventoNFe versao=\"1.00\">" + evento + "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + nprot +
         "\">" + Elemento("tpAmb", "2") + Elemento("verAplic", "SVRS202405081215") + Elemento("cOrgao", "29") +
         Elemento("cStat", "135") + Elemento("xMotivo", "Evento registrado e vinculado a NF-e") +
         Elemento("chNFe", chave) + Elemento("tpEvento", id.substr(2, 6)) +
         Elemento("nSeqEvento", std::to_string(sequencia)) +
         Elemento("dhRegEvento", "2024-05-10T15:00:05-03:00") + Elemento("nProt", nprot) + "</infEvento>" +
         Assinatura("ID" + nprot) + "</retEvento></procEventoNFe>";
}

// The consultation of an authorised note with as many of those events as fit under the
// cap, indented; how many.
std::pair<std::string, int> ConsultaMaxima() {
  const std::string inicio = "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" +
                             Cabecalho("100", "Autorizado o uso da NF-e") +
                             Elemento("dhRecbto", "2024-05-11T09:00:00-03:00") + Elemento("chNFe", kChave) +
                             ProtocoloAssinado(kChave, "135240000012345");
  std::string eventos;
  int n = 0;
  for (;; ++n) {
    const std::string proximo = itens_reforma::Indentado(ProcReforma(kChave, n));
    if (inicio.size() + eventos.size() + proximo.size() + 2 * 1024 > kTamanho) break;
    eventos += proximo;
  }
  return {itens_reforma::Indentado(inicio + eventos + "</retConsSitNFe>"), n};
}

// The consultation answers of the leitura/ and consultar/ rows.
std::string Resposta(const std::string& forma, int eventos) {
  const std::string mega(1 << 20, 'u');
  const std::string base = amostras::RetConsSitCancelada(kChave, "", 1);
  const auto preenchida = [&](const std::string& marca) {
    return base::ReplaceAll(base, marca, std::string(kTamanho - base.size() + marca.size(), 'x'));
  };
  if (forma == "uri_1mb") return amostras::RetConsSitCancelada(kChave, " xmlns:p=\"" + mega + "\"", eventos);
  if (forma == "lang_1mb") return amostras::RetConsSitCancelada(kChave, " xml:lang=\"" + mega + "\"", eventos);
  if (forma == "atributos_100mil") return amostras::RetConsSitCancelada(kChave, amostras::Atributos(100000), eventos);
  if (forma == "ancestrais") return amostras::AncestraisPorPartes(kChave, 250, 256, eventos);
  if (forma == "eventos_minimos") return amostras::EventosMinimos(kChave, "", eventos);
  if (forma == "prefixo_1990") return amostras::EventosMinimos(kChave, amostras::PrefixoSemUso(1990), eventos);
  if (forma == "vazios_28mb") return amostras::RaizDe(kChave, " xmlns:p0=\"urn:p0\"", "<p0:y/>", 28u << 20);
  if (forma == "atributos_22mb")
    return amostras::RaizDe(kChave, "", "<b" + amostras::Atributos(256) + "/>", 21900u * 1024);
  if (forma == "texto_evento") return preenchida("Cancelamento por erro de digitação");
  if (forma == "texto_registro") return preenchida("Evento registrado e vinculado a NF-e");
  if (forma == "texto_protocolo") return preenchida("Autorizado o uso da NF-e");
  if (forma == "texto_resposta") return preenchida("Cancelamento de NF-e homologado");
  if (forma == "eventos_limite" || forma == "grupos_vazios") {
    std::string detalhe;
    if (forma == "grupos_vazios") {
      detalhe = "<tpEvento>211150</tpEvento><detEvento>";
      for (int i = 0; i < itens_reforma::kMaximoDeGrupos; ++i) detalhe += "<gCredito/>";
      detalhe += "</detEvento>";
    }
    const auto evento = [&](int i, const std::string& motivo) {
      return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + kChave +
             std::to_string(i) + "\"><chNFe>" + kChave + "</chNFe>" + detalhe +
             "</infEvento></evento><retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><xMotivo>" + motivo +
             "</xMotivo><chNFe>" + kChave + "</chNFe></infEvento></retEvento></procEventoNFe>";
    };
    std::string texto = amostras::InicioDaConsulta(kChave, "", true) + amostras::ProtNFe(kChave, "135240000012345");
    const std::size_t porEvento = kTamanho / TRetConsSitNFe::kMaximoDeEventos - 32;
    const int eventos = forma == "eventos_limite" ? static_cast<int>(TRetConsSitNFe::kMaximoDeEventos) : 1 << 30;
    for (int i = 1; i <= eventos && texto.size() + porEvento < kTamanho; ++i) {
      const std::string e = evento(i, "");
      texto += forma == "eventos_limite" ? evento(i, std::string(porEvento - e.size(), 'm')) : e;
    }
    return texto + "</retConsSitNFe>";
  }
  return amostras::RetConsSitCancelada(kChave, "", eventos);
}

void Contar(benchmark::State& state, const std::string& resposta, double guardado, bool lida, double pico) {
  state.counters["resposta_kib"] = static_cast<double>(resposta.size()) / 1024;
  state.counters["nos"] = static_cast<double>(pcnProcNFe::LeituraParaParser(resposta).Nos);
  state.counters["guardado_kib"] = guardado / 1024;
  state.counters["lida"] = lida ? 1 : 0;
  state.counters["pico_mib"] = pico;
}

void Leitura(benchmark::State& state, const std::string& resposta) {
  std::size_t guardado = 0;
  bool lida = false;
  double pico = 0;
  for (auto _ : state) {
    const Pico medida;
    TRetConsSitNFe ret("4.00");
    ret.XmlRetorno = resposta;
    lida = ret.LerXml();
    guardado = ret.XMLprotNFe.size();
    if (lida)
      for (const auto& item : *ret.procEventoNFe) guardado += item->RetEventoNFe.XML.size();
    benchmark::DoNotOptimize(guardado);
    pico = std::max(pico, medida.Mib());
  }
  Contar(state, resposta, static_cast<double>(guardado), lida, pico);
}

constexpr const char* kSenha = "bench-leitura";

// A Bahia shop's NFC-e component in homologation, pointed at the fake SEFAZ.
struct Sefaz {
  testpki::PastaTemporaria pasta{"nfce-bench-leitura"};
  fakesefaz::FakeSefaz fake{fakesefaz::Opcoes{.uf = "BA"}};
  TDUDeNFe nfe;

  Sefaz() {
    TConfiguracoesNFe& conf = nfe.Configuracoes();
    conf.Arquivos().SetPathSalvar((pasta.Caminho() / "Docs").string());
    conf.Arquivos().SetPathSchemas(NFCE_SCHEMA_DIR);
    conf.Arquivos().SetSalvar(false);
    conf.Geral().SetSalvar(false);
    conf.Geral().SetSSLLib(libOpenSSL);
    conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    conf.WebServices().SetSalvar(false);
    conf.WebServices().SetUF("BA");
    conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taHomologacao);
    conf.WebServices().SetParams(LinhasDeTexto(fake.TabelaServicos()));
    conf.WebServices().SetArquivoCA(pasta.Escrever("ac.pem", fake.PemAutoridade()).string());
    conf.WebServices().SetTimeOut(60000);
    conf.Certificados().SetDadosPFX(
        testpki::Pkcs12(testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("EMPRESA", "12345678000195")), kSenha));
    conf.Certificados().SetSenha(kSenha);
  }
};

Sefaz& OSefaz() {
  static Sefaz sefaz;
  return sefaz;
}

// One exchange of the component with the fake SEFAZ answering that text: scripted for
// the service after a small answer of it (`antes`), which gives back what the last
// exchange left held (its answer, its events), so the measure starts from what a small
// answer leaves; `trocar` runs the exchange, false or raising when the answer is not
// taken.
void Trocar(benchmark::State& state, fakesefaz::Servico servico, const std::string& chave,
            const std::string& antes, const std::string& resposta, const std::function<bool()>& trocar) {
  Sefaz& sefaz = OSefaz();
  bool lida = false;
  double pico = 0;
  std::string erro;
  for (auto _ : state) {
    state.PauseTiming();
    sefaz.fake.LimparRoteiro();
    sefaz.fake.Roteiro({{servico, chave, {}, {.mensagem = antes}}, {servico, chave, {}, {.mensagem = resposta}}});
    trocar();
    sefaz.fake.LimparPedidos();
    state.ResumeTiming();
    const Pico medida{Pico::SoEstaThread{}};
    try {
      lida = trocar();
    } catch (const EDUDeDFeException& e) {
      lida = false;
      erro = e.what();
    }
    pico = std::max(pico, medida.Mib());
    // The fake keeps each exchange; they are no part of the read.
    state.PauseTiming();
    sefaz.fake.LimparPedidos();
    state.ResumeTiming();
  }
  Contar(state, resposta, 0, lida, pico);
  // Why it was refused, on the line of its figures.
  if (!erro.empty()) state.SetLabel(base::ReplaceAll(erro, "\r\n", " ").substr(0, 240));
}

void Consultar(benchmark::State& state, const std::string& resposta) {
  Trocar(state, fakesefaz::Servico::Consulta, kChave, amostras::RetConsSitCancelada(kChave, "", 1), resposta, [] {
    OSefaz().nfe.Consultar(kChave, true);
    return OSefaz().nfe.WebServices().Consulta().cStat() != 0;
  });
}

// A page of the distribution by the key of an NF-e, through the component.
void Distribuir(benchmark::State& state, const std::string& resposta) {
  const std::string chave = DUDeDFeUtil::MontarChaveDFe(29, "12345678000195", 1, base::EncodeDate(2024, 5, 10), 101,
                                                        1, 20000101, 55);
  const std::string vazia = "<retDistDFeInt xmlns=\"" + kNS + "\" versao=\"1.01\">" + Elemento("tpAmb", "2") +
                            Elemento("verAplic", "1.4.0") + Elemento("cStat", "137") +
                            Elemento("xMotivo", "Nenhum documento localizado") +
                            Elemento("dhResp", "2024-05-10T14:30:00-03:00") + Elemento("ultNSU", "000000000000000") +
                            Elemento("maxNSU", "000000000000000") + "</retDistDFeInt>";
  Trocar(state, fakesefaz::Servico::Distribuicao, "", vazia, resposta,
         [chave] { return OSefaz().nfe.DistribuicaoDFePorChaveNFe(29, "12345678000195", chave); });
}

// ---- the largest genuine answer of each service

struct Genuina {
  std::string resposta;
  std::function<bool(const std::string&)> ler;  // the service's reader
  TRespostaMaxima limite;
  std::string rotulo;
};

template <class Leitor>
std::function<bool(const std::string&)> Com(std::function<Leitor()> novo, bool (Leitor::*ler)()) {
  return [novo, ler](const std::string& texto) {
    Leitor leitor = novo();
    leitor.XmlRetorno = texto;
    return (leitor.*ler)();
  };
}

Genuina Status() {
  return {"<retConsStatServ xmlns=\"" + kNS + "\" versao=\"4.00\">" + Cabecalho("107", "Servico em Operacao") +
              Elemento("dhRecbto", "2024-05-10T14:30:00-03:00") + Elemento("tMed", "1") +
              Elemento("dhRetorno", "2024-05-10T18:00:00-03:00") + Elemento("xObs", std::string(255, 'o')) +
              "</retConsStatServ>",
          Com<TRetConsStatServ>([] { return TRetConsStatServ("NFe"); }, &TRetConsStatServ::LerXml),
          OSefaz().nfe.WebServices().StatusServico().RespostaMaxima(), ""};
}

Genuina Autorizacao() {
  return {"<retEnviNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" + Cabecalho("104", "Lote processado") +
              Elemento("dhRecbto", "2024-05-10T14:30:00-03:00") + ProtocoloAssinado(kChave, "135240000012345") +
              "</retEnviNFe>",
          Com<TRetConsSitNFe>([] { return TRetConsSitNFe("4.00"); }, &TRetConsSitNFe::LerXml),
          OSefaz().nfe.WebServices().Enviar().RespostaMaxima(), ""};
}

Genuina Recibo() {
  std::string protocolos;
  for (int n = 1; n <= 50; ++n) protocolos += ProtocoloAssinado(ChaveDe(n), std::to_string(135240000020000 + n));
  const std::string resposta = "<retConsReciNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" + Elemento("tpAmb", "2") +
                               Elemento("verAplic", "SVRS202405081215") + Elemento("nRec", "291000000000001") +
                               Elemento("cStat", "104") + Elemento("xMotivo", "Lote processado") +
                               Elemento("cUF", "29") + Elemento("dhRecbto", "2024-05-10T14:30:00-03:00") +
                               protocolos + "</retConsReciNFe>";
  return {resposta,
          [](const std::string& texto) {
            TRetConsReciDFe leitor("NFe");
            leitor.Leitor.Arquivo = texto;
            return leitor.LerXML() && leitor.ProtDFe.Count() == 50;
          },
          OSefaz().nfe.WebServices().Retorno().RespostaMaxima(), ""};
}

Genuina Consulta() {
  auto [resposta, eventos] = ConsultaMaxima();
  return {std::move(resposta),
          [eventos](const std::string& texto) {
            TRetConsSitNFe leitor("4.00");
            leitor.XmlRetorno = texto;
            return leitor.LerXml() && leitor.procEventoNFe->Count() == eventos;
          },
          OSefaz().nfe.WebServices().Consulta().RespostaMaxima(), std::to_string(eventos) + " eventos de 990 grupos"};
}

Genuina Inutilizacao() {
  const std::string id = "ID29241234567800019565001000000101000000110";
  return {"<retInutNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><infInut Id=\"" + id + "\">" +
              Cabecalho("102", "Inutilizacao de numero homologado") + Elemento("ano", "24") +
              Elemento("CNPJ", "12345678000195") + Elemento("mod", "65") + Elemento("serie", "1") +
              Elemento("nNFIni", "101") + Elemento("nNFFin", "110") +
              Elemento("dhRecbto", "2024-05-10T14:30:00-03:00") + Elemento("nProt", "135240000030000") +
              "</infInut>" + Assinatura(id) + "</retInutNFe>",
          Com<TRetInutNFe>([] { return TRetInutNFe(); }, &TRetInutNFe::LerXml),
          OSefaz().nfe.WebServices().Inutilizacao().RespostaMaxima(), ""};
}

// A note with its protocol, of as many items of the sample as make it no larger than
// SEFAZ takes in a batch (500 KB).
std::string NotaDeLote() {
  const auto proc = [](const std::string& nota) {
    return "<nfeProc xmlns=\"" + kNS + "\" versao=\"4.00\">" + nota.substr(nota.find("<NFe")) +
           ProtocoloAssinado(kChave, "135240000012345") + "</nfeProc>";
  };
  const std::string amostra = "35180834128745000152550010000476861118934859-nfe.xml";
  int itens = 990;
  while (proc(bench_nfe::ComItens(amostra, itens)).size() > 500 * 1000) itens -= 10;
  return proc(bench_nfe::ComItens(amostra, itens));
}

// The same note with its first product's name made 645,000 characters that no
// compression shortens much (drawn from Base64's 64): its docZip as long as a document
// of 500 KB may make one.
std::string NotaIncompressivel() {
  std::string ruido;
  for (std::uint64_t x = 88172645463325252ULL; ruido.size() < 645 * 1000;) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    ruido += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[x % 64];
  }
  std::string nota = NotaDeLote();
  const std::size_t inicio = nota.find("<xProd>") + 7;
  return nota.replace(inicio, nota.find("</xProd>", inicio) - inicio, ruido);
}

// A page of 50 documents, each the note given, gzip and Base64.
Genuina Distribuicao(const std::string& proc) {
  const std::string zip = base::EncodeBase64(DFeCompactacao::CompactarGzip(proc));
  std::string documentos;
  for (int n = 1; n <= 50; ++n)
    documentos += "<docZip NSU=\"" + base::PadLeft(std::to_string(n), 15, '0') + "\" schema=\"procNFe_v4.00.xsd\">" +
                  zip + "</docZip>";
  return {"<retDistDFeInt xmlns=\"" + kNS + "\" versao=\"1.01\">" + Elemento("tpAmb", "2") +
              Elemento("verAplic", "1.4.0") + Elemento("cStat", "138") + Elemento("xMotivo", "Documento localizado") +
              Elemento("dhResp", "2024-05-10T14:30:00-03:00") + Elemento("ultNSU", "000000000000050") +
              Elemento("maxNSU", "000000000000050") + "<loteDistDFeInt>" + documentos +
              "</loteDistDFeInt></retDistDFeInt>",
          [](const std::string& texto) {
            TRetDistDFeInt leitor(nullptr, "NFe");
            leitor.XmlRetorno = texto;
            return leitor.LerXml() && leitor.docZip.Count() == 50;
          },
          OSefaz().nfe.WebServices().DistribuicaoDFe().RespostaMaxima(),
          "50 NF-e de " + std::to_string(proc.size() / 1024) + " KiB, " + std::to_string(zip.size() / 1024) +
              " KiB em Base64 cada"};
}

Genuina Evento() {
  std::string registros;
  for (int n = 1; n <= 20; ++n) {
    const std::string nprot = std::to_string(135240000040000 + n);
    registros += "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + nprot + "\">" + Elemento("tpAmb", "2") +
                 Elemento("verAplic", "SVRS202405081215") + Elemento("cOrgao", "29") + Elemento("cStat", "135") +
                 Elemento("xMotivo", "Evento registrado e vinculado a NF-e") + Elemento("chNFe", kChave) +
                 Elemento("tpEvento", "110110") + Elemento("xEvento", "Carta de Correcao registrada") +
                 Elemento("nSeqEvento", std::to_string(n)) + Elemento("CNPJDest", "11222333000181") +
                 Elemento("emailDest", std::string(60, 'e')) +
                 Elemento("dhRegEvento", "2024-05-10T15:00:05-03:00") + Elemento("nProt", nprot) + "</infEvento>" +
                 Assinatura("ID" + nprot) + "</retEvento>";
  }
  return {"<retEnvEvento xmlns=\"" + kNS + "\" versao=\"1.00\">" + Elemento("idLote", "1") + Elemento("tpAmb", "2") +
              Elemento("verAplic", "SVRS202405081215") + Elemento("cOrgao", "29") + Elemento("cStat", "128") +
              Elemento("xMotivo", "Lote de Evento Processado") + registros + "</retEnvEvento>",
          [](const std::string& texto) {
            TRetEventoNFe leitor;
            leitor.XmlRetorno = texto;
            return leitor.LerXml() && leitor.retEvento.Count() == 20;
          },
          OSefaz().nfe.WebServices().EnvEvento().RespostaMaxima(), ""};
}

Genuina Cadastro() {
  std::string registros;
  for (int n = 1; n <= 50; ++n)
    registros += "<infCad>" + Elemento("IE", std::to_string(111222333000 + n)) + Elemento("CNPJ", "11222333000181") +
                 Elemento("UF", "BA") + Elemento("cSit", "1") + Elemento("indCredNFe", "1") +
                 Elemento("indCredCTe", "4") + Elemento("xNome", std::string(60, 'N')) +
                 Elemento("xFant", std::string(60, 'F')) + Elemento("xRegApur", "NORMAL") +
                 Elemento("CNAE", "4711301") + Elemento("dIniAtiv", "2010-01-01") + Elemento("dUltSit", "2020-01-01") +
                 Elemento("IEUnica", "") + "<ender>" + Elemento("xLgr", std::string(60, 'L')) +
                 Elemento("nro", "1000") + Elemento("xCpl", std::string(60, 'C')) +
                 Elemento("xBairro", std::string(60, 'B')) + Elemento("cMun", "2927408") +
                 Elemento("xMun", "SALVADOR") + Elemento("CEP", "40000000") + "</ender></infCad>";
  return {"<retConsCad xmlns=\"" + kNS + "\" versao=\"2.00\"><infCons>" +
              Elemento("verAplic", "SVRS202405081215") + Elemento("cStat", "111") +
              Elemento("xMotivo", "Consulta cadastro com uma ocorrencia") + Elemento("UF", "BA") +
              Elemento("CNPJ", "11222333000181") + Elemento("dhCons", "2024-05-10T14:30:00-03:00") +
              Elemento("cUF", "29") + registros + "</infCons></retConsCad>",
          Com<TRetConsCad>([] { return TRetConsCad(); }, &TRetConsCad::LerXML),
          OSefaz().nfe.WebServices().ConsultaCadastro().RespostaMaxima(), "50 inscrições"};
}

Genuina Csc() {
  return {"<retAdmCscNFCe xmlns=\"" + kNS + "\" versao=\"1.00\">" + Elemento("tpAmb", "2") + Elemento("indOp", "1") +
              Elemento("cStat", "150") + Elemento("xMotivo", "Consulta realizada com sucesso") +
              "<dadosCsc><idCsc>000001</idCsc><codigoCsc>" + std::string(36, 'A') + "</codigoCsc></dadosCsc>" +
              "<dadosCsc><idCsc>000002</idCsc><codigoCsc>" + std::string(36, 'B') + "</codigoCsc></dadosCsc>" +
              "</retAdmCscNFCe>",
          Com<TRetAdmCSCNFCe>([] { return TRetAdmCSCNFCe(); }, &TRetAdmCSCNFCe::LerXml),
          OSefaz().nfe.WebServices().AdministrarCSCNFCe().RespostaMaxima(), ""};
}

void LerGenuina(benchmark::State& state, const std::function<Genuina()>& fazer) {
  const Genuina g = fazer();
  bool lida = false;
  double pico = 0;
  for (auto _ : state) {
    const Pico medida;
    lida = g.ler(g.resposta);
    pico = std::max(pico, medida.Mib());
  }
  Contar(state, g.resposta, 0, lida, pico);
  state.counters["limite_kib"] = static_cast<double>(g.limite.Bytes) / 1024;
  state.counters["limite_nos"] = static_cast<double>(g.limite.Nos);
  state.SetLabel(g.rotulo);
}

}  // namespace

int main(int argc, char** argv) {
  // Before libxml2's first use, so every allocation of a parse is counted.
  xmlMemSetup(Liberar, Alocar, Realocar, Duplicar);
  const std::pair<const char*, std::function<Genuina()>> genuinas[] = {
      {"status", Status},           {"autorizacao", Autorizacao}, {"recibo", Recibo},
      {"consulta", Consulta},       {"inutilizacao", Inutilizacao},
      {"distribuicao", [] { return Distribuicao(NotaDeLote()); }},
      {"distribuicao/incompressivel", [] { return Distribuicao(NotaIncompressivel()); }},
      {"evento", Evento},           {"cadastro", Cadastro},       {"csc", Csc},
  };
  for (const auto& [nome, fazer] : genuinas)
    benchmark::RegisterBenchmark((std::string("genuina/") + nome).c_str(), LerGenuina, fazer)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("genuina/distribuicao/incompressivel/distribuir", [](benchmark::State& state) {
    Distribuir(state, Distribuicao(NotaIncompressivel()).resposta);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("genuina/consulta/consultar", [](benchmark::State& state) {
    const std::string resposta = ConsultaMaxima().first;
    Consultar(state, resposta);
  })->Unit(benchmark::kMillisecond)->UseRealTime();

  const struct {
    const char* forma;
    int eventos;
  } formas[] = {{"simples", 300},           {"simples", 1000},          {"uri_1mb", 300},
                {"uri_1mb", 1000},          {"lang_1mb", 300},          {"lang_1mb", 1000},
                {"atributos_100mil", 0},    {"ancestrais", 10000},      {"ancestrais", 30000},
                {"eventos_minimos", 9504},  {"eventos_minimos", 100000}, {"prefixo_1990", 100000},
                {"vazios_28mb", 0},         {"atributos_22mb", 0},      {"texto_evento", 0},
                {"texto_registro", 0},      {"texto_protocolo", 0},     {"texto_resposta", 0},
                {"eventos_limite", 0},      {"grupos_vazios", 0}};
  for (const auto& f : formas) {
    const std::string nome = std::string(f.forma) + "/" + std::to_string(f.eventos);
    benchmark::RegisterBenchmark(("leitura/" + nome).c_str(), [f](benchmark::State& state) {
      Leitura(state, Resposta(f.forma, f.eventos));
    })->Unit(benchmark::kMillisecond);
  }
  for (const auto& f : formas) {
    const std::string nome = std::string(f.forma) + "/" + std::to_string(f.eventos);
    benchmark::RegisterBenchmark(("consultar/" + nome).c_str(), [f](benchmark::State& state) {
      Consultar(state, Resposta(f.forma, f.eventos));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
