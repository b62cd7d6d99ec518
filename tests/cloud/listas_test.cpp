// Every list operation of the per-domain clients reads its list as it arrives, each
// element counted for the model it makes: long genuine lists come through whole and in
// order, and a hostile list is refused at the list's cap, the rest unread.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/brasil_conta.h"
#include "cloud/clients/mde.h"
#include "cloud/clients/nfce.h"
#include "cloud/clients/nfe.h"
#include "cloud/clients/nfse.h"
#include "cloud/clients/paf.h"
#include "cloud/clients/reinf.h"
#include "cloud/json_array_reader.h"
#include "cloud/models/json_mapping.h"
#include "cloud/support/cloud_fixture.h"
#include "cloud/support/respostas_grandes.h"

namespace {

using Listas = CloudTest;
using respostas::Elemento;
using respostas::Lista;

// The numbered member of each model read, in the order read.
template <typename T, typename Membro>
std::vector<std::string> Lidos(const base::OwningList<T>& lista, Membro membro) {
  std::vector<std::string> lidos;
  for (const auto& modelo : lista) lidos.push_back(static_cast<const T&>(*modelo).*membro);
  return lidos;
}
template <typename T, typename Membro>
std::vector<std::string> Lidos(const std::unique_ptr<base::OwningList<T>>& lista, Membro membro) {
  return lista ? Lidos(*lista, membro) : std::vector<std::string>{};
}

struct Operacao {
  const char* nome;
  std::string rota;
  int quantos;
  std::string elemento;
  std::function<std::vector<std::string>(TVelmoraClient&)> ler;
};

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

// One row per list operation, with a list longer than any answer read whole took.
std::vector<Operacao> Operacoes() {
  const std::string cadastro = "/velmora_brasil/v1/empresa/emp-1", paf = "/paf/v1/empresa/emp-1",
                    reinf = "/reinf/v1/empresa/emp-1";
  const auto empresa = Elemento<TVelmoraModeloEmpresa>([](auto& m) {
    m._id = "@";
    m.nome = "MERCADO BOM PRECO LTDA";
    m.numDocumento = "12345678000190";
    m.endereco.uf = "SP";
  });
  const auto regra = respostas::Regra(10);
  const auto federal = Elemento<TVelmoraModeloReinfLancamentoFederal>([](auto& m) {
    m.id = "@";
    m.pessoaNome = "PRESTADORA DE SERVICOS LTDA";
    m.dependentes.New()->numeroDocumento = "12345678909";
    m.deducoes.New();
  });
  const auto previdenciario = Elemento<TVelmoraModeloReinfLancamentoPrevidenciario>([](auto& m) {
    m.id = "@";
    m.pessoaNome = "PRESTADORA DE SERVICOS LTDA";
  });
  const auto ler_federais = [](auto lista) { return Lidos(lista, &TVelmoraModeloReinfLancamentoFederal::id); };
  const auto ler_previdenciarios = [](auto lista) {
    return Lidos(lista, &TVelmoraModeloReinfLancamentoPrevidenciario::id);
  };
  return {
      {"Brasil.Imposto.Listar", cadastro + "/imposto", 11500,
       Elemento<TVelmoraModeloImposto>([](auto& m) { m._id = "@", m.nome = "ISS RETIDO NA FONTE"; }),
       [](auto& c) { return Lidos(c.Brasil().Imposto().Listar(), &TVelmoraModeloImposto::_id); }},
      {"Brasil.Item.Listar", cadastro + "/item", 50000, respostas::Produto(),
       [](auto& c) { return Lidos(c.Brasil().Item().Listar(), &TVelmoraModeloItem::_id); }},
      {"Brasil.TipoDebCred.Listar", cadastro + "/tipoDebCred", 4000,
       Elemento<TVelmoraModeloTipoDebCred>([](auto& m) { m._id = "@", m.AddImposto("iss").AddImposto("pis"); }),
       [](auto& c) { return Lidos(c.Brasil().TipoDebCred().Listar(), &TVelmoraModeloTipoDebCred::_id); }},
      {"Brasil.Empresa.ListAll", "/dorvek/v1/empresa", 6500, empresa,
       [](auto& c) { return Lidos(c.Brasil().Empresa().ListAll(), &TVelmoraModeloEmpresa::_id); }},
      {"Brasil.Empresa.ListNFSe", "/dorvek/v1/empresa/brasil/nfse", 6500, empresa,
       [](auto& c) { return Lidos(c.Brasil().Empresa().ListNFSe(), &TVelmoraModeloEmpresa::_id); }},
      {"Brasil.UsuarioSistema.ListarEmpresas", "/velmora_brasil/v1/usuarioSistema/empresaCliente", 6500, empresa,
       [](auto& c) { return Lidos(c.Brasil().UsuarioSistema().ListarEmpresas(), &TVelmoraModeloEmpresa::_id); }},
      {"Brasil.RegraFiscal.Listar", cadastro + "/regraFiscal", 1000, regra,
       [](auto& c) { return Lidos(c.Brasil().RegraFiscal().Listar(), &TVelmoraModeloRegraFiscal::_id); }},
      {"Brasil.RegraFiscal.ListarRegraPorNCM", cadastro + "/regraFiscal", 1000, regra,
       [](auto& c) {
         return Lidos(c.Brasil().RegraFiscal().ListarRegraPorNCM("22021000", "", ""),
                      &TVelmoraModeloRegraFiscal::_id);
       }},
      {"Brasil.ContaLog.List", cadastro + "/contaLog", 11000,
       Elemento<TVelmoraModeloContaLog>([](auto& m) { m._idConta = "@", m.erro = "Rejeição 539: duplicidade"; }),
       [](auto& c) {
         TVelmoraModeloContaLogFiltro filtro;
         filtro.dataEncerramentoInicial = kDia;
         return Lidos(c.Brasil().ContaLog().List(&filtro), &TVelmoraModeloContaLog::_idConta);
       }},
      {"Brasil.Conta.List", cadastro + "/conta", 2500, respostas::Venda(5),
       [](auto& c) { return Lidos(c.Brasil().Conta().List(kDia, kDia), &TVelmoraModeloConta::_id); }},
      {"NFCe.Serie.Listar", "/nfce/v1/empresa/emp-1/serie", 12000,
       Elemento<TVelmoraModeloSerie>([](auto& m) { m.serie = "@"; }),
       [](auto& c) { return Lidos(c.NFCe().Serie().Listar(), &TVelmoraModeloSerie::serie); }},
      {"NFe.Serie.Listar", "/nfe/v1/empresa/emp-1/serie", 12000,
       Elemento<TVelmoraModeloSerie>([](auto& m) { m.serie = "@"; }),
       [](auto& c) { return Lidos(c.NFe().Serie().Listar(), &TVelmoraModeloSerie::serie); }},
      {"NFSe.Serie.Listar", "/nfse/v1/empresa/emp-1/serie", 12000,
       Elemento<TVelmoraModeloSerie>([](auto& m) { m.serie = "@"; }),
       [](auto& c) { return Lidos(c.NFSe().Serie().Listar(), &TVelmoraModeloSerie::serie); }},
      {"NFSe.SerieNumeracao.Listar", "/nfse/v1/empresa/emp-1/serie/1/numeracao", 11000,
       Elemento<TVelmoraModeloSerieNumeracao>([](auto& m) { m.RP = "@", m.serieRPS = "1"; }),
       [](auto& c) { return Lidos(c.NFSe().SerieNumeracao().Listar("1"), &TVelmoraModeloSerieNumeracao::RP); }},
      {"MDe.HistoricoConsulta.HistoricoDistribuicao", "/mde/v1/empresa/emp-1/historicoDistribuicao", 11000,
       Elemento<TVelmoraModeloHistoricoDistribuicao>([](auto& m) { m.id = "@", m.motivo = "Documento localizado"; }),
       [](auto& c) {
         return Lidos(c.MDe().HistoricoConsulta().HistoricoDistribuicao(), &TVelmoraModeloHistoricoDistribuicao::id);
       }},
      {"MDe.Processo.Listar", "/mde/v1/empresa/emp-1/processo", 9500,
       Elemento<TVelmoraModeloProcesso>([](auto& m) { m.id = "@", m.descricao = "Download dos XML de março"; }),
       [](auto& c) { return Lidos(c.MDe().Processo().Listar(kDia, kDia), &TVelmoraModeloProcesso::id); }},
      {"MDe.NotaEletronica.List", "/mde/v1/empresa/emp-1/notaEletronica", 300, respostas::NotaDeFornecedor(30),
       [](auto& c) { return Lidos(c.MDe().NotaEletronica().List(), &TVelmoraModeloNotaEletronica::chaveEletronica); }},
      {"PAF.DAVD2.Listar", paf + "/davD2", 11000,
       Elemento<TVelmoraModeloPAFDAVD2>([](auto& m) { m.numeroDAV = "@", m.titulo = "ORCAMENTO"; }),
       [](auto& c) { return Lidos(c.PAF().DAVD2().Listar(kDia, kDia), &TVelmoraModeloPAFDAVD2::numeroDAV); }},
      {"PAF.DAVD3.Listar", paf + "/davD3", 8000,
       Elemento<TVelmoraModeloPAFDAVD3>([](auto& m) { m._id = "@", m.descricao = "CIMENTO CP II 50KG"; }),
       [](auto& c) { return Lidos(c.PAF().DAVD3().Listar(), &TVelmoraModeloPAFDAVD3::_id); }},
      {"PAF.DAVD4.Listar", paf + "/davD4", 8000,
       Elemento<TVelmoraModeloPAFDAVD4>([](auto& m) { m._id = "@", m.descricao = "CIMENTO CP II 50KG"; }),
       [](auto& c) { return Lidos(c.PAF().DAVD4().Listar(), &TVelmoraModeloPAFDAVD4::_id); }},
      {"PAF.Arquivo.Listar", paf + "/arquivo", 10500,
       Elemento<TVelmoraModeloPAFArquivo>([](auto& m) { m.erro = "@", m.dataInicio = kDia; }),
       [](auto& c) { return Lidos(c.PAF().Arquivo().Listar(), &TVelmoraModeloPAFArquivo::erro); }},
      {"PAF.EstoqueE2.Listar", paf + "/estoqueE2", 12000,
       Elemento<TVelmoraModeloPAFEstoqueE2>([](auto& m) { m._id = "@", m.descricao = "ARROZ TIPO 1 5KG"; }),
       [](auto& c) { return Lidos(c.PAF().EstoqueE2().Listar(kDia), &TVelmoraModeloPAFEstoqueE2::_id); }},
      {"PAF.MercadoriaP2.Listar", paf + "/mercadoriaP2", 9500,
       Elemento<TVelmoraModeloPAFMercadoriaP2>([](auto& m) { m._id = "@", m.descricao = "ARROZ TIPO 1 5KG"; }),
       [](auto& c) { return Lidos(c.PAF().MercadoriaP2().Listar(), &TVelmoraModeloPAFMercadoriaP2::_id); }},
      {"PAF.PagamentoA2.Listar", paf + "/pagamentoA2", 11000,
       Elemento<TVelmoraModeloPAFPagamentoA2>([](auto& m) { m.numeroDocumento = "@"; }),
       [](auto& c) { return Lidos(c.PAF().PagamentoA2().Listar(), &TVelmoraModeloPAFPagamentoA2::numeroDocumento); }},
      {"PAF.NFCeEmitidaJ1.Listar", paf + "/nfceEmitidaJ1", 10000, respostas::NFCeEmitida(),
       [](auto& c) { return Lidos(c.PAF().NFCeEmitidaJ1().Listar(), &TVelmoraModeloPAFNFCeEmitidaJ1::chaveEletronica); }},
      {"PAF.NFCeContingenciaJ2.Listar", paf + "/nfceContingenciaJ2", 11500,
       Elemento<TVelmoraModeloPAFNFCeContingenciaJ2>([](auto& m) { m.chaveEletronica = "@"; }),
       [](auto& c) {
         return Lidos(c.PAF().NFCeContingenciaJ2().Listar(), &TVelmoraModeloPAFNFCeContingenciaJ2::chaveEletronica);
       }},
      {"PAF.TotalizacaoVendasZ4.Listar", paf + "/totalizacaoVendasZ4", 10500,
       Elemento<TVelmoraModeloPAFTotalizacaoVendasZ4>([](auto& m) { m.numeroCpfCnpj = "@"; }),
       [](auto& c) {
         return Lidos(c.PAF().TotalizacaoVendasZ4().Listar(), &TVelmoraModeloPAFTotalizacaoVendasZ4::numeroCpfCnpj);
       }},
      {"Reinf.EntidadeLigada.Listar", reinf + "/entidadeLigada", 9500,
       Elemento<TVelmoraModeloReinfEntidadeLigada>([](auto& m) { m.numeroDocumento = "@", m.nome = "FUNDO XPTO"; }),
       [](auto& c) {
         return Lidos(c.Reinf().EntidadeLigada().Listar(), &TVelmoraModeloReinfEntidadeLigada::numeroDocumento);
       }},
      {"Reinf.InformeRendimento.Listar", reinf + "/informeRendimento", 11000,
       Elemento<TVelmoraModeloReinfInformeRendimento>([](auto& m) { m.id = "@", m.nome = "JOSE DA SILVA"; }),
       [](auto& c) { return Lidos(c.Reinf().InformeRendimento().Listar(), &TVelmoraModeloReinfInformeRendimento::id); }},
      {"Reinf.LancamentoFederal.Listar", reinf + "/lancamentoFederal", 3000, federal,
       [ler_federais](auto& c) { return ler_federais(c.Reinf().LancamentoFederal().Listar()); }},
      {"Reinf.LancamentoPrevidenciario.Listar", reinf + "/lancamentoPrevidenciario", 6500, previdenciario,
       [ler_previdenciarios](auto& c) { return ler_previdenciarios(c.Reinf().LancamentoPrevidenciario().Listar()); }},
      {"Reinf.ResumoLancamentos.Listar", reinf + "/resumoLancamentos", 11000,
       Elemento<TVelmoraModeloReinfResumoLancamentos>([](auto& m) { m.numeroDocumento = "@"; }),
       [](auto& c) {
         return Lidos(c.Reinf().ResumoLancamentos().Listar(kDia, kDia),
                      &TVelmoraModeloReinfResumoLancamentos::numeroDocumento);
       }},
      {"Reinf.Transmissao.Listar", reinf + "/transmissao", 4500,
       Elemento<TVelmoraModeloReinfTransmissao>([](auto& m) {
         m.id = "@";
         m.eventosR2010.New()->recibo = "1.2.0000000000000000001";
       }),
       [](auto& c) { return Lidos(c.Reinf().Transmissao().Listar(2024, 3), &TVelmoraModeloReinfTransmissao::id); }},
      {"Reinf.Transmissao.LancamentosFederais", reinf + "/transmissao/T1/transmissaoEvento/E1/lancamentoFederal",
       3000, federal, [ler_federais](auto& c) { return ler_federais(c.Reinf().Transmissao().LancamentosFederais("T1", "E1")); }},
      {"Reinf.Transmissao.LancamentosPrevidenciarios",
       reinf + "/transmissao/T1/transmissaoEvento/E1/lancamentoPrevidenciario", 6500, previdenciario,
       [ler_previdenciarios](auto& c) {
         return ler_previdenciarios(c.Reinf().Transmissao().LancamentosPrevidenciarios("T1", "E1"));
       }},
      {"Reinf.TransmissaoEvento.LancamentosFederais", reinf + "/transmissaoEvento/E1/lancamentoFederal", 3000,
       federal, [ler_federais](auto& c) { return ler_federais(c.Reinf().TransmissaoEvento().LancamentosFederais("E1")); }},
      {"Reinf.TransmissaoEvento.LancamentosPrevidenciarios",
       reinf + "/transmissaoEvento/E1/lancamentoPrevidenciario", 6500, previdenciario,
       [ler_previdenciarios](auto& c) {
         return ler_previdenciarios(c.Reinf().TransmissaoEvento().LancamentosPrevidenciarios("E1"));
       }},
  };
}

// Lists as long as a shop's own, each element counted as what it makes rather than as
// the largest model there is, each list operation a test of its own (a busy machine
// spreads them). The master data: its products, a page of its fiscal rules, its sales
// and their log (an answer read whole refused them from 10,000 products, 1,000 rules of
// ten products, 2,000 sales of five items). The documents: series and their numbering,
// the distribution history, batch processes and a month of supplier notes of 30 items
// (from 100 such notes, refused). The PAF registers: 10,000 NFC-e of a month, 12,000
// products in stock (from 9,000, refused) ... The EFD-Reinf lists: entries with their
// dependants and deductions, transmissions with their events, summaries. Each row is
// longer than such an answer took.
class ListaLonga : public CloudTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ListaLonga, IsReadWholeAndInOrder) {
  const auto ops = Operacoes();
  const auto op = std::find_if(ops.begin(), ops.end(), [](const Operacao& o) { return o.nome == GetParam(); });
  ASSERT_NE(op, ops.end());
  fake::CannedResponse lista{200, Lista(op->elemento, op->quantos)};
  lista.chunked = true;
  lista.encoding = fake::Encoding::kGzip;
  fake.On("GET", op->rota, std::move(lista));
  try {
    const auto lidos = op->ler(client);
    ASSERT_EQ(lidos.size(), static_cast<std::size_t>(op->quantos));
    if (lidos.empty()) return;
    EXPECT_EQ(lidos.front(), "0");
    EXPECT_EQ(lidos.back(), std::to_string(op->quantos - 1));
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

std::vector<std::string> NomesDasOperacoes() {
  std::vector<std::string> nomes;
  for (const auto& op : Operacoes()) nomes.emplace_back(op.nome);
  return nomes;
}

INSTANTIATE_TEST_SUITE_P(Listas, ListaLonga, ::testing::ValuesIn(NomesDasOperacoes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return base::ReplaceAll(info.param, ".", "_");
                         });

// Elements that are no models still make a model each: the list counts them as it
// comes and is refused at its cap, long before its end.
TEST_F(Listas, EveryListOperationRefusesAHostileListAtItsCap) {
  client.LimiteRespostaLista(4u << 20);
  std::string hostil = "[";
  for (int i = 0; i < 1000000; ++i) hostil += i ? ",0" : "0";
  hostil += "]";
  for (const auto& op : Operacoes()) {
    SCOPED_TRACE(op.nome);
    fake.On("GET", op.rota, {200, hostil});
    try {
      op.ler(client);
      ADD_FAILURE() << "read whole";
    } catch (const EGBRestRespostaGrande& e) {
      EXPECT_LT(e.Tamanho(), hostil.size() / 2);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// `cabeca`, then `peca` repeated to about `bytes`, then `fim`.
std::string Repetida(const std::string& cabeca, const std::string& peca, std::size_t bytes, const std::string& fim) {
  std::string texto = cabeca;
  while (texto.size() + peca.size() + fim.size() <= bytes) texto += peca;
  return texto + fim;
}

// An object of `membros` members `nome` (numbered when it ends in "#"), each of `valor`.
std::string ObjetoDe(std::uint64_t membros, const std::string& nome, const std::string& valor) {
  std::string objeto = "{";
  for (std::uint64_t m = 0; m < membros; ++m) {
    objeto += (m ? ",\"" : "\"") + (nome.ends_with('#') ? nome.substr(0, nome.size() - 1) + std::to_string(m) : nome) +
              "\":" + valor;
  }
  return objeto + "}";
}

// A hostile list is refused at the first element that takes its count past the cap,
// whatever it holds, so that it costs no more to refuse than a genuine list of that
// count costs to read: each element counts at least its text as read into UTF-8 and,
// for each member no model reads, what that member takes while it is parsed (a list of
// notes of 210 items of 1,024 such members was refused only after 193 MB, 8 to 11 s of
// CPU, while the task held every till's lock). Where it is refused is told by the bytes
// read by then, whatever the machine: no more than the notes whose least count fills
// the cap, the one that passes it, and one piece of the transport.
TEST_F(Listas, AHostileListIsRefusedWhereItsCountPassesTheCapWhateverItsShape) {
  constexpr std::size_t kLimite = 16u << 20;
  constexpr std::size_t kItens = 20;
  client.LimiteRespostaLista(kLimite);
  const auto nota_de_itens = [](const std::string& item) {
    std::string nota = R"({"chaveEletronica":"K1","itens":[)" + item;
    for (std::size_t i = 1; i < kItens; ++i) (nota += ",") += item;
    return nota + "]}";
  };
  const auto nota_de_erro = [](const std::string& peca) {
    return Repetida(R"({"chaveEletronica":"K1","erro":")", peca, 64u << 10, "\"}");
  };
  const std::uint64_t nao_lidos = kItens * kMaxMembrosObjeto;  // of an item: none is one of its model's
  const struct Caso {
    const char* nome;
    std::string nota;
    const char* content_type;
    std::uint64_t membros_nao_lidos;
  } casos[] = {
      {"items of 1,024 members no model reads", nota_de_itens(ObjetoDe(kMaxMembrosObjeto, "m#", "0")),
       "application/json", nao_lidos},
      {"items of 1,024 short members", nota_de_itens(ObjetoDe(kMaxMembrosObjeto, "a", "0")), "application/json",
       nao_lidos},
      {"a string of escapes", nota_de_erro("\\n"), "application/json", 0},
      {"a string of accents", nota_de_erro("\xC3\xA9"), "application/json", 0},
      {"a string in Windows-1252", nota_de_erro("\xE9"), "application/json; charset=windows-1252", 0},
      {"blanks", Repetida(R"({"chaveEletronica":"K1")", " ", 64u << 10, "}"), "application/json", 0},
  };
  // What libcurl hands over at once, decoded or not, is at most 16 KiB.
  constexpr std::uint64_t kPeca = 16u << 10;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::uint64_t conta_minima =
        JsonBodyText(caso.nota, caso.content_type).size() + caso.membros_nao_lidos * kMemoriaMembroLista;
    const std::uint64_t notas_ate_o_teto = kLimite / conta_minima + 1;
    std::string lista = "[" + caso.nota;
    while (lista.size() < 2 * kLimite) (lista += ",") += caso.nota;
    fake::CannedResponse resposta{200, lista + "]", caso.content_type};
    resposta.chunked = true;
    resposta.encoding = fake::Encoding::kGzip;
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", std::move(resposta));
    try {
      client.NFCe().NotaFiscal().List();
      ADD_FAILURE() << "read whole";
    } catch (const EGBRestRespostaGrande& e) {
      EXPECT_FALSE(e.Exato());
      EXPECT_LE(e.Tamanho(), notas_ate_o_teto * (caso.nota.size() + 1) + kPeca)
          << "refused after " << e.Tamanho() / (caso.nota.size() + 1) << " notes, where " << notas_ate_o_teto
          << " fill the cap";
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The order the service sends a month's list in: by date, oldest or newest first, or
// the notes of each of a shop's two tills' series apart, each by date.
enum class Ordem { kAntigosPrimeiro, kRecentesPrimeiro, kDuasSeries };

// How a month's list stands: how many elements each day of it holds, given what one
// element counts, the order it comes in, and whether it is sent with its length, as it
// is, where it is otherwise sent compressed, in chunks.
struct Mes {
  const char* nome;
  std::function<int(int dia, std::uint64_t conta)> por_dia;
  Ordem ordem;
  bool com_tamanho = false;
};

// A list of a period, as the service answers it: `mes.por_dia` elements for each day
// of March 2024 that falls in the period the request asks for by its parameters
// `inicio` and `fim` ("yyyy-mm-dd"), each dated that day (in place of "%DATA%") and
// numbered; `conta`, what one element counts.
fake::FakeCloud::Responder MesPorDia(const std::string& elemento, std::uint64_t conta, const Mes& mes,
                                     const std::string& inicio, const std::string& fim) {
  return [=](const fake::RecordedRequest& pedido) {
    std::string de = "2024-03-01", ate = "2024-03-31";
    for (const auto& parametro : base::Split(pedido.query, '&')) {
      if (parametro.starts_with(inicio + "=")) de = parametro.substr(inicio.size() + 1);
      if (parametro.starts_with(fim + "=")) ate = parametro.substr(fim.size() + 1);
    }
    std::string lista = "[";
    // Of two series, the first half of each day's elements, then the second.
    for (const int serie : mes.ordem == Ordem::kDuasSeries ? std::vector<int>{0, 1} : std::vector<int>{-1}) {
      for (int d = 1; d <= 31; ++d) {
        const int dia = mes.ordem == Ordem::kRecentesPrimeiro ? 32 - d : d;
        char data[16];
        std::snprintf(data, sizeof data, "2024-03-%02d", dia);
        if (data < de || data > ate) continue;
        std::string do_dia = base::ReplaceAll(elemento, "%DATA%", data);
        const int quantos = mes.por_dia(dia, conta);
        const int de_i = serie == 1 ? quantos / 2 : 0, ate_i = serie == 0 ? quantos / 2 : quantos;
        for (int i = de_i; i < ate_i; ++i) {
          (lista += lista.size() > 1 ? "," : "") += base::ReplaceAll(do_dia, "@", std::to_string(dia * 10000 + i));
        }
      }
    }
    fake::CannedResponse resposta{200, lista + "]"};
    resposta.chunked = !mes.com_tamanho;
    resposta.encoding = mes.com_tamanho ? fake::Encoding::kIdentity : fake::Encoding::kGzip;
    return resposta;
  };
}

// What an element counts in a list of models of class T.
template <typename T>
std::uint64_t ContaDoElemento(const std::string& elemento) {
  const TVelmoraMapaCustos custos(TVelmoraEsquema::De<T>(), true, kMemoriaObjetoLista);
  const std::function<void(const TJsonValue&)> nada = [](const TJsonValue&) {};
  TJsonArrayReader leitor(nada, 0, &custos);
  leitor.Begin({});
  leitor.Write("[" + base::ReplaceAll(base::ReplaceAll(elemento, "%DATA%", "2024-03-01"), "@", "10000") + "]");
  return leitor.Memoria();
}

constexpr std::size_t kLimitePeriodo = 1u << 20;

// A list operation that takes a period: its route, one element as the service writes
// it, with "%DATA%" where its date goes, what it counts, the names of the period's
// parameters, and how the client lists a period (and, where it may, no period).
struct ListaDePeriodo {
  const char* nome;
  std::string rota, elemento;
  std::uint64_t conta;  // of one element
  const char *inicio, *fim;  // the period's parameters
  std::function<std::size_t(TVelmoraClient&, base::TDateTime, base::TDateTime)> listar;
  std::function<std::size_t(TVelmoraClient&)> sem_periodo;
};

std::vector<ListaDePeriodo> ListasDePeriodo() {
  const auto venda = respostas::Venda(5);
  const std::string venda_datada = base::ReplaceAll(venda, R"("dataEmissao":"")", R"("dataEmissao":"%DATA%")");
  const auto nota = Elemento<TVelmoraModeloNotaEletronica>([](auto& m) {
    m.chaveEletronica = "@";
    m.nomeDestinatario = "CONSUMIDOR FINAL";
  });
  const std::string nota_datada = base::ReplaceAll(nota, R"("dataEmissao":"")", R"("dataEmissao":"%DATA%")");
  const auto log = Elemento<TVelmoraModeloContaLog>([](auto& m) { m._idConta = "@", m.erro = "Rejeição 539"; });
  const std::string log_datado = base::ReplaceAll(log, R"("dataEncerramento":"")", R"("dataEncerramento":"%DATA%")");
  const auto j1 = base::ReplaceAll(respostas::NFCeEmitida(), R"("dataEmissao":"")", R"("dataEmissao":"%DATA%")");
  const auto dav = base::ReplaceAll(Elemento<TVelmoraModeloPAFDAVD2>([](auto& m) { m.numeroDAV = "@"; }),
                                    R"("dataDAV":"")", R"("dataDAV":"%DATA%")");
  const auto transmissao = base::ReplaceAll(
      Elemento<TVelmoraModeloReinfTransmissao>([](auto& m) { m.id = "@"; }), R"("data":"")", R"("data":"%DATA%")");
  return {
      {"Brasil.Conta.List", "/velmora_brasil/v1/empresa/emp-1/conta", venda_datada,
       ContaDoElemento<TVelmoraModeloConta>(venda_datada), "dataEmissaoInicio", "dataEmissaoFim",
       [](TVelmoraClient& c, base::TDateTime de, base::TDateTime ate) -> std::size_t { return c.Brasil().Conta().List(de, ate).Count(); }, nullptr},
      {"NFCe.NotaFiscal.List", "/nfce/v1/empresa/emp-1/nfce", nota_datada,
       ContaDoElemento<TVelmoraModeloNotaEletronica>(nota_datada), "dataEmissaoInicio", "dataEmissaoFim",
       [](TVelmoraClient& c, base::TDateTime de, base::TDateTime ate) -> std::size_t {
         return c.NFCe().NotaFiscal().DataEmissaoInicio(de).DataEmissaoFim(ate).List().Count();
       },
       [](TVelmoraClient& c) -> std::size_t { return c.NFCe().NotaFiscal().List().Count(); }},
      {"Brasil.ContaLog.List", "/velmora_brasil/v1/empresa/emp-1/contaLog", log_datado,
       ContaDoElemento<TVelmoraModeloContaLog>(log_datado), "dataEncerramentoInicial", "dataEncerramentoFinal",
       [](TVelmoraClient& c, base::TDateTime de, base::TDateTime ate) -> std::size_t {
         TVelmoraModeloContaLogFiltro filtro;
         filtro.dataEncerramentoInicial = de;
         filtro.dataEncerramentoFinal = ate;
         return c.Brasil().ContaLog().List(&filtro).Count();
       },
       nullptr},
      {"PAF.NFCeEmitidaJ1.Listar", "/paf/v1/empresa/emp-1/nfceEmitidaJ1", j1,
       ContaDoElemento<TVelmoraModeloPAFNFCeEmitidaJ1>(j1), "dataEmissaoInicio", "dataEmissaoFim",
       [](TVelmoraClient& c, base::TDateTime de, base::TDateTime ate) -> std::size_t {
         return c.PAF().NFCeEmitidaJ1().DataEmissaoInicio(de).DataEmissaoFim(ate).Listar().Count();
       },
       [](TVelmoraClient& c) -> std::size_t { return c.PAF().NFCeEmitidaJ1().Listar().Count(); }},
      {"PAF.DAVD2.Listar", "/paf/v1/empresa/emp-1/davD2", dav, ContaDoElemento<TVelmoraModeloPAFDAVD2>(dav),
       "dataDAVInicio", "dataDAVFim", [](TVelmoraClient& c, base::TDateTime de, base::TDateTime ate) -> std::size_t { return c.PAF().DAVD2().Listar(de, ate).Count(); },
       nullptr},
      {"Reinf.Transmissao.Listar", "/reinf/v1/empresa/emp-1/transmissao", transmissao,
       ContaDoElemento<TVelmoraModeloReinfTransmissao>(transmissao), "dataInicio", "dataFim",
       [](TVelmoraClient& c, base::TDateTime de, base::TDateTime ate) -> std::size_t {
         const auto lista = c.Reinf().Transmissao().Listar(de, ate);
         return lista ? lista->Count() : 0;
       },
       nullptr},
  };
}

// The shapes of a month's list, each about three to five times the cap: what every day
// of a month holds alike; whose first days are busy, sent newest first (told 27 days
// from the quiet days read before the busy ones, and refused again at each); whose last
// days are busy, sent oldest first, and whose first are, sent newest first, a busy day
// counting 0.6 of the cap, more than the quiet days read before it leave (the day the
// cap cut counted only its part: told 2 days, then refused again); a month of two
// tills' series, each by date (in no order of date, it was told no days at all); and
// the latter busy month sent with its length (told 6 days from its size, as if its days
// were alike, and refused at each of its busy ones).
std::vector<Mes> Meses() {
  const auto por = [](int dia_de, int dia_ate, double cheio, double vazio) {
    return [=](int dia, std::uint64_t conta) {
      const double parte = dia >= dia_de && dia <= dia_ate ? cheio : vazio;
      return static_cast<int>(parte * kLimitePeriodo / static_cast<double>(conta)) + 1;
    };
  };
  return {
      {"every day alike", por(1, 31, 3.0 / 31, 0), Ordem::kAntigosPrimeiro},
      {"the first days busy, newest first", por(1, 7, 0.2, 0.01), Ordem::kRecentesPrimeiro},
      {"quiet days then busy ones, oldest first", por(25, 31, 0.6, 1.0 / 40), Ordem::kAntigosPrimeiro},
      {"the first days busy past what the quiet ones leave, newest first", por(1, 7, 0.6, 1.0 / 40),
       Ordem::kRecentesPrimeiro},
      {"two tills' series", por(1, 31, 3.0 / 31, 0), Ordem::kDuasSeries},
      {"the first days busy, told its length", por(1, 7, 0.6, 1.0 / 40), Ordem::kRecentesPrimeiro, true},
  };
}

// A list of a period past the list cap says how many days to ask for at a time, from
// the days the elements of the whole list hold, whatever the list (a month of a busy
// shop's sales, 62,000 of five items, was refused with no advice at all) and whatever
// the month's shape; asked for as it says, every day of the month is read, each element
// once, with no second refusal. A list that takes a period, asked for without one, says
// to ask by periods. Each shape of a month is a test of its own (a busy machine spreads
// them), over every list operation that takes a period.
class MesDeUmaLista : public CloudTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(MesDeUmaLista, PastItsCapSaysHowManyDaysToAskForAndTheyAreReadTheFirstTime) {
  client.LimiteRespostaLista(kLimitePeriodo);
  const base::TDateTime inicio = base::EncodeDate(2024, 3, 1), fim = base::EncodeDate(2024, 3, 31);
  const Mes mes = Meses().at(GetParam());
  const std::regex dias_a_pedir(R"(; consulte períodos de até (\d+) dias?\.$)");
  for (const auto& caso : ListasDePeriodo()) {
    SCOPED_TRACE(std::string(caso.nome) + ", " + mes.nome);
    fake.On("GET", caso.rota, MesPorDia(caso.elemento, caso.conta, mes, caso.inicio, caso.fim));
    if (caso.sem_periodo) {
      try {
        caso.sem_periodo(client);
        ADD_FAILURE() << "read whole";
      } catch (const EGBRestRespostaGrande& e) {
        EXPECT_THAT(e.Message(), testing::EndsWith(" excede o limite de 1 MiB por consulta; consulte-a por períodos, "
                                                   "informando as datas de início e de fim."));
      }
    }
    std::uint64_t dias = 0;
    try {
      caso.listar(client, inicio, fim);
      ADD_FAILURE() << "read whole";
    } catch (const EGBRestRespostaGrande& e) {
      EXPECT_THAT(e.Message(), testing::StartsWith("A lista de "));
      EXPECT_THAT(e.Message(), testing::HasSubstr(" de 31 dias (01/03/2024 a 31/03/2024) excede o limite de 1 MiB"));
      std::smatch dias_lidos;
      if (std::regex_search(e.Message(), dias_lidos, dias_a_pedir)) dias = std::stoull(dias_lidos[1]);
      EXPECT_GE(dias, 1u) << e.Message();
      EXPECT_LT(dias, 31u) << e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    if (dias == 0) continue;
    // As it says: every day read, each element once.
    std::size_t lidos = 0, do_mes = 0;
    for (base::TDateTime de = inicio; de <= fim; de += static_cast<double>(dias)) {
      try {
        lidos += caso.listar(client, de, std::min(fim, de + static_cast<double>(dias) - 1));
      } catch (const std::exception& e) {
        ADD_FAILURE() << base::FormatDateTime("dd/mm/yyyy", de) << ": " << e.what();
      }
    }
    for (int dia = 1; dia <= 31; ++dia) do_mes += static_cast<std::size_t>(mes.por_dia(dia, caso.conta));
    EXPECT_EQ(lidos, do_mes);
  }
}

INSTANTIATE_TEST_SUITE_P(Listas, MesDeUmaLista, ::testing::Range<std::size_t>(0, Meses().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string nome;
                           for (const char c : std::string(Meses().at(info.param).nome)) {
                             nome += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return nome;
                         });

// A day that alone passes the cap (a busy shop's Christmas Eve, 13,000 sales of 30
// items, passes 256 MiB) is no failure of the service: the refusal names it, says
// truly that no request reads it, and how many of the other days to ask for, which
// are then read the first time; asked for alone, it says the same. It was told "as
// notas de um dia de uma loja não chegam a tanto, o que indica uma falha do serviço".
TEST_F(Listas, ADayPastTheCapIsToldTrulyAndTheOtherDaysAreRead) {
  client.LimiteRespostaLista(kLimitePeriodo);
  const auto casos = ListasDePeriodo();
  const ListaDePeriodo& notas = casos.at(1);
  ASSERT_STREQ(notas.nome, "NFCe.NotaFiscal.List");
  const Mes mes{"the 24th past the cap",
                [](int dia, std::uint64_t conta) {
                  return static_cast<int>((dia == 24 ? 1.5 : 0.1) * kLimitePeriodo / static_cast<double>(conta)) + 1;
                },
                Ordem::kAntigosPrimeiro};
  fake.On("GET", notas.rota, MesPorDia(notas.elemento, notas.conta, mes, notas.inicio, notas.fim));
  const base::TDateTime inicio = base::EncodeDate(2024, 3, 1), fim = base::EncodeDate(2024, 3, 31);
  const base::TDateTime vespera = base::EncodeDate(2024, 3, 24);
  try {
    notas.listar(client, inicio, fim);
    ADD_FAILURE() << "read whole";
  } catch (const EGBRestRespostaGrande& e) {
    EXPECT_EQ(e.Message(),
              "A lista de notas de 31 dias (01/03/2024 a 31/03/2024) excede o limite de 1 MiB por consulta, e o dia "
              "24/03/2024 sozinho passa desse limite: um dia é o menor período que se pode consultar, e esta consulta "
              "não lê as notas desse dia. Consulte os outros dias à parte, em períodos de até 9 dias.");
  }
  try {
    notas.listar(client, vespera, vespera);
    ADD_FAILURE() << "read whole";
  } catch (const EGBRestRespostaGrande& e) {
    EXPECT_EQ(e.Message(),
              "A lista de notas de 1 dia (24/03/2024) excede o limite de 1 MiB por consulta, e um dia é o menor período "
              "que se pode consultar, e esta consulta não lê as notas desse dia. Consulte os outros dias à parte.");
  }
  // The other days as it says: before the 24th, and after it.
  std::size_t lidos = 0, outros = 0;
  for (const auto& [de, ate] : {std::pair{inicio, vespera - 1}, std::pair{vespera + 1, fim}}) {
    for (base::TDateTime dia = de; dia <= ate; dia += 9) {
      try {
        lidos += notas.listar(client, dia, std::min(ate, dia + 8));
      } catch (const std::exception& e) {
        ADD_FAILURE() << base::FormatDateTime("dd/mm/yyyy", dia) << ": " << e.what();
      }
    }
  }
  for (int dia = 1; dia <= 31; ++dia) {
    if (dia != 24) outros += static_cast<std::size_t>(mes.por_dia(dia, notas.conta));
  }
  EXPECT_EQ(lidos, outros);
}

// A list that cannot be asked for in parts, past its cap, says that the service failed:
// no shop has as many.
TEST_F(Listas, AListThatCannotBeAskedForInPartsPastItsCapSaysTheServiceFailed) {
  client.LimiteRespostaLista(1u << 20);
  fake.On("GET", "/velmora_brasil/v1/empresa/emp-1/item", {200, Lista(respostas::Produto(), 20000)});
  try {
    client.Brasil().Item().Listar();
    ADD_FAILURE() << "read whole";
  } catch (const EGBRestRespostaGrande& e) {
    EXPECT_EQ(e.Message(),
              "A lista de produtos excede o limite de 1 MiB por consulta, e ela não se pede em partes: os produtos de "
              "uma loja não chegam a tanto, o que indica uma falha do serviço ZELT; informe o suporte do ZELT.");
  }
}

// A month of a supplier's notes with the largest note an NF-e may be among them: each
// item with its fiscal rule, five of the rule's products and two attachments.
TEST_F(Listas, SupplierNotesAsLargeAsAnNFeGoesAreRead) {
  const std::string grande = respostas::NotaGrandeJson("K-990");
  std::string lista = "[";
  for (int n = 0; n < 4; ++n) lista += grande + ",";
  lista += Lista(Elemento<TVelmoraModeloNotaEletronica>([](auto& m) { m.chaveEletronica = "@"; }), 200).substr(1);
  fake.On("GET", "/mde/v1/empresa/emp-1/notaEletronica", {200, lista});
  const auto notas = client.MDe().NotaEletronica().List();
  ASSERT_EQ(notas.Count(), 204);
  const auto& lida = *notas.Items(3);
  EXPECT_EQ(lida.chaveEletronica, "K-990");
  ASSERT_EQ(lida.itens.Count(), respostas::kItens);
  const auto& ultimo = *lida.itens.Items(respostas::kItens - 1);
  EXPECT_EQ(ultimo.regraFiscal.itens.Count(), respostas::kProdutosDaRegra);
  EXPECT_EQ(ultimo.anexos.Count(), respostas::kAnexos);
  EXPECT_EQ(ultimo.anexos.Items(1)->descricao, "Foto do lote 2, conferido na doca de recebimento");
  EXPECT_EQ(notas.Items(203)->modelo, TDFModeloEmissao::meNFe);
}

}  // namespace
