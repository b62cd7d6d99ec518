#include "app/services/transmitir_contingencia.h"

#include <optional>
#include <vector>

#include "app/core/settings.h"
#include "app/db/database.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/tarefa.h"
#include "base/files.h"
#include "base/format.h"
#include "base/text.h"

namespace app {
namespace {

// SEFAZ does not know the note (217), did not answer with a status (0), or failed
// on its side (999): the stored XML may be sent. Every other status that is not an
// authorisation, rejections included, needs a person.
bool DeveTransmitir(int status) { return status == 0 || status == 217 || status == 999; }

class TOstrelServiceTransmitirContingencia final : public IOstrelServiceTransmitirContingencia {
 public:
  IOstrelServiceTransmitirContingencia& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  IOstrelServiceTransmitirContingencia& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  IOstrelServiceTransmitirContingencia& IdEmpresa(const std::string& value) override {
    FIdEmpresa = IdNormalizado(value);
    return *this;
  }
  IOstrelServiceTransmitirContingencia& Ambiente(TNFCeAmbiente value) override {
    FAmbiente = value;
    return *this;
  }
  IOstrelServiceTransmitirContingencia& DataInicio(base::TDateTime value) override {
    FDataInicio = value;
    return *this;
  }
  IOstrelServiceTransmitirContingencia& DataFim(base::TDateTime value) override {
    FDataFim = value;
    return *this;
  }
  IOstrelServiceTransmitirContingencia& ChaveEletronica(const std::string& value) override {
    FChaveEletronica = base::Trim(value);
    return *this;
  }

  int CarregarPendentes() override {
    TTarefaEmExecucao tarefa(FComponents);
    return Carregar();
  }

  void Executar() override {
    TTarefaEmExecucao tarefa(FComponents);
    if (FNotas.Empty()) Carregar();
    if (FNotas.Empty()) {
      Log().Log("Nada a transmitir.");
      return;
    }
    ConferirGravacao(*FComponents);
    Log().Log("Preparando emissor DUDe...");
    FEmissor.reset();
    FEmissor = PrepararEmissor(FIdEmpresa, FAmbiente, *FDAO, *FComponents);
    // The loop reaches SEFAZ alone. The notes SEFAZ failed alone in earlier runs go
    // after the others.
    TNotasQueFalharam memoria(*FDAO, FIdEmpresa);
    TLacoDeNotas laco(Log(), {.sefaz = [this] { SondarSefaz(*FEmissor); }, .nuvem = nullptr}, &memoria);
    std::vector<std::string> chaves;
    for (const auto& nota : FNotas) chaves.push_back(nota->ChaveEletronica);
    for (const std::size_t i : memoria.Ordem(chaves)) {
      const TOstrelModeloNotaEletronica& nota = *FNotas[static_cast<int>(i)];
      laco.Processar(
          base::Format("%.0f", {nota.NumeroNota}),
          [&] {
            // The list may have been loaded by the click before the confirmation, and
            // another till may have resolved its notes meanwhile: each note is taken as
            // its row stands now, under this task's lock, and only while still pending.
            // (A database file replaced since, as a restore replaces it, is the one
            // read now.)
            const auto atual =
                FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->PendenteContingencia(FAmbiente, nota.ChaveEletronica);
            if (!atual) {
              Log().Log(
                  "Nota %.0f (%s) não está mais pendente na base local (resolvida em outra execução). Nota ignorada.",
                  {nota.NumeroNota, nota.ChaveEletronica});
              laco.NotaForaDaFila();
              return;
            }
            switch (ProcessarNota(*atual)) {
              case TDesfecho::Ignorada: return laco.NotaIgnorada();
              case TDesfecho::Pendente: return laco.NotaPendente();
              case TDesfecho::Resolvida: return;
            }
          },
          [&](const std::exception& e) {
            Log().Log("  Erro ao processar a nota %.0f: %s", {nota.NumeroNota, base::MensagemDaFalha(e)});
          },
          nota.ChaveEletronica);
    }
    laco.Concluir();
    Log().Log("Processamento concluído.");
    FNotas.Clear();
  }

 private:
  IOstrelComponentsLog& Log() { return *FComponents->Log(); }

  // The files of authorised notes that earlier runs could not write, written now from
  // the XML kept in the database, each record leaving the database once its file is
  // written. One that still cannot be written is told, and waits for the next run:
  // the notes SEFAZ has not seen yet are not held back by a file of another.
  void GravarArquivosPendentes() {
    auto conteudo = FDAO->IdEmpresa(FIdEmpresa).NotaEletronicaContent();
    for (const auto& [marca, registro] : conteudo->ListarPorPrefixo(kPrefixoArquivoPendente)) {
      const std::optional<TArquivoPendente> arquivo = LerArquivoPendente(marca, registro);
      if (!arquivo) continue;
      const std::optional<std::string> xml =
          FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->XmlStreamPorChave(arquivo->chave);
      if (!xml) {
        Log().Log("O XML autorizado da chave %s não está mais na base local; o arquivo %s não será gravado.",
                  {arquivo->chave, arquivo->nome});
        conteudo->Remover(marca);
        continue;
      }
      std::filesystem::path gravado;
      try {
        gravado = GravarXml(TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false), arquivo->nome, *xml);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& e) {
        Log().Log("O XML autorizado da chave %s, guardado na base local, ainda não pôde ser gravado em disco: %s",
                  {arquivo->chave, base::MensagemDaFalha(e)});
        continue;
      }
      conteudo->Remover(marca);
      Log().Log("XML autorizado da chave %s, guardado na base local, gravado em %s.",
                {arquivo->chave, gravado.string()});
    }
  }

  // The files earlier runs could not write are written first, once for each list the
  // task loads (the click that loads it, or the run that finds none loaded).
  int Carregar() {
    GravarArquivosPendentes();
    FNotas.Clear();
    auto pendentes = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ListarPendentesContingencia(FAmbiente, FDataInicio,
                                                                                               FDataFim);
    for (const auto& nota : *pendentes) {
      if (!FChaveEletronica.empty() && nota->ChaveEletronica != FChaveEletronica) continue;
      FNotas.Add(std::make_unique<TOstrelModeloNotaEletronica>(std::move(*nota)));
    }
    Log().Log("%d nota(s) de contingência pendente(s) no período.", {FNotas.Count()});
    return FNotas.Count();
  }

  // What became of a note: left as it was without asking SEFAZ (an XML that cannot
  // stand for it), left pending after SEFAZ answered (a person must see it, or there
  // is nothing to send, or SEFAZ did not authorise it), or recorded as authorised.
  enum class TDesfecho { Ignorada, Pendente, Resolvida };
  TDesfecho ProcessarNota(TOstrelModeloNotaEletronica& nota) {
    Log().Log("Nota %.0f (%s) emitida em %s - situação %s.",
              {nota.NumeroNota, nota.ChaveEletronica, TextoDataHora(nota.DataEmissao),
               SituacaoNotaEletronicaToStr(nota.Situacao)});
    // What SEFAZ answers is to be recorded in the note's row: a row that cannot take a
    // write now ends the run before SEFAZ is asked.
    FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ConferirGravacao(nota.ChaveEletronica);
    bool banco_ilegivel = false;
    const std::string xml = ObterXml(nota, banco_ilegivel);
    const bool com_contingencia = TemTexto(nota.ChaveContingencia) && nota.ChaveContingencia != nota.ChaveEletronica;
    // The XML is consulted and sent as the note it is: only the row's own note, under
    // its key or its contingency key, may stand for it. Another note's would be
    // asked about, sent and recorded in this row's place, while this one never
    // reached SEFAZ; and the component cuts the notes it sends out of the text, so a
    // note hidden in a comment would go too.
    const pcnProcNFe::TNotaDoDocumento lida =
        TemTexto(xml) ? pcnProcNFe::NotaDoDocumento(xml) : pcnProcNFe::TNotaDoDocumento{};
    if (TemTexto(xml) && lida.Leitura == pcnProcNFe::TNotaDoDocumento::TLeitura::Ilegivel) {
      Log().Log("  O XML guardado da nota não pôde ser lido: %s. A nota não será consultada nem transmitida; fica "
                "pendente para análise manual.",
                {lida.Motivo});
      return TDesfecho::Ignorada;
    }
    if (TemTexto(xml) && !lida.DaNota(nota.ChaveEletronica, nota.ChaveContingencia)) {
      Log().Log("  O XML guardado não é o desta nota: %s%s. A nota não será consultada nem transmitida; fica pendente "
                "para análise manual.",
                {ChavesDivergentes(lida, nota.ChaveEletronica),
                 com_contingencia ? ", chave de contingência " + nota.ChaveContingencia : std::string()});
      return TDesfecho::Ignorada;
    }
    const std::string chave_xml = TemTexto(xml) ? lida.Chave : std::string();
    const auto xml_da_chave = [&](const std::string& chave) { return chave_xml == chave ? xml : std::string(); };
    if (ConsultarPorChave(nota, nota.ChaveEletronica, "chave eletrônica", xml_da_chave(nota.ChaveEletronica)))
      return TDesfecho::Resolvida;
    // Only the status of the consult by the registered key decides on transmission.
    const int status = FEmissor->UltimoRetorno().Status;
    if (com_contingencia &&
        ConsultarPorChave(nota, nota.ChaveContingencia, "chave de contingência", xml_da_chave(nota.ChaveContingencia)))
      return TDesfecho::Resolvida;
    if (DeveTransmitir(status)) {
      if (!TemTexto(xml) && banco_ilegivel)
        Log().Log("  O XML guardado no banco não pôde ser lido e não há XML da nota em disco. A nota não consta na "
                  "SEFAZ e não será transmitida; fica pendente para análise manual.");
      else if (!TemTexto(xml))
        Log().Log("  XML de contingência não encontrado (banco e disco). A nota não consta na SEFAZ e não há o que "
                  "transmitir.");
      else if (AssinaturaSoNoTexto(xml))
        // The text reads as a signed note, which is never signed: a person must see
        // what it holds.
        Log().Log("  O XML da nota %.0f traz o texto \"<Signature\" fora de uma assinatura (num comentário, por "
                  "exemplo) e não está assinado. A nota não será assinada nem transmitida; fica pendente para análise "
                  "manual.",
                  {nota.NumeroNota});
      else if (AssinaturaNFeAlterada(xml))
        // Signed again, the note would go out as another document than the one the
        // consumer holds: a person must find the note as it was issued.
        Log().Log("  A assinatura do XML da nota %.0f não confere com o seu conteúdo (alterado depois da emissão ou "
                  "danificado). A nota não será assinada de novo nem transmitida; fica pendente para análise manual.",
                  {nota.NumeroNota});
      else
        return TransmitirNota(nota, xml, chave_xml) ? TDesfecho::Resolvida : TDesfecho::Pendente;
    } else {
      Log().Log("  Consulta retornou situação que exige análise manual. Nota ignorada.");
    }
    return TDesfecho::Pendente;
  }

  // `banco_ilegivel` tells that the database holds the note's XML but it could not be
  // read, so that a missing file on disk is not reported as no XML at all.
  std::string ObterXml(const TOstrelModeloNotaEletronica& nota, bool& banco_ilegivel) {
    try {
      std::string xml = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->XmlPorChave(nota.ChaveEletronica);
      if (TemTexto(xml)) return xml;
    } catch (const std::exception& e) {
      // A database that is gone is not a stored XML that could not be read: the file
      // on disk would stand in for a note the database may hold.
      if (FalhaDeServico(e)) throw;
      banco_ilegivel = true;
      Log().Log("  XML content indisponível no banco (%s). Buscando em disco.", {base::MensagemDaFalha(e)});
    }
    std::string xml = LerArquivoTexto(nota.PathXmlContingencia);
    if (TemTexto(xml)) return xml;
    return LerArquivoTexto(nota.PathXmlEnvio);
  }

  bool ConsultarPorChave(TOstrelModeloNotaEletronica& nota, const std::string& chave, const std::string& descricao,
                         const std::string& xml_envio) {
    Log().Log("  Consultando na SEFAZ a %s (%s)...", {descricao, chave});
    FEmissor->ConsultarChave(chave, xml_envio);
    const TOstrelRetornoSefaz consulta = FEmissor->UltimoRetorno();
    Log().Log("  SEFAZ: retorno %d - %s.", {consulta.Status, consulta.Motivo});
    if (!consulta.Autorizada) {
      if (StatusAutorizado(consulta.Status))
        Log().Log("  A resposta não traz protocolo de autorização da %s (%s); a nota não será marcada como autorizada.",
                  {descricao, chave});
      return false;
    }
    Log().Log("  A %s já está autorizada na SEFAZ; atualizando a base local.", {descricao});
    MarcarAutorizada(nota, chave, consulta.XmlAutorizado, consulta.Protocolo, consulta.Status);
    return true;
  }

  // `chave` is the key of the note the XML is: the row's, or its contingency key.
  // Whether SEFAZ authorised it.
  bool TransmitirNota(TOstrelModeloNotaEletronica& nota, const std::string& xml, const std::string& chave) {
    Log().Log("  Transmitindo o XML de contingência...");
    const TOstrelRetornoTransmissao ret = FEmissor->Transmitir(xml);
    Log().Log("  SEFAZ: retorno %d - %s.", {ret.Status, ret.Motivo});
    if (!ret.Autorizada) {
      Log().Log("  Nota não autorizada. A base local não foi alterada.");
      return false;
    }
    MarcarAutorizada(nota, chave, ret.XmlAutorizado, ret.Protocolo, ret.Status);
    return true;
  }

  // The note's wrap-up (its row, the stored nfeProc, the queue message and both dead
  // letters) is one transaction: a run killed before it commits leaves the note
  // pending, and the next run's consultation completes it; one killed after finds
  // nothing left to do. The file on disk is written first and is harmless alone.
  void MarcarAutorizada(TOstrelModeloNotaEletronica& nota, const std::string& chave, const std::string& xml_autorizado,
                        const std::string& protocolo, int status) {
    const std::string chave_registro = nota.ChaveEletronica;
    const std::string chave_contingencia = nota.ChaveContingencia;
    const bool com_xml = TemTexto(xml_autorizado);
    std::string path_xml;
    // SEFAZ has authorised the note: a file that cannot be written does not keep the
    // record from saying so, with the XML kept in the database; but every next note's
    // file would meet the same, so the run ends once the note is recorded.
    std::optional<EArquivoNaoGravado> sem_arquivo;
    const TArquivoPendente arquivo{chave, NomeArquivoNota(nota.Serie, nota.NumeroRP, nota.NumeroNota, chave)};
    if (com_xml) {
      try {
        path_xml =
            GravarXml(TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false), arquivo.nome, xml_autorizado)
                .string();
      } catch (const EArquivoNaoGravado& e) {
        sem_arquivo = e;
      } catch (const std::exception& e) {
        Log().Log("  Não foi possível salvar o XML em disco (%s). A nota será marcada como autorizada mesmo assim.",
                  {base::MensagemDaFalha(e)});
      }
    }
    // The file is written by a later run from the record kept under the note's key,
    // which only a key of 44 digits names.
    const bool adiado = sem_arquivo && chave.size() == 44 && base::IsAllDigits(chave);
    std::string erro_fila;
    bool morta_local = false;
    bool morta_cloud = false;
    bool registrada = false;
    {
      db::Transaction transacao(*FComponents->Connection()->Connection());
      registrada = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->AtualizarAutorizada(chave_registro, chave, status,
                                                                                     protocolo, path_xml);
      // Without its row the note is recorded nowhere; its authorised XML is kept all
      // the same, and nothing goes to the queue of a note the database does not hold.
      if (com_xml) GuardarXmlAutorizado(*FDAO, FIdEmpresa, chave, xml_autorizado);
      if (adiado)
        FDAO->IdEmpresa(FIdEmpresa).NotaEletronicaContent()->Salvar(ChaveArquivoPendente(chave),
                                                                     RegistroArquivoPendente(arquivo));
      if (registrada) {
        erro_fila = EnfileirarIntegracao(nota, chave, protocolo, status, path_xml);
        auto mortas = FDAO->IdEmpresa(FIdEmpresa).MensagemMorta();
        morta_local = mortas->Tipo(TOstrelTipoMensagem::tmLocal).Remover(chave_registro, chave_contingencia);
        morta_cloud = mortas->Tipo(TOstrelTipoMensagem::tmCloud).Remover(chave_registro, chave_contingencia);
      }
      transacao.Commit();
    }
    if (!registrada) {
      const std::string onde = !com_xml          ? std::string("A SEFAZ não enviou o XML autorizado")
                               : path_xml.empty() ? std::string("O XML autorizado está guardado na base local")
                                                  : "O XML autorizado está guardado em " + path_xml + " e na base local";
      const std::string sem_linha = base::Format(
          "A SEFAZ autorizou a nota %.0f (chave %s, protocolo %s), mas nenhuma linha da base local foi alterada: a "
          "base de dados não tem mais a linha da nota de chave %s (uma cópia mais antiga do banco restaurada durante "
          "o envio, por exemplo), e a nota não foi registrada como autorizada. %s. Quando a nota estiver de novo "
          "pendente na base local, a próxima execução de Transmitir Contingência a registra como autorizada, pela "
          "consulta à SEFAZ, sem transmiti-la de novo.",
          {nota.NumeroNota, chave, protocolo, chave_registro, onde});
      if (!sem_arquivo) throw base::Exception(sem_linha);
      Log().Log("  " + sem_linha);
      throw *sem_arquivo;
    }
    if (!com_xml)
      Log().Log("  XML autorizado não veio na consulta. Baixe-o pela aba Localizar Nota (Distribuição DFe) para "
                "completar a custódia.");
    Log().Log("  Nota %.0f atualizada como AUTORIZADA. Chave %s, protocolo %s.", {nota.NumeroNota, chave, protocolo});
    if (erro_fila.empty())
      Log().Log("  Integração ao ZELT enfileirada (AC_INTEGRAR_NOTA_ELETRONICA).");
    else
      Log().Log("  Não foi possível enfileirar a integração ao ZELT: %s", {erro_fila});
    if (morta_local) Log().Log("  Mensagem morta de resolução de contingência removida (nfce_mensagem_morta).");
    if (morta_cloud) Log().Log("  Mensagem morta de integração ao ZELT removida (nfce_mensagemcloud_morta).");
    if (adiado)
      Log().Log("  O XML autorizado não foi gravado em disco; ele está guardado na base local, e Transmitir "
                "Contingência grava o arquivo quando for executada de novo.");
    if (sem_arquivo) throw *sem_arquivo;
  }

  // The message describes the note as it now stands: its new key and situation,
  // and the authorised XML just written (the row's older file when none was). A
  // queue that refuses the message does not undo the note's update: the failure's
  // text is given back for the log.
  std::string EnfileirarIntegracao(TOstrelModeloNotaEletronica& nota, const std::string& chave,
                                   const std::string& protocolo, int status, const std::string& path_xml) {
    nota.ChaveEletronica = chave;
    nota.Situacao = TNFCeSituacaoNotaEletronica::snAutorizada;
    nota.Status = status;
    nota.Protocolo = protocolo;
    nota.FormaEmissao = "OFFLINE";
    if (!path_xml.empty()) nota.PathXml = path_xml;
    try {
      FDAO->IdEmpresa(FIdEmpresa).MensagemCloud()->IntegrarNotaEletronica(nota);
      return {};
    } catch (const std::exception& e) {
      // A database that is gone ends the run: the rest of the transaction could not
      // be kept either.
      if (FalhaDeServico(e)) throw;
      return base::MensagemDaFalha(e);
    }
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::string FIdEmpresa;
  TNFCeAmbiente FAmbiente = TNFCeAmbiente::taProducao;
  base::TDateTime FDataInicio = 0;
  base::TDateTime FDataFim = 0;
  std::string FChaveEletronica;
  TOstrelListaNotas FNotas;
  std::unique_ptr<TOstrelComponentsEmissorDUDe> FEmissor;
};

}  // namespace

std::string ChaveArquivoPendente(const std::string& chave) { return kPrefixoArquivoPendente + chave.substr(0, 43); }

std::string RegistroArquivoPendente(const TArquivoPendente& arquivo) {
  return "<arquivoPendente chave=\"" + arquivo.chave + "\" nome=\"" + arquivo.nome + "\"/>";
}

std::optional<TArquivoPendente> LerArquivoPendente(const std::string& marca, const std::string& registro) {
  const auto atributo = [&](const std::string& nome) -> std::string {
    const std::string inicio = " " + nome + "=\"";
    const std::size_t de = registro.find(inicio);
    if (de == std::string::npos) return {};
    const std::size_t ate = registro.find('"', de + inicio.size());
    return ate == std::string::npos ? std::string() : registro.substr(de + inicio.size(), ate - de - inicio.size());
  };
  TArquivoPendente arquivo{atributo("chave"), atributo("nome")};
  // The name was made by NomeArquivoNota: letters, digits, '_', '-' and '.'.
  constexpr const char* kDoNome = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
  const bool nome_valido = !arquivo.nome.empty() && arquivo.nome.front() != '.' &&
                           arquivo.nome.find_first_not_of(kDoNome) == std::string::npos;
  if (arquivo.chave.size() != 44 || !base::IsAllDigits(arquivo.chave) || !nome_valido ||
      ChaveArquivoPendente(arquivo.chave) != marca)
    return std::nullopt;
  return arquivo;
}

std::shared_ptr<IOstrelServiceTransmitirContingencia> NewOstrelServiceTransmitirContingencia() {
  return std::make_shared<TOstrelServiceTransmitirContingencia>();
}

}  // namespace app
