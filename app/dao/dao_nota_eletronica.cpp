/*
 * Reads and writes the company's electronic notes in nfce_notaeletronica and their stored XML in
 * nfce_notaeletronica_content. Most methods build one statement on the base's kept query and
 * either open it into records through DataSetToObject, walk it row by row, or execute it. Shared
 * pieces (kColunas, ConsultaPendentes, Periodo) append lines to the same statement, so they must
 * be called in the statement's order; Periodo ends with the order by and comes last. Every
 * statement is limited to the company set by IdEmpresa, except Inserir, which takes the company
 * from the note. Stored XML is Base64 text, decoded and turned into UTF-8 unless the document
 * declares another encoding.
 */
#include <algorithm>

#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "base/base64.h"
#include "base/text.h"
#include "base/text_file.h"

namespace app {
namespace {

// Only the first line of a select: each caller adds its further columns after the trailing comma.
// So the columns DataSetToObject reads only when present (PathXmlContingencia, Protocolo,
// FormaEmissao) are there only where a caller adds them.
constexpr const char* kColunas =
    "select idEmpresa, rp, serie, numeroNota, dataEmissao, valorTotal, chaveEletronica, situacao,";

class TOstrelDAONotaEletronica : public TOstrelDAOBaseEmpresa<TOstrelModeloNotaEletronica, IOstrelDAONotaEletronica> {
 public:
  using TOstrelDAOBaseEmpresa::TOstrelDAOBaseEmpresa;

  // ConsultaPorPeriodo has already added the company, the dates and the order by note number.
  std::unique_ptr<TOstrelListaNotas> ListarPorPeriodo(base::TDateTime inicio, base::TDateTime fim) override {
    ConsultaPorPeriodo(inicio, fim);
    return AbrirLista();
  }

  // Row by row: the period's rows are never all held at once beside the list.
  std::unique_ptr<TOstrelListaNotasPeriodo> ListarPorPeriodoCompacto(base::TDateTime inicio,
                                                                     base::TDateTime fim) override {
    ConsultaPorPeriodo(inicio, fim);
    auto lista = std::make_unique<TOstrelListaNotasPeriodo>();
    // Each row becomes a plain TOstrelNotaPeriodo added by value; unlike ListarPorPeriodo no
    // owning record is made per row.
    Query().ForEachRow([&](db::ResultSet& row) {
      // As DataSetToObject reads them: a column the database holds as a number is its text.
      const std::string textos[] = {
          row.FieldByName("IdEmpresa").AsString(),         row.FieldByName("RP").AsString(),
          row.FieldByName("Serie").AsString(),             row.FieldByName("ChaveEletronica").AsString(),
          row.FieldByName("ChaveContingencia").AsString(), row.FieldByName("PathXml").AsString(),
          row.FieldByName("PathXmlEnvio").AsString()};
      TOstrelNotaPeriodo n;
      n.IdEmpresa = textos[0];
      n.NumeroRP = textos[1];
      n.Serie = textos[2];
      n.ChaveEletronica = textos[3];
      n.ChaveContingencia = textos[4];
      n.PathXml = textos[5];
      n.PathXmlEnvio = textos[6];
      n.NumeroNota = row.FieldByName("NumeroNota").AsFloat();
      n.ValorTotal = row.FieldByName("ValorTotal").AsFloat();
      n.DataEmissao = row.FieldByName("DataEmissao").AsDateTime();
      StrToSituacaoNotaEletronica(n.Situacao, row.FieldByName("Situacao").AsString());
      n.Ambiente = StrToAmbiente(row.FieldByName("Ambiente").AsString());
      lista->Add(n);
    });
    return lista;
  }

  // Only authorized notes with a contingency key; the key is tested for both null and empty text,
  // so a note stored with either counts as having none.
  std::unique_ptr<TOstrelListaNotas> ListarAutorizadasContingencia(base::TDateTime inicio,
                                                                   base::TDateTime fim) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and situacao = 'AUTORIZADA'")
        .SQL("and chaveContingencia is not null")
        .SQL("and chaveContingencia <> ''");
    // The statement is complete only once Periodo adds the date lines, the order by numeroNota and
    // the idEmpresa parameter.
    return AbrirPeriodo(inicio, fim);
  }

  // The same statement as ListarAutorizadasContingencia without the key condition, so notes with
  // and without a contingency key are both listed.
  std::unique_ptr<TOstrelListaNotas> ListarAutorizadas(base::TDateTime inicio, base::TDateTime fim) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and situacao = 'AUTORIZADA'");
    return AbrirPeriodo(inicio, fim);
  }

  // ConsultaPendentes sets the environment; Periodo adds the dates, the order and the company
  // parameter.
  std::unique_ptr<TOstrelListaNotas> ListarPendentesContingencia(TNFCeAmbiente ambiente, base::TDateTime inicio,
                                                                 base::TDateTime fim) override {
    ConsultaPendentes(ambiente);
    return AbrirPeriodo(inicio, fim);
  }

  std::unique_ptr<TOstrelModeloNotaEletronica> PendenteContingencia(TNFCeAmbiente ambiente,
                                                                    const std::string& chave) override {
    // No Periodo here, so the company parameter, which Periodo would otherwise set, is given
    // directly.
    ConsultaPendentes(ambiente)
        .SQL("and chaveEletronica = :chaveEletronica")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave);
    return AbrirObjeto();
  }

  // nullif turns an empty protocol or path into null so coalesce keeps the stored value: protocolo
  // '' leaves the old protocol, 'P' replaces it. The row is found by its registered key and then
  // gets the authorized key, so the note's stored key may change here.
  bool AtualizarAutorizada(const std::string& chave_registro, const std::string& chave_autorizada, int status,
                           const std::string& protocolo, const std::string& path_xml) override {
    // A driver that does not say how many rows it changed (-1) is not said to have
    // changed none.
    return Query()
        .SQL("update nfce_notaeletronica")
        .SQL("set situacao = :situacao, status = :status, chaveEletronica = :chaveAutorizada,")
        .SQL("  protocolo = coalesce(nullif(:protocolo, ''), protocolo),")
        .SQL("  pathXml = coalesce(nullif(:pathXml, ''), pathXml),")
        .SQL("  erro = null, dataErro = null")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveRegistro")
        .ParamAsString("situacao", SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica::snAutorizada))
        .ParamAsInteger("status", status)
        .ParamAsString("chaveAutorizada", chave_autorizada)
        .ParamAsString("protocolo", protocolo)
        .ParamAsString("pathXml", path_xml)
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveRegistro", chave_registro)
        .ExecSQL() != 0;
  }

  // Both ends are included: numbers 5 to 7 list notes 5, 6 and 7 of the series and environment, by
  // number. The extra columns let DataSetToObject fill the contingency path, protocol and emission
  // form.
  std::unique_ptr<TOstrelListaNotas> ListarPorFaixa(TNFCeAmbiente ambiente, const std::string& serie,
                                                     int numero_inicial, int numero_final) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio, pathXmlContingencia, protocolo, formaEmissao")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and serie = :serie")
        .SQL("and numeroNota between :numeroInicial and :numeroFinal")
        .SQL("order by numeroNota")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ParamAsString("serie", serie)
        .ParamAsInteger("numeroInicial", numero_inicial)
        .ParamAsInteger("numeroFinal", numero_final);
    return AbrirLista();
  }

  // Marks every note of the series and environment in the range, both ends included, as
  // inutilizada and clears its error. Unlike AtualizarAutorizada, protocol and path are replaced
  // even by empty text. Numbers with no row are not touched, and the count of changed rows is not
  // returned.
  void InutilizarFaixa(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial, int numero_final,
                       const std::string& protocolo, const std::string& path_xml) override {
    Query()
        .SQL("update nfce_notaeletronica")
        .SQL("set situacao = :situacao, protocolo = :protocolo, pathXml = :pathXml,")
        .SQL("  erro = null, dataErro = null")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and serie = :serie")
        .SQL("and numeroNota between :numeroInicial and :numeroFinal")
        .ParamAsString("situacao", SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica::snInutilizada))
        .ParamAsString("protocolo", protocolo)
        .ParamAsString("pathXml", path_xml)
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ParamAsString("serie", serie)
        .ParamAsInteger("numeroInicial", numero_inicial)
        .ParamAsInteger("numeroFinal", numero_final)
        .ExecSQL();
  }

  // The update sets the key to itself, so no value changes, yet the statement still needs the
  // database to accept a write; a key with no row changes nothing and is not treated as a failure.
  void ConferirGravacao(const std::string& chave) override {
    // The transaction connects first, and so again when the file at the database's
    // name is no longer the one the connection has open.
    db::Transaction transacao(*FComponents->Connection()->Connection());
    Query()
        .SQL("update nfce_notaeletronica set chaveEletronica = chaveEletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveEletronica")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave)
        .ExecSQL();
    // Left without a commit: rolled back.
  }

  // True when any row changed; a driver's -1 counts as changed, as in AtualizarAutorizada.
  bool MarcarIntegrada(TNFCeAmbiente ambiente, const std::string& chave) override {
    return Query()
        .SQL("update nfce_notaeletronica set Integrado = 1")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveEletronica")
        .SQL("and ambiente = :ambiente")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ExecSQL() != 0;
  }

  // True only when the company has at least one row with the key as access or contingency key and
  // none of them is still open; no row at all gives false.
  bool SemTarefa(const std::string& chave) override {
    Query()
        .SQL("select Id, Ambiente, Situacao, ChaveEletronica, Integrado from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and (chaveEletronica = :chave or chaveContingencia = :chave)")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chave", chave);
    bool alguma = false;
    bool aberta = false;
    Query().ForEachRow([&](db::ResultSet& row) {
      alguma = true;
      // A row matched only through chaveContingencia makes the key known but is not judged.
      if (row.FieldByName("ChaveEletronica").AsString() != chave) return;
      TNFCeSituacaoNotaEletronica situacao = TNFCeSituacaoNotaEletronica::snEmAberto;
      StrToSituacaoNotaEletronica(situacao, row.FieldByName("Situacao").AsString());
      const bool encerrada = situacao == TNFCeSituacaoNotaEletronica::snCancelada ||
                             situacao == TNFCeSituacaoNotaEletronica::snDenegada ||
                             situacao == TNFCeSituacaoNotaEletronica::snInutilizada;
      const TNFCeAmbiente ambiente = StrToAmbiente(row.FieldByName("Ambiente").AsString());
      // IdNotaInserida recomputes the id Inserir gives this key; comparing normalized forms
      // ignores braces and case of the stored id.
      const bool inserida_aqui = IdNormalizado(row.FieldByName("Id").AsString()) ==
                                 IdNormalizado(IdNotaInserida(FIdEmpresa, ambiente, chave));
      const bool integrada = row.FieldByName("Integrado").AsInteger() != 0;
      // Example: CANCELADA, Integrado 0 and the id Inserir gives: still open; the same row with
      // another id: not open; any row with Integrado 1: not open.
      if (!integrada && (!encerrada || inserida_aqui)) aberta = true;
    });
    return alguma && !aberta;
  }

  // Inserts only when no row of the company and environment has the key, checked in the same
  // statement, so inserting the same note again changes nothing and returns false. The company
  // comes from the note, not from IdEmpresa, and Integrado starts at 0. The id is derived from
  // company, environment and key, which SemTarefa and the ERP import recompute to recognise rows
  // made here.
  bool Inserir(const TOstrelModeloNotaEletronica& nota) override {
    return Query()
               .SQL("insert into nfce_notaeletronica (")
               .SQL("  Id, IdEmpresa, Ambiente, RP, Serie, NumeroNota, dataEmissao, ValorTotal,")
               .SQL("  FormaEmissao, Situacao, ChaveEletronica, Status, Protocolo, PathXml, Integrado)")
               .SQL("select")
               .SQL("  :id, :idEmpresa, :ambiente, :rp, :serie, :numeroNota, :dataEmissao, :valorTotal,")
               .SQL("  :formaEmissao, :situacao, :chaveEletronica, :status, :protocolo, :pathXml, 0")
               .SQL("where not exists (")
               .SQL("  select 1 from " + Query().GetDialect().HeldRange("nfce_notaeletronica"))
               .SQL("  where chaveEletronica = :chaveEletronica")
               .SQL("  and " + MesmoId("idEmpresa", ":idEmpresa"))
               .SQL("  and ambiente = :ambiente)")
               .ParamAsString("id", IdNotaInserida(nota.IdEmpresa, nota.Ambiente, nota.ChaveEletronica))
               .ParamAsString("idEmpresa", nota.IdEmpresa)
               .ParamAsString("ambiente", AmbienteToStr(nota.Ambiente))
               .ParamAsString("rp", nota.NumeroRP)
               .ParamAsString("serie", nota.Serie)
               .ParamAsFloat("numeroNota", nota.NumeroNota)
               .ParamAsDateTime("dataEmissao", nota.DataEmissao)
               .ParamAsFloat("valorTotal", nota.ValorTotal)
               .ParamAsString("formaEmissao", nota.FormaEmissao)
               .ParamAsString("situacao", SituacaoNotaEletronicaToStr(nota.Situacao))
               .ParamAsString("chaveEletronica", nota.ChaveEletronica)
               .ParamAsInteger("status", nota.Status)
               .ParamAsString("protocolo", nota.Protocolo)
               .ParamAsString("pathXml", nota.PathXml)
               .ExecSQL() != 0;
  }

  // Unlike XmlStreamPorChave the result is always converted to UTF-8 and has no line breaks,
  // whatever encoding the document declares.
  std::string XmlPorChave(const std::string& chave) override {
    // The line breaks go once the text is decoded: in UTF-16 a byte of their value
    // may be half of another character.
    return base::RemoveLineBreaks(base::XmlBytesToUtf8Document(Decodificado(chave, ConteudoArmazenado(chave), false)));
  }

  // Content that decodes to nothing but whitespace or control bytes gives nullopt.
  std::optional<std::string> XmlStreamPorChave(const std::string& chave) override {
    return XmlDoConteudo(chave, ConteudoArmazenado(chave));
  }

  // Calls `cada` with each note of the period, by note number, and its XML as XmlStreamPorChave
  // would give it; the left join keeps notes that have no content row.
  void XmlsPorPeriodo(base::TDateTime inicio, base::TDateTime fim, const CadaXml& cada) override {
    // The content of the note's company under its key, as ConteudoArmazenado reads it.
    const std::string conteudo = "left join nfce_notaeletronica_content c on " +
                                 MesmoId("c.idEmpresa", ":idEmpresa") + " and c.chaveEletronica = n.chaveEletronica";
    Query().SQL("select n.chaveEletronica as chaveEletronica, c.xmlContent64 as xmlContent64");
    // With both tables in one from, Periodo qualifies dataEmissao and numeroNota with n. and
    // orders by n.numeroNota.
    if (Query().GetDialect().IsSqlServer()) {
      Query().SQL("from nfce_notaeletronica n").SQL(conteudo).SQL("where " + MesmoId("n.idEmpresa", ":idEmpresa"));
      Periodo(inicio, fim, "n.");
    } else {
      // SQLite walks the notes in their order and looks each one's XML up as it goes:
      // ordering the joined rows would first copy every XML of the period through a
      // sorter. The limit keeps the ordered notes a query of their own.
      Query().SQL("from (select chaveEletronica, numeroNota from nfce_notaeletronica")
          .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"));
      // Periodo ends the subquery's where clause and orders it; in SQLite -1 sets no row limit,
      // and the content table is joined outside the subquery.
      Periodo(inicio, fim).SQL("limit -1) n").SQL(conteudo);
    }
    Query().ForEachRow([&](db::ResultSet& row) {
      const std::string chave = row.FieldByName("chaveEletronica").AsString();
      // The callback gets each note as its row is read.
      cada(chave, XmlDoConteudo(chave, row.FieldByName("xmlContent64").AsText()));
    });
  }

 protected:
  // The first columns are read from every statement; the last three only when the statement
  // selected them (ListarPorFaixa selects all three, ConsultaPendentes the first two).
  std::unique_ptr<TOstrelModeloNotaEletronica> DataSetToObject(db::ResultSet& rows) override {
    if (rows.IsEmpty()) return nullptr;
    auto n = std::make_unique<TOstrelModeloNotaEletronica>();
    n->IdEmpresa = rows.FieldByName("IdEmpresa").AsString();
    n->NumeroRP = rows.FieldByName("RP").AsString();
    n->Serie = rows.FieldByName("Serie").AsString();
    n->ChaveEletronica = rows.FieldByName("ChaveEletronica").AsString();
    n->ChaveContingencia = rows.FieldByName("ChaveContingencia").AsString();
    n->PathXml = rows.FieldByName("PathXml").AsString();
    n->PathXmlEnvio = rows.FieldByName("PathXmlEnvio").AsString();
    n->NumeroNota = rows.FieldByName("NumeroNota").AsFloat();
    n->ValorTotal = rows.FieldByName("ValorTotal").AsFloat();
    n->DataEmissao = rows.FieldByName("DataEmissao").AsDateTime();
    StrToSituacaoNotaEletronica(n->Situacao, rows.FieldByName("Situacao").AsString());
    n->Ambiente = StrToAmbiente(rows.FieldByName("Ambiente").AsString());
    if (rows.HasField("PathXmlContingencia"))
      n->PathXmlContingencia = rows.FieldByName("PathXmlContingencia").AsString();
    if (rows.HasField("Protocolo")) n->Protocolo = rows.FieldByName("Protocolo").AsString();
    if (rows.HasField("FormaEmissao")) n->FormaEmissao = rows.FieldByName("FormaEmissao").AsString();
    return n;
  }

 private:
  // The two date lines, the order, and the period as whole days; `tabela` qualifies
  // the note table's columns where the statement joins another.
  db::Query& Periodo(base::TDateTime inicio, base::TDateTime fim, std::string_view tabela = {}) {
    const std::string data(std::string(tabela) + "dataEmissao");
    // Momento puts both sides in the form the database compares moments in. The start is moved to
    // its day's start and the end to its day's end, so a period from 10:30 to 10:30 of one day
    // still includes a note issued at 18:00 that day.
    return Query()
        .SQL("and " + Momento(data) + " >= " + Momento(":dataInicio"))
        .SQL("and " + Momento(data) + " <= " + Momento(":dataFim"))
        .SQL("order by " + std::string(tabela) + "numeroNota")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsDateTime("dataInicio", base::DateOf(inicio))
        .ParamAsDateTime("dataFim", base::EndOfTheDay(fim));
  }

  // The company's notes of the environment pending in contingency.
  db::Query& ConsultaPendentes(TNFCeAmbiente ambiente) {
    // Pending means issued OFFLINE and still CONTINGENCIA or ERRO; the company parameter is left
    // for the caller, through Periodo or directly.
    return Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio, pathXmlContingencia, protocolo")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and formaEmissao = 'OFFLINE'")
        .SQL("and situacao in ('CONTINGENCIA', 'ERRO')")
        .ParamAsString("ambiente", AmbienteToStr(ambiente));
  }

  std::unique_ptr<TOstrelListaNotas> AbrirPeriodo(base::TDateTime inicio, base::TDateTime fim) {
    Periodo(inicio, fim);
    return AbrirLista();
  }

  // Every note of the company issued in the period, by number.
  void ConsultaPorPeriodo(base::TDateTime inicio, base::TDateTime fim) {
    // Shared by both period listings, so the compact one reads the same columns DataSetToObject
    // does.
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"));
    Periodo(inicio, fim);
  }

  // The note's stored Base64 text; empty when nothing is stored.
  std::string ConteudoArmazenado(const std::string& chave) {
    // The company is matched as well as the key, so another company's content under the same key
    // is never read.
    Query()
        .SQL("select xmlContent64 from nfce_notaeletronica_content")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveEletronica")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave);
    auto rows = Query().Open();
    // No content row gives the empty text rather than an error.
    if (rows->IsEmpty()) return {};
    rows->First();
    return rows->FieldByName("xmlContent64").AsString();
  }

  // The stored content's bytes, the XML's own line breaks dropped unless
  // `sem_quebras` is false.
  static std::string Decodificado(const std::string& chave, std::string_view base64, bool sem_quebras) {
    std::string bytes;
    // Only the Base64 step is checked; bytes that decode are not checked to be XML here.
    if (!(sem_quebras ? base::TryDecodeBase64DroppingLineBreaks(base64, bytes) : base::TryDecodeBase64(base64, bytes)))
      throw base::EConvertError("Não foi possível decodificar o XML armazenado da chave " + chave +
                                ": o conteúdo não está em Base64.");
    return bytes;
  }

  static std::optional<std::string> XmlDoConteudo(const std::string& chave, std::string_view base64) {
    std::string xml = Decodificado(chave, base64, true);
    // Every byte at or below the space counts as blank, so a stored text of only spaces, tabs or
    // line breaks gives nullopt; bytes above 0x7F are never blank.
    const bool em_branco =
        std::none_of(xml.begin(), xml.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
    if (em_branco) return std::nullopt;
    // The text converted here has already lost its line breaks; the fallback below decodes again
    // keeping them, so a document in another encoding is handed out unchanged.
    if (std::optional<std::string> texto = base::XmlUtf8UnlessOtherEncoding(std::move(xml))) return texto;
    // A document that declares another encoding goes out as its stored bytes are.
    return Decodificado(chave, base64, false);
  }
};

}  // namespace

// Each call makes a new object with its own query; the factory keeps the one it hands out.
std::shared_ptr<IOstrelDAONotaEletronica> NewOstrelDAONotaEletronica(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAONotaEletronica>(std::move(components));
}

}  // namespace app
