/*
 * Implements the company-side models. Each Map lists the JSON members of its class, and Assign
 * copies one model into another member by member. The certificate is written to disk for its owner
 * alone, and a token is judged expired against the clock. The person's Assign copies _id and then
 * calls the shared AssignPerson; the company's Assign calls AssignPerson after copying its own
 * members, so _id is copied once in each path.
 */
#include "cloud/models/empresa.h"

#include "base/base64.h"
#include "base/files.h"
#include "base/pastas.h"
#include "base/system.h"
#include "base/text.h"
#include "cloud/models/arquivo.h"

// Outer blanks are trimmed on every store, so this setter and Map's trimmed read agree.
void TVelmoraModeloPessoa::inscricaoEstadual(const std::string& value) { inscricao_estadual_ = base::Trim(value); }

void TVelmoraModeloPessoa::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("nome", nome);
  m.Text("nomeFantasia", nomeFantasia);
  m.Text("numDocumento", numDocumento);
  m.Text("email", email);
  m.Text("dddTelefone", dddTelefone);
  m.Text("telefone", telefone);
  m.Text("inscricaoEstadual", inscricao_estadual_, /*trim=*/true);
  m.Text("inscricaoMunicipal", inscricaoMunicipal);
  m.Text("inscricaoSuframa", inscricaoSuframa);
  m.Object("endereco", endereco);
}

void TVelmoraModeloPessoa::AssignPerson(const TVelmoraModeloPessoa& source) {
  nome = source.nome;
  nomeFantasia = source.nomeFantasia;
  numDocumento = source.numDocumento;
  email = source.email;
  dddTelefone = source.dddTelefone;
  telefone = source.telefone;
  // Goes through the setter, so the copy is trimmed like any other store.
  inscricaoEstadual(source.inscricaoEstadual());
  inscricaoMunicipal = source.inscricaoMunicipal;
  inscricaoSuframa = source.inscricaoSuframa;
  endereco.Assign(source.endereco);
}

void TVelmoraModeloPessoa::Assign(const TVelmoraModeloPessoa& source) {
  _id = source._id;
  AssignPerson(source);
}

void TVelmoraModeloEmpresa::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Enum("regime", regime);
  m.Text("cnae", cnae);
  m.Text("logotipo", logotipo);
  m.Object("cscHomologacao", cscHomologacao);
  m.Object("cscProducao", cscProducao);
  // The base Map runs after the company's own members. Its "_id" is the same member that was
  // already mapped: the writer skips it as already written, and the reader simply reads it again.
  TVelmoraModeloPessoa::Map(m);
}

void TVelmoraModeloEmpresa::Assign(const TVelmoraModeloEmpresa& source) {
  _id = source._id;
  regime = source.regime;
  cnae = source.cnae;
  logotipo = source.logotipo;
  AssignPerson(source);
  cscHomologacao.Assign(source.cscHomologacao);
  cscProducao.Assign(source.cscProducao);
}

void TVelmoraModeloInfoCertificado::Map(TVelmoraJsonMapper& m) {
  m.Text("password", password);
  m.DateTime("dataValidade", dataValidade);
  m.Text("numeroSerie", numeroSerie);
  m.Text("razaoSocial", razaoSocial);
  m.Text("cnpj", cnpj);
  m.Text("emissor", emissor);
  m.Integer("diasParaVencimento", diasParaVencimento);
  m.Boolean("vencido", vencido);
  m.Text("certificado", certificado);
}

void TVelmoraModeloCertificadoDigital::ToBase64() { certificado = TPluginModeloArquivo::ToBase64(fileName); }

void TVelmoraModeloCertificadoDigital::SaveToFile(const std::filesystem::path& file_name) const {
  // The certificate and its key are the shop's signature: the file and the folder
  // made for it are for the owner alone; the folders above it are made as the umask
  // says, and folders that already exist keep their rights.
  if (file_name.has_parent_path()) base::CriarPastas(file_name.parent_path(), base::Acesso::Privada);
  base::WriteFileAtomic(file_name, base::DecodeBase64(certificado), std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_write);
}

bool TVelmoraModeloToken::Expired(const TVelmoraModeloToken* token) {
  // A missing token counts as expired. So does a token whose expirationDate equals the current
  // time exactly.
  return token == nullptr || base::Now() >= token->expirationDate;
}
