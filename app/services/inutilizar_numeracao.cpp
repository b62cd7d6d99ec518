#include "app/services/inutilizar_numeracao.h"

#include <optional>

#include "app/core/certificado.h"
#include "app/core/settings.h"
#include "app/db/database.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/tarefa.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/system.h"
#include "base/text.h"

namespace app {
namespace {

constexpr int kTamanhoMinimoJustificativa = 15;
constexpr int kMaiorSerie = 999;            // three digits in the access key
constexpr int kMaiorNumero = 999999999;     // nine digits in the access key
constexpr int kStatusHomologada = 102;
constexpr int kStatusJaInutilizada = 563;  // the same range was invalidated before

// The series typed by the user as a number of one to three digits (leading zeros
// and blanks around it allowed), or 0 when it is not one.
int SerieNumerica(const std::string& texto) {
  const std::string serie = base::Trim(texto);
  if (!base::IsAllDigits(serie)) return 0;
  int valor = 0;
  for (const char c : serie) {
    valor = valor * 10 + (c - '0');
    if (valor > kMaiorSerie) return 0;
  }
  return valor;
}

// SEFAZ's proof of a range that could not be written to its file waits in the
// content table until a later run writes it out, under a key of the access keys'
// length that neither an access key (44 digits) nor an invalidation's own Id ("ID"
// and 41 digits) can be: "INU" and those 41 digits (state, year, CNPJ, model,
// series, first and last number). Both the key and the file's name are read from
// SEFAZ's answer in the proof, so the run that writes it out needs nothing else;
// nothing when the answer cannot be read.
constexpr const char* kPrefixoProvaPendente = "INU";

struct TProvaPendente {
  std::string chave;
  std::string nome;
};

std::optional<TProvaPendente> LerProvaPendente(std::string_view xml) {
  const TOstrelRespostaInutilizacao r = LerRespostaInutilizacao(xml);
  if ((r.Ambiente != 1 && r.Ambiente != 2) || r.UF < 0 || r.Ano < 0 || !base::IsAllDigits(r.CNPJ) || r.Modelo < 0 ||
      r.Serie <= 0 || r.NumeroInicial <= 0 || r.NumeroFinal < r.NumeroInicial)
    return std::nullopt;
  TProvaPendente prova;
  prova.chave = kPrefixoProvaPendente + base::IntToStrZero(r.UF, 2) + base::IntToStrZero(r.Ano, 2) + r.CNPJ +
                base::IntToStrZero(r.Modelo, 2) + base::IntToStrZero(r.Serie, 3) +
                base::IntToStrZero(r.NumeroInicial, 9) + base::IntToStrZero(r.NumeroFinal, 9);
  prova.nome = NomeArquivoInutilizacao(r.Ambiente == 1 ? TNFCeAmbiente::taProducao : TNFCeAmbiente::taHomologacao,
                                       std::to_string(r.Serie), r.NumeroInicial, r.NumeroFinal, 2000 + r.Ano % 100);
  return prova;
}

bool EmUso(TNFCeSituacaoNotaEletronica situacao) {
  using S = TNFCeSituacaoNotaEletronica;
  return situacao == S::snEmProcessamento || situacao == S::snAutorizada || situacao == S::snCancelada ||
         situacao == S::snDenegada;
}

class TOstrelServiceInutilizarNumeracao final : public IOstrelServiceInutilizarNumeracao {
 public:
  IOstrelServiceInutilizarNumeracao& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& IdEmpresa(const std::string& value) override {
    FIdEmpresa = IdNormalizado(value);
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& Ambiente(TNFCeAmbiente value) override {
    FAmbiente = value;
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& Serie(const std::string& value) override {
    FSerieDigitada = base::Trim(value);
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& NumeroInicial(int value) override {
    FNumeroInicial = value;
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& NumeroFinal(int value) override {
    FNumeroFinal = value;
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& Ano(int value) override {
    FAno = value;
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& Justificativa(const std::string& value) override {
    FJustificativa = base::Trim(value);
    return *this;
  }
  IOstrelServiceInutilizarNumeracao& EnviarParaZelt(bool value) override {
    FEnviarParaZelt = value;
    return *this;
  }

  void Executar() override {
    TTarefaEmExecucao tarefa(FComponents);
    Validar();
    const auto empresa = FDAO->IdEmpresa(FIdEmpresa).Empresa()->BuscarPorId(FIdEmpresa);
    if (!empresa) throw base::Exception(kMensagemEmpresaNaoEncontrada);
    GravarProvasPendentes();
    ValidarFaixa();
    // SEFAZ's invalidation cannot be taken back: a database this account cannot write
    // is told before it is asked, not after, when the range's rows and the cloud's
    // messages could no longer say so.
    FComponents->Connection()->Connection()->CheckWritable();
    Log().Log("Preparando emissor DUDe...");
    const auto emissor = PrepararEmissor(FIdEmpresa, FAmbiente, *FDAO, *FComponents);
    Log().Log("Inutilizando série %s, números %d a %d do ano %d...", {FSerie, FNumeroInicial, FNumeroFinal, FAno});
    const TOstrelRetornoInutilizacao ret = emissor->Inutilizar(
        SomenteNumeros(empresa->NumDocumento), FJustificativa, FAno, FSerieNumero, FNumeroInicial, FNumeroFinal);
    Log().Log("Retorno %d - %s.", {ret.Status, ret.Motivo});
    const bool ja_inutilizada = ret.Status != kStatusHomologada && EstaFaixaJaInutilizada(ret, empresa->NumDocumento);
    if (ret.Status != kStatusHomologada && !ja_inutilizada) {
      Log().Log("Inutilização não homologada. A base local não foi alterada.");
      return;
    }
    std::string protocolo = ret.Protocolo;
    std::string path_xml;
    if (ja_inutilizada) {
      // A run that ended after SEFAZ homologated the range, before the local rows
      // said so: the range is invalidated, and the rows are marked now.
      Log().Log("A faixa já estava inutilizada na SEFAZ (mesmo CNPJ, série, números e ano); tratada como homologada.");
      path_xml = ArquivoHomologadoMantido(protocolo);
    } else {
      Log().Log("Protocolo %s recebido em %s.", {ret.Protocolo, TextoDataHora(ret.DataRecebimento)});
    }
    // SEFAZ has invalidated the range: that cannot be undone, so a file that could
    // not be written must not keep the local rows and the queue from saying so. Its
    // proof, which SEFAZ gives only once, is kept with them in the database, in the
    // same transaction, and the file that the rows name is written by the next run.
    std::string falha;
    std::optional<TProvaPendente> pendente;
    if (path_xml.empty()) {
      try {
        path_xml = SalvarXml(ret.Xml);
      } catch (const std::exception& e) {
        falha = base::MensagemDaFalha(e);
        pendente = LerProvaPendente(ret.Xml);
      }
    }
    const auto pasta = TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false);
    if (pendente) path_xml = (pasta / pendente->nome).string();
    AtualizarBaseLocal(protocolo, path_xml, pendente ? pendente->chave : std::string(), ret.Xml);
    if (!falha.empty()) {
      const std::string arquivo =
          pendente ? path_xml
                   : (pasta / NomeArquivoInutilizacao(FAmbiente, FSerie, FNumeroInicial, FNumeroFinal, FAno)).string();
      const std::string mensagem =
          pendente ? base::Format("O XML de inutilização não pôde ser gravado em %s (%s). Ele ficou guardado na base "
                                  "local e será gravado no início da próxima inutilização; a numeração já foi marcada "
                                  "como inutilizada.",
                                  {arquivo, falha})
                   : base::Format("O XML de inutilização não pôde ser gravado em %s (%s); a numeração já foi marcada "
                                  "como inutilizada.",
                                  {arquivo, falha});
      Log().Log(mensagem);
      throw base::Exception(mensagem);
    }
    Log().Log("Inutilização concluída.");
  }

 private:
  IOstrelComponentsLog& Log() { return *FComponents->Log(); }

  // The series is read once, here; from then on the same number is sent to SEFAZ
  // and, as its plain decimal text ("01" becomes "1"), compared with the rows.
  void Validar() {
    FSerieNumero = SerieNumerica(FSerieDigitada);
    if (FSerieNumero <= 0) throw base::Exception("Série inválida.");
    FSerie = std::to_string(FSerieNumero);
    if (FNumeroInicial <= 0 || FNumeroInicial > kMaiorNumero) throw base::Exception("Número inicial inválido.");
    if (FNumeroFinal < FNumeroInicial)
      throw base::Exception("Número final não pode ser menor que o número inicial.");
    if (FNumeroFinal > kMaiorNumero) throw base::Exception("Número final inválido.");
    if (static_cast<int>(base::Utf8Length(FJustificativa)) < kTamanhoMinimoJustificativa)
      throw base::Exception(
          base::Format("Justificativa deve ter no mínimo %d caracteres.", {kTamanhoMinimoJustificativa}));
    if (FAno <= 0) FAno = base::DecodeDateTime(base::Now()).year;
  }

  void ValidarFaixa() {
    const auto notas =
        FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ListarPorFaixa(FAmbiente, FSerie, FNumeroInicial, FNumeroFinal);
    Log().Log("%d nota(s) encontrada(s) na faixa.", {notas->Count()});
    std::string usadas;
    for (const auto& nota : *notas) {
      const std::string situacao = SituacaoNotaEletronicaToStr(nota->Situacao);
      Log().Log("  Número %.0f - situação %s - chave %s", {nota->NumeroNota, situacao, nota->ChaveEletronica});
      if (EmUso(nota->Situacao)) usadas += base::Format("%.0f (%s) ", {nota->NumeroNota, situacao});
    }
    if (!usadas.empty())
      throw base::Exception(base::Format(
          "A faixa contém numeração já utilizada e não pode ser inutilizada: %s\r\nInforme faixas que contenham "
          "apenas numeração não transmitida.",
          {base::Trim(usadas)}));
  }

  std::string SalvarXml(const std::string& xml) {
    if (!TemTexto(xml)) throw base::Exception("a resposta da SEFAZ não trouxe o XML da inutilização");
    const auto arquivo = GravarXml(TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false),
                                   NomeArquivoInutilizacao(FAmbiente, FSerie, FNumeroInicial, FNumeroFinal, FAno), xml);
    Log().Log("XML de inutilização salvo em %s.", {arquivo.string()});
    return arquivo.string();
  }

  // The proofs that earlier runs could not write go to their files before anything
  // else is asked of SEFAZ, and leave the database once written. One that still
  // cannot be written ends the run: a new invalidation's file would fail the same
  // way.
  void GravarProvasPendentes() {
    auto conteudo = FDAO->IdEmpresa(FIdEmpresa).NotaEletronicaContent();
    for (const auto& [chave, xml] : conteudo->ListarPorPrefixo(kPrefixoProvaPendente)) {
      const std::optional<TProvaPendente> prova = LerProvaPendente(xml);
      if (!prova || prova->chave != chave) continue;
      const auto pasta = TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false);
      std::filesystem::path arquivo = pasta / prova->nome;
      try {
        arquivo = GravarXml(pasta, prova->nome, xml);
      } catch (const std::exception& e) {
        // What the file's failure says to do is the one advice: once done, the next
        // invalidation writes the file first.
        throw base::Exception(
            base::Format("O XML de inutilização guardado na base local não pôde ser gravado em %s, e nenhuma faixa "
                         "será inutilizada antes dele: %s",
                         {arquivo.string(), base::MensagemDaFalha(e)}));
      }
      FDAO->IdEmpresa(FIdEmpresa).NotaEletronicaContent()->Remover(chave);
      Log().Log("XML de inutilização guardado na base local gravado em %s.", {arquivo.string()});
    }
  }

  // SEFAZ refuses a range it invalidated before (563); the answer names the range.
  // Only this very range (same CNPJ, series, numbers and year) counts as done.
  bool EstaFaixaJaInutilizada(const TOstrelRetornoInutilizacao& ret, const std::string& documento) const {
    if (ret.Status != kStatusJaInutilizada) return false;
    const TOstrelRespostaInutilizacao r = LerRespostaInutilizacao(ret.Xml);
    return r.Status == kStatusJaInutilizada && r.CNPJ == SomenteNumeros(documento) && r.Ano == FAno % 100 &&
           r.Serie == FSerieNumero && r.NumeroInicial == FNumeroInicial && r.NumeroFinal == FNumeroFinal;
  }

  // The range's file written by the run that got the homologation is its proof, with
  // the protocol: kept as it is, and its protocol taken. Empty when there is none.
  std::string ArquivoHomologadoMantido(std::string& protocolo) {
    const auto pasta = TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false);
    const std::string nome = NomeArquivoInutilizacao(FAmbiente, FSerie, FNumeroInicial, FNumeroFinal, FAno);
    const auto arquivo = pasta / nome;
    const TOstrelRespostaInutilizacao r = LerRespostaInutilizacao(LerXmlDoPrograma(pasta, nome));
    if (r.Status != kStatusHomologada || r.Protocolo.empty() || r.Serie != FSerieNumero ||
        r.NumeroInicial != FNumeroInicial || r.NumeroFinal != FNumeroFinal)
      return {};
    protocolo = r.Protocolo;
    Log().Log("XML de inutilização mantido em %s (protocolo %s).", {arquivo.string(), protocolo});
    return arquivo.string();
  }

  // The range's rows, its numbering, the queue messages and a proof that waits for
  // its file (under `chave_prova`, when not empty) are one transaction: a run killed
  // before it commits leaves the range as it was, and the next run, answered that
  // the range is invalidated already, marks it.
  void AtualizarBaseLocal(const std::string& protocolo, const std::string& path_xml, const std::string& chave_prova,
                          const std::string& prova) {
    TFila fila;
    {
      db::Transaction transacao(*FComponents->Connection()->Connection());
      if (!chave_prova.empty()) FDAO->IdEmpresa(FIdEmpresa).NotaEletronicaContent()->Salvar(chave_prova, prova);
      Log().Log("Marcando notas da faixa como INUTILIZADA.");
      FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->InutilizarFaixa(FAmbiente, FSerie, FNumeroInicial, FNumeroFinal,
                                                                    protocolo, path_xml);
      Log().Log("Liberando numeração bloqueada.");
      FDAO->IdEmpresa(FIdEmpresa).SerieNumeracaoStatus()->InutilizarFaixa(FAmbiente, FSerie, FNumeroInicial,
                                                                          FNumeroFinal);
      if (FEnviarParaZelt) fila = EnfileirarZelt(path_xml);
      transacao.Commit();
    }
    if (!FEnviarParaZelt) {
      Log().Log("Integração ao ZELT não solicitada.");
      return;
    }
    if (fila.numeros > 0)
      Log().Log("%d mensagem(ns) de atualização de numeração enfileirada(s) (AC_ATUALIZAR_NUMERACAO).",
                {fila.numeros});
    if (fila.notas > 0)
      Log().Log("%d nota(s) inutilizada(s) enfileirada(s) (AC_INTEGRAR_NOTA_ELETRONICA).", {fila.notas});
    if (!fila.erro.empty()) Log().Log("Não foi possível enfileirar a integração ao ZELT: %s", {fila.erro});
  }

  struct TFila {
    int numeros = 0;
    int notas = 0;
    std::string erro;
  };

  // A queue that refuses a message does not undo the range's rows: the messages
  // queued before stay, and the failure is told.
  TFila EnfileirarZelt(const std::string& path_xml) {
    TFila fila;
    try {
      auto mensagens = FDAO->IdEmpresa(FIdEmpresa).MensagemCloud();
      for (int numero = FNumeroInicial; numero <= FNumeroFinal; ++numero)
        mensagens->AtualizarNumeracao(FAmbiente, FSerie, numero, path_xml);
      fila.numeros = FNumeroFinal - FNumeroInicial + 1;
      const auto notas = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ListarPorFaixa(FAmbiente, FSerie,
                                                                                      FNumeroInicial, FNumeroFinal);
      for (const auto& nota : *notas) {
        nota->IdEmpresa = FIdEmpresa;
        nota->Ambiente = FAmbiente;
        nota->PathXml = path_xml;
        FDAO->IdEmpresa(FIdEmpresa).MensagemCloud()->IntegrarNotaEletronica(*nota);
      }
      fila.notas = notas->Count();
    } catch (const std::exception& e) {
      fila.erro = base::MensagemDaFalha(e);
    }
    return fila;
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::string FIdEmpresa;
  TNFCeAmbiente FAmbiente = TNFCeAmbiente::taProducao;
  std::string FSerieDigitada;
  std::string FSerie;  // the decimal text of FSerieNumero, once validated
  int FSerieNumero = 0;
  int FNumeroInicial = 0;
  int FNumeroFinal = 0;
  int FAno = 0;
  std::string FJustificativa;
  bool FEnviarParaZelt = false;
};

}  // namespace

std::string NomeArquivoInutilizacao(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial,
                                    int numero_final, int ano) {
  return base::Format("inutilizacao_serie_%s_numero_%d_a_%d_%d%s.xml",
                      {base::SanitizeFileNamePart(serie), numero_inicial, numero_final, ano,
                       ambiente == TNFCeAmbiente::taHomologacao ? "_homologacao" : ""});
}

std::shared_ptr<IOstrelServiceInutilizarNumeracao> NewOstrelServiceInutilizarNumeracao() {
  return std::make_shared<TOstrelServiceInutilizarNumeracao>();
}

}  // namespace app
