/*
 * Reads, counts and deletes one company's dead messages, stored as JSON text in the table the
 * message type selects. Tipo picks the table and IdEmpresa the company, and both must be set
 * before Listar, Quantidade or Remover. Listed rows are parsed into note records, and deletion
 * finds its rows by matching the key members as text with like patterns.
 */
#include <nlohmann/json.hpp>

#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "base/datetime.h"
#include "base/text.h"

namespace app {
namespace {

// A member's text: strings as they are, numbers and booleans as JSON writes them,
// anything else (absent, null, nested) as the empty text.
std::string Texto(const nlohmann::json& message, const char* member) {
  // A missing member and a present null both give the empty text, so callers cannot tell them
  // apart.
  const auto it = message.find(member);
  if (it == message.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // dump writes the value as JSON does: 12 gives "12", 1.5 gives "1.5", true gives "true", text
  // that StrToFloatDef or StrToIntDef can then read.
  if (it->is_number() || it->is_boolean()) return it->dump();
  return {};
}

base::TDateTime Data(const std::string& text) {
  base::TDateTime value = 0;
  // A date without a time (ten characters) gets midnight appended so the ISO 8601 parser accepts
  // it; text that still fails to parse gives 0.
  const std::string full = text.size() == 10 ? text + "T00:00:00" : text;
  return base::TryParseIso8601(full, value) ? value : 0;
}

class TOstrelDAOMensagemMorta : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAOMensagemMorta> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  IOstrelDAOMensagemMorta& Tipo(TOstrelTipoMensagem value) override {
    FTipo = value;
    return *this;
  }

  // Counts with the same condition before deleting, so it returns false and runs no delete when
  // nothing matches; the condition is appended again for the delete statement.
  bool Remover(const std::string& chave, const std::string& chave_contingencia) override {
    Query().SQL("select count(*) as Qtde from " + Tabela());
    Condicao(chave, chave_contingencia);
    auto rows = Query().Open();
    rows->First();
    if (rows->FieldByName("Qtde").AsInteger() == 0) return false;
    Query().SQL("delete from " + Tabela());
    Condicao(chave, chave_contingencia);
    Query().ExecSQL();
    return true;
  }

  std::unique_ptr<TOstrelListaNotas> Listar() override {
    Query()
        .SQL("select Mensagem from " + Tabela())
        .SQL("where " + MesmoId("IdEmpresa", ":idEmpresa"))
        .ParamAsString("idEmpresa", FIdEmpresa);
    return AbrirLista();
  }

  int Quantidade() override {
    Query()
        .SQL("select count(*) as Qtde from " + Tabela())
        .SQL("where " + MesmoId("IdEmpresa", ":idEmpresa"))
        .ParamAsString("idEmpresa", FIdEmpresa);
    auto rows = Query().Open();
    rows->First();
    return rows->FieldByName("Qtde").AsInteger();
  }

 protected:
  std::unique_ptr<TOstrelModeloNotaEletronica> DataSetToObject(db::ResultSet& rows) override {
    // One unreadable message must not hide the others: text that is not a JSON
    // object, or a message without a key, is passed over.
    const auto message = nlohmann::json::parse(rows.FieldByName("Mensagem").AsString(), nullptr, false);
    if (!message.is_object()) return nullptr;
    auto n = std::make_unique<TOstrelModeloNotaEletronica>();
    n->ChaveEletronica = Texto(message, "chaveEletronica");
    if (n->ChaveEletronica.empty()) return nullptr;
    n->IdEmpresa = Texto(message, "idEmpresa");
    n->NumeroRP = Texto(message, "RP");
    n->Serie = Texto(message, "serie");
    n->NumeroNota = base::StrToFloatDef(Texto(message, "numeroNota"), 0);
    n->DataEmissao = Data(Texto(message, "dataEmissao"));
    n->ValorTotal = base::StrToFloatDef(Texto(message, "valorTotal"), 0);
    n->FormaEmissao = Texto(message, "formaEmissao");
    n->Status = base::StrToIntDef(Texto(message, "status"), 0);
    n->Protocolo = Texto(message, "protocolo");
    n->ChaveContingencia = Texto(message, "chaveContingencia");
    n->PathXml = Texto(message, "pathXml");
    n->PathXmlEnvio = Texto(message, "pathXmlEnvio");
    n->PathXmlContingencia = Texto(message, "pathXmlContingencia");
    n->Ambiente = EnumNameToAmbiente(Texto(message, "ambiente"));
    return n;
  }

 private:
  std::string Tabela() const { return TipoMensagemToTabela(FTipo); }

  // The like-alternatives stay inside the company: the member as compact JSON
  // writes it, by access key or by contingency key.
  void Condicao(const std::string& chave, const std::string& chave_contingencia) {
    db::Query& q = Query();
    q.SQL("where " + MesmoId("IdEmpresa", ":idEmpresa"));
    if (chave_contingencia.empty()) {
      q.SQL("and Mensagem like :chaveEletronica");
    } else {
      // With contingency key K the pattern is %"chaveContingencia":"K"%, and a message matching
      // either key is taken.
      q.SQL("and (Mensagem like :chaveEletronica").SQL("  or Mensagem like :chaveContingencia)");
      q.ParamAsString("chaveContingencia", "%\"chaveContingencia\":\"" + chave_contingencia + "\"%");
    }
    // These two parameters are set after the branch, so both forms of the condition get them.
    q.ParamAsString("idEmpresa", FIdEmpresa).ParamAsString("chaveEletronica", "%\"chaveEletronica\":\"" + chave + "\"%");
  }

  // tmLocal until Tipo is called.
  TOstrelTipoMensagem FTipo = TOstrelTipoMensagem::tmLocal;
};

}  // namespace

std::shared_ptr<IOstrelDAOMensagemMorta> NewOstrelDAOMensagemMorta(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAOMensagemMorta>(std::move(components));
}

}  // namespace app
