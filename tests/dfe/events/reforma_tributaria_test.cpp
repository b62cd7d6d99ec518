// The detEvento layouts of the tax-reform events, through the event request writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dfe/events/evento_nfe.h"
#include "tests/dfe/events/apoio_eventos.h"

namespace {

using namespace apoio_eventos;
using enum TDUDeTipoEvento;

// Protocol number written into nProtEvento of the generic cancellation and expected back
// unchanged.
const std::string kProt = "135240000012345";
// Every expected detEvento text starts with this exact opening tag, version attribute included,
// because the tests compare whole detEvento texts.
const std::string kDet = "<detEvento versao=\"1.00\">";

class ReformaTributaria : public EventosTest {};

// cOrgaoAutor 35, the author code given and the application version.
std::string Autor(const std::string& tpAutor) {
  // Author fields in the order the writer puts them right after descEvento; the generic
  // cancellation writes no tpAutor, so its test spells its fields out itself.
  return "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>" + tpAutor + "</tpAutor><verAplic>Velmora-1.0</verAplic>";
}

// One row per event kind: its type, the author type, a callback that fills the kind's own groups,
// and the exact text expected after the author fields.
struct Caso {
  TDUDeTipoEvento tipo;
  TpcnTipoAutor autor;
  // Runs after the common author fields are set; an empty lambda checks what the writer emits from
  // defaults, e.g. indQuitacao 1 and indAceitacao 0.
  std::function<void(TDetEvento&)> preencher;
  std::string detalhe;  // after descEvento and the author fields
};

// For each kind, the written detEvento must equal descEvento, author fields and detail exactly,
// validate against that kind's schema and raise no alert.
TEST_F(ReformaTributaria, EveryKindWritesItsDetailInTheLayoutOfItsSchema) {
  using enum TpcnTipoAutor;
  // Captured by reference in the consumption row's lambda, so it has to outlive casos, which it
  // does within this test.
  const std::string chave_ref = Chave(55);
  const Caso casos[] = {
      {tePagIntegLibCredPresAdq, taEmpresaEmitente, [](TDetEvento&) {}, "<indQuitacao>1</indQuitacao>"},
      {teSolicApropCredPres, taEmpresaEmitente,
       [](TDetEvento& d) {
         TgCredPresCollectionItem* a = d.gCredPres.New();
         a->nItem = 1;
         a->vBC = 100;
         // Class cp01 is written as "01"; percentage and value get two decimals, so 1.5 becomes
         // 1.50.
         a->gIBS = {TcCredPres::cp01, 1.5, 1.5};
         a->gCBS = {TcCredPres::cp13, 2.25, 2.25};
         // With neither gIBS nor gCBS set, the expected text holds only vBC, so unset tax groups
         // are left out.
         TgCredPresCollectionItem* b = d.gCredPres.New();  // no credit class: vBC only
         b->nItem = 2;
         b->vBC = 50;
       },
       "<gCredPres nItem=\"1\"><vBC>100.00</vBC><gIBS><cCredPres>01</cCredPres><pCredPres>1.50</pCredPres>"
       "<vCredPres>1.50</vCredPres></gIBS><gCBS><cCredPres>13</cCredPres><pCredPres>2.25</pCredPres>"
       "<vCredPres>2.25</vCredPres></gCBS></gCredPres><gCredPres nItem=\"2\"><vBC>50.00</vBC></gCredPres>"},
      {teDestItemConsPessoal, taEmpresaEmitente,
       [&](TDetEvento& d) {
         TgConsumoCollectionItem* c = d.gConsumo.New();
         c->nItem = 1;
         c->vIBS = 1.2;
         c->vCBS = 3.4;
         // Quantity gets four decimals, 2.5 becoming 2.5000; inside gConsumo the stock elements
         // are qConsumo and uConsumo, and each other kind names them after itself.
         c->gControleEstoque = {2.5, "UN"};
         c->DFeReferenciado.chaveAcesso = chave_ref;
         c->DFeReferenciado.nItem = 3;
       },
       "<gConsumo nItem=\"1\"><vIBS>1.20</vIBS><vCBS>3.40</vCBS><gControleEstoque><qConsumo>2.5000</qConsumo>"
       "<uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>" + chave_ref +
           "</chaveAcesso><nItem>3</nItem></DFeReferenciado></gConsumo>"},
      {tePerecPerdaRouboFurtoTranspContratAqu, taEmpresaDestinataria,
       [](TDetEvento& d) {
         TgPerecimentoCollectionItem* p = d.gPerecimento.New();
         p->nItem = 4;
         p->vIBS = 7;
         p->vCBS = 8;
         p->gControleEstoque = {1.25, "CX"};
       },
       "<gPerecimento nItem=\"4\"><vIBS>7.00</vIBS><vCBS>8.00</vCBS><gControleEstoque><qPerecimento>1.2500"
       "</qPerecimento><uPerecimento>CX</uPerecimento></gControleEstoque></gPerecimento>"},
      {teAceiteDebitoApuracaoNotaCredito, taEmpresaDestinataria,
       [](TDetEvento& d) { d.indAceitacao = TIndAceitacao::iaAceite; }, "<indAceitacao>1</indAceitacao>"},
      {teImobilizacaoItem, taEmpresaDestinataria,
       [](TDetEvento& d) {
         TgImobilizacaoCollectionItem* i = d.gImobilizacao.New();
         i->nItem = 2;
         i->vIBS = 10;
         i->vCBS = 20;
         i->gControleEstoque = {1, "UN"};
       },
       "<gImobilizacao nItem=\"2\"><vIBS>10.00</vIBS><vCBS>20.00</vCBS><gControleEstoque><qImobilizado>1.0000"
       "</qImobilizado><uImobilizado>UN</uImobilizado></gControleEstoque></gImobilizacao>"},
      {teSolicApropCredCombustivel, taEmpresaDestinataria,
       [](TDetEvento& d) {
         TgConsumoCombCollectionItem* c = d.gConsumoComb.New();
         c->nItem = 1;
         c->vIBS = 0.5;
         c->vCBS = 0.75;
         // Already at four decimals, so 40.1234 is written unchanged.
         c->gControleEstoque = {40.1234, "L"};
       },
       "<gConsumoComb nItem=\"1\"><vIBS>0.50</vIBS><vCBS>0.75</vCBS><gControleEstoque><qComb>40.1234</qComb>"
       "<uComb>L</uComb></gControleEstoque></gConsumoComb>"},
      {teSolicApropCredBensServicos, taEmpresaDestinataria,
       [](TDetEvento& d) {
         TgCreditoCollectionItem* c = d.gCredito.New();
         c->nItem = 5;
         c->vCredIBS = 12.34;
         c->vCredCBS = 56.78;
       },
       "<gCredito nItem=\"5\"><vCredIBS>12.34</vCredIBS><vCredCBS>56.78</vCredCBS></gCredito>"},
      {teManifPedTransfCredIBSSucessao, taEmpresaSucessora, [](TDetEvento&) {}, "<indAceitacao>0</indAceitacao>"},
      {teManifPedTransfCredCBSSucessao, taEmpresaSucessora,
       [](TDetEvento& d) { d.indAceitacao = TIndAceitacao::iaAceite; }, "<indAceitacao>1</indAceitacao>"},
      {teAtualizacaoDataPrevisaoEntrega, taEmpresaEmitente,
       [](TDetEvento& d) { d.dPrevEntrega = base::EncodeDate(2024, 6, 1); }, "<dPrevEntrega>2024-06-01</dPrevEntrega>"},
  };
  // A fresh writer per case keeps this one event alone in the batch that DetEvento reads.
  for (const Caso& c : casos) {
    TEventoNFe w;
    w.Versao = "1.00";
    TInfEventoCollectionItem* e = NovoEvento(w, c.tipo);
    // Event type code, used both to label failures and to build the schema file name as
    // e<code>_v1.00.xsd.
    const std::string codigo = e->InfEvento.TipoEvento();
    SCOPED_TRACE(codigo);
    TDetEvento& d = e->InfEvento.detEvento;
    d.cOrgaoAutor = 35;
    d.tpAutor = c.autor;
    d.verAplic = "Velmora-1.0";
    // The kind's own groups are added last, after the fields every kind shares.
    c.preencher(d);
    // Fills XmlEnvio with the batch and ListaDeAlertas with any alerts raised while writing.
    w.GerarXml();
    // The descriptions keep their accents, as the schemas spell them.
    EXPECT_EQ(DetEvento(w.XmlEnvio), kDet + "<descEvento>" + e->InfEvento.DescEvento() + "</descEvento>" +
                                         Autor(pcnConversaoNFe::TipoAutorToStr(c.autor)) + c.detalhe +
                                         "</detEvento>");
    // An empty string means the batch validated against the named schema.
    EXPECT_EQ(ErrosDoLote(w.XmlEnvio, "e" + codigo + "_v1.00.xsd"), "");
    EXPECT_TRUE(w.ListaDeAlertas.empty()) << w.ListaDeAlertas.front();
  }
}

// tpAutor is set but must not appear, and the accented verAplic "Versão 1" must come out as
// "Versao 1".
TEST_F(ReformaTributaria, TheGenericCancellationHasNoAuthorTypeAndRemovesAccents) {
  TEventoNFe w;
  w.Versao = "1.00";
  TInfEventoCollectionItem* e = NovoEvento(w, teCancGenerico);
  TDetEvento& d = e->InfEvento.detEvento;
  d.cOrgaoAutor = 35;
  d.tpAutor = TpcnTipoAutor::taEmpresaDestinataria;
  d.verAplic = "Versão 1";
  // Type and protocol of the event being cancelled, written as given after verAplic.
  d.tpEventoAut = "211110";
  d.nProtEvento = kProt;
  w.GerarXml();
  EXPECT_EQ(DetEvento(w.XmlEnvio), kDet + "<descEvento>Cancelamento de Evento</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
                                          "<verAplic>Versao 1</verAplic><tpEventoAut>211110</tpEventoAut>"
                                          "<nProtEvento>" + kProt + "</nProtEvento></detEvento>");
  // Schema file named after the cancellation's own event code, following the e<code> pattern.
  EXPECT_EQ(ErrosDoLote(w.XmlEnvio, "e110001_v1.00.xsd"), "");
}

// The three lists the model fills only when it reads an event: read, then written
// again, they give the text they were read from.
TEST_F(ReformaTributaria, ListsTheModelOnlyReadsAreWrittenUnderTheirElementNames) {
  // Kind, schema file, and the group text that is both the input read and the output expected.
  struct CasoLido {
    TDUDeTipoEvento tipo;
    std::string xsd;
    std::string grupos;
  };
  const CasoLido casos[] = {
      {teImporALCZFM, "e112120_v1.00 .xsd",
       "<gConsumo nItem=\"1\"><vIBS>10.00</vIBS><vCBS>20.00</vCBS><gControleEstoque><qtde>3.0000</qtde>"
       "<unidade>KG</unidade></gControleEstoque></gConsumo><gConsumo nItem=\"2\"><vIBS>1.00</vIBS><vCBS>2.00</vCBS>"
       "<gControleEstoque><qtde>0.5000</qtde><unidade>UN</unidade></gControleEstoque></gConsumo>"},
      {tePerecPerdaRouboFurtoTranspContratFornec, "e112130_v1.00.xsd",
       "<gPerecimento nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00</vCBS><gControleEstoque><qPerecimento>4.0000"
       "</qPerecimento><uPerecimento>CX</uPerecimento><vIBS>0.50</vIBS><vCBS>0.75</vCBS></gControleEstoque>"
       "</gPerecimento>"},
      {teFornecNaoRealizPagAntec, "e112140_v1.00.xsd",
       "<gItemNaoFornecido nItem=\"1\"><vIBS>3.00</vIBS><vCBS>4.00</vCBS><gControleEstoque><qNaoFornecida>1.0000"
       "</qNaoFornecida><uNaoFornecida>UN</uNaoFornecida></gControleEstoque></gItemNaoFornecido>"},
  };
  for (const CasoLido& c : casos) {
    TEventoNFe w;
    w.Versao = "1.00";
    TInfEventoCollectionItem* e = NovoEvento(w, c.tipo);
    SCOPED_TRACE(e->InfEvento.TipoEvento());
    // The same det text is read and then expected back, so the round trip must be byte for byte.
    const std::string det = kDet + "<descEvento>" + e->InfEvento.DescEvento() + "</descEvento>" + Autor("1") +
                            c.grupos + "</detEvento>";
    TRetEventoNFe lido;
    // Minimal evento envelope in namespace kNS, so the reader takes det as the detail of an event
    // of that type.
    lido.XmlRetorno = "<evento xmlns=\"" + kNS + "\" versao=\"1.00\"><infEvento Id=\"ID\"><tpEvento>" +
                      e->InfEvento.TipoEvento() + "</tpEvento>" + det + "</infEvento></evento>";
    // Stops this case if reading fails, since moving an unread detail would test nothing.
    ASSERT_TRUE(lido.LerXml());
    // The read detail replaces the writer's empty one; writing it again must reproduce det.
    e->InfEvento.detEvento = std::move(lido.InfEvento.detEvento);
    w.GerarXml();
    EXPECT_EQ(DetEvento(w.XmlEnvio), det);
    EXPECT_EQ(ErrosDoLote(w.XmlEnvio, c.xsd), "");
    EXPECT_TRUE(w.ListaDeAlertas.empty()) << w.ListaDeAlertas.front();
  }
}

// Each of the three acceptance kinds in one batch must write, for both values, the text
// IndAceitacaoToStr gives.
TEST_F(ReformaTributaria, AcceptanceIsTheSameTextWhetherWrittenByOrdinalOrByCode) {
  for (TIndAceitacao aceite : {TIndAceitacao::iaNaoAceite, TIndAceitacao::iaAceite}) {
    TEventoNFe w;
    w.Versao = "1.00";
    for (TDUDeTipoEvento tipo :
         {teAceiteDebitoApuracaoNotaCredito, teManifPedTransfCredIBSSucessao, teManifPedTransfCredCBSSucessao})
      NovoEvento(w, tipo)->InfEvento.detEvento.indAceitacao = aceite;
    w.GerarXml();
    const std::string esperado = "<indAceitacao>" + DUDeDFe::Conversao::IndAceitacaoToStr(aceite) + "</indAceitacao>";
    // Index i picks the i-th detEvento, following the order the three events were added.
    for (int i = 0; i < 3; ++i) EXPECT_NE(DetEvento(w.XmlEnvio, i).find(esperado), std::string::npos);
  }
}

// With no date set, dPrevEntrega is still written, empty and last, and exactly one alert names
// P23/dPrevEntrega.
TEST_F(ReformaTributaria, AMissingForecastDateIsAnEmptyElementWithAnAlert) {
  TEventoNFe w;
  w.Versao = "1.00";
  NovoEvento(w, teAtualizacaoDataPrevisaoEntrega)->InfEvento.detEvento.verAplic = "Velmora-1.0";
  w.GerarXml();
  EXPECT_NE(DetEvento(w.XmlEnvio).find("<dPrevEntrega></dPrevEntrega></detEvento>"), std::string::npos);
  EXPECT_EQ(w.ListaDeAlertas,
            std::vector<std::string>{"TAG:%TAGNIVEL% ID:P23/dPrevEntrega() - Nenhum valor informado."});
}

// 991 items, one over the maximum of 990, are all still written, and each list raises one alert.
TEST_F(ReformaTributaria, ListsAboveNineHundredNinetyAreAllWrittenWithOneAlertNamingTheElement) {
  TEventoNFe w;
  w.Versao = "1.00";
  TDetEvento& credito = NovoEvento(w, teSolicApropCredBensServicos)->InfEvento.detEvento;
  // Items numbered 1 to 991, so the last one is expected as nItem="991".
  for (int i = 1; i <= 991; ++i) credito.gCredito.New()->nItem = i;

  // A read list is named by the element it is written as.
  std::string grupos;
  // The read groups carry no nItem attribute, yet each is counted below as written with one.
  for (int i = 1; i <= 991; ++i)
    grupos += "<gConsumo><vIBS>1</vIBS><vCBS>1</vCBS><gControleEstoque><qtde>1</qtde><unidade>UN</unidade>"
              "</gControleEstoque></gConsumo>";
  TRetEventoNFe lido;
  // No versao attributes at all, and the read must still succeed.
  lido.XmlRetorno = "<evento xmlns=\"" + kNS + "\"><infEvento><tpEvento>112120</tpEvento><detEvento>" + grupos +
                    "</detEvento></infEvento></evento>";
  ASSERT_TRUE(lido.LerXml());
  NovoEvento(w, teImporALCZFM)->InfEvento.detEvento = std::move(lido.InfEvento.detEvento);

  w.GerarXml();
  // Counts hits by restarting one character past each match, so overlapping matches would count
  // too.
  auto contar = [&](const std::string& trecho) {
    std::size_t n = 0;
    for (std::size_t p = w.XmlEnvio.find(trecho); p != std::string::npos; p = w.XmlEnvio.find(trecho, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(contar("<gCredito nItem="), 991u);
  EXPECT_EQ(contar("<gConsumo nItem="), 991u);
  EXPECT_NE(w.XmlEnvio.find("<gCredito nItem=\"991\">"), std::string::npos);
  // Alert suffix with the maximum of 990; its ID is "#1/" followed by the element the list is
  // written as.
  const std::string fim = "() - Número de ocorrências maior que o máximo permitido - Máximo 990.";
  // Exactly one alert per list, not one per extra item.
  for (const std::string tag : {"gCredito", "gConsumo"})
    EXPECT_EQ(std::count(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(), "TAG:%TAGNIVEL% ID:#1/" + tag + fim), 1)
        << tag;
}

// Only the generic cancellation, the middle event, drops accents; the events before and after it
// keep them, and afterwards RetirarAcentos still reads true.
TEST_F(ReformaTributaria, KeepingAccentsEndsWithTheEventThatNeedsIt) {
  TEventoNFe w;
  w.Versao = "1.00";
  NovoEvento(w, teImobilizacaoItem)->InfEvento.detEvento.verAplic = "Versão 2";
  NovoEvento(w, teCancGenerico)->InfEvento.detEvento.verAplic = "Versão 2";
  NovoEvento(w, teSolicApropCredCombustivel)->InfEvento.detEvento.verAplic = "Versão 2";
  w.GerarXml();
  EXPECT_NE(DetEvento(w.XmlEnvio, 0).find("<verAplic>Versão 2</verAplic>"), std::string::npos);
  EXPECT_NE(DetEvento(w.XmlEnvio, 1).find("<verAplic>Versao 2</verAplic>"), std::string::npos);
  EXPECT_NE(DetEvento(w.XmlEnvio, 2).find("<verAplic>Versão 2</verAplic>"), std::string::npos);
  EXPECT_TRUE(w.Opcoes().RetirarAcentos);
}

}  // namespace
