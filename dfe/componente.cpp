/*
 * The DF-e component's common base: it builds its settings through a factory, then its SSL layer
 * from those settings. It routes log lines and errors through an optional handler, writes XML
 * files as UTF-8 (overwriting, or under a free name), finds schema files by name and version, and
 * hands mail to an attached sender. The schema file list is cached for one schema folder and
 * rebuilt when that setting changes. Errors are thrown only when no log handler marks them
 * handled, so a caller with a handler may see a false or empty result instead.
 */
#include "dfe/componente.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/numfmt.h"
#include "base/system.h"
#include "base/text.h"
#include "base/text_file.h"
#include "dfe/messages/leitura.h"
#include "dfe/texto_xml.h"
#include "nfe/xml/xml_esquemas.h"

namespace fs = std::filesystem;

namespace {

// The default factory: general settings that hold a pointer back to their component.
std::unique_ptr<TConfiguracoes> ConfiguracoesGerais(TDUDeDFe& owner) {
  return std::make_unique<TConfiguracoes>(&owner);
}

// The bytes Gravar writes: UTF-8 with a UTF-8 declaration.
std::string ConteudoParaGravar(std::string_view conteudo, bool ConteudoEhUTF8) {
  // The "<-><->" marker is dropped from the text before anything else.
  std::string texto = base::ReplaceAll(conteudo, "<-><->", "");
  // Text that already declares UTF-8, or that is not UTF-8, is left to DUDeTextoXML::ParaUTF8;
  // only UTF-8 text without that declaration gets ours added below.
  if (base::XmlDeclaresUtf8(texto) || !ConteudoEhUTF8) return DUDeTextoXML::ParaUTF8(texto);
  // A declaration of its own at the start would follow ours and break the document.
  const std::string_view inicio = base::TrimmedView(texto);
  if (inicio.starts_with("<?xml")) texto = DUDeTextoXML::SemDeclaracao(texto);
  return std::string(DFeLeitura::kDeclaracaoXML) + texto;
}

// Writes the bytes under a name no file has yet: the name itself, else with "-2",
// "-3" ... before the extension. The file appears whole (written aside, then linked
// in place, which fails instead of replacing a file that appeared meanwhile).
fs::path GravarEmNomeLivre(const fs::path& arquivo, const std::string& bytes) {
  const fs::path pasta = arquivo.parent_path();
  // The temporary file sits in the same folder, so the hard link below stays on one filesystem;
  // the dot hides it, and the GUID's letters and digits keep two writers of one name apart.
  const fs::path temporario = pasta / ("." + arquivo.filename().string() + ".novo" +
                                       base::SomenteLetrasNumeros(base::NewGuidText()));
  base::WriteFileAtomic(temporario, bytes);
  // Tries up to 1,000 names: for "nota.xml", first "nota.xml", then "nota-2.xml", "nota-3.xml" and
  // so on.
  for (int n = 1; n <= 1000; ++n) {
    const fs::path candidato =
        n == 1 ? arquivo : pasta / (arquivo.stem().string() + "-" + std::to_string(n) + arquivo.extension().string());
    // link() fails with EEXIST when the name is taken, so an existing file is never replaced; on
    // success the temporary name is dropped and the file keeps only the new one.
    if (::link(temporario.c_str(), candidato.c_str()) == 0) {
      fs::remove(temporario);
      return candidato;
    }
    if (errno != EEXIST) {
      // errno is saved before the cleanup below can change it.
      const int erro = errno;
      std::error_code ec;
      fs::remove(temporario, ec);
      throw base::Exception(base::MensagemErroArquivo("criar o arquivo", candidato, erro, true));
    }
  }
  // All 1,000 names were taken: the temporary file is removed without letting a failure there hide
  // the error.
  std::error_code ec;
  fs::remove(temporario, ec);
  throw base::Exception("Não foi possível criar o arquivo \"" + arquivo.string() +
                        "\": a pasta já tem mil arquivos com esse nome e os seus números. Mova os antigos para outra "
                        "pasta e tente de novo.");
}

// Two versions compare in hundredths, the precision their texts are written with.
long long Centesimos(double versao) { return std::llround(versao * 100); }

}  // namespace

TDUDeDFe::TDUDeDFe() : TDUDeDFe(ConfiguracoesGerais) {}

// Settings must exist before SSL is built from them, so the factory runs first.
TDUDeDFe::TDUDeDFe(CriarObjetoConfiguracoes criar) : FPSeparadorVersaoSchema("_v") {
  FConfiguracoes = criar(*this);
  FSSL = std::make_unique<TDFeSSL>();

  // From here on the settings' setters keep SSL in step.
  const TCertificadosConf& certificados = FConfiguracoes->Certificados();
  FSSL->SetURLPFX(certificados.URLPFX());
  FSSL->SetArquivoPFX(certificados.ArquivoPFX());
  FSSL->SetDadosPFX(certificados.DadosPFX());
  FSSL->SetNumeroSerie(certificados.NumeroSerie());
  FSSL->SetSenha(certificados.Senha());
  FSSL->SetNameSpaceURI(GetNameSpaceURI());
  const TWebServicesConf& ws = FConfiguracoes->WebServices();
  FSSL->SetProxyHost(ws.ProxyHost());
  FSSL->SetProxyPass(ws.ProxyPass());
  FSSL->SetProxyPort(ws.ProxyPort());
  FSSL->SetProxyUser(ws.ProxyUser());
  FSSL->SetTimeOut(ws.TimeOut());
  FSSL->SetTimeOutPorThread(ws.TimeOutPorThread());
  FSSL->SetSSLType(ws.SSLType());
  FSSL->SetArquivoCA(ws.ArquivoCA());
  FSSL->SetVerificarCertificadoServidor(ws.VerificarCertificadoServidor());
  const TGeralConf& geral = FConfiguracoes->Geral();
  FSSL->SetSSLCryptLib(geral.SSLCryptLib());
  FSSL->SetSSLHttpLib(geral.SSLHttpLib());
  FSSL->SetSSLXmlSignLib(geral.SSLXmlSignLib());

  FPIniParams.SetNome(FConfiguracoes->Arquivos().IniServicos());
}

// SSL goes first and the settings last.
TDUDeDFe::~TDUDeDFe() {
  FSSL.reset();
  FListaDeSchemas.clear();
  FConfiguracoes.reset();
}

// ---- log and errors

void TDUDeDFe::FazerLog(const std::string& Msg, bool& Tratado) {
  // Tratado is reset so that a caller sees false when the message is empty or there is no handler.
  Tratado = false;
  if (!Msg.empty() && FOnGerarLog) FOnGerarLog(Msg, Tratado);
}

void TDUDeDFe::FazerLog(const std::string& Msg) {
  bool tratado = false;
  FazerLog(Msg, tratado);
}

void TDUDeDFe::GerarException(const std::string& Msg, const std::exception* E) {
  std::string texto = Msg;
  // The exception's text follows Msg on a new line, or stands alone when Msg is empty.
  if (E) texto = Msg.empty() ? std::string(E->what()) : Msg + "\r\n" + E->what();
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  // A handler that marks the message handled swallows the error, and the caller goes on.
  if (!tratado) throw EDUDeDFeException(texto);
}

// ---- files

bool TDUDeDFe::Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view Pasta,
                      bool ConteudoEhUTF8) {
  std::string gravado;
  return GravarComo(NomeArquivo, ConteudoXML, Pasta, ConteudoEhUTF8, true, gravado);
}

std::string TDUDeDFe::GravarSemSobrescrever(std::string_view NomeArquivo, std::string_view ConteudoXML,
                                            std::string_view Pasta, bool ConteudoEhUTF8) {
  std::string gravado;
  GravarComo(NomeArquivo, ConteudoXML, Pasta, ConteudoEhUTF8, false, gravado);
  return gravado;
}

bool TDUDeDFe::GravarComo(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view Pasta,
                          bool ConteudoEhUTF8, bool Sobrescrever, std::string& Gravado) {
  // Cleared first, so Gravado is empty after any failure.
  Gravado.clear();
  try {
    const fs::path nome{std::string(NomeArquivo)};
    // A name such as "pasta/" has no file name.
    if (nome.filename().empty()) throw EDUDeDFeException("Nome de arquivo não informado");
    // A folder in the name wins over Pasta, and Pasta wins over the PathSalvar setting; a blank
    // value falls through to the next one.
    std::string pasta = nome.parent_path().string();
    if (pasta.empty()) pasta = std::string(Pasta);
    if (base::Trim(pasta).empty()) pasta = FConfiguracoes->Arquivos().PathSalvar();
    pasta = base::Trim(pasta);
    std::error_code erro;
    fs::create_directories(pasta, erro);
    if (erro) throw base::Exception(base::MensagemErroArquivo("criar a pasta", pasta, erro.value(), true));
    const fs::path arquivo = fs::path(pasta) / nome.filename();
    // An exception from here on is a failure to save; it goes through the handlers below.
    const std::string bytes = ConteudoParaGravar(ConteudoXML, ConteudoEhUTF8);
    if (Sobrescrever) {
      base::WriteFileAtomic(arquivo, bytes);
      Gravado = arquivo.string();
    } else {
      Gravado = GravarEmNomeLivre(arquivo, bytes).string();
    }
    return true;
  } catch (const EDUDeDFeException& e) {
    bool tratado = false;
    FazerLog("ERRO: " + e.Message(), tratado);
    if (!tratado) throw;
  } catch (const std::exception& e) {
    GerarException("Erro ao salvar.", &e);
  }
  return false;
}

// ---- schema files

std::string TDUDeDFe::VersaoTextoDoArquivoSchema(const std::string& NomeArquivo) const {
  // With the "_v" separator, "nfe_v4.00.xsd" gives "4.00"; without ".xsd" after it, the rest of
  // the name is returned.
  const std::size_t inicio = NomeArquivo.find(FPSeparadorVersaoSchema);
  if (inicio == std::string::npos) return "";
  const std::size_t depois = inicio + FPSeparadorVersaoSchema.size();
  const std::size_t fim = NomeArquivo.find(".xsd", depois);
  return NomeArquivo.substr(depois, fim == std::string::npos ? std::string::npos : fim - depois);
}

std::string TDUDeDFe::VersaoParaTexto(double Versao) const {
  // Two decimals with '.', so 4 gives "4.00"; zero or a negative value gives empty text.
  return Versao > 0 ? base::FormatDecimal(Versao, 2, '.') : "";
}

double TDUDeDFe::TextoParaVersao(const std::string& texto) const {
  double versao = 0;
  // A comma is accepted as the decimal mark; text that does not parse, or parses to infinity or
  // NaN, reads as 0.
  if (!base::TryStrToFloat(base::ReplaceAll(base::Trim(texto), ",", "."), versao, '.') || !std::isfinite(versao)) {
    return 0;
  }
  return versao;
}

std::string TDUDeDFe::LocalizarArquivoSchema(const std::string& NomeSchema, double& Versao) {
  if (NomeSchema.empty()) return "";
  const std::string pasta = FConfiguracoes->Arquivos().PathSchemas();
  // A changed schema folder invalidates the cached list.
  if (pasta != FPathSchemas) {
    FListaDeSchemas.clear();
    FPathSchemas = pasta;
  }
  if (FListaDeSchemas.empty()) {
    // The schemas the program registered for the folder are those its validations
    // read, whatever the folder holds.
    if (const auto registrados = nfe_xml::EsquemasRegistrados(pasta)) {
      for (const auto& esquema : *registrados)
        if (base::EndsText(".xsd", esquema.first)) FListaDeSchemas.push_back(esquema.first);
    } else {
      std::error_code erro;
      // A folder that cannot be read ends the listing quietly; an empty list then raises below.
      for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        const std::string nome = it->path().filename().string();
        if (base::EndsText(".xsd", nome)) FListaDeSchemas.push_back(nome);
      }
    }
    if (FListaDeSchemas.empty()) {
      throw EDUDeDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
    }
    // Sorted without regard to case, so the scan below meets names in a stable order.
    std::stable_sort(FListaDeSchemas.begin(), FListaDeSchemas.end(),
                     [](const std::string& a, const std::string& b) { return base::CompareText(a, b) < 0; });
  }

  // Versao 0 asks for the name without a version.
  const std::string candidato =
      Versao == 0 ? NomeSchema + ".xsd" : NomeSchema + FPSeparadorVersaoSchema + VersaoParaTexto(Versao) + ".xsd";
  std::string resultado;
  double encontrada = 0;
  const auto exato = std::find_if(FListaDeSchemas.begin(), FListaDeSchemas.end(),
                                  [&](const std::string& nome) { return base::SameText(nome, candidato); });
  if (exato != FListaDeSchemas.end()) {
    resultado = *exato;
    encontrada = Versao;
  } else if (Versao > 0) {
    const std::string prefixo = NomeSchema + FPSeparadorVersaoSchema;
    for (const std::string& nome : FListaDeSchemas) {
      if (!nome.starts_with(prefixo)) continue;
      const double versao = TextoParaVersao(VersaoTextoDoArquivoSchema(nome));
      if (versao > 0 && Centesimos(versao) > Centesimos(encontrada) && Centesimos(versao) <= Centesimos(Versao)) {
        encontrada = versao;
        resultado = nome;
      }
    }
  }
  // Versao comes back as the version found, or 0 when there is none. The folder is joined to the
  // name as text, so it must end in a separator.
  Versao = encontrada;
  return resultado.empty() ? resultado : pasta + resultado;
}

// ---- mail

void TDUDeDFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                           const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                           std::istream* StreamNFe, const std::string& NomeArq,
                           const std::vector<std::string>& sReplyTo, const std::vector<std::string>& sBCC) {
  // The sender is held weakly; one destroyed or never attached reads as absent.
  const std::shared_ptr<IDUDeMail> mail = MAIL();
  if (!mail) throw EDUDeDFeException("Componente DUDeMail não associado");
  mail->Limpar();
  mail->AdicionarDestinatario(sPara);
  mail->SetAssunto(sAssunto);
  if (!sMensagem.empty()) {
    mail->SetCorpo(sMensagem);
    // The plain-text body drops every character from '<' to '>' inclusive, so "<b>Olá</b>" becomes
    // "Olá".
    std::string semMarcacao;
    bool dentro = false;
    for (const char c : sMensagem) {
      if (c == '<') dentro = true;
      if (!dentro) semMarcacao += c;
      if (c == '>') dentro = false;
    }
    mail->SetCorpoAlternativo(semMarcacao);
  }
  // The previous message's attachments are cleared before the stream and files are added.
  mail->LimparAnexos();
  if (StreamNFe) mail->AdicionarAnexo(*StreamNFe, NomeArq);
  for (const std::string& anexo : Anexos) mail->AdicionarAnexoArquivo(anexo);
  for (const std::string& copia : sCC) mail->AdicionarCopia(copia);
  for (const std::string& oculta : sBCC) mail->AdicionarCopiaOculta(oculta);
  for (const std::string& responder : sReplyTo) mail->AdicionarResponderPara(responder);
  mail->Enviar();
}

// ---- the distribution answer's owner

bool TDUDeDFe::SalvarArquivos() const { return FConfiguracoes->Arquivos().Salvar(); }

std::string TDUDeDFe::GetPathDownload(std::string_view xNome, std::string_view CNPJ, std::string_view IE,
                                      base::TDateTime Data) {
  // The download folder is worked out by the settings; this method only forwards the text
  // arguments as strings.
  return FConfiguracoes->Arquivos().GetPathDownload(std::string(xNome), std::string(CNPJ), std::string(IE), Data);
}

std::string TDUDeDFe::GetPathDownloadEvento(TDUDeTipoEvento tipoEvento, std::string_view xNome,
                                            std::string_view CNPJ, std::string_view IE, base::TDateTime Data) {
  return FConfiguracoes->Arquivos().GetPathDownloadEvento(tipoEvento, std::string(xNome), std::string(CNPJ),
                                                          std::string(IE), Data);
}
