#include "app/services/tarefa.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "app/core/components.h"
#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "app/dao/daos.h"
#include "app/db/pasta_de_dados.h"
#include "app/services/emissor/emissor_dude.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/system.h"
#include "base/text.h"
#include "base/text_file.h"
#include "cloud/clients/nfce.h"
#include "cloud/rest.h"
#include "dfe/componente_nfe.h"
#include "dfe/webservices/status_servico.h"
#include "dfe/webservices/webservices.h"
#include "dfe_ssl/texto.h"

namespace app {
namespace {

std::atomic<bool> g_tarefa_em_execucao{false};

// One lock for every task: they all work on the same notes, queue and numbering.
constexpr const char* kTravaTarefa = "velmora_nfce_tarefa";

// A text as an argument of a dot command of the sqlite3 shell, which takes a quoted
// one whole and reads backslash escapes in it.
std::string ArgumentoDoSqlite3(const std::string& texto) {
  std::string argumento = "\"";
  for (const char c : texto) {
    if (c == '"' || c == '\\') argumento += '\\';
    argumento += c;
  }
  return argumento + "\"";
}

// Whether today's log already holds the line, read without following a link and up
// to a bound: a day's file is the shop's, and another account may put anything there.
bool NoLogDeHoje(const std::string& texto) {
  const std::filesystem::path arquivo = TOstrelResources::AppPath() / "Log" / "Util" /
                                        (base::FormatDateTime("yyyy-mm-dd", base::Now()) + ".txt");
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string lido;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    constexpr std::size_t kAte = std::size_t{64} << 20;
    char bloco[65536];
    for (ssize_t n; lido.size() < kAte && (n = ::read(fd, bloco, sizeof bloco)) > 0;)
      lido.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return lido.find(texto) != std::string::npos;
}

// A copy of the data folder made with hard links (cp -al, a snapshot tool that links
// files) is the live database under another name, which every write changes: where
// the SQLite database has other names, the day's log says so once, with how a shop
// makes a real copy. Nothing of this stops the task.
void DizerOutrosNomesDoBanco(IOstrelComponents& components) noexcept {
  try {
    const std::shared_ptr<db::Connection> conexao = components.Connection()->Connection();
    if (conexao->GetDialect().IsSqlServer()) return;
    auto linhas = conexao->Open({"select file from pragma_database_list where name = 'main'", {}});
    linhas->First();
    if (linhas->IsEmpty()) return;
    const std::string arquivo = linhas->FieldByName("file").AsString();
    struct stat st {};
    if (arquivo.empty() || ::stat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return;
    const std::string texto =
        "O banco de dados " + base::CaminhoNoShell(arquivo) +
        " tem outros nomes (links físicos), como os que uma cópia da pasta de dados feita com cp -al deixa: esses "
        "nomes não são uma cópia, são este mesmo arquivo, que cada gravação muda, e não guardam o banco de antes. "
        "Uma cópia de verdade é feita pelo sqlite3, a qualquer momento, ou com cp com o programa fechado em todas as "
        "contas: para fazê-la com o sqlite3, " +
        db::RodeOsComandos({"sqlite3 " + base::CaminhoNoShell(arquivo) + " " +
                            base::CaminhoNoShell(".backup " + ArgumentoDoSqlite3(arquivo + ".copia"))});
    std::string linhas_do_aviso = texto;
    linhas_do_aviso.pop_back();  // the command ends the line
    if (!NoLogDeHoje(linhas_do_aviso)) components.Log()->Log(linhas_do_aviso);
  } catch (...) {
    // Told at the next task.
  }
}

}  // namespace

const char* const kMensagemTarefaEmExecucao =
    "Outra tarefa ainda está em execução. Aguarde o fim dela antes de iniciar esta.";

const char* const kMensagemTarefaEmOutroPrograma =
    "Outra tarefa está em execução em outro programa ligado a esta base de dados. Aguarde o fim dela antes de "
    "iniciar esta.";

TTarefaEmExecucao::TTarefaEmExecucao(const std::shared_ptr<IOstrelComponents>& components) {
  if (g_tarefa_em_execucao.exchange(true)) throw base::Exception(kMensagemTarefaEmExecucao);
  try {
    if (components) {
      std::string quem;
      FTrava = db::DatabaseLock::TryAcquire(components->Connection()->Connection(), kTravaTarefa, &quem);
      if (!FTrava) throw base::Exception(kMensagemTarefaEmOutroPrograma + quem);
      DizerOutrosNomesDoBanco(*components);
    }
    // A task run by the folders' owner, or root, sets right what an earlier version
    // left, as the refusals of the other accounts tell them.
    AcertarPastasDoPrograma();
  } catch (...) {
    g_tarefa_em_execucao = false;
    throw;
  }
}

TTarefaEmExecucao::~TTarefaEmExecucao() {
  FTrava.reset();
  g_tarefa_em_execucao = false;
}

std::string TextoDataHora(base::TDateTime value) {
  if (base::TimeOf(value) == 0) return base::FormatDateTime("dd/mm/yyyy", value);
  return base::FormatDateTime("dd/mm/yyyy hh:nn:ss", value);
}

std::string TextoMoeda(base::Currency value) { return base::ReplaceAll(value.ToString(), ".", ","); }

std::string Minusculas(std::string_view text) {
  std::string out = base::LowerCase(text);
  // In UTF-8 the Latin-1 capitals À..Þ (but ×) are C3 80..9E; their small forms
  // are 0x20 further on.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    const auto primeiro = static_cast<unsigned char>(out[i]);
    const auto segundo = static_cast<unsigned char>(out[i + 1]);
    if (primeiro == 0xC3 && segundo >= 0x80 && segundo <= 0x9E && segundo != 0x97) {
      out[i + 1] = static_cast<char>(segundo + 0x20);
      ++i;
    }
  }
  return out;
}

std::string NomeArquivoNota(const std::string& serie, const std::string& numero_rp, double numero_nota,
                            const std::string& chave) {
  const std::string numero = base::Format("%.0f", {numero_nota});
  return base::Format("serie_%s_rp_%s_numero_%s_chave_%s-nfe.xml",
                      {base::SanitizeFileNamePart(serie), base::SanitizeFileNamePart(numero_rp),
                       base::SanitizeFileNamePart(numero), base::SanitizeFileNamePart(chave)});
}

std::filesystem::path GravarXml(const std::filesystem::path& pasta, const std::string& nome, std::string_view xml) {
  // Text that cannot be read is the note's own; only the folder and the file are the
  // run's.
  const std::string bytes = base::CrlfLines(base::XmlBytesToUtf8Document(xml));
  try {
    GravarArquivoDoPrograma(AbrirPastaDoPrograma(pasta), nome, bytes);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw EArquivoNaoGravado(base::MensagemDaFalha(e));
  }
  return pasta / nome;
}

std::string LerArquivoTexto(const std::string& caminho) {
  if (!TemTexto(caminho)) return {};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(caminho, ec)) return {};
  return base::CrlfLines(base::XmlBytesToUtf8Document(base::ReadFileBytes(caminho)));
}

std::string LerXmlDoPrograma(const std::filesystem::path& pasta, const std::string& nome) {
  const std::optional<base::Pasta> aberta = AbrirPastaExistenteDoPrograma(pasta);
  if (!aberta) return {};
  const base::ArquivoLido lido = base::LerArquivoComum(*aberta, nome);
  switch (lido.falha) {
    case base::ArquivoLido::Falha::Nenhuma:
      return base::CrlfLines(base::XmlBytesToUtf8Document(lido.bytes));
    case base::ArquivoLido::Falha::NaoEArquivoComum:
      return {};
    default:
      if (lido.erro == ENOENT) return {};
      throw base::Exception(
          base::MensagemErroArquivo("ler o arquivo", pasta / nome, lido.erro ? lido.erro : EIO, false));
  }
}

void GuardarXmlAutorizado(IOstrelDAOFactory& dao, const std::string& id_empresa, const std::string& chave,
                          const std::string& xml) {
  // Stored bytes whose characters cannot be read cannot be shown to be the issued note.
  std::string antigo;
  try {
    antigo = dao.IdEmpresa(id_empresa).NotaEletronica()->XmlPorChave(chave);
  } catch (const base::EXmlEncodingError&) {
  }
  // The stored text is read by the parser only within the bounds of the rule, which
  // may refuse it before: past them, the parse alone would cost far more than the
  // text's size (minutes for a few megabytes). Such a text may still hold the issued
  // note, so it is kept for a person to see; one the parser cannot read either cannot
  // be shown to be the issued note.
  const pcnProcNFe::TLeituraParaParser leitura = pcnProcNFe::LeituraParaParser(antigo);
  if (leitura.Veredito == pcnProcNFe::TLeituraParaParser::TVeredito::Excede)
    throw base::Exception(base::Format("O XML guardado da chave %s não pôde ser lido (%s) e não será substituído.",
                                       {chave, leitura.Motivo}));
  if (leitura.Veredito == pcnProcNFe::TLeituraParaParser::TVeredito::Ilegivel) antigo.clear();
  const std::string guardado = DigestValueNFe(antigo);
  const std::string novo = DigestValueNFe(xml);
  if (!guardado.empty() && guardado != novo && AssinaturaNFeConfere(antigo))
    throw base::Exception(base::Format(
        "O XML guardado da chave %s é a NF-e emitida (DigestValue %s) e não será substituído por outra (DigestValue "
        "%s).",
        {chave, guardado, novo.empty() ? std::string("ausente") : novo}));
  dao.IdEmpresa(id_empresa).NotaEletronicaContent()->Salvar(chave, xml);
}

std::string ChavesDivergentes(const pcnProcNFe::TNotaDoDocumento& xml, const std::string& chave_nota) {
  return xml.Descricao() + ", chave da nota " + chave_nota;
}

bool TemTexto(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) > ' ') return true;
  return false;
}

namespace {

std::string Nomeado(const std::string& servico, const std::string& servidor) {
  return servidor.empty() ? servico : servico + " (" + servidor + ")";
}

// How an error status of the cloud service or SEFAZ reads for a task: a 5xx with
// nothing in it that is not a gateway's says the service was not reached; the
// service's own error (its JSON object, its SOAP) is the note's, as is a status under
// 500; a gateway's status (502, 503, 504) or another 5xx (an HTML page) may be either.
enum class TStatusDeErro { DaNota, Incerto, DoServico };

TStatusDeErro LerStatusDeErro(int status, bool do_servico, bool com_corpo) {
  // A gateway answers so, whatever it writes, when the service is down behind it, and
  // also when the service takes longer over one note than the gateway waits for it.
  if (status == 502 || status == 503 || status == 504) return TStatusDeErro::Incerto;
  if (status < 500 || status > 599 || do_servico) return TStatusDeErro::DaNota;
  return com_corpo ? TStatusDeErro::Incerto : TStatusDeErro::DoServico;
}

TStatusDeErro StatusDaNuvem(const EGBRestException& erro) {
  return LerStatusDeErro(erro.StatusCode(), erro.JSON() != nullptr, TemTexto(erro.Content()));
}

TStatusDeErro StatusDaSefaz(const EDUDeDFeExceptionServicoIndisponivel& erro) {
  return LerStatusDeErro(erro.StatusHTTP(), false, erro.ComCorpo());
}

// "HTTP 504 Gateway Timeout (o gateway esgotou ...)": the status and its reason
// phrase, with what it means in the user's words when it is one of a gateway's.
std::string StatusDeGateway(int status, const std::string& frase = {}) {
  std::string texto = "HTTP " + std::to_string(status) + (TemTexto(frase) ? " " + base::Trim(frase) : "");
  switch (status) {
    case 502: return texto + " (o gateway não obteve resposta válida do serviço)";
    case 503: return texto + " (serviço indisponível)";
    case 504: return texto + " (o gateway esgotou o tempo de espera pelo serviço)";
    default: return texto;
  }
}

// What the cloud service's error status was, in the user's words, and what to check.
// `fim` ends the sentence of a status without the service's word: "." or where else
// the same was seen (", como na nota anterior.").
std::string NuvemNaoAtende(const EGBRestException& nuvem, const std::string& fim) {
  // A gateway's status may still carry the service's own word (a maintenance notice);
  // a JSON without one says no more than the status.
  std::string palavra;
  if (const auto* json = nuvem.JSON()) {
    for (const char* membro : {"message", "messageInfo"}) {
      const auto it = json->find(membro);
      if (it != json->end() && !it->is_null()) palavra = base::Trim(nuvem.what());
    }
  }
  while (!palavra.empty() && palavra.back() == '.') palavra.pop_back();
  const std::string status =
      StatusDeGateway(nuvem.StatusCode(), nuvem.StatusText()) +
      (TemTexto(palavra) ? ": " + palavra + "." : ", sem uma resposta do serviço" + fim);
  return "o " + Nomeado("serviço ZELT", DUDeDFeSSLTexto::HostDaUrl(nuvem.Url())) + " não está atendendo: respondeu " +
         status +
         " Verifique se o serviço ZELT está no ar e a conexão desta máquina com a internet (e o proxy, quando "
         "houver), e execute a tarefa de novo; se persistir, informe o suporte do ZELT.";
}

// Whether a file the task writes met a disk that takes no write at all: full (of bytes
// or of inodes), over the account's quota, read-only or failing. Every next note's
// file would meet it too.
bool DiscoSemEscrita(const std::exception& erro) {
  const auto* arquivo = dynamic_cast<const base::EFalhaDeArquivo*>(&erro);
  if (!arquivo || !arquivo->Gravando()) return false;
  const int e = arquivo->Erro();
  return e == ENOSPC || e == EDQUOT || e == EROFS || e == EIO;
}

// The database's failure that ends a task, with what to do, once: a full, read-only
// or damaged database is not a matter of the server or the network, a database another
// session holds says to try again in a moment, and a lost link or a server not reached
// already says what to check.
std::string BancoNaoAtende(const db::EDatabaseError& banco) {
  std::string visto = banco.what();
  if (!db::IsStorageRefusal(banco) && !db::IsBusy(banco) && !base::ContainsText(visto, " Verifique "))
    visto += " Verifique o servidor do banco de dados e a rede até ele e execute a tarefa de novo.";
  return visto;
}

}  // namespace

void ConferirGravacao(IOstrelComponents& components) {
  try {
    components.Connection()->Connection()->CheckWritable();
  } catch (const db::EDatabaseError& e) {
    if (!db::IsUnavailable(e)) throw;
    const std::string mensagem = base::Format(
        "Tarefa interrompida antes da primeira nota: %s Nenhuma nota foi processada.", {BancoNaoAtende(e)});
    components.Log()->Log(mensagem);
    throw base::Exception(mensagem);
  }
}

bool FalhaDeServico(const std::exception& erro) {
  if (const auto* banco = dynamic_cast<const db::EDatabaseError*>(&erro)) return db::IsUnavailable(*banco);
  if (dynamic_cast<const EArquivoNaoGravado*>(&erro) || dynamic_cast<const ESefazParada*>(&erro)) return true;
  if (DiscoSemEscrita(erro)) return true;
  if (const auto* nuvem = dynamic_cast<const EGBRestException*>(&erro))
    return StatusDaNuvem(*nuvem) == TStatusDeErro::DoServico;
  if (const auto* sefaz = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&erro))
    return StatusDaSefaz(*sefaz) == TStatusDeErro::DoServico;
  return dynamic_cast<const EGBRestExceptionTimeout*>(&erro) || dynamic_cast<const EGBRestExceptionComunicacao*>(&erro) ||
         dynamic_cast<const EDUDeDFeExceptionTransporte*>(&erro);
}

std::string FalhaIncertaDeServico(const std::exception& erro) {
  if (const auto* nuvem = dynamic_cast<const EGBRestException*>(&erro)) {
    if (StatusDaNuvem(*nuvem) == TStatusDeErro::Incerto)
      return "ZELT " + DUDeDFeSSLTexto::HostDaUrl(nuvem->Url()) + " HTTP " + std::to_string(nuvem->StatusCode());
  } else if (const auto* sefaz = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&erro)) {
    if (StatusDaSefaz(*sefaz) == TStatusDeErro::Incerto)
      return "SEFAZ " + DUDeDFeSSLTexto::HostDaUrl(sefaz->URL()) + " HTTP " + std::to_string(sefaz->StatusHTTP());
  }
  return {};
}

namespace {

// Why a page that ends a run was taken for the service's: the note before met it too,
// and, when the run asked, the service's probe too; or, at the end of a run whose
// one note met it, the probe.
enum class TRepeticao { Nenhuma, NotaAnterior, NotaAnteriorESonda, Sonda };

bool DaNuvem(const std::exception& erro) { return dynamic_cast<const EGBRestException*>(&erro) != nullptr; }

// The request a run makes of the page's service to tell whether it is down, as the
// messages name it (without its article), made `quando`: "em seguida", "após a
// segunda nota".
std::string ConsultaDaSonda(const std::exception& pagina, const std::string& quando) {
  return DaNuvem(pagina) ? "consulta feita " + quando + " para verificar o serviço"
                         : "consulta de status do serviço feita " + quando;
}

// What was seen in the failure, in the user's words, and what to check: the message
// that ends a run, without its frame. The database's messages and the cloud client's
// time-outs and communication failures name the peer; the cloud's also say what to
// check.
// `anterior`: the status the note before got, when it is not this one's ("HTTP 502").
std::string VistoNaFalha(const std::exception& erro, TRepeticao repeticao, const std::string& anterior = {}) {
  const auto como = [&]() -> std::string {
    switch (repeticao) {
      case TRepeticao::Nenhuma: return ".";
      case TRepeticao::NotaAnterior:
        return anterior.empty() ? ", como na nota anterior." : ", como na nota anterior (" + anterior + ").";
      case TRepeticao::NotaAnteriorESonda:
        return ", como na nota anterior e na " + ConsultaDaSonda(erro, "em seguida") + ".";
      case TRepeticao::Sonda: return ", como na " + ConsultaDaSonda(erro, "em seguida") + ".";
    }
    return ".";
  };
  std::string visto = erro.what();
  if (const auto* banco = dynamic_cast<const db::EDatabaseError*>(&erro)) {
    visto = BancoNaoAtende(*banco);
  } else if (const auto* nuvem = dynamic_cast<const EGBRestException*>(&erro)) {
    visto = NuvemNaoAtende(*nuvem, como());
  } else if (dynamic_cast<const ESefazParada*>(&erro)) {
    visto += " Execute a tarefa de novo quando o serviço da SEFAZ voltar a operar.";
  } else if (const auto* sefaz = dynamic_cast<const EDUDeDFeExceptionTransporte*>(&erro)) {
    const std::string servidor = DUDeDFeSSLTexto::HostDaUrl(sefaz->URL());
    if (dynamic_cast<const EDUDeDFeExceptionTimeOut*>(&erro))
      visto = Nomeado("a SEFAZ", servidor) + " não respondeu dentro do tempo limite.";
    else if (const auto* fora = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&erro))
      visto = Nomeado("a SEFAZ", servidor) + " não está atendendo: respondeu " + StatusDeGateway(fora->StatusHTTP()) +
              ", sem uma resposta do serviço" + como();
    else
      visto = "não foi possível obter resposta " + Nomeado("da SEFAZ", servidor) +
              (TemTexto(sefaz->Causa()) ? " (" + base::Trim(sefaz->Causa()) + ")." : ".");
    visto += " Verifique a conexão desta máquina com a internet e se o serviço da SEFAZ está no ar, e execute a "
             "tarefa de novo.";
  }
  return visto;
}

// The frames of the message that ends a run: at a note, naming it, or after its last.
std::string Interrompida(const std::string& nota, const std::string& visto) {
  return base::Format("Tarefa interrompida na nota %s: %s As notas seguintes não foram processadas.", {nota, visto});
}
std::string NaoConcluida(const std::string& visto) { return "Tarefa não concluída: " + visto; }

// The status a FalhaIncertaDeServico got, in the user's words: "HTTP 504 Gateway
// Timeout (o gateway esgotou ...)"; SEFAZ's transport keeps no reason phrase.
std::string StatusRecebido(const std::exception& pagina) {
  if (const auto* nuvem = dynamic_cast<const EGBRestException*>(&pagina))
    return StatusDeGateway(nuvem->StatusCode(), nuvem->StatusText());
  if (const auto* sefaz = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&pagina))
    return StatusDeGateway(sefaz->StatusHTTP());
  return {};
}

// "HTTP 502", the status alone.
std::string SoStatus(const std::exception& pagina) {
  if (const auto* nuvem = dynamic_cast<const EGBRestException*>(&pagina))
    return "HTTP " + std::to_string(nuvem->StatusCode());
  if (const auto* sefaz = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&pagina))
    return "HTTP " + std::to_string(sefaz->StatusHTTP());
  return {};
}

// "1", "1 e 2", "1, 2 e 3" (or "ou").
std::string EmLista(const std::vector<std::string>& nomes, const std::string& conjuncao = " e ") {
  std::string texto;
  for (std::size_t i = 0; i < nomes.size(); ++i)
    texto += (i == 0 ? "" : i + 1 == nomes.size() ? conjuncao : ", ") + nomes[i];
  return texto;
}

// Runs `cada` on the failure held.
void ComFalha(const std::exception_ptr& falha, const std::function<void(const std::exception&)>& cada) {
  try {
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    cada(e);
  }
}

// What the notes of a series met, each status once in the order they came: "o serviço
// ZELT (host) respondeu HTTP 502 Bad Gateway (...) ou HTTP 504 Gateway Timeout (...),
// sem uma resposta do serviço".
std::string PaginasRecebidas(const std::vector<std::exception_ptr>& serie) {
  std::string quem;
  std::vector<std::string> status;
  for (const std::exception_ptr& falha : serie)
    ComFalha(falha, [&](const std::exception& pagina) {
      if (quem.empty()) {
        if (const auto* nuvem = dynamic_cast<const EGBRestException*>(&pagina))
          quem = "o " + Nomeado("serviço ZELT", DUDeDFeSSLTexto::HostDaUrl(nuvem->Url()));
        else if (const auto* sefaz = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&pagina))
          quem = Nomeado("a SEFAZ", DUDeDFeSSLTexto::HostDaUrl(sefaz->URL()));
      }
      const std::string recebido = StatusRecebido(pagina);
      if (std::find(status.begin(), status.end(), recebido) == status.end()) status.push_back(recebido);
    });
  return quem + " respondeu " + EmLista(status, " ou ") + ", sem uma resposta do serviço";
}

// The cloud client's failures to connect or to hear an answer begin with the address
// asked, which for the probe is a list of one instant in 2000 and tells the user
// nothing: what they say after it (the service, what happened, what to do).
std::string SemEndereco(const std::string& texto) {
  const std::size_t esquema = texto.find("://");
  const std::size_t fim = esquema == std::string::npos ? esquema : texto.find(' ', esquema);
  if (fim == std::string::npos) return texto;
  std::string resto = base::Trim(texto.substr(fim + 1));
  if (resto.empty()) return texto;
  if (resto[0] >= 'A' && resto[0] <= 'Z') resto[0] = static_cast<char>(resto[0] - 'A' + 'a');
  return resto;
}

// The notes (`quais`) met what `recebidas` says, and the probe made right after them
// failed otherwise: both, the probe told as the check it was.
std::string SondaFalhou(const std::string& recebidas, const std::string& quais, const std::exception& pagina,
                        const std::exception& sonda) {
  const bool sem_resposta =
      dynamic_cast<const EGBRestExceptionTimeout*>(&sonda) || dynamic_cast<const EGBRestExceptionComunicacao*>(&sonda);
  return recebidas + ", " + quais + ", e a " + ConsultaDaSonda(pagina, "em seguida") +
         " falhou: " + (sem_resposta ? SemEndereco(sonda.what()) : VistoNaFalha(sonda, TRepeticao::Nenhuma));
}

// What the run knew of the notes that met the page: nothing (no record is kept), or
// whether every one of them had met it in an earlier run.
enum class TJaFalharam { SemRegistro, NaoTodas, Todas };

// The notes of a series (`quais`, as the message names them) met what `recebidas`
// says, and the service answered its probe, made `quando`: it is there, and fails
// those notes. What a user can do: run the task again, which takes the other notes
// before these (when the run keeps its record), and, if they go on failing, what to
// check and whom to tell.
std::string NotasFalham(const std::exception& pagina, const std::string& recebidas, const std::string& quais,
                        bool uma, const std::string& quando, TJaFalharam ja) {
  const std::string a_quem =
      DaNuvem(pagina) ? "informe o suporte do ZELT, citando essas notas." : "se a SEFAZ do estado anuncia indisponibilidade.";
  std::string conselho;
  switch (ja) {
    case TJaFalharam::SemRegistro:
      conselho = ": está no ar, mas falha nessas notas. Execute a tarefa de novo mais tarde; se persistir, verifique o "
                 "proxy (quando houver) e " + a_quem;
      break;
    case TJaFalharam::NaoTodas:
      conselho = std::string(": está no ar, mas falha nessas notas. Execute a tarefa de novo: ") +
                 (uma ? "essa nota fica" : "essas notas ficam") +
                 " para depois das outras notas pendentes. Se continuarem falhando, verifique o proxy (quando houver) "
                 "e " + a_quem;
      break;
    case TJaFalharam::Todas:
      conselho = std::string(": está no ar, mas falha nessas notas, que já tinham falhado assim em execuções anteriores "
                             "(as notas pendentes que não falharam são tentadas antes delas). Execute a tarefa de novo "
                             "mais tarde; se continuarem falhando, verifique o proxy (quando houver) e ") + a_quem;
      break;
  }
  return recebidas + ", " + quais + ", embora tenha respondido à " + ConsultaDaSonda(pagina, quando) + conselho;
}

TJaFalharam JaFalharam(const TNotasQueFalharam* memoria, bool todas) {
  if (!memoria) return TJaFalharam::SemRegistro;
  return todas ? TJaFalharam::Todas : TJaFalharam::NaoTodas;
}

// The service of a FalhaIncertaDeServico, its host included, without its status: the
// failures of one series.
std::string ServicoIncerto(const std::exception& erro) {
  const std::string incerta = FalhaIncertaDeServico(erro);
  const std::size_t status = incerta.rfind(" HTTP ");
  return status == std::string::npos ? incerta : incerta.substr(0, status);
}

// A note's key, as the records keep it: 44 digits.
bool ChaveDeNota(const std::string& chave) { return chave.size() == 44 && base::IsAllDigits(chave); }

}  // namespace

void SondarSefaz(TOstrelComponentsEmissorDUDe& emissor) {
  TNFeStatusServico& status = emissor.DUDe().WebServices().StatusServico();
  if (status.Executar()) return;
  // 108: stopped for a short while; 109: stopped with no time given. Any other answer
  // is the service's own: it is there.
  if (status.cStat() != 108 && status.cStat() != 109) return;
  std::string motivo = base::Trim(status.xMotivo());
  while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
  throw ESefazParada(Nomeado("a SEFAZ", DUDeDFeSSLTexto::HostDaUrl(status.URL())) +
                     " informa, na consulta de status do serviço, que ele está parado: " +
                     std::to_string(status.cStat()) + " - " + motivo + ".");
}

void SondarNuvem(TVelmoraClient& cliente) {
  const base::TDateTime antes_da_nfce = base::EncodeDate(2000, 1, 1);
  cliente.NFCe().NotaFiscal().DataEmissaoInicio(antes_da_nfce).DataEmissaoFim(antes_da_nfce).List();
}

void RelancarFalhaDaNuvem(IOstrelComponentsLog& log, const EGBRestException& erro) {
  if (!FalhaDeServico(erro) && FalhaIncertaDeServico(erro).empty()) throw erro;
  std::string mensagem = NuvemNaoAtende(erro, ".");
  mensagem[0] = 'O';
  log.Log(mensagem);
  throw erro.WithMessage(mensagem);
}

std::string ChaveNotaQueFalhou(const std::string& chave) { return kPrefixoNotaQueFalhou + chave.substr(0, 43); }

std::string RegistroNotaQueFalhou(const TNotaQueFalhou& nota) {
  return "<notaQueFalhou chave=\"" + nota.chave + "\" execucao=\"" + std::to_string(nota.execucao) + "\"/>";
}

std::optional<TNotaQueFalhou> LerNotaQueFalhou(const std::string& marca, const std::string& registro) {
  const std::string inicio = "<notaQueFalhou chave=\"";
  const std::string meio = "\" execucao=\"";
  const std::string fim = "\"/>";
  if (registro.size() > inicio.size() + 44 + meio.size() + 12 + fim.size() || !registro.starts_with(inicio) ||
      !registro.ends_with(fim))
    return std::nullopt;
  const std::string chave = registro.substr(inicio.size(), 44);
  const std::size_t de = inicio.size() + chave.size();
  if (registro.compare(de, meio.size(), meio) != 0) return std::nullopt;
  const std::string numero = registro.substr(de + meio.size(), registro.size() - de - meio.size() - fim.size());
  // Decimal digits without a leading zero, within the bound.
  if (!ChaveDeNota(chave) || ChaveNotaQueFalhou(chave) != marca || numero.empty() || numero.size() > 12 ||
      !base::IsAllDigits(numero) || numero[0] == '0')
    return std::nullopt;
  return TNotaQueFalhou{chave, std::stoll(numero)};
}

TNotasQueFalharam::TNotasQueFalharam(IOstrelDAOFactory& dao, std::string id_empresa)
    : FDAO(dao), FIdEmpresa(std::move(id_empresa)) {
  std::vector<std::pair<std::string, std::string>> registros;
  try {
    registros = FDAO.IdEmpresa(FIdEmpresa).NotaEletronicaContent()->ListarPorPrefixo(kPrefixoNotaQueFalhou);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // A database that is gone is the run's to tell; a row that cannot be read only
    // leaves the notes in the order they come.
    if (FalhaDeServico(e)) throw;
  }
  std::int64_t maior = 0;
  for (const auto& [marca, registro] : registros) {
    const std::optional<TNotaQueFalhou> nota = LerNotaQueFalhou(marca, registro);
    if (!nota) continue;
    FExecucoes[nota->chave] = nota->execucao;
    maior = std::max(maior, nota->execucao);
  }
  if (!FExecucoes.empty()) Esquecer();
  // Past the bound the numbers start again: the order holds among those of one run.
  FExecucao = maior < kMaiorExecucao ? maior + 1 : 1;
}

void TNotasQueFalharam::Esquecer() {
  try {
    std::set<std::string> mortas;
    const auto cartas = FDAO.IdEmpresa(FIdEmpresa).MensagemMorta()->Tipo(TOstrelTipoMensagem::tmCloud).Listar();
    for (const auto& nota : *cartas) {
      mortas.insert(nota->ChaveEletronica);
      mortas.insert(nota->ChaveContingencia);
    }
    for (auto it = FExecucoes.begin(); it != FExecucoes.end();) {
      if (mortas.count(it->first) || !FDAO.IdEmpresa(FIdEmpresa).NotaEletronica()->SemTarefa(it->first)) {
        ++it;
        continue;
      }
      FDAO.IdEmpresa(FIdEmpresa).NotaEletronicaContent()->Remover(ChaveNotaQueFalhou(it->first));
      it = FExecucoes.erase(it);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // A record left behind only costs its row; a database that is gone is the run's
    // to tell.
    if (FalhaDeServico(e)) throw;
  }
}

std::vector<std::size_t> TNotasQueFalharam::Ordem(const std::vector<std::string>& chaves) const {
  std::vector<std::size_t> ordem(chaves.size());
  for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  const auto execucao = [&](std::size_t i) -> std::int64_t {
    const auto it = FExecucoes.find(chaves[i]);
    return it == FExecucoes.end() ? 0 : it->second;
  };
  std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) { return execucao(a) < execucao(b); });
  return ordem;
}

bool TNotasQueFalharam::FalhouAntes(const std::string& chave) const { return FExecucoes.count(chave) != 0; }

void TNotasQueFalharam::Falhou(const std::string& chave) {
  if (!ChaveDeNota(chave)) return;
  const auto it = FExecucoes.find(chave);
  if (it != FExecucoes.end() && it->second == FExecucao) return;
  FDAO.IdEmpresa(FIdEmpresa).NotaEletronicaContent()->Salvar(ChaveNotaQueFalhou(chave),
                                                              RegistroNotaQueFalhou({chave, FExecucao}));
  FExecucoes[chave] = FExecucao;
}

void TNotasQueFalharam::Passou(const std::string& chave) {
  if (!FExecucoes.count(chave)) return;
  FDAO.IdEmpresa(FIdEmpresa).NotaEletronicaContent()->Remover(ChaveNotaQueFalhou(chave));
  FExecucoes.erase(chave);
}

void TLacoDeNotas::Processar(const std::string& nota, const std::function<void()>& processar,
                             const std::function<void(const std::exception&)>& erro_da_nota, const std::string& chave) {
  FIgnorada = FForaDaFila = FPendente = false;
  try {
    processar();
  } catch (const std::exception& e) {
    Falhou(e, nota, chave);
    erro_da_nota(e);
    return;
  }
  const bool esquecer = FMemoria && !chave.empty() && (FIgnorada ? FForaDaFila : !FPendente);
  if (!FIgnorada) {
    ++FNotas;
    Respondida(nota);
  }
  if (esquecer) Anotar(nota, [&] { FMemoria->Passou(chave); });
}

void TLacoDeNotas::Respondida(const std::string& nota) {
  FServico.clear();
  FSerie.clear();
  FNomes.clear();
  // The failures before it were those notes' own.
  Confirmar(nota);
}

void TLacoDeNotas::Falhou(const std::exception& e, const std::string& nota, const std::string& chave) {
  ++FNotas;
  if (FalhaDeServico(e)) Encerrar(Interrompida(nota, VistoNaFalha(e, TRepeticao::Nenhuma)));
  const std::string servico = ServicoIncerto(e);
  // Its own failure: the service answered it.
  if (servico.empty()) return Respondida(nota);
  if (servico != FServico) {
    // Another service's failure tells nothing of the first's: a series of its own, whose
    // notes wait with those before for a service to answer.
    FServico = servico;
    FSerie.clear();
    FNomes.clear();
    FDoInicio = FNotas == 1;
    FSondaRespondeu = false;
    FTodasJaFalharam = true;
  }
  FSerie.push_back(std::current_exception());
  FNomes.push_back(nota);
  FPendentes.push_back(chave);
  if (!FMemoria || !FMemoria->FalhouAntes(chave)) FTodasJaFalharam = false;
  // The second of the series asked the probe, which answered.
  if (FSerie.size() >= static_cast<std::size_t>(kNotasSoComPagina))
    Encerrar(Interrompida(nota, NotasFalham(e, PaginasRecebidas(FSerie), Quais(), false,
                                            FDoInicio ? "após a segunda nota" : "após a segunda delas",
                                            JaFalharam(FMemoria, FTodasJaFalharam))),
             true, nota);
  if (FSerie.size() == 2) {
    Sondar(nota);
    FSondaRespondeu = true;
    Confirmar(nota);
  }
}

std::string TLacoDeNotas::Quais() const {
  const std::string nomes = EmLista(FNomes);
  if (FNomes.size() == 1) return (FNotas == 1 ? "à única nota tentada (" : "à última nota tentada (") + nomes + ")";
  return base::Format(FDoInicio ? "a cada uma das %d notas tentadas (%s)" : "a cada uma das %d últimas notas tentadas (%s)",
                      {static_cast<int>(FNomes.size()), nomes});
}

void TLacoDeNotas::Concluir() {
  if (!FSerie.empty()) {
    // The run's last notes met the series: the service answers its probe, or the run
    // is not concluded.
    if (!FSondaRespondeu) Sondar({});
    if (FDoInicio)
      ComFalha(FSerie.front(), [&](const std::exception& pagina) {
        Encerrar(NaoConcluida(NotasFalham(pagina, PaginasRecebidas(FSerie), Quais(), FSerie.size() == 1,
                                          FSerie.size() == 1 ? "em seguida" : "após a segunda nota",
                                          JaFalharam(FMemoria, FTodasJaFalharam))),
                 true);
      });
  }
  Confirmar({});
}

void TLacoDeNotas::Sondar(const std::string& nota) {
  // Without a note, the run's last notes met the series and the run is at its end.
  const bool no_fim = nota.empty();
  const auto encerrar = [&](const std::string& visto) {
    Encerrar(no_fim ? NaoConcluida(visto) : Interrompida(nota, visto));
  };
  ComFalha(FSerie.back(), [&](const std::exception& pagina) {
    const std::function<void()>& sonda = DaNuvem(pagina) ? FSondas.nuvem : FSondas.sefaz;
    if (!sonda) {
      if (no_fim) encerrar(VistoNaFalha(pagina, TRepeticao::Nenhuma));
      std::string anterior;
      ComFalha(FSerie[FSerie.size() - 2], [&](const std::exception& e) { anterior = SoStatus(e); });
      encerrar(VistoNaFalha(pagina, TRepeticao::NotaAnterior, anterior == SoStatus(pagina) ? "" : anterior));
    }
    try {
      sonda();
    } catch (const std::exception& e) {
      const std::string incerta = FalhaIncertaDeServico(e);
      bool iguais = !incerta.empty();
      for (const std::exception_ptr& falha : FSerie)
        ComFalha(falha, [&](const std::exception& f) { iguais = iguais && FalhaIncertaDeServico(f) == incerta; });
      if (iguais) encerrar(VistoNaFalha(pagina, no_fim ? TRepeticao::Sonda : TRepeticao::NotaAnteriorESonda));
      // Its status service saying it is stopped names itself.
      if (dynamic_cast<const ESefazParada*>(&e)) encerrar(VistoNaFalha(e, TRepeticao::Nenhuma));
      if (FalhaDeServico(e) || !incerta.empty()) {
        const std::string quais = FSerie.size() == 1
                                      ? (FNotas == 1 ? "à única nota tentada" : "à última nota tentada")
                                      : "a esta nota e à anterior";
        encerrar(SondaFalhou(PaginasRecebidas(FSerie), quais, pagina, e));
      }
      // The service wrote that answer itself (a 4xx, its own error): it is there.
    }
  });
}

void TLacoDeNotas::Confirmar(const std::string& nota) {
  std::vector<std::string> pendentes = std::exchange(FPendentes, {});
  if (!FMemoria) return;
  for (const std::string& chave : pendentes)
    if (!chave.empty()) Anotar(nota, [&] { FMemoria->Falhou(chave); });
}

void TLacoDeNotas::Anotar(const std::string& nota, const std::function<void()>& escrever) {
  try {
    escrever();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (FalhaDeServico(e)) {
      FPendentes.clear();
      const std::string visto = VistoNaFalha(e, TRepeticao::Nenhuma);
      Encerrar(nota.empty() ? NaoConcluida(visto) : Interrompida(nota, visto));
    }
    // The record only orders the notes of later runs: without it they come as they
    // are listed.
    FLog.Log("  Não foi possível registrar na base local as notas que falharam nesta execução (" +
             base::MensagemDaFalha(e) + "); as próximas execuções as tentam na ordem de sempre.");
  }
}

void TLacoDeNotas::Encerrar(const std::string& mensagem, bool confirmar, const std::string& nota) {
  if (confirmar)
    Confirmar(nota);
  else
    FPendentes.clear();
  FLog.Log(mensagem);
  throw base::Exception(mensagem);
}

}  // namespace app
