#pragma once
// What the task services that reach SEFAZ and the cloud share: the rule of one task
// at a time, the texts of their log lines, and the XML files they read and write.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/db/database_lock.h"
#include "base/currency.h"
#include "base/datetime.h"
#include "nfe/proc/nota_do_documento.h"

class EGBRestException;

namespace app {

class IOstrelComponents;
class IOstrelComponentsLog;
class IOstrelDAOFactory;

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

// Writes the XML as UTF-8 (the encoding it declares), one CR LF after each line,
// through a temporary file beside the target that then takes its name: an older
// file is replaced whole or not at all. The bytes are read as
// base::XmlBytesToUtf8Document reads them.
// The folder, a program folder, is created when missing, and the file is written
// through the folder the walk opened (GravarArquivoDoPrograma): a link planted in
// the folders, or at the file's name, is refused and never followed. The file's
// full name.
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
// (read-only, no right to write, no inode for its journal) ends the run there: the
// message, naming the database and what to do, is logged and raised as
// base::Exception, and no note is sent.
void ConferirGravacao(IOstrelComponents& components);

// Whether the failure is of a peer the task depends on as a whole rather than of one
// note's request: the database unreachable, past one of its bounds, cut off or unable
// to take a write (db::IsUnavailable), a disk that takes no write of the task's files
// (full, over the quota, read-only, failing: base::EFalhaDeArquivo), the cloud service
// silent, unreachable or answering below its minimum rate, SEFAZ's transport without
// an answer, and either service behind a gateway or proxy that answers in its place
// with a gateway's status (502, 503, 504) or a 5xx with no body. Every next note would
// meet it too, each after the same wait.
// A note's own failure (a rejection, a 4xx, a 5xx carrying the service's own error, a
// statement the database refused) is not, nor is a FalhaIncertaDeServico.
bool FalhaDeServico(const std::exception& erro);

// Another 5xx of the cloud service or SEFAZ whose body is not the service's own error
// (its JSON, its SOAP): an HTML page. The service's framework answers so when it fails
// on one note, and a proxy so when the service behind it is down: only the next note
// tells which. What identifies it (the service, its host and the status); empty for
// any other failure.
std::string FalhaIncertaDeServico(const std::exception& erro);

// The message that ends a run at a FalhaDeServico met on the note `nota`, or at a
// FalhaIncertaDeServico met on it and on the note before: it names the peer, what was
// seen and what to check, and that the notes after it were not processed.
std::string MensagemFalhaDeServico(const std::exception& erro, const std::string& nota);

// A failure of a request to the cloud service met outside a loop of notes, raised
// again: an error status the service did not write (FalhaDeServico or
// FalhaIncertaDeServico), which alone reads as a bare "HTTP 504 Gateway Timeout", is
// logged and raised with a message that names the service, its host and the status,
// and what to check, as a loop's does; any other is raised as it came.
[[noreturn]] void RelancarFalhaDaNuvem(IOstrelComponentsLog& log, const EGBRestException& erro);

// The keys of the notes on which a task service's loops met a FalhaIncertaDeServico,
// kept by the service from one run to the next: a note the service fails on alone
// answers so in every run, and two such notes side by side would look like a
// service that is down to each run, which then never reaches the notes after them.
// A key leaves it when its note goes through or fails in another way.
using TNotasComPagina = std::set<std::string>;

// A task's loop over its notes; one for the whole run, whatever passes it makes over
// them. `Processar` runs one note: a note's own failure goes to `erro_da_nota`, which
// logs it, and the loop goes on. A FalhaDeServico ends the run at once, and so does a
// FalhaIncertaDeServico that the note just before met the same way (a note in between
// that went through or failed on its own starts afresh): a service that is down costs
// two notes, one note it fails on costs only that note. A note whose key an earlier
// run left in `com_pagina` may be failing alone: its FalhaIncertaDeServico never ends
// the run, and the next note's ends it only when that note is not one of them either;
// so every run that ends so leaves one more key, and the notes after them are reached
// in the next runs.
// The message (MensagemFalhaDeServico) is logged and raised as base::Exception, which
// the window shows in its error box; the notes after it are not attempted.
class TLacoDeNotas {
 public:
  explicit TLacoDeNotas(IOstrelComponentsLog& log, TNotasComPagina* com_pagina = nullptr)
      : FLog(log), FComPagina(com_pagina), FAnteriores(com_pagina ? *com_pagina : TNotasComPagina{}) {}
  // `nota` names the note in the messages; `chave` is its key in `com_pagina`.
  void Processar(const std::string& nota, const std::string& chave, const std::function<void()>& processar,
                 const std::function<void(const std::exception&)>& erro_da_nota);
  void Processar(const std::string& nota, const std::function<void()>& processar,
                 const std::function<void(const std::exception&)>& erro_da_nota) {
    Processar(nota, nota, processar, erro_da_nota);
  }

 private:
  IOstrelComponentsLog& FLog;
  TNotasComPagina* FComPagina;
  const TNotasComPagina FAnteriores;  // as the run found it
  std::string FFalhaIncerta;  // the FalhaIncertaDeServico of the note before; empty when none
};

}  // namespace app
