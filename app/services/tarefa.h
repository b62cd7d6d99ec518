#pragma once
// What the task services that reach SEFAZ and the cloud share: the rule of one task
// at a time, the texts of their log lines, and the XML files they read and write.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/database_lock.h"
#include "base/currency.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "nfe/proc/nota_do_documento.h"

class EGBRestException;
class TVelmoraClient;

namespace app {

class IOstrelComponents;
class IOstrelComponentsLog;
class IOstrelDAOFactory;
class TOstrelComponentsEmissorDUDe;

// Held while a task runs. The services share the DAO factory's company, the hub's
// cloud client and the database connection. The window runs each task on a thread
// of its own and keeps its task buttons disabled until it ends, but a second task
// started meanwhile, from whatever thread, would run beside the first on those same
// objects and change what it works on. Creating one while another lives raises
// base::Exception with kMensagemTarefaEmExecucao: the flag is taken and tested in
// one atomic step, so of two threads starting tasks at once only one runs. The
// task's own steps call their private forms, which do not take it again.
// Other copies of the program (one on each till) work on the same database, and
// two tasks at once there send the same notes twice: the guard also holds a lock
// of the database's, which no other program's task gets while it lives
// (kMensagemTarefaEmOutroPrograma) and which a holder that died does not keep.
// Without a hub there is no database to share, and only this program's rule holds.
class TTarefaEmExecucao {
 public:
  explicit TTarefaEmExecucao(const std::shared_ptr<IOstrelComponents>& components);
  ~TTarefaEmExecucao();
  TTarefaEmExecucao(const TTarefaEmExecucao&) = delete;
  TTarefaEmExecucao& operator=(const TTarefaEmExecucao&) = delete;

 private:
  std::unique_ptr<db::DatabaseLock> FTrava;
};

extern const char* const kMensagemTarefaEmExecucao;
extern const char* const kMensagemTarefaEmOutroPrograma;

// The date and time as the log lines show them: "dd/mm/yyyy hh:nn:ss", the date
// alone at midnight.
std::string TextoDataHora(base::TDateTime value);
// A value as the log lines show it: the shortest exact decimal, comma separated.
std::string TextoMoeda(base::Currency value);
// ASCII and Latin-1 letters in lower case, for the comparisons of messages that
// come in any case ("JÁ EXISTE").
std::string Minusculas(std::string_view text);

// The file of a note: serie_<series>_rp_<rp>_numero_<number>_chave_<key>-nfe.xml.
// The parts come from the database or the ERP and keep only letters and digits.
std::string NomeArquivoNota(const std::string& serie, const std::string& numero_rp, double numero_nota,
                            const std::string& chave);

// A file of the task that could not be written, whatever the system gave as the
// reason: its folder cannot be made, entered or written in by this account, another
// account's file or a link stands at its name, the disk is full, read-only or failing.
// The message names the file or folder, its owner and rights where they are the
// cause, and who can set it right. Every next note's file would meet the same, so it
// ends a run over notes (FalhaDeServico).
class EArquivoNaoGravado : public base::Exception {
 public:
  using base::Exception::Exception;
};

// Writes the XML as UTF-8 (the encoding it declares), one CR LF after each line,
// through a temporary file beside the target that then takes its name: an older
// file is replaced whole or not at all. The bytes are read as
// base::XmlBytesToUtf8Document reads them (bytes it cannot read raise its error, the
// note's own). The folder, a program folder, is created when missing, and the file is
// written through the folder the walk opened (GravarArquivoDoPrograma): a link planted
// in the folders, or at the file's name, is refused and never followed. A folder or
// file that cannot be made or written raises EArquivoNaoGravado. The file's full name.
std::filesystem::path GravarXml(const std::filesystem::path& pasta, const std::string& nome, std::string_view xml);

// The XML of a file named in a note's row, as base::XmlBytesToUtf8Document reads it,
// one CR LF after each line; empty when the name is blank or names no file.
std::string LerArquivoTexto(const std::string& caminho);
// The same for the file `nome` of a program folder that GravarXml wrote, reached as
// GravarXml reaches it but making nothing: empty when the folder or the file is
// missing, or a link or anything but a regular file stands at its name (which is
// not followed).
std::string LerXmlDoPrograma(const std::filesystem::path& pasta, const std::string& nome);

// Stores the authorised XML of the key in the content table, unless the table
// already holds for that key a signed NFe whose signature verifies and which is not
// the one inside it: the issued document, whose digest the consumer's QR code
// carries, is never replaced by another. Raises base::Exception then, naming both
// digests. Stored bytes whose encoding cannot be read, or that no parser reads, are
// replaced; a stored text past the rule's bounds (pcnProcNFe::LeituraParaParser) is
// not parsed, and not replaced either: base::Exception says why.
void GuardarXmlAutorizado(IOstrelDAOFactory& dao, const std::string& id_empresa, const std::string& chave,
                          const std::string& xml);

// What an XML that is not its note's is, beside the note's key, as the log lines name
// them: "chave do XML <key>, chave da nota <key>", with why the XML is no one note's
// when it is not (another key's protocol, a note in a comment...); an XML that names
// no note has the key "não identificada".
std::string ChavesDivergentes(const pcnProcNFe::TNotaDoDocumento& xml, const std::string& chave_nota);

// Whether the text has a character other than blanks and control characters.
bool TemTexto(std::string_view text);

// Before a task's loop sends its first note to SEFAZ or the cloud service: whether the
// database can record what comes back (db::Connection::CheckWritable). One that cannot
// (read-only, the file itself or its disk; no right to write; no byte or inode left for
// its journal) ends the run there: the
// message, naming the database and what to do, is logged and raised as
// base::Exception, and no note is sent.
void ConferirGravacao(IOstrelComponents& components);

// Whether the failure is of a peer the task depends on as a whole rather than of one
// note's request: the database unreachable, past one of its bounds, cut off or unable
// to take a write (db::IsUnavailable), a file of the task that cannot be written
// (EArquivoNaoGravado, or base::EFalhaDeArquivo on a disk that takes no write), the
// cloud service silent, unreachable or answering below its minimum rate, SEFAZ's
// transport without an answer or its status service saying it is stopped
// (ESefazParada), and either service answering a 5xx other than a gateway's (502,
// 503, 504) with nothing in it.
// Every next note would meet it too, each after the same wait.
// A note's own failure (a rejection, a 4xx, a 5xx carrying the service's own error, a
// statement the database refused) is not, nor is a FalhaIncertaDeServico.
bool FalhaDeServico(const std::exception& erro);

// A 5xx of the cloud service or SEFAZ that is not the service's own error (its JSON,
// its SOAP): an HTML page, or a gateway's or proxy's status (502, 503, 504) with or
// without one. The service's framework answers a page when it fails on one note, a
// gateway its status when the service takes longer over one note than the gateway
// waits, and both so when the service behind them is down: only what the service
// answers to a request that touches no note tells which. What identifies it (the
// service, its host and the status); empty for any other failure.
std::string FalhaIncertaDeServico(const std::exception& erro);

// SEFAZ's status service answering that the service is stopped (108, 109): the
// message names SEFAZ's host and what it said.
class ESefazParada : public base::Exception {
 public:
  using base::Exception::Exception;
};

// The requests a run makes, of a service that answered a note with a page, to tell
// whether the service is down: one that touches no note, asked afresh in every run of
// every copy of the program. Each returns when the service itself answered, whatever
// it said, and raises what it met otherwise (the page again, a gateway's status, no
// answer, ESefazParada).
// SEFAZ: its status service, through the component of the emitter the run consults
// and sends with (the same addresses, certificate and time-out).
void SondarSefaz(TOstrelComponentsEmissorDUDe& emissor);
// The cloud service: the company's NFC-e of one instant in 2000, before any NFC-e, an
// empty list, asked of the service and company the notes go to (their list, not their
// import), with the client's environment and company as they are set.
void SondarNuvem(TVelmoraClient& cliente);

struct TSondas {
  std::function<void()> sefaz;
  std::function<void()> nuvem;
};

// A failure of a request to the cloud service met outside a loop of notes, raised
// again: an error status the service did not write (FalhaDeServico or
// FalhaIncertaDeServico), which alone reads as a bare "HTTP 504 Gateway Timeout", is
// logged and raised with a message that names the service, its host and the status,
// and what to check, as a loop's does; any other is raised as it came.
[[noreturn]] void RelancarFalhaDaNuvem(IOstrelComponentsLog& log, const EGBRestException& erro);

// What the runs of every program on the database learn of the notes a service failed
// alone: a page or a gateway's status that the run found was the note's, the service
// answering around it (another note, or its probe). Kept in the content table, where
// every run sees it (the next click, a new start, another till or account sharing the
// database), as one record a note under a key of the access keys' length that no
// access key, invalidation proof or pending file can be: "F" and the note key's first
// 43 digits. The record names the key and the run that last saw the note fail, by its
// number: one more than the highest recorded when the run began. Only keys of 44
// digits are kept; a note that goes through, or leaves the queue another way, loses its
// record.
inline constexpr const char* kPrefixoNotaQueFalhou = "F";
struct TNotaQueFalhou {
  std::string chave;
  std::int64_t execucao = 0;  // from 1 to kMaiorExecucao
};
inline constexpr std::int64_t kMaiorExecucao = 999999999999;
// The record's key in the content table, and its text.
std::string ChaveNotaQueFalhou(const std::string& chave);
std::string RegistroNotaQueFalhou(const TNotaQueFalhou& nota);
// The record stored under `marca`, as read back from the database; nothing when it is
// not one RegistroNotaQueFalhou wrote under that key.
std::optional<TNotaQueFalhou> LerNotaQueFalhou(const std::string& marca, const std::string& registro);

class TNotasQueFalharam {
 public:
  // Reads the company's records. A record that cannot be read counts as none: the
  // order it gives is advice, and a run without it takes the notes as they come.
  // The records of notes that no task takes up any more (IOstrelDAONotaEletronica::
  // SemTarefa: cancelled, integrated by another till, now another note's..., and with
  // no dead letter of the cloud) are removed: no loop meets them to do it.
  TNotasQueFalharam(IOstrelDAOFactory& dao, std::string id_empresa);
  // The order to take the notes of `chaves` in, as their positions: first those that
  // never failed so, as they come, then the others, the one whose failure is oldest
  // first (as they come among those of one run). So notes a service fails alone never
  // hold back those behind them in the next run, and a run that reaches only such
  // notes tries first those that waited longest.
  std::vector<std::size_t> Ordem(const std::vector<std::string>& chaves) const;
  // Whether the note failed so in an earlier run (or earlier in this one).
  bool FalhouAntes(const std::string& chave) const;
  // Records that the note failed so in this run; forgets that it did, once it went
  // through or left the queue. Each writes to the database only when there is
  // something to change.
  void Falhou(const std::string& chave);
  void Passou(const std::string& chave);

 private:
  // Removes the records of the notes no task takes up any more.
  void Esquecer();
  IOstrelDAOFactory& FDAO;
  const std::string FIdEmpresa;
  std::map<std::string, std::int64_t> FExecucoes;  // the recorded notes' runs, by key
  std::int64_t FExecucao = 1;                      // this run's number
};

// A task's loop over its notes; one for the whole run, whatever passes it makes over
// them. `Processar` runs one note: a note's own failure goes to `erro_da_nota`, which
// logs it, and the loop goes on. A FalhaDeServico ends the run at once.
// The FalhaIncertaDeServico of one service (its host) met by notes one after another,
// since the last note a service answered (one that went through, failed on its own or
// was left pending by the service's answer), are one series, whatever status or page
// each got: a gateway answers 502 and 504 by turns, or a framework's page and a
// gateway's 504, when the service behind them is down. The second note of a series
// makes the run ask the service with its probe (`sondas`): when the service does not
// answer that either, or says it is stopped, the run ends at that note; when it
// answers, both were the notes' own, and the run goes on. The probe asks a resource
// the notes do not (SEFAZ's status service, the cloud's list), which may answer while
// the one the notes go to fails every one of them: the third note of a series ends the
// run without asking again, saying that the service fails those notes (naming them)
// while it answers the probe. So a service that is down ends every run within two
// notes of a series and one probe, and one that fails what the notes ask within three,
// the same in every run, after every start and on every till; notes the service fails
// on alone cost each its own request, and the second of two side by side one probe
// more. Without a probe for the service, the second note of a series ends the run.
// A run that ends in a series whose probe was not asked asks it in `Concluir`, and one
// whose every note, from its first, was of one series is not concluded either.
// With `memoria`, the notes of a series whose probe the service answered are recorded
// there (also those whose series another service's broke, once a service answers), a
// note that goes through or leaves the queue is forgotten, and one the service left
// pending keeps its record: the services take the notes in the order it gives, so each
// run reaches first the notes the service had not failed before, and notes that failed
// before never hold back the others. A failure judged the service's (its probe
// unanswered, a FalhaDeServico after it) records nothing.
// The message that ends a run names the peer, what was seen and what to check, and
// that the notes after it were not processed; it is logged and raised as
// base::Exception, which the window shows in its error box.
class TLacoDeNotas {
 public:
  static constexpr int kNotasSoComPagina = 3;

  explicit TLacoDeNotas(IOstrelComponentsLog& log, TSondas sondas = {}, TNotasQueFalharam* memoria = nullptr)
      : FLog(log), FSondas(std::move(sondas)), FMemoria(memoria) {}
  // `nota` names the note in the messages; `chave` is its access key, for `memoria`.
  void Processar(const std::string& nota, const std::function<void()>& processar,
                 const std::function<void(const std::exception&)>& erro_da_nota, const std::string& chave = {});
  // Said by `processar` of a note it leaves as it was without asking a service (its
  // XML unreadable or another note's): the loop goes on as if the note were not there.
  void NotaIgnorada() { FIgnorada = true; }
  // The same, of a note that has left the queue another way (resolved by an earlier
  // run or another till, cancelled): its record is removed too.
  void NotaForaDaFila() {
    FIgnorada = true;
    FForaDaFila = true;
  }
  // Said by `processar` of a note the service answered but left pending (a status that
  // needs a person, nothing that can be sent): the service answered, but the note did
  // not go through, and it keeps its record.
  void NotaPendente() { FPendente = true; }
  // After the run's last note, before it is told concluded: a run that ends in a
  // series whose probe was not asked asks it, and ends when the service does not
  // answer; a run whose every note was of one series ends here, with a message that
  // says what the service answered; any other run returns.
  void Concluir();

 private:
  // A note that raised `e`: ends the run when the rules above say so.
  void Falhou(const std::exception& e, const std::string& nota, const std::string& chave);
  // Ends the run when the service that answered the series (the last of it, at `nota`)
  // does not answer its probe either.
  void Sondar(const std::string& nota);
  // The notes whose failure waits to be judged were their own: recorded. `nota` is the
  // one the run is at, for the message of a database that cannot take the record.
  void Confirmar(const std::string& nota);
  // Runs a write of `memoria`: a database that cannot take it ends the run at `nota`.
  void Anotar(const std::string& nota, const std::function<void()>& escrever);
  // Ends the run; `confirmar`: the service answered, and the failures waiting to be
  // judged were the notes' own, else they are dropped.
  [[noreturn]] void Encerrar(const std::string& mensagem, bool confirmar = false, const std::string& nota = {});
  // The service answered a note: the series, if any, is over.
  void Respondida(const std::string& nota);
  // The notes of the series as the messages name them: "a cada uma das 3 notas
  // tentadas (1, 2 e 3)".
  std::string Quais() const;

  IOstrelComponentsLog& FLog;
  const TSondas FSondas;
  TNotasQueFalharam* const FMemoria;
  int FNotas = 0;             // taken up in the run, but those ignored
  bool FIgnorada = false;     // the note being processed
  bool FForaDaFila = false;   // the note being processed
  bool FPendente = false;     // the note being processed
  // The series: its service (FalhaIncertaDeServico without the status; empty when
  // none), its notes' failures and names, whether it began at the run's first note,
  // whether the service answered its probe, and whether each of its notes had failed
  // so in an earlier run.
  std::string FServico;
  std::vector<std::exception_ptr> FSerie;
  std::vector<std::string> FNomes;
  bool FDoInicio = false;
  bool FSondaRespondeu = false;
  bool FTodasJaFalharam = true;
  // The keys of the notes whose FalhaIncertaDeServico waits to be judged.
  std::vector<std::string> FPendentes;
};

}  // namespace app
