/*
 * Out-of-line parts of the NFS-e models: the member maps of the parameters and the service-invoice
 * receipt, and the two helpers of the parameters. Each Map visits members in declared order, with
 * the parameters' extras last as a list. AddExtra keeps that list free of blank or repeated keys,
 * and SetLogotipo fills the private logo, which Map never visits.
 */
#include "cloud/models/nfse.h"

#include "base/text.h"
#include "cloud/models/arquivo.h"

void TVelmoraModeloNFSeParametros::Map(TVelmoraJsonMapper& m) {
  m.Text("seriePrefeitura", seriePrefeitura);
  m.Text("codMunicipio", codMunicipio);
  m.Float("proximoNumLote", proximoNumLote);
  m.Text("_idTipoDCTxTurismo", _idTipoDCTxTurismo);
  m.Text("codItemTxTurismo", codItemTxTurismo);
  m.Float("valorTxTurismo", valorTxTurismo);
  m.Text("emailDestPadrao", emailDestPadrao);
  m.Text("numDocumentoContador", numDocumentoContador);
  m.Boolean("usaDataAtual", usaDataAtual);
  m.Boolean("notaSequencial", notaSequencial);
  m.Boolean("deducao", deducao);
  m.Boolean("possuiRetencao", possuiRetencao);
  m.Boolean("destacaImpFed", destacaImpFed);
  m.Text("codItemServico", codItemServico);
  // Mapped last, through the List template, which wraps the OwningList in an adapter the mapper
  // can count, index and append to.
  m.List("extras", extras);
}

void TVelmoraModeloNFSeParametros::AddExtra(const std::string& chave, const std::string& valor) {
  const std::string key = base::Trim(chave);
  if (key.empty()) return;
  // Linear scan over the extras. For example, an existing chave " ISS " matches a new "iss", so
  // the call returns without adding anything.
  for (const auto& extra : extras) {
    if (base::SameText(base::Trim(extra->chave), key)) return;
  }
  auto* extra = extras.New();
  extra->chave = chave;
  extra->valor = valor;
}

void TVelmoraModeloNFSeParametros::SetLogotipo(const std::filesystem::path& file_name) {
  // If the path exists, only the content of the loaded file model is kept in logotipo_; otherwise
  // the logo set earlier stays.
  if (std::filesystem::exists(file_name)) logotipo_ = TPluginModeloArquivo::LoadFromFile(file_name, false)->content;
}

void TVelmoraModeloNFSeNotaEletronica::Map(TVelmoraJsonMapper& m) {
  m.Text("_id", _id);
  m.Text("RP", RP);
  m.Float("numeroRPSVelmora", numeroRPSVelmora);
  m.Float("idConta", idConta);
  m.Text("serieRP", serieRP);
  m.Text("serieRPS", serieRPS);
  m.Enum("situacaoRP", situacaoRP);
  m.Money("valorTotal", valorTotal);
  m.Text("nomeDestinatario", nomeDestinatario);
  m.Text("numeroDocumentoDestinatario", numeroDocumentoDestinatario);
  m.Text("emailDestinatario", emailDestinatario);
  m.Text("erro", erro);
  m.DateTime("dataErro", dataErro);
  m.Text("protocolo", protocolo);
  m.Text("numeroNFSe", numeroNFSe);
  m.DateTime("dataEmissaoNFSe", dataEmissaoNFSe);
  m.DateTime("dataAutorizacao", dataAutorizacao);
  m.DateTime("dataCancelamento", dataCancelamento);
  m.Text("codVerificacao", codVerificacao);
  m.Text("chaveCancelamento", chaveCancelamento);
  m.Enum("situacao", situacao);
}
