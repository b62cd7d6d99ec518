#pragma once
// The data-access objects of the local database and the ERP database, as the
// services see them. Every statement is written out in its DAO; services never
// build SQL. Periods are whole days: the start of the first day to the last
// instant of the last one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/modelo.h"
#include "app/core/nota_periodo.h"
#include "base/datetime.h"
#include "base/object_list.h"

namespace app {

using TOstrelListaEmpresas = base::OwningList<TOstrelModeloEmpresa>;
using TOstrelListaNotas = base::OwningList<TOstrelModeloNotaEletronica>;

class IOstrelDAOEmpresa {
 public:
  virtual ~IOstrelDAOEmpresa() = default;
  // Id, name, trade name and CNPJ of every company.
  virtual std::unique_ptr<TOstrelListaEmpresas> Listar() = 0;
  // The whole company, or nothing when there is no such id.
  virtual std::unique_ptr<TOstrelModeloEmpresa> BuscarPorId(const std::string& id) = 0;
};

class IOstrelDAONotaEletronica {
 public:
  virtual ~IOstrelDAONotaEletronica() = default;
  virtual IOstrelDAONotaEletronica& IdEmpresa(const std::string& value) = 0;
  virtual std::unique_ptr<TOstrelListaNotas> ListarPorPeriodo(base::TDateTime inicio, base::TDateTime fim) = 0;
  // The same notes, read row by row into the compact list a service keeps.
  virtual std::unique_ptr<TOstrelListaNotasPeriodo> ListarPorPeriodoCompacto(base::TDateTime inicio,
                                                                             base::TDateTime fim) = 0;
  virtual std::unique_ptr<TOstrelListaNotas> ListarAutorizadasContingencia(base::TDateTime inicio,
                                                                           base::TDateTime fim) = 0;
  virtual std::unique_ptr<TOstrelListaNotas> ListarAutorizadas(base::TDateTime inicio, base::TDateTime fim) = 0;
  virtual std::unique_ptr<TOstrelListaNotas> ListarPendentesContingencia(TNFCeAmbiente ambiente,
                                                                         base::TDateTime inicio,
                                                                         base::TDateTime fim) = 0;
  // The company's note of the key and environment while it is pending as
  // ListarPendentesContingencia lists them (issued offline, in contingency or
  // error), whatever its date; nothing once it is not.
  virtual std::unique_ptr<TOstrelModeloNotaEletronica> PendenteContingencia(TNFCeAmbiente ambiente,
                                                                            const std::string& chave) = 0;
  // An empty protocol or path keeps the stored one. Whether a row was changed: none
  // is when the database no longer holds the company's note of that key (an older
  // copy of it restored, the row removed), and the authorisation is then recorded
  // nowhere.
  [[nodiscard]] virtual bool AtualizarAutorizada(const std::string& chave_registro, const std::string& chave_autorizada,
                                   int status, const std::string& protocolo, const std::string& path_xml) = 0;
  virtual std::unique_ptr<TOstrelListaNotas> ListarPorFaixa(TNFCeAmbiente ambiente, const std::string& serie,
                                                             int numero_inicial, int numero_final) = 0;
  virtual void InutilizarFaixa(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial,
                               int numero_final, const std::string& protocolo, const std::string& path_xml) = 0;
  // Inserts the note, not yet integrated, unless the note's company already has a
  // row of its key and environment: the one statement looks and inserts, so two
  // runs at once never both insert it. Whether it inserted. The row's id is
  // IdNotaInserida of the note's company, environment and key.
  virtual bool Inserir(const TOstrelModeloNotaEletronica& nota) = 0;
  // Whether a write to the company's note of the key goes through now, before a run
  // asks SEFAZ or the cloud service for what it is to record there: the row is
  // written as it stands, in a transaction that is then rolled back, so nothing
  // changes. A connection left on a database file that another one replaced (a
  // restore renames a copy over it) is first connected again to the file at the name.
  // Raises what the write met.
  virtual void ConferirGravacao(const std::string& chave) = 0;
  // The note of the key and environment is integrated into the cloud service. Whether
  // a row was changed: none is when the database no longer holds the note.
  [[nodiscard]] virtual bool MarcarIntegrada(TNFCeAmbiente ambiente, const std::string& chave) = 0;
  // Whether no task of this program takes the note of the key up any more, as the
  // company's rows tell: it has rows that name the key, and each is another note's now
  // (a contingency note authorised under its other key), integrated into the cloud
  // service, or cancelled, denied or invalidated with nothing left to send (only a row
  // this program inserted waits to be integrated). False when no row names the key (an
  // ERP sale not yet imported is one of its tasks').
  virtual bool SemTarefa(const std::string& chave) = 0;
  // The stored XML as text without line breaks; empty when none is stored.
  virtual std::string XmlPorChave(const std::string& chave) = 0;
  // The stored XML's bytes, or nothing when it is empty or only blanks.
  virtual std::optional<std::string> XmlStreamPorChave(const std::string& chave) = 0;
  // What XmlStreamPorChave gives for each note of ListarPorPeriodo, all read by one
  // statement row by row in that list's order, so a period costs one query however
  // many notes it holds: `cada` gets a note's key and its XML, or nothing, once for
  // every note. It runs while the statement is open and must not use the database.
  using CadaXml = std::function<void(const std::string& chave, std::optional<std::string> xml)>;
  virtual void XmlsPorPeriodo(base::TDateTime inicio, base::TDateTime fim, const CadaXml& cada) = 0;
};

class IOstrelDAONotaEletronicaContent {
 public:
  virtual ~IOstrelDAONotaEletronicaContent() = default;
  virtual IOstrelDAONotaEletronicaContent& IdEmpresa(const std::string& value) = 0;
  // Creates or replaces the note's stored XML.
  virtual void Salvar(const std::string& chave, const std::string& xml) = 0;
  // The company's stored XML whose key begins with the prefix (letters and digits,
  // placed in a like-pattern), as key and XML read as base::XmlBytesToUtf8Document
  // reads it, by key.
  virtual std::vector<std::pair<std::string, std::string>> ListarPorPrefixo(const std::string& prefixo) = 0;
  // Deletes the company's stored XML of the key.
  virtual void Remover(const std::string& chave) = 0;
};

class IOstrelDAOMensagemMorta {
 public:
  virtual ~IOstrelDAOMensagemMorta() = default;
  virtual IOstrelDAOMensagemMorta& IdEmpresa(const std::string& value) = 0;
  // Selects the table of every following operation; the DAO is shared, so set it
  // right before each use.
  virtual IOstrelDAOMensagemMorta& Tipo(TOstrelTipoMensagem value) = 0;
  // Deletes the company's dead letters of the note; true when there were any.
  virtual bool Remover(const std::string& chave, const std::string& chave_contingencia) = 0;
  // The company's dead letters as notes; rows that are not JSON or have no key are skipped.
  virtual std::unique_ptr<TOstrelListaNotas> Listar() = 0;
  virtual int Quantidade() = 0;
};

class IOstrelDAOSerieNumeracaoStatus {
 public:
  virtual ~IOstrelDAOSerieNumeracaoStatus() = default;
  virtual IOstrelDAOSerieNumeracaoStatus& IdEmpresa(const std::string& value) = 0;
  virtual void InutilizarFaixa(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial,
                               int numero_final) = 0;
};

class IOstrelDAOERP {
 public:
  virtual ~IOstrelDAOERP() = default;
  virtual IOstrelDAOERP& IdEmpresa(const std::string& value) = 0;
  // The ERP database's name; blanks at both ends are dropped.
  virtual IOstrelDAOERP& Banco(const std::string& value) = 0;
  // The ERP's NFC-e of the CNPJ (digits) and period whose key the local database lacks.
  virtual std::unique_ptr<TOstrelListaNotas> ListarFaltantes(TNFCeAmbiente ambiente, const std::string& cnpj,
                                                             base::TDateTime inicio, base::TDateTime fim) = 0;
  // The ERP's NFC-e of the CNPJ (digits) and period that this program inserted into
  // the local note table (its rows carry IdNotaInserida) and that are not yet
  // integrated into the cloud service; the emitter's own rows are never listed.
  virtual std::unique_ptr<TOstrelListaNotas> ListarImportadasSemIntegracao(TNFCeAmbiente ambiente,
                                                                           const std::string& cnpj,
                                                                           base::TDateTime inicio,
                                                                           base::TDateTime fim) = 0;
  // The latest processed XML of the key in the ERP; empty when there is none.
  virtual std::string XmlPorChave(const std::string& chave) = 0;
};

class IOstrelDAOMensagemCloud {
 public:
  virtual ~IOstrelDAOMensagemCloud() = default;
  virtual IOstrelDAOMensagemCloud& IdEmpresa(const std::string& value) = 0;
  // Queues the note for integration into the cloud service.
  virtual void IntegrarNotaEletronica(const TOstrelModeloNotaEletronica& nota) = 0;
  // Queues one invalidated number of a series.
  virtual void AtualizarNumeracao(TNFCeAmbiente ambiente, const std::string& serie, std::int32_t numero,
                                  const std::string& path_xml) = 0;
};

// One DAO of each kind, created on first request and kept; every DAO but the
// company DAO is handed out set to the factory's current company.
class IOstrelDAOFactory {
 public:
  virtual ~IOstrelDAOFactory() = default;
  virtual IOstrelDAOFactory& IdEmpresa(const std::string& value) = 0;
  virtual std::shared_ptr<IOstrelDAOEmpresa> Empresa() = 0;
  virtual std::shared_ptr<IOstrelDAONotaEletronica> NotaEletronica() = 0;
  virtual std::shared_ptr<IOstrelDAONotaEletronicaContent> NotaEletronicaContent() = 0;
  virtual std::shared_ptr<IOstrelDAOMensagemMorta> MensagemMorta() = 0;
  virtual std::shared_ptr<IOstrelDAOSerieNumeracaoStatus> SerieNumeracaoStatus() = 0;
  virtual std::shared_ptr<IOstrelDAOERP> ERP() = 0;
  virtual std::shared_ptr<IOstrelDAOMensagemCloud> MensagemCloud() = 0;
};

}  // namespace app
